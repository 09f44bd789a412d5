/*
 * Shows an editing form for card blueprints beside a vault of the stored ones, split into plain
 * blueprints and those tied to a preset slot. Text fields reach m_form only through readFields and
 * return through writeFields, while choices, colours and presets change m_form at once. The vault
 * and the used marks on the pickers are redrawn from the provider's list whenever it notifies, the
 * language changes or the tab is shown. Saving and deleting are coroutines that check the tab
 * still exists before touching it after a wait. On a narrow screen one of three panes shows at a
 * time.
 */
#include "blueprint_settings_tab.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/clock_id_source.h"
#include "core/utils/detach.h"
#include "features/accounts/data/approval_executors.h"
#include "features/accounts/data/approval_service.h"
#include "features/cards/data/voucher_provider.h"
#include "features/cards/models/blueprint_vault_model.h"
#include "features/cards/widgets/blueprint_tile_grid.h"
#include "features/cards/widgets/delete_blueprint_dialog.h"
#include "features/cards/widgets/vault_card.h"
#include "features/cards/widgets/vault_card_delegate.h"
#include "widgets/floating_approval_messages.h"
#include "widgets/form_parts.h"
#include "widgets/floating_message.h"
#include "widgets/mobile_pane_bar.h"
#include "widgets/toast.h"
#include "widgets/view_size.h"

#include <QComboBox>
#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kiv {

namespace {

// Shared by all instances of the tab. It is read only in scrollFormToTop, where false turns the
// glide into an immediate jump to the top.
bool s_animations = true;

// The narrowest phone screen the tab is laid out for.
constexpr int kSettingsTabNarrowestWidth = 320;

// The two accents must stay different: buildVault compares a list's accent with kCustomAccent to
// decide whether its header and count are marked as customized.
constexpr QColor kMyAccent = AppColors::cardsAccent;
constexpr QColor kCustomAccent = AppColors::customizedAccent;

// Plain text is forced because QLabel otherwise guesses the format, and text that resembles markup
// would be rendered as such. An empty key leaves the label without an object name.
QLabel* settingsTabLabel(const char* role, const QString& key = QString())
{
    auto* l = new QLabel;
    if (!key.isEmpty())
        l->setObjectName(key);
    l->setProperty("role", QString::fromLatin1(role));
    l->setTextFormat(Qt::PlainText);
    return l;
}

// With a resizable widget the content takes the viewport's width, so the form reflows with the
// pane and only vertical scrolling is left.
QScrollArea* scroller(const QString& key)
{
    auto* area = new QScrollArea;
    area->setObjectName(key);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

// Two controls side by side at equal width.
QHBoxLayout* row2(QLayout* start, QLayout* end)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addLayout(start, 1);
    row->addLayout(end, 1);
    return row;
}

// The column is returned without a parent. The caller must add it to a section's layout, which
// takes ownership of it and gives the widgets inside their parent.
QVBoxLayout* fieldColumn()
{
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    return column;
}

}  // namespace

void BlueprintSettingsTab::setAnimationsEnabled(bool on) { s_animations = on; }

// The order matters: buildForm and buildVault create the widgets that the body layout,
// writeFields, applyTexts and relayout use without null checks. Both providers are kept by
// reference, so they must outlive the tab.
BlueprintSettingsTab::BlueprintSettingsTab(VoucherProvider& vouchers, LocaleProvider& locale, Services services, QWidget* parent)
    : QWidget(parent), m_vouchers(vouchers), m_locale(locale), m_services(std::move(services))
{
    setObjectName(QStringLiteral("blueprint_settings_tab"));
    auto* outer = new QVBoxLayout(this);
    // The arrangement follows the width; a window is never held at the wide one's minimum.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The segments start without labels because the texts hold live counts; refreshVault fills
    // them in through applyTexts below. Their order gives the pane numbers used by relayout: 0 is
    // the form, 1 and 2 are the two vault lists.
    m_paneBar = new MobilePaneBar({{QStringLiteral("design_services"), QString()},
                                   {QStringLiteral("person"), QString()},
                                   {QStringLiteral("image"), QString()}},
                                  0, kMyAccent);
    m_paneBar->setObjectName(QStringLiteral("cb_pane_bar"));
    connect(m_paneBar, &MobilePaneBar::segmentTapped, this, &BlueprintSettingsTab::setMobilePane);
    outer->addWidget(m_paneBar);

    buildForm();
    buildVault();
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // The stretch factors split the width 5 to 6, so a body of 1100 pixels gives the form about
    // 500 and the vault about 600. When relayout hides one of them, the other takes the whole
    // width.
    body->addWidget(m_formScroll, 5);
    body->addWidget(m_vaultPane, 6);
    outer->addLayout(body, 1);

    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(kScrollToTopMs);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_formScroll->verticalScrollBar()->setValue(value.toInt()); });

    // Any change in the provider rebuilds both lists and the pickers but leaves the text fields
    // alone, so a change arriving while the user types does not lose the input.
    connect(&m_vouchers, &VoucherProvider::changed, this, &BlueprintSettingsTab::refreshVault);
    connect(&m_locale, &LocaleProvider::changed, this, &BlueprintSettingsTab::applyTexts);

    // The first writeFields draws the pickers from a still empty m_templates; applyTexts then
    // loads the blueprints through refreshVault and draws them again with the used marks.
    // writeFields is also what gives the Save button its text and icon.
    writeFields();
    applyTexts();
    relayout();
}

// ---- building ----

QFrame* BlueprintSettingsTab::section(QLabel*& title)
{
    // Callers cast the card's layout back to QVBoxLayout without a check, so it has to stay one.
    // The title label is handed out through the reference, and applyTexts gives it its text.
    auto* card = new QFrame;
    card->setProperty("role", QStringLiteral("blueprintSection"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);
    title = settingsTabLabel("blueprintSectionTitle");
    column->addWidget(title);
    auto* divider = new QFrame;
    divider->setProperty("role", QStringLiteral("divider"));
    column->addWidget(divider);
    return card;
}

QLineEdit* BlueprintSettingsTab::textField(QVBoxLayout* column, QLabel*& caption, const QString& key, bool numeric,
                                           bool integerOnly)
{
    // The caption's object name is derived from the field's, so cb_pin_length gets the caption
    // cb_pin_length_label.
    caption = settingsTabLabel("labelMedium", key + QStringLiteral("_label"));
    auto* field = new QLineEdit;
    field->setObjectName(key);
    field->setProperty("density", QStringLiteral("compact"));
    if (numeric) {
        // Only the keyboard kind is asked for: the fields stay free text that Save reads.
        field->setInputMethodHints(integerOnly ? Qt::ImhDigitsOnly : Qt::ImhFormattedNumbersOnly);
        // Numbers keep reading left to right even when applyTexts turns the rest of the tab right
        // to left.
        field->setLayoutDirection(Qt::LeftToRight);
    }
    column->addWidget(caption);
    column->addWidget(field);
    return field;
}

QComboBox* BlueprintSettingsTab::choice(QVBoxLayout* column, QLabel*& caption, const QString& key)
{
    // The box is left empty here. refreshChoices fills it, because the item labels depend on the
    // language.
    caption = settingsTabLabel("labelMedium", key + QStringLiteral("_label"));
    auto* box = new QComboBox;
    box->setObjectName(key);
    box->setProperty("role", QStringLiteral("blueprintChoice"));
    column->addWidget(caption);
    column->addWidget(box);
    return box;
}

// Builds the sections from top to bottom and then wires them. The texts stay empty until
// applyTexts and the values until writeFields, so neither may run before this has finished.
void BlueprintSettingsTab::buildForm()
{
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("cb_form"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    QFrame* identification = section(m_secIdentification);
    auto* idColumn = static_cast<QVBoxLayout*>(identification->layout());
    QVBoxLayout* typeColumn = fieldColumn();
    m_cardType = textField(typeColumn, m_cardTypeLabel, QStringLiteral("cb_card_type"), true, false);
    idColumn->addLayout(typeColumn);
    QVBoxLayout* networkColumn = fieldColumn();
    m_network = textField(networkColumn, m_networkLabel, QStringLiteral("cb_network_name"), false, false);
    idColumn->addLayout(networkColumn);
    column->addWidget(identification);

    QFrame* financials = section(m_secFinancials);
    QVBoxLayout* priceColumn = fieldColumn();
    m_price = textField(priceColumn, m_priceLabel, QStringLiteral("cb_selling_price"), true, true);
    static_cast<QVBoxLayout*>(financials->layout())->addLayout(priceColumn);
    column->addWidget(financials);

    QFrame* security = section(m_secSecurity);
    auto* securityColumn = static_cast<QVBoxLayout*>(security->layout());
    QVBoxLayout* typeChoice = fieldColumn();
    m_passwordType = choice(typeChoice, m_passwordTypeLabel, QStringLiteral("cb_password_type"));
    QVBoxLayout* lengthColumn = fieldColumn();
    m_length = textField(lengthColumn, m_lengthLabel, QStringLiteral("cb_pin_length"), true, false);
    securityColumn->addLayout(row2(typeChoice, lengthColumn));
    // A member, as refreshChoices shows this row only while the password type is Numeric.
    m_spacingRule = new QFrame;
    m_spacingRule->setObjectName(QStringLiteral("cb_spacing_rule"));
    auto* ruleRow = new QHBoxLayout(m_spacingRule);
    ruleRow->setContentsMargins(0, 0, 0, 0);
    ruleRow->setSpacing(6);
    ruleRow->addWidget(iconLabel(QStringLiteral("info"), AppColors::info, 16));
    m_spacingRuleText = settingsTabLabel("blueprintHint");
    ruleRow->addWidget(m_spacingRuleText, 1);
    securityColumn->addWidget(m_spacingRule);
    column->addWidget(security);

    QFrame* dataTime = section(m_secDataTime);
    auto* dataColumn = static_cast<QVBoxLayout*>(dataTime->layout());
    QVBoxLayout* limitColumn = fieldColumn();
    m_dataLimit = textField(limitColumn, m_dataLimitLabel, QStringLiteral("cb_data_limit"), true, false);
    QVBoxLayout* unitColumn = fieldColumn();
    m_dataUnit = choice(unitColumn, m_dataUnitLabel, QStringLiteral("cb_data_unit"));
    dataColumn->addLayout(row2(limitColumn, unitColumn));
    QVBoxLayout* validityColumn = fieldColumn();
    m_validity = textField(validityColumn, m_validityLabel, QStringLiteral("cb_total_validity"), true, false);
    QVBoxLayout* fixedColumn = fieldColumn();
    // The stretch pushes the box to the bottom of its column, level with the validity input beside
    // it rather than with that input's caption.
    fixedColumn->addStretch(1);
    auto* fixedBox = new QFrame;
    fixedBox->setObjectName(QStringLiteral("cb_hours_fixed_box"));
    fixedBox->setProperty("role", QStringLiteral("blueprintFixedBox"));
    auto* fixedRow = new QHBoxLayout(fixedBox);
    fixedRow->setContentsMargins(10, 8, 10, 8);
    fixedRow->setSpacing(6);
    fixedRow->addWidget(iconLabel(QStringLiteral("schedule"), AppColors::onSurfaceMuted, 16));
    m_hoursFixed = settingsTabLabel("blueprintHint", QStringLiteral("cb_hours_fixed"));
    fixedRow->addWidget(m_hoursFixed, 1);
    fixedColumn->addWidget(fixedBox);
    dataColumn->addLayout(row2(validityColumn, fixedColumn));
    QVBoxLayout* activeColumn = fieldColumn();
    m_active = textField(activeColumn, m_activeLabel, QStringLiteral("cb_active_period"), true, false);
    QVBoxLayout* activeUnitColumn = fieldColumn();
    m_activeUnit = choice(activeUnitColumn, m_activeUnitLabel, QStringLiteral("cb_active_unit"));
    dataColumn->addLayout(row2(activeColumn, activeUnitColumn));
    column->addWidget(dataTime);

    QFrame* colours = section(m_secColor);
    m_swatches = new BlueprintTileGrid(BlueprintTileGrid::Look::swatch);
    m_swatches->setObjectName(QStringLiteral("cb_swatches"));
    static_cast<QVBoxLayout*>(colours->layout())->addWidget(m_swatches);
    column->addWidget(colours);

    QFrame* presets = section(m_secPresets);
    m_presetsHint = settingsTabLabel("blueprintHint", QStringLiteral("cb_presets_hint"));
    m_presetsHint->setWordWrap(true);
    static_cast<QVBoxLayout*>(presets->layout())->addWidget(m_presetsHint);
    m_presets = new BlueprintTileGrid(BlueprintTileGrid::Look::slot);
    m_presets->setObjectName(QStringLiteral("cb_presets"));
    static_cast<QVBoxLayout*>(presets->layout())->addWidget(m_presets);
    column->addWidget(presets);

    m_save = new QPushButton;
    m_save->setObjectName(QStringLiteral("cb_save"));
    m_save->setProperty("variant", QStringLiteral("crimson"));
    m_save->setIconSize({20, 20});
    // A slot cannot wait for a coroutine, so save() is handed to detach. The loop below finds the
    // fields through the form, so it has to come after every section has been added to the form's
    // column, which is what makes the fields its descendants.
    connect(m_save, &QPushButton::clicked, this, [this] { detach(save()); });
    // Enter in a text field saves, as the button does.
    for (QLineEdit* field : form->findChildren<QLineEdit*>())
        connect(field, &QLineEdit::returnPressed, this, [this] { detach(save()); });
    column->addWidget(m_save);
    column->addStretch(1);

    // Choices are stored at once; the text fields only when saving.
    connect(m_passwordType, &QComboBox::activated, this, [this](int i) {
        // The index is looked up in the same list that refreshChoices filled the box from, so the
        // stored value is the language-neutral one and not the label. The refresh afterwards shows
        // or hides the spacing rule.
        m_form.passwordType = BlueprintForm::passwordTypes().value(i);
        refreshChoices();
    });
    connect(m_dataUnit, &QComboBox::activated, this, [this](int i) {
        m_form.dataUnit = BlueprintForm::dataUnits().value(i);
        refreshChoices();
    });
    connect(m_activeUnit, &QComboBox::activated, this, [this](int i) {
        m_form.activePeriodUnit = BlueprintForm::activePeriodUnits().value(i);
        refreshChoices();
    });
    connect(m_swatches, &BlueprintTileGrid::tileTapped, this, [this](int i) {
        // The tile number is used directly as a palette index, which holds because refreshPickers
        // makes one tile per palette entry in palette order. Only the pickers are redrawn:
        // writeFields here would replace unsaved typing with the older text in m_form.
        m_form.colour = kBlueprintPalette[std::size_t(i)];
        refreshPickers();
    });
    connect(m_presets, &BlueprintTileGrid::tileTapped, this,
            [this](int i) { applyKivPreset(kivPresets().at(std::size_t(i))); });

    m_formScroll = scroller(QStringLiteral("cb_form_scroll"));
    m_formScroll->setProperty("role", QStringLiteral("blueprintForm"));
    // The scroll area takes ownership of the form.
    m_formScroll->setWidget(form);
}

void BlueprintSettingsTab::buildVault()
{
    m_vaultPane = new QWidget;
    m_vaultPane->setObjectName(QStringLiteral("cb_vault"));
    auto* column = new QVBoxLayout(m_vaultPane);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(12);
    m_vaultTitle = settingsTabLabel("titleLarge", QStringLiteral("cb_vault_title"));
    column->addWidget(m_vaultTitle);

    // Builds one vault list with its header, count, message and view. It runs once for each of the
    // two lists, and the results go out through the references and the VaultList, which
    // refreshVault fills later.
    auto list = [&](QWidget*& holder, QLabel*& header, QLabel*& count, VaultList& vault, const QString& key,
                    const QString& emptyKey, const QString& icon, const QColor& accent) {
        holder = new QWidget;
        holder->setObjectName(key);
        auto* listColumn = new QVBoxLayout(holder);
        listColumn->setContentsMargins(0, 0, 0, 0);
        listColumn->setSpacing(8);
        auto* head = new QHBoxLayout;
        head->setSpacing(6);
        head->addWidget(iconLabel(icon, accent, 18));
        header = settingsTabLabel("blueprintColumnTitle", key + QStringLiteral("_title"));
        // The property tells the customized list's header from the other one, so that styling can
        // differ. It rests on the accent passed in, not on the key.
        header->setProperty("customized", accent == kCustomAccent);
        head->addWidget(header, 1);
        count = settingsTabLabel("blueprintColumnCount", key + QStringLiteral("_count"));
        count->setProperty("customized", accent == kCustomAccent);
        head->addWidget(count);
        listColumn->addLayout(head);
        vault.pages = new QStackedWidget;
        vault.empty = settingsTabLabel("emptyMessage", emptyKey);
        vault.empty->setAlignment(Qt::AlignCenter);
        vault.empty->setWordWrap(true);
        // The message keeps the cards' room at the end side, so that it centres over them.
        auto* emptyPage = new QWidget;
        auto* emptyColumn = new QVBoxLayout(emptyPage);
        emptyColumn->setContentsMargins(0, 0, 4, 0);
        emptyColumn->addWidget(vault.empty);
        // Page 0 is the message and page 1, added further down, is the view. refreshVault picks
        // the page by these numbers, so the order of the two addWidget calls must stay.
        vault.pages->addWidget(emptyPage);
        vault.model = new BlueprintVaultModel(this);
        vault.view = new QListView;
        vault.view->setObjectName(key + QStringLiteral("_list"));
        vault.view->setModel(vault.model);
        vault.view->setFrameShape(QFrame::NoFrame);
        vault.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Scrolling by pixel lets a card be partly in view; scrolling by item would jump a whole
        // card at a time.
        vault.view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        vault.view->setSelectionMode(QAbstractItemView::NoSelection);
        vault.view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        vault.view->setResizeMode(QListView::Adjust);
        // The pane's own background shows between and around the cards.
        vault.view->viewport()->setAutoFillBackground(false);
        vault.delegate = new VaultCardDelegate(vault.view);
        vault.view->setItemDelegate(vault.delegate);
        // The delegate reports only an id, so the blueprint is looked up in the provider's current
        // list, and a click on one that has gone does nothing. The lookup gives a copy, so neither
        // load nor confirmDelete depends on the model's rows staying in place.
        connect(vault.delegate, &VaultCardDelegate::actionClicked, this, [this](const QString& id, const QString& action) {
            const std::optional<CardTemplate> found = findBlueprint(id);
            if (!found)
                return;
            if (action == VaultCard::kEdit)
                load(*found);
            else if (action == VaultCard::kDelete)
                detach(confirmDelete(*found));
        });
        vault.pages->addWidget(vault.view);
        listColumn->addWidget(vault.pages, 1);
    };
    list(m_myColumn, m_myHeader, m_myCount, m_myList, QStringLiteral("cb_my_templates"), QStringLiteral("cb_no_blueprints"),
         QStringLiteral("person"), kMyAccent);
    list(m_customColumn, m_customHeader, m_customCount, m_customList, QStringLiteral("cb_customized_templates"),
         QStringLiteral("cb_no_customized"), QStringLiteral("image"), kCustomAccent);
    auto* lists = new QHBoxLayout;
    lists->setSpacing(12);
    lists->addWidget(m_myColumn, 1);
    lists->addWidget(m_customColumn, 1);
    column->addLayout(lists, 1);
}

// Runs at construction and at each language change. The last two calls are needed because the
// choice labels, counts, empty messages, pane names and picker tooltips are translated too but are
// set where their data is drawn.
void BlueprintSettingsTab::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    setLayoutDirection(m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    m_secIdentification->setText(s.cbSecIdentification());
    m_secFinancials->setText(s.cbSecFinancials());
    m_secSecurity->setText(s.cbSecSecurity());
    m_secDataTime->setText(s.cbSecDataTime());
    m_secColor->setText(s.cbSecColor());
    m_secPresets->setText(s.cbSecPresets());
    m_cardTypeLabel->setText(s.cbCardTypeHint());
    m_networkLabel->setText(s.cbNetworkName());
    m_priceLabel->setText(s.cbSellingPrice());
    m_passwordTypeLabel->setText(s.cbPasswordType());
    m_lengthLabel->setText(s.cbLength());
    m_spacingRuleText->setText(s.cbSpacingRule());
    m_dataLimitLabel->setText(s.cbDataLimit());
    m_dataUnitLabel->setText(s.cbDataUnit());
    m_validityLabel->setText(s.cbTotalValidity());
    m_hoursFixed->setText(s.cbHoursFixed());
    m_activeLabel->setText(s.cbActivePeriod());
    m_activeUnitLabel->setText(s.cbUnit());
    m_presetsHint->setText(s.cbPresetsHint());
    m_myHeader->setText(s.cbMyTemplates());
    m_customHeader->setText(s.cbCustomizedTemplates());
    refreshChoices();
    refreshVault();
}

// ---- state ----

BlueprintForm BlueprintSettingsTab::form() const
{
    // Starts from m_form for what has no text field, such as the choices, the colour, the preset
    // slot and the editing id, then lays the seven text fields over it. m_form itself does not
    // change.
    BlueprintForm f = m_form;
    f.cardType = m_cardType->text();
    f.networkName = m_network->text();
    f.sellingPrice = m_price->text();
    f.pinLength = m_length->text();
    f.dataLimit = m_dataLimit->text();
    f.totalValidity = m_validity->text();
    f.activePeriod = m_active->text();
    return f;
}

// Call this before changing m_form and writing it back when the typed text should survive;
// writeFields alone would put the older values over it.
void BlueprintSettingsTab::readFields() { m_form = form(); }

// Overwrites whatever is typed with m_form, then redraws everything else that depends on it: the
// choices, the used and selected marks, and the Save button, which differs between a new and an
// edited blueprint.
void BlueprintSettingsTab::writeFields()
{
    m_cardType->setText(m_form.cardType);
    m_network->setText(m_form.networkName);
    m_price->setText(m_form.sellingPrice);
    m_length->setText(m_form.pinLength);
    m_dataLimit->setText(m_form.dataLimit);
    m_validity->setText(m_form.totalValidity);
    m_active->setText(m_form.activePeriod);
    refreshChoices();
    refreshPickers();
    refreshSaveButton();
}

// Searches the provider's list rather than the m_templates snapshot, so the answer is current even
// after a wait. It returns a copy, or nothing when no blueprint has the id.
std::optional<CardTemplate> BlueprintSettingsTab::findBlueprint(const QString& id) const
{
    for (const CardTemplate& t : m_vouchers.cardTemplates())
        if (t.id == id)
            return t;
    return std::nullopt;
}

void BlueprintSettingsTab::refreshChoices()
{
    const AppStrings s = AppStrings::of(m_locale);
    // A value outside the items shows the first item; the form keeps the value itself.
    auto fill = [](QComboBox* box, const QStringList& items, const QString& value, auto labelOf) {
        // Clearing and refilling would otherwise send index changes as if the selection had moved.
        // The handlers in buildForm listen to activated, which comes only from the user, so a
        // refill does not write to m_form.
        const QSignalBlocker quiet(box);
        box->clear();
        for (const QString& item : items)
            box->addItem(labelOf(item), item);
        // indexOf gives -1 for a value that is not in the list, and the maximum turns that into 0.
        box->setCurrentIndex(std::max<qsizetype>(0, items.indexOf(value)));
    };
    fill(m_passwordType, BlueprintForm::passwordTypes(), m_form.passwordType, [&](const QString& v) { return s.cbPinType(v); });
    fill(m_dataUnit, BlueprintForm::dataUnits(), m_form.dataUnit, [](const QString& v) { return v; });
    fill(m_activeUnit, BlueprintForm::activePeriodUnits(), m_form.activePeriodUnit,
         [&](const QString& v) { return s.cbTimeUnit(v); });
    // Goes by the value in m_form and not by the item shown, so a value outside the list hides the
    // rule even though the box displays its first item.
    m_spacingRule->setVisible(m_form.passwordType == QLatin1String("Numeric"));
}

void BlueprintSettingsTab::refreshPickers()
{
    const AppStrings s = AppStrings::of(m_locale);
    // Works from the m_templates snapshot, so refreshVault must have renewed it first. The editing
    // id is passed along so that the blueprint being edited can be told from the others when
    // colours and slots are counted as used.
    const QSet<std::uint32_t> usedColours = usedBlueprintColours(m_templates, m_form.editingId);
    std::vector<BlueprintTileGrid::Tile> swatches;
    for (std::uint32_t argb : kBlueprintPalette) {
        BlueprintTileGrid::Tile tile;
        tile.colour = QColor::fromRgba(argb);
        tile.used = usedColours.contains(argb);
        tile.selected = m_form.colour == argb;
        // A free colour is named by its hex value without the alpha part: 0xFF102030 gives
        // #102030.
        tile.tooltip = tile.used ? s.cbColorUsed() : QColor::fromRgba(argb).name(QColor::HexRgb).toUpper();
        swatches.push_back(tile);
    }
    m_swatches->setTiles(std::move(swatches));

    const QSet<std::int64_t> usedSlots = usedPresetSlots(m_templates, m_form.editingId);
    std::vector<BlueprintTileGrid::Tile> tiles;
    for (const KivPreset& preset : kivPresets()) {
        BlueprintTileGrid::Tile tile;
        tile.colour = kMyAccent;
        // The label is T and the slot number, so slot 3 reads T3. The tiles follow the order of
        // kivPresets(), which the tap handler relies on when it turns a tile number back into a
        // preset.
        tile.label = QStringLiteral("T") + QString::number(preset.slot);
        tile.used = usedSlots.contains(preset.slot);
        tile.selected = m_form.presetSlot == preset.slot;
        tile.tooltip = tile.used ? s.cbPresetUsed(int(preset.slot)) : s.cbPresetTip(int(preset.slot));
        tiles.push_back(tile);
    }
    m_presets->setTiles(std::move(tiles));
}

void BlueprintSettingsTab::refreshSaveButton()
{
    const AppStrings s = AppStrings::of(m_locale);
    const bool editing = m_form.editingId.has_value();
    m_save->setText(editing ? s.cbUpdate() : s.cbSave());
    m_save->setIcon(MaterialIcons::icon(editing ? QStringLiteral("save") : QStringLiteral("add"), AppColors::onAccent));
    // Disabled while save() waits for the provider. writeFields and save() both come through here,
    // so m_saving has to be set before the call for the button to follow it.
    m_save->setEnabled(!m_saving);
}

// Takes a new snapshot of the blueprints and redraws all that depends on it: the lists, the
// counts, the pane names, the card buttons and, last, the pickers.
void BlueprintSettingsTab::refreshVault()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_templates = m_vouchers.cardTemplates();
    std::vector<CardTemplate> mine;
    std::vector<CardTemplate> customized;
    for (const CardTemplate& t : m_templates)
        (t.kivTemplateId ? customized : mine).push_back(t);

    // The title counts all blueprints and the headers their own share: with five blueprints, two
    // of them with a kivTemplateId, the vault shows 5 and the lists 3 and 2. The sizes must be
    // read before fill moves the vectors away.
    m_vaultTitle->setText(s.cbVault(int(m_templates.size())));
    m_myCount->setText(QString::number(mine.size()));
    m_customCount->setText(QString::number(customized.size()));
    m_paneBar->setItems({{QStringLiteral("design_services"), s.cbPaneForm()},
                         {QStringLiteral("person"), s.cbMyTemplates() + QStringLiteral(" (") +
                                                        QString::number(mine.size()) + QLatin1Char(')')},
                         {QStringLiteral("image"), s.cbCustomizedTemplates() + QStringLiteral(" (") +
                                                       QString::number(customized.size()) + QLatin1Char(')')}});

    // Without a permission callback both rights are off. They are asked for on each refresh and
    // not kept, so the card buttons follow the user who is active at that moment.
    const bool canEdit = m_services.may && m_services.may(SystemPermission::canManageTemplates);
    const bool canDelete = m_services.may && m_services.may(SystemPermission::canDeleteTemplates);
    auto fill = [&](VaultList& vault, std::vector<CardTemplate> blueprints, const QString& emptyText) {
        vault.empty->setText(emptyText);
        vault.pages->setCurrentIndex(blueprints.empty() ? 0 : 1);
        vault.model->setStrings(s);
        vault.model->setBlueprints(std::move(blueprints));
        vault.delegate->setRights(canEdit, canDelete);
        vault.delegate->setButtonTexts(s.cbVaultEdit(), s.cbVaultDelete());
    };
    fill(m_myList, std::move(mine), s.cbNoBlueprints());
    fill(m_customList, std::move(customized), s.cbNoCustomized());
    refreshPickers();
}

void BlueprintSettingsTab::relayout()
{
    // Only visibility changes; no widget is rebuilt, so typed text survives a resize across the
    // limit. On a wide screen both panes show and m_mobilePane is merely kept, so the same pane
    // returns when the tab gets narrow again.
    const bool narrow = screenTypeOf(this) == ScreenType::mobile;
    m_narrow = narrow;
    m_paneBar->setVisible(narrow);
    m_paneBar->setSelectedIndex(m_mobilePane);
    m_vaultTitle->setVisible(!narrow);
    m_formScroll->setVisible(!narrow || m_mobilePane == 0);
    // The vault pane holds both lists, so it shows for pane 1 as well as pane 2, and the two lines
    // below pick the list.
    m_vaultPane->setVisible(!narrow || m_mobilePane != 0);
    m_myColumn->setVisible(!narrow || m_mobilePane == 1);
    m_customColumn->setVisible(!narrow || m_mobilePane == 2);
}

QSize BlueprintSettingsTab::minimumSizeHint() const
{
    const QSize hint = QWidget::minimumSizeHint();
    // Caps the width only: a hint of 700 becomes 320, while one of 280 stays 280. This lets a
    // phone-sized window shrink far enough for relayout to choose the narrow arrangement.
    return {std::min(hint.width(), kSettingsTabNarrowestWidth), hint.height()};
}

void BlueprintSettingsTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void BlueprintSettingsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
    refreshVault();  // the active user, and with it the vault cards' buttons, may have changed
}

void BlueprintSettingsTab::setMobilePane(int pane)
{
    // Numbers outside the three panes go to the nearest one, so 5 becomes 2 and -1 becomes 0. Any
    // other number in m_mobilePane would leave relayout with no list to show.
    m_mobilePane = std::clamp(pane, 0, 2);
    relayout();
}

void BlueprintSettingsTab::scrollFormToTop()
{
    QScrollBar* bar = m_formScroll->verticalScrollBar();
    // A glide still running is stopped before the bar is read; otherwise it would go on moving the
    // bar under the new one.
    m_scrollAnimation->stop();
    if (!s_animations || !m_formScroll->isVisible()) {
        if (!s_animations)
            bar->setValue(0);
        return;
    }
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(0);
    m_scrollAnimation->start();
}

// ---- actions ----

void BlueprintSettingsTab::load(const CardTemplate& blueprint)
{
    // Text typed and not yet saved is replaced without a question, since it is not read back
    // first. The form pane has to be shown by relayout before the scroll, because scrollFormToTop
    // does not animate a hidden form.
    m_form.load(blueprint);
    m_mobilePane = 0;
    writeFields();
    relayout();
    scrollFormToTop();
}

// Does nothing when any stored blueprint already holds the slot, including the one being edited.
// The provider's list is asked here, so the check does not depend on how fresh the tile marks are.
void BlueprintSettingsTab::applyKivPreset(const KivPreset& preset)
{
    for (const CardTemplate& t : m_vouchers.cardTemplates())
        if (t.kivTemplateId == preset.slot)
            return;
    // The typed text goes into m_form first, so what the preset leaves alone is written back as
    // the user had it.
    readFields();
    m_form.applyPreset(preset);
    writeFields();
    scrollFormToTop();
}

// Reads and checks the form, settles whether the old name must stay, then adds or updates the
// blueprint and empties the form. With an error it stops before anything is stored.
QCoro::Task<void> BlueprintSettingsTab::save()
{
    // The m_saving test is needed besides the disabled button, because Enter in a text field also
    // leads here and could start a second save during the wait. Without a permission callback
    // nothing is saved.
    if (!m_services.may || !m_services.may(SystemPermission::canManageTemplates) || m_saving)
        co_return;
    readFields();
    if (const std::optional<BlueprintFormError> error = m_form.check()) {
        const AppStrings s = AppStrings::of(m_locale);
        // The field at fault takes the focus, so the user types the fix at once.
        QLineEdit* fault = *error == BlueprintFormError::cardType ? m_cardType : m_price;
        // On a narrow screen the form may be hidden behind a vault list, so its pane comes forward
        // before the field is scrolled to and focused.
        if (m_paneBar->isVisible() && m_mobilePane != 0)
            setMobilePane(0);
        m_formScroll->ensureWidgetVisible(fault);
        fault->setFocus(Qt::OtherFocusReason);
        fault->selectAll();
        FloatingMessages::show({*error == BlueprintFormError::cardType ? s.cbErrCardType() : s.cbErrPrice(),
                                Toast::errorColor(), Toast::kDuration, QStringLiteral("error")});
        co_return;
    }
    // A copy, because the fields and choices stay usable during the wait below: what gets stored
    // is the form as it was when saving began.
    const BlueprintForm form = m_form;
    std::optional<CardTemplate> existing = form.editingId ? findBlueprint(*form.editingId) : std::nullopt;
    bool keepName = false;
    if (existing && form.proposedName(existing) != existing->cardName) {
        // Stored cards name their blueprint by its name: a rename would orphan them.
        QPointer<BlueprintSettingsTab> self = this;
        // Set before the wait and cleared after it, so the lock covers the whole time the provider
        // is answering. When the name does not change, this branch and its wait are skipped.
        m_saving = true;
        refreshSaveButton();
        keepName = co_await m_vouchers.cardsCarryProfileName(existing->cardName);
        // The tab may have been destroyed during the wait, so no member, m_saving included, may be
        // touched before this check.
        if (!self)
            co_return;
        m_saving = false;
        // The list may have changed during the wait, so the blueprint is fetched again and the
        // build does not start from an outdated copy.
        existing = findBlueprint(*form.editingId);
    }
    const CardTemplate blueprint = form.build(existing, QString::number(m_services.ids.nextMs()), keepName);
    if (form.editingId)
        m_vouchers.updateCardTemplate(blueprint);
    else
        m_vouchers.addCardTemplate(blueprint);
    m_form.reset();
    writeFields();
}

// The blueprint is taken by value, since the coroutine outlives the click handler whose local copy
// it came from. An owner deletes at once; anyone else goes through the approval service.
QCoro::Task<void> BlueprintSettingsTab::confirmDelete(CardTemplate blueprint)
{
    QPointer<BlueprintSettingsTab> self = this;
    const bool confirmed = co_await showDeleteBlueprintDialog(this, m_locale, blueprint.cardName);
    if (!self || !confirmed)
        co_return;
    // Without an isOwner callback the user counts as not being the owner and takes the approval
    // path.
    if (m_services.isOwner && m_services.isOwner()) {
        co_await m_vouchers.deleteCardTemplate(blueprint.id);
        if (!self)
            co_return;
        // If the deleted blueprint was open in the form, the form is reset, so that a later Save
        // does not try to update a blueprint that no longer exists. Any other input in the form is
        // left as it is.
        if (m_form.editingId == blueprint.id) {
            readFields();
            m_form.reset();
            writeFields();
        }
        co_return;
    }
    ApprovalContext context;
    context.strings = AppStrings::aprStrings(m_locale);
    context.messages = std::make_shared<FloatingApprovalMessages>();
    // The request carries just the id, so a blueprint with id 17 gives {"id":"17"}; its name is
    // passed separately.
    nlohmann::ordered_json payload = {{"id", blueprint.id.toStdString()}};
    // The last argument fetches its strings anew instead of using context.strings, because context
    // is moved in the same call and the order in which arguments are evaluated is not fixed.
    // Nothing after the wait uses the tab, so no check of self follows.
    co_await m_services.approvals.guard(
        std::move(context), ApprovalActions::deleteTemplate, blueprint.cardName, std::move(payload),
        SystemPermission::canDeleteTemplates, []() -> QCoro::Task<void> { co_return; },
        AppStrings::aprStrings(m_locale).aprActDeleteTemplate());
}

}  // namespace kiv
