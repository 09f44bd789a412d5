/*
 * Collects a name, an e-mail, a pillar, an account type and a set of permission keys, and creates
 * a delegated account from them. The choices live in m_pillar, m_type and m_selected; the widgets
 * are drawn from these, and refresh brings ticks, slots and buttons back in line with them.
 * Changes build on each other: applyTexts ends in rebuildPermissions, which ends in refresh, so a
 * handler calls just the widest one it needs. submit starts runSubmit, which sets m_submitting
 * while the provider works and reports success through the completion callback.
 */
#include "create_account_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "core/domain/accounts/delegated_account.h"
#include "features/accounts/utils/delegate_authority_rules.h"
#include "widgets/form_parts.h"
#include "widgets/button_text.h"
#include "widgets/floating_message.h"
#include "widgets/toast.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kiv {

namespace {
// The position in this array is also the row in the pillar box. applyTexts and choosePillar look
// entries up by that row, so the box has to be filled from this array in this order.
constexpr Pillar kPillarChoices[] = {Pillar::all, Pillar::system, Pillar::clients, Pillar::finance};

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb ignores.
QColor rgba(std::uint32_t value) { return QColor::fromRgba(value); }
}  // namespace

CreateAccountDialog::CreateAccountDialog(RbacProvider& rbac, LocaleProvider& locale, Completion onCreated,
                                         QWidget* parent)
    : QDialog(parent), m_rbac(rbac), m_locale(locale), m_onCreated(std::move(onCreated))
{
    setUpFormDialog(this, QStringLiteral("create_account_dialog"));
    // Stays 16 pixels smaller than the parent's window: one of 500 by 900 gives 484 by 760.
    if (parent)
        resize(std::min(528, parent->window()->width() - 16), std::min(760, parent->window()->height() - 16));

    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("person_add"), AppColors::primary).pixmap(24, 24));
    m_title = roleLabel("titleLarge", QStringLiteral("create_title"));
    titleRow->addWidget(icon);
    titleRow->addWidget(m_title, 1);

    auto* form = new QWidget;
    form->setMaximumWidth(480);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(6);
    // Registers each heading under its number, which is how applyTexts finds it again to set the
    // text. The first heading gets no space above it.
    auto step = [&](int n) {
        QLabel* l = roleLabel("stepTitle", QStringLiteral("create_step_%1").arg(n));
        m_steps.insert(n, l);
        column->addSpacing(n == 1 ? 0 : 8);
        column->addWidget(l);
    };

    step(1);
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("create_name"));
    m_name->setProperty("density", QStringLiteral("compact"));
    m_name->addAction(MaterialIcons::icon(QStringLiteral("badge"), AppColors::onSurfaceMuted), QLineEdit::LeadingPosition);
    m_nameHelper = roleLabel("fieldHelper");
    column->addWidget(m_name);
    column->addWidget(m_nameHelper);

    step(2);
    m_email = new QLineEdit;
    m_email->setObjectName(QStringLiteral("create_email"));
    m_email->setProperty("density", QStringLiteral("compact"));
    // Addresses read from left to right, also when the rest of the form is mirrored for a
    // right-to-left language.
    m_email->setLayoutDirection(Qt::LeftToRight);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText);
    m_email->addAction(MaterialIcons::icon(QStringLiteral("alternate_email"), AppColors::onSurfaceMuted),
                       QLineEdit::LeadingPosition);
    m_emailHelper = roleLabel("fieldHelper");
    m_emailError = roleLabel("fieldError", QStringLiteral("create_email_error"));
    column->addWidget(m_email);
    column->addWidget(m_emailHelper);
    column->addWidget(m_emailError);

    step(3);
    m_pillarBox = new QComboBox;
    m_pillarBox->setObjectName(QStringLiteral("create_pillar"));
    // The items start without text, and applyTexts names them. The pillar itself travels as the
    // item's data.
    for (Pillar p : kPillarChoices)
        m_pillarBox->addItem(MaterialIcons::icon(pillarIcon(p), rgba(pillarColor(p))), QString(), int(p));
    // A combo box selects its first item by itself when filled. Undoing that shows the placeholder
    // and matches m_pillar, which is still unset.
    m_pillarBox->setCurrentIndex(-1);
    // activated fires on a user's choice and not on setCurrentIndex, so choosePillar can move the
    // box without being called again.
    connect(m_pillarBox, &QComboBox::activated, this,
            [this](int index) { choosePillar(Pillar(m_pillarBox->itemData(index).toInt())); });
    column->addWidget(m_pillarBox);

    step(4);
    auto* tiles = new QHBoxLayout;
    for (AccountType type : {AccountType::editor, AccountType::viewer}) {
        auto* tile = new QPushButton;
        tile->setObjectName(QStringLiteral("create_type_") + accountTypeName(type));
        // A checkable button flips itself on a click, even when it was the chosen one. chooseType
        // therefore ends in refresh on each path, which sets the check from m_type again.
        tile->setCheckable(true);
        tile->setProperty("role", QStringLiteral("typeTile"));
        tile->setProperty("accountType", accountTypeName(type));
        tile->setMinimumHeight(64);
        tiles->addWidget(tile, 1);
        m_typeTiles.insert(int(type), tile);
        connect(tile, &QPushButton::clicked, this, [this, type] { chooseType(type); });
    }
    column->addLayout(tiles);

    m_permissionsHead = new QWidget;
    auto* head = new QHBoxLayout(m_permissionsHead);
    head->setContentsMargins(0, 8, 0, 0);
    // Made by hand instead of through step, because this heading shares its row with the two
    // buttons. It still has to be entered under 5 for applyTexts.
    QLabel* step5 = roleLabel("stepTitle", QStringLiteral("create_step_5"));
    m_steps.insert(5, step5);
    m_selectAll = new QPushButton;
    m_selectAll->setObjectName(QStringLiteral("create_select_all"));
    m_clearAll = new QPushButton;
    m_clearAll->setObjectName(QStringLiteral("create_clear_all"));
    head->addWidget(step5, 1);
    for (QPushButton* b : {m_selectAll, m_clearAll}) {
        b->setProperty("variant", QStringLiteral("text"));
        head->addWidget(b);
    }
    // Goes back to the set that choosing a pillar or type starts with. The tiles stay the same, so
    // refresh is enough to tick them again.
    connect(m_selectAll, &QPushButton::clicked, this, [this] {
        m_selected = m_pillar ? PillarPermissions::getDefaults(*m_pillar, m_type) : QStringList{};
        refresh();
    });
    connect(m_clearAll, &QPushButton::clicked, this, [this] {
        m_selected.clear();
        refresh();
    });
    column->addWidget(m_permissionsHead);
    m_permissionBox = new QFrame;
    m_permissionBox->setObjectName(QStringLiteral("create_permissions"));
    m_permissionBox->setProperty("role", QStringLiteral("permissionBox"));
    m_permissionColumn = new QVBoxLayout(m_permissionBox);
    m_permissionColumn->setContentsMargins(12, 10, 12, 10);
    m_permissionColumn->setSpacing(4);
    column->addWidget(m_permissionBox);
    column->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(form);

    m_cancel = textButton(QStringLiteral("create_cancel"));
    m_create = mainButton(QStringLiteral("create_submit"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, &CreateAccountDialog::submit);
    auto* buttons = dialogButtonRow({m_cancel, m_create});

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(12);
    outer->addLayout(titleRow);
    outer->addWidget(scroll, 1);
    outer->addLayout(buttons);

    connect(m_name, &QLineEdit::textChanged, this, &CreateAccountDialog::refresh);
    connect(m_email, &QLineEdit::textChanged, this, &CreateAccountDialog::refresh);
    // Another change to the accounts can use up or free slots while the form is open, and refresh
    // reads the counts again.
    connect(&m_rbac, &RbacProvider::changed, this, &CreateAccountDialog::refresh);
    connect(&m_locale, &LocaleProvider::changed, this, &CreateAccountDialog::applyTexts);
    // Comes last because it writes to nearly every widget made above and, through refresh, sets
    // their first state.
    applyTexts();
}

// A name made of spaces counts as empty. runSubmit dereferences m_pillar without a check of its
// own and relies on this test having passed.
bool CreateAccountDialog::canSubmit() const
{
    return m_pillar && !m_selected.isEmpty() && !m_name->text().trimmed().isEmpty() &&
           DelegatedAccount::isValidEmail(m_email->text());
}

void CreateAccountDialog::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    setWindowTitle(s.uadNewTitle());
    m_title->setText(s.uadNewTitle());
    // Each of the five numbers is dereferenced at once, so all of them must have been registered
    // in the constructor.
    m_steps[1]->setText(s.uadStep1());
    m_steps[2]->setText(s.uadStep2());
    m_steps[3]->setText(s.uadStep3());
    m_steps[4]->setText(s.uadStep4());
    m_steps[5]->setText(s.uadStep5());
    m_name->setPlaceholderText(s.uadNameHint());
    m_nameHelper->setText(s.uadNameHelper());
    m_email->setPlaceholderText(s.uadEmailHint());
    m_emailHelper->setText(s.uadEmailHelper());
    m_emailError->setText(s.uadEmailInvalid());
    for (int i = 0; i < m_pillarBox->count(); ++i)
        m_pillarBox->setItemText(i, s.uadPillar(pillarLabel(kPillarChoices[i])));
    m_pillarBox->setPlaceholderText(s.uadPillarHint());
    m_selectAll->setText(s.selectAll());
    m_clearAll->setText(s.uadClearAll());
    m_cancel->setText(s.cancel());
    // runSubmit switches the busy look of the button on and off by changing m_submitting and
    // calling this method.
    setButtonBusy(m_create, m_submitting, s.uadCreateAccount());
    // The permission tiles carry translated labels, so they are made again too; the ticks survive
    // because they come from m_selected.
    rebuildPermissions();
}

// Starts the permissions over: keys picked by hand for the previous pillar are replaced by the
// defaults of the new one.
void CreateAccountDialog::choosePillar(Pillar pillar)
{
    if (m_submitting)
        return;
    m_pillar = pillar;
    // Moves the box along, so that it agrees with m_pillar also when the call does not come from
    // the box.
    for (int i = 0; i < m_pillarBox->count(); ++i)
        if (kPillarChoices[i] == pillar)
            m_pillarBox->setCurrentIndex(i);
    // The type has to be settled before the defaults are read, as they depend on it. With editor
    // chosen, a switch to this pillar sets viewer first and then takes the viewer defaults.
    if (pillar == Pillar::all)
        m_type = AccountType::viewer;
    m_selected = PillarPermissions::getDefaults(pillar, m_type);
    rebuildPermissions();
}

void CreateAccountDialog::chooseType(AccountType type)
{
    // The click has already flipped the tile's check mark, so a refused choice still needs refresh
    // to put it back.
    if (m_submitting || accountTypeTile(type, m_pillar, m_rbac.editorCount(), m_rbac.viewerCount()).disabled) {
        refresh();
        return;
    }
    m_type = type;
    // A change of type also drops the keys picked by hand. Without a pillar there are no defaults
    // to take yet, and choosePillar fills them in later.
    if (m_pillar)
        m_selected = PillarPermissions::getDefaults(*m_pillar, m_type);
    rebuildPermissions();
}

// The tiles of the available keys, grouped; rebuilt when the pillar, type or language changes.
void CreateAccountDialog::rebuildPermissions()
{
    // takeAt hands over the layout item but leaves the widget with its parent, so both have to be
    // disposed of. The widget goes on a later turn of the event loop and is hidden until then.
    while (QLayoutItem* item = m_permissionColumn->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    // refresh walks this map at the end, so the old tiles must be out of it before they are
    // deleted.
    m_tiles.clear();
    const AppStrings s = AppStrings::of(m_locale);
    if (m_pillar) {
        const OrderedMap<QString, QString> available = PillarPermissions::getAvailable(*m_pillar, m_type);
        QStringList keys;
        for (const auto& [key, label] : available)
            keys << key;
        const GroupedKeys grouped = groupPermissionKeys(keys);
        // The property is set before the label is shown, so a style sheet rule on it applies from
        // the start. show() makes the label visible now; a widget added to a visible parent's
        // layout would otherwise wait for a later turn of the event loop.
        auto header = [&](const QString& text, bool critical, const QString& hint) {
            QLabel* h = roleLabel("groupTitle");
            h->setProperty("critical", critical);
            h->setText(text);
            m_permissionColumn->addWidget(h);
            h->show();
            if (!hint.isEmpty()) {
                QLabel* l = roleLabel("fieldHelper");
                l->setText(hint);
                m_permissionColumn->addWidget(l);
                l->show();
            }
        };
        auto tiles = [&](const QStringList& group, const char* icon, const QColor& colour) {
            for (const QString& key : group) {
                auto* tile = new QCheckBox(buttonText(s.uadPerm(key, available.value(key).value_or(key))));
                // Long labels are cut on narrow windows rather than widen the form.
                tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
                tile->setMinimumWidth(120);
                tile->setObjectName(QStringLiteral("create_perm_") + key);
                tile->setIcon(MaterialIcons::icon(QString::fromLatin1(icon), colour));
                // Set before the signal is connected, so the first tick does not run the handler
                // below.
                tile->setChecked(m_selected.contains(key));
                // The key is captured by value, since the loop variable is gone by the time of a
                // click. The contains test keeps a key from entering m_selected twice.
                connect(tile, &QCheckBox::toggled, this, [this, key](bool on) {
                    if (on && !m_selected.contains(key))
                        m_selected << key;
                    else if (!on)
                        m_selected.removeAll(key);
                    refresh();
                });
                m_tiles.insert(key, tile);
                m_permissionColumn->addWidget(tile);
                tile->show();
            }
        };
        // A group without keys gets no heading either; the same goes for the two below. The
        // critical group is the one with a hint and the critical mark.
        if (!grouped.operate.isEmpty()) {
            header(s.uadGroupOperate(), false, QString());
            tiles(grouped.operate, "edit", AppColors::primary);
        }
        if (!grouped.critical.isEmpty()) {
            header(s.uadGroupCritical(), true, s.uadGroupCriticalHint());
            tiles(grouped.critical, "gavel", AppColors::offline);
        }
        if (!grouped.viewOnly.isEmpty()) {
            header(s.uadGroupView(), false, QString());
            tiles(grouped.viewOnly, "visibility", QColor::fromRgba(accountTypeColor(AccountType::viewer)));
        }
    }
    refresh();
}

// Derives the state of the widgets from the stored choices, the typed text and the slot counts,
// and changes none of these. It can therefore be called after any change, as often as needed.
void CreateAccountDialog::refresh()
{
    const AppStrings s = AppStrings::of(m_locale);
    const QString email = m_email->text().trimmed();
    // An empty field shows no error while the user has yet to type; it just keeps the create
    // button off through canSubmit.
    m_emailError->setVisible(!email.isEmpty() && !DelegatedAccount::isValidEmail(email));
    for (AccountType type : {AccountType::editor, AccountType::viewer}) {
        const AccountTypeTile tile = accountTypeTile(type, m_pillar, m_rbac.editorCount(), m_rbac.viewerCount());
        QPushButton* button = m_typeTiles[int(type)];
        const QColor colour = tile.disabled ? AppColors::neutral : QColor::fromRgba(accountTypeColor(type));
        button->setIcon(MaterialIcons::icon(accountTypeIcon(type), colour));
        button->setText(s.uadType(accountTypeLabel(type)) + QLatin1Char('\n') +
                        (tile.disabled ? s.uadAllSlotsUsed() : s.uadSlotsRemaining(tile.remaining)));
        button->setProperty("slotsUsed", tile.disabled);
        // The chosen type stays highlighted even when its tile is disabled.
        button->setChecked(type == m_type);
        button->setEnabled(!tile.disabled && !m_submitting);
    }
    for (auto it = m_tiles.begin(); it != m_tiles.end(); ++it) {
        // Without the blocker, Clear all on three ticked tiles would send three toggled signals,
        // and each would call refresh again from inside this loop.
        const QSignalBlocker block(it.value());
        it.value()->setChecked(m_selected.contains(it.key()));
        it.value()->setEnabled(!m_submitting);
    }
    // The keys on offer depend on the pillar, so the whole step stays hidden until one is chosen.
    m_permissionsHead->setVisible(m_pillar.has_value());
    m_permissionBox->setVisible(m_pillar.has_value());
    m_email->setEnabled(!m_submitting);
    m_cancel->setEnabled(!m_submitting);
    m_create->setEnabled(!m_submitting && canSubmit());
}

// Checks again what the button's enabled state expresses, so a direct call cannot start a second
// submission or one with missing entries.
void CreateAccountDialog::submit()
{
    if (m_submitting || !canSubmit())
        return;
    detach(runSubmit());
}

QCoro::Task<void> CreateAccountDialog::runSubmit()
{
    QPointer<CreateAccountDialog> self = this;
    // Set before applyTexts, which then draws the busy button and disables the e-mail field, the
    // tiles and Cancel. As the coroutine runs at once up to its first suspension, this is in place
    // before the click handler returns.
    m_submitting = true;
    applyTexts();
    RbacProvider* rbac = &m_rbac;
    std::optional<DelegateIssueResult> created;
    std::exception_ptr failure;
    try {
        created = co_await rbac->createDelegatedAccount(m_email->text().trimmed(), m_selected, *m_pillar, m_type,
                                                        m_name->text().trimmed());
    } catch (...) {
        // Keeps the exception for later, so that the check on self comes before anything is shown.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (created) {
        // Submitting stays on: the opener closes the form at once.
        if (m_onCreated) {
            // Moved into a local first, because the callback may close and delete the dialog while
            // it runs. The member is cleared explicitly, since a move need not leave it empty, and
            // nothing of the dialog is used after the call.
            const Completion done = std::move(m_onCreated);
            m_onCreated = nullptr;
            done(*created);
        }
        co_return;
    }
    // The flag goes off before applyTexts, which gives the button its label back and enables the
    // form again. The entries are left as they were, ready for another try.
    m_submitting = false;
    applyTexts();
    FloatingMessages::show({shownErrorText(failure), Toast::errorColor(), Toast::kDuration, QStringLiteral("error")});
}

// Returns at once with the dialog open. The dialog deletes itself when closed, so a caller that
// keeps the pointer should hold it in a QPointer.
CreateAccountDialog* openCreateAccountDialog(QWidget* parent, RbacProvider& rbac, LocaleProvider& locale,
                                             CreateAccountDialog::Completion onCreated)
{
    auto* dialog = new CreateAccountDialog(rbac, locale, std::move(onCreated), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace kiv
