/*
 * Edits a delegated account's authority in a draft that reaches the provider only on save. Each
 * pillar has a section with a level choice and permission tiles, and the selector brings up one
 * section at a time. A click changes m_draft and then calls refresh(), which sets the widgets from
 * the draft, so the draft and not the checkboxes decides what is saved. Text changes end in
 * refresh() as well. If the provider throws on save, the dialog stays open with the choices
 * intact.
 */
#include "uad_adjust_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/accounts/utils/delegate_authority_rules.h"
#include "widgets/form_parts.h"
#include "widgets/button_text.h"
#include "widgets/floating_message.h"
#include "widgets/kiv_segmented_slicer.h"
#include "widgets/show_dialog.h"
#include "widgets/toast.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kiv {

namespace {
// Turns a level into the key used in a section's levels map: -1 for no level, otherwise the enum's
// number. refresh() compares these keys to find the box to check.
int levelKey(std::optional<AccountType> level) { return level ? int(*level) : -1; }

QString levelName(int key)
{
    return key < 0 ? QStringLiteral("none") : accountTypeName(AccountType(key));
}

QColor colourOf(Pillar p) { return QColor::fromRgba(pillarColor(p)); }

// Pillars other than clients and finance, system among them, take the red theme.
KivSlicerTheme slicerThemeOf(Pillar p)
{
    switch (p) {
    case Pillar::clients: return KivSlicerTheme::royalBlue;
    case Pillar::finance: return KivSlicerTheme::emeraldGreen;
    default: return KivSlicerTheme::crimsonRed;
    }
}
}  // namespace

// The draft is built from m_account because the parameter has been moved from by then. Members are
// initialised in the order of their declaration, so m_account has to be declared ahead of m_draft.
AdjustAuthorityDialog::AdjustAuthorityDialog(RbacProvider& rbac, LocaleProvider& locale, DelegatedAccount account,
                                             QWidget* parent)
    : QDialog(parent), m_rbac(rbac), m_locale(locale), m_account(std::move(account)), m_draft(m_account)
{
    setUpFormDialog(this, QStringLiteral("adjust_dialog"));
    // Keeps 16 pixels of the parent's window free in each direction, up to a limit of 568 by 720.
    // A window of 1000 by 700 gives 568 by 684.
    if (parent)
        resize(std::min(568, parent->window()->width() - 16), std::min(720, parent->window()->height() - 16));

    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("tune"), AppColors::primary).pixmap(24, 24));
    m_title = roleLabel("titleLarge");
    m_title->setObjectName(QStringLiteral("adjust_title"));
    m_title->setTextFormat(Qt::PlainText);
    // Limits the height a long user name can take to two lines plus 8 pixels; a line spacing of 28
    // gives 28 * 2 + 8 = 64.
    m_title->setMaximumHeight(m_title->fontMetrics().lineSpacing() * 2 + 8);
    titleRow->addWidget(icon, 0, Qt::AlignTop);
    titleRow->addWidget(m_title, 1);
    m_intro = roleLabel("bodyMedium");
    m_intro->setObjectName(QStringLiteral("adjust_intro"));

    // The pillar selector, in the selected pillar's colours.
    std::vector<KivSlicerTabItem> tabs;
    // The tabs must follow the order of kPillars, because the index reported by the selector is
    // used directly as a position in that array. Their labels stay empty until applyTexts() runs.
    for (Pillar p : AuthorityDraft::kPillars)
        tabs.push_back({QString(), pillarIcon(p)});
    m_selector = new KivSegmentedSlicer(std::move(tabs), 0, slicerThemeOf(Pillar::system));
    m_selector->setObjectName(QStringLiteral("adjust_pillar_selector"));
    connect(m_selector, &KivSegmentedSlicer::changed, this,
            [this](int index) { selectPillar(AuthorityDraft::kPillars[std::size_t(index)]); });

    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    // The order of kPillars also decides the layout, but m_sections is indexed by the pillar's own
    // number, not by its position here.
    for (Pillar p : AuthorityDraft::kPillars) {
        buildSection(p);
        bodyColumn->addWidget(m_sections[int(p)].box);
    }
    bodyColumn->addStretch();
    auto* scroll = new QScrollArea;
    // Content wider than the dialog could not be scrolled to, so the tiles are given a size policy
    // in buildSection() that lets them shrink.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);

    m_footer = roleLabel("fieldHelper");
    m_footer->setObjectName(QStringLiteral("adjust_footer"));
    m_cancel = textButton(QStringLiteral("adjust_cancel"));
    m_save = mainButton(QStringLiteral("adjust_save"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &AdjustAuthorityDialog::save);
    auto* buttons = dialogButtonRow({m_cancel, m_save});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    column->addLayout(titleRow);
    column->addWidget(m_intro);
    column->addWidget(m_selector);
    column->addWidget(scroll, 1);
    column->addWidget(m_footer);
    column->addLayout(buttons);

    connect(&m_locale, &LocaleProvider::changed, this, &AdjustAuthorityDialog::applyTexts);
    // Needs the selector, sections, footer and save button to exist, since it fills them and calls
    // refresh(). selectPillar() then sets the section shown first.
    applyTexts();
    selectPillar(Pillar::system);
}

// applyTexts() finds the section title and the two select buttons by the object names given here,
// so a rename has to be made in both methods.
void AdjustAuthorityDialog::buildSection(Pillar pillar)
{
    Section& section = m_sections[int(pillar)];
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("adjust_section_") + pillarName(pillar));
    box->setProperty("role", QStringLiteral("permissionBox"));
    section.box = box;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);

    auto* head = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(pillarIcon(pillar), colourOf(pillar)).pixmap(22, 22));
    auto* name = roleLabel("titleMedium");
    name->setObjectName(QStringLiteral("adjust_section_title_") + pillarName(pillar));
    head->addWidget(icon);
    head->addWidget(name, 1);
    column->addLayout(head);

    auto* levels = new QHBoxLayout;
    // Three checkboxes that work as one choice: the click stores the level in the draft, and
    // refresh() then sets all of them from it.
    for (int key : {-1, int(AccountType::viewer), int(AccountType::editor)}) {
        auto* option = new QCheckBox;
        option->setObjectName(QStringLiteral("adjust_level_%1_%2").arg(pillarName(pillar), levelName(key)));
        levels->addWidget(option);
        section.levels.insert(key, option);
        // clicked comes from the user's action and not from setChecked(), so refresh() can reset
        // the boxes without starting this handler again. Clicking the box that is already checked
        // unchecks it at first; refresh() checks it again from the draft.
        connect(option, &QCheckBox::clicked, this, [this, pillar, key] {
            m_draft.setLevel(pillar, key < 0 ? std::nullopt : std::optional<AccountType>(AccountType(key)));
            refresh();
        });
    }
    levels->addStretch();
    column->addLayout(levels);

    // A widget of its own, so refresh() can hide both buttons in one step while the pillar has no
    // level.
    section.selectRow = new QWidget;
    auto* selectRow = new QHBoxLayout(section.selectRow);
    selectRow->setContentsMargins(0, 0, 0, 0);
    selectRow->addStretch();
    auto* selectAll = new QPushButton;
    selectAll->setObjectName(QStringLiteral("adjust_select_all_") + pillarName(pillar));
    auto* clearAll = new QPushButton;
    clearAll->setObjectName(QStringLiteral("adjust_clear_all_") + pillarName(pillar));
    for (QPushButton* b : {selectAll, clearAll}) {
        b->setProperty("variant", QStringLiteral("text"));
        selectRow->addWidget(b);
    }
    connect(selectAll, &QPushButton::clicked, this, [this, pillar] {
        m_draft.selectAll(pillar);
        refresh();
    });
    connect(clearAll, &QPushButton::clicked, this, [this, pillar] {
        m_draft.clearAll(pillar);
        refresh();
    });
    column->addWidget(section.selectRow);

    // Tiles for every key of the pillar; a level shows the ones it offers.
    QStringList keys;
    // The editor's list serves as the full set, and applyTexts() asks for the same one to label
    // the tiles.
    for (const auto& [key, label] : PillarPermissions::getAvailable(pillar, AccountType::editor))
        keys << key;
    const GroupedKeys grouped = groupPermissionKeys(keys);
    // This order is the order on screen. It is also the shared index of groupHeaders and
    // groupKeys, which grow together below: 0 is operate, 1 critical and 2 view only. An empty
    // group still gets a header, so the two lists stay in step.
    const QList<QPair<QStringList, PermissionGroup>> groups{{grouped.operate, PermissionGroup::operate},
                                                            {grouped.critical, PermissionGroup::critical},
                                                            {grouped.viewOnly, PermissionGroup::viewOnly}};
    for (const auto& [groupKeys, kind] : groups) {
        auto* header = roleLabel("groupTitle");
        header->setProperty("critical", kind == PermissionGroup::critical);
        // Stored as a number so that applyTexts() can choose the header's text from the header
        // alone.
        header->setProperty("group", int(kind));
        section.groupHeaders << header;
        section.groupKeys << groupKeys;
        column->addWidget(header);
        for (const QString& key : groupKeys) {
            auto* tile = new QCheckBox;
            tile->setObjectName(QStringLiteral("adjust_perm_") + key);
            // With the Ignored policy a long label does not widen the section; the tile takes the
            // width it is given, down to the minimum of 120.
            tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            tile->setMinimumWidth(120);
            tile->setProperty("permissionKey", key);
            const char* iconName = kind == PermissionGroup::viewOnly   ? "visibility"
                                   : kind == PermissionGroup::critical ? "gavel"
                                                                       : "edit";
            const QColor colour = kind == PermissionGroup::viewOnly   ? QColor::fromRgba(accountTypeColor(AccountType::viewer))
                                  : kind == PermissionGroup::critical ? AppColors::offline
                                                                      : AppColors::primary;
            tile->setIcon(MaterialIcons::icon(QString::fromLatin1(iconName), colour));
            section.tiles.insert(key, tile);
            column->addWidget(tile);
            // The key is captured as a copy, since the loop variable refers into a local list that
            // is gone when the click arrives.
            connect(tile, &QCheckBox::clicked, this, [this, key](bool on) {
                m_draft.setSelected(key, on);
                refresh();
            });
        }
    }
}

void AdjustAuthorityDialog::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    setWindowTitle(s.uadAdjustTitle(m_account.username));
    m_title->setText(s.uadAdjustTitle(m_account.username));
    m_intro->setText(s.uadAdjustIntro());
    // Only the labels of the copied items are replaced, so the icons set in the constructor
    // survive. Item i belongs to kPillars[i].
    std::vector<KivSlicerTabItem> tabs = m_selector->items();
    for (std::size_t i = 0; i < tabs.size(); ++i)
        tabs[i].label = s.uadPillar(pillarLabel(AuthorityDraft::kPillars[i]));
    m_selector->setItems(std::move(tabs));
    for (Pillar p : AuthorityDraft::kPillars) {
        Section& section = m_sections[int(p)];
        section.box->findChild<QLabel*>(QStringLiteral("adjust_section_title_") + pillarName(p))
            ->setText(s.uadPillar(pillarLabel(p)));
        section.levels[-1]->setText(s.uadLevelNone());
        section.levels[int(AccountType::viewer)]->setText(s.uadType(accountTypeLabel(AccountType::viewer)));
        section.levels[int(AccountType::editor)]->setText(s.uadType(accountTypeLabel(AccountType::editor)));
        section.box->findChild<QPushButton*>(QStringLiteral("adjust_select_all_") + pillarName(p))->setText(s.selectAll());
        section.box->findChild<QPushButton*>(QStringLiteral("adjust_clear_all_") + pillarName(p))->setText(s.uadClearAll());
        for (QLabel* header : section.groupHeaders) {
            switch (PermissionGroup(header->property("group").toInt())) {
            case PermissionGroup::operate: header->setText(s.uadGroupOperate()); break;
            case PermissionGroup::critical: header->setText(s.uadGroupCritical()); break;
            case PermissionGroup::viewOnly: header->setText(s.uadGroupView()); break;
            }
        }
        const OrderedMap<QString, QString> catalogue = PillarPermissions::getAvailable(p, AccountType::editor);
        // A key without an entry in the catalogue uses the key itself in place of its label.
        for (auto it = section.tiles.begin(); it != section.tiles.end(); ++it)
            it.value()->setText(buttonText(s.uadPerm(it.key(), catalogue.value(it.key()).value_or(it.key()))));
    }
    m_cancel->setText(s.cancel());
    m_save->setText(s.uadAdjustSave());
    // The footer is worded in refresh(), so this call is what brings it into the new language.
    refresh();
}

void AdjustAuthorityDialog::selectPillar(Pillar pillar)
{
    m_selected = pillar;
    const auto& pillars = AuthorityDraft::kPillars;
    // The distance from the start of the array is the tab's index: the second entry of kPillars
    // gives 1. This is the reverse of the lookup made when the selector reports a change.
    m_selector->setSelectedIndex(int(std::find(std::begin(pillars), std::end(pillars), pillar) - std::begin(pillars)));
    m_selector->setTheme(slicerThemeOf(pillar));
    refresh();
}

void AdjustAuthorityDialog::refresh()
{
    // Hidden sections are updated too, so switching pillars shows current values.
    for (Pillar p : AuthorityDraft::kPillars) {
        Section& section = m_sections[int(p)];
        section.box->setVisible(p == m_selected);
        const std::optional<AccountType> level = m_draft.level(p);
        // A pillar without a level has the key -1, which checks the "none" box and clears the
        // other two.
        for (auto it = section.levels.begin(); it != section.levels.end(); ++it)
            it.value()->setChecked(it.key() == levelKey(level));
        // Tinted in the pillar's colour while it has a level.
        section.box->setProperty("active", level.has_value());
        // The palette is changed as a copy and set back. An alpha of 0.06 leaves just a trace of
        // the pillar's colour; without a level the plain background returns.
        QPalette palette = section.box->palette();
        QColor tint = colourOf(p);
        tint.setAlphaF(0.06f);
        palette.setColor(QPalette::Window, level ? tint : AppColors::background);
        section.box->setPalette(palette);
        section.selectRow->setVisible(level.has_value());
        const QStringList offered = m_draft.offered(p);
        for (int g = 0; g < section.groupHeaders.size(); ++g) {
            bool any = false;
            for (const QString& key : section.groupKeys[g]) {
                QCheckBox* tile = section.tiles[key];
                const bool shown = offered.contains(key);
                tile->setVisible(shown);
                // Set on hidden tiles as well, so a tile already matches the draft when a change
                // of level shows it.
                tile->setChecked(m_draft.isSelected(key));
                any = any || shown;
            }
            // A header is hidden when the level offers none of its keys. If no critical key is
            // offered, for instance, any stays false for index 1 and that title goes away.
            section.groupHeaders[g]->setVisible(any);
        }
    }
    const AppStrings s = AppStrings::of(m_locale);
    const int editors = m_rbac.editorCount(), viewers = m_rbac.viewerCount();
    // The missing slot is tested first because it also names the account type concerned. The
    // general hint is for the remaining cases where saving is not possible, and the footer
    // disappears when the draft can be saved.
    if (const std::optional<AccountType> blocked = m_draft.slotBlockedType(editors, viewers)) {
        m_footer->setProperty("role", QStringLiteral("fieldError"));
        m_footer->setText(s.uadAdjustNoSlot(s.uadType(accountTypeLabel(*blocked))));
        m_footer->show();
    } else if (!m_draft.canSave(editors, viewers)) {
        m_footer->setProperty("role", QStringLiteral("fieldHelper"));
        m_footer->setText(s.uadAdjustNeedOne());
        m_footer->show();
    } else {
        m_footer->clear();
        m_footer->hide();
    }
    // The role may have switched between error and helper above, and Qt applies the matching style
    // only after a repolish.
    m_footer->style()->unpolish(m_footer);
    m_footer->style()->polish(m_footer);
    m_save->setEnabled(m_draft.canSave(editors, viewers));
}

void AdjustAuthorityDialog::save()
{
    // The counts are read anew, since other accounts can have changed after the last refresh()
    // enabled the button.
    if (!m_draft.canSave(m_rbac.editorCount(), m_rbac.viewerCount()))
        return;
    const AppStrings s = AppStrings::of(m_locale);
    // On an exception the error is shown as a floating message and accept() is not reached, so the
    // user can change the draft and try again.
    try {
        m_rbac.updateAccountAuthority(m_account.id, m_draft.effectivePerms(), m_draft.access());
    } catch (const std::exception& e) {
        FloatingMessages::show({shownErrorText(e), Toast::errorColor(), Toast::kDuration, QStringLiteral("error")});
        return;
    }
    accept();
    FloatingMessages::show({s.uadAdjustSaved(m_account.username), Toast::successColor(), Toast::kDuration,
                            QStringLiteral("check_circle")});
}

QCoro::Task<bool> showAdjustAuthorityDialog(QWidget* parent, RbacProvider& rbac, LocaleProvider& locale,
                                            DelegatedAccount account)
{
    auto* dialog = new AdjustAuthorityDialog(rbac, locale, std::move(account), parent);
    // True only when save() went through and accepted the dialog; cancelling, or ending without an
    // answer, gives false.
    const std::optional<bool> answer = co_await showDialog<bool, AdjustAuthorityDialog>(
        dialog, [](AdjustAuthorityDialog&, int result) -> std::optional<bool> { return result == QDialog::Accepted; });
    co_return answer.value_or(false);
}

}  // namespace kiv
