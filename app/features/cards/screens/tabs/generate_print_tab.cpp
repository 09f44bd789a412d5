/*
 * Shows a setup column (template, amounts, print options, online switch, generate button) beside a
 * preview that is either the card designer or an A4 sheet. The tab owns a state object that holds
 * the choices: widgets pass input to its setters, and its signals bring back the refresh methods,
 * which read the state and write the widgets. Both panes are built before the designer is put into
 * the preview stack, and the texts and controls are filled last, since they touch widgets from
 * both panes. A run starts with a confirmation dialog and is then left to the state, whose signals
 * switch to the waiting page and raise floating messages.
 */
#include "generate_print_tab.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/cards/widgets/a4_preview.h"
#include "features/cards/widgets/card_preview_panel.h"
#include "features/cards/widgets/preview_tab.h"
#include "core/utils/detach.h"
#include "widgets/busy_spinner.h"
#include "widgets/confirm_dialog.h"
#include "widgets/show_dialog.h"
#include "widgets/floating_message.h"
#include "widgets/mobile_pane_bar.h"
#include "widgets/toast.h"
#include "widgets/view_size.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QMouseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kiv {

namespace {

// Width of the ring left free around the maximised sheet's panel; a click in that ring closes the
// dialog, so at zero there would be nowhere outside the panel to click.
constexpr int kMaximizedInset = 24;

// The key becomes the object name and the role a property for stylesheet selectors. Plain text
// format keeps a text that holds angle brackets from being shown as rich text.
QLabel* printTabLabel(const char* role, const QString& key)
{
    auto* l = new QLabel;
    l->setObjectName(key);
    l->setProperty("role", QString::fromLatin1(role));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

QCheckBox* optionBox(const QString& key)
{
    auto* box = new QCheckBox;
    box->setObjectName(key);
    box->setProperty("role", QStringLiteral("printOption"));
    return box;
}

// The validator accepts an empty field and up to nine digits, so the largest typed value,
// 999999999, still fits a 32-bit int. It limits typing and not setText(), so the initial text goes
// in unchecked. The explicit direction keeps the digits left to right when the tab itself turns
// right to left.
QLineEdit* numberField(const QString& key, const QString& text)
{
    auto* field = new QLineEdit(text);
    field->setObjectName(key);
    field->setProperty("density", QStringLiteral("compact"));
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), field));
    field->setLayoutDirection(Qt::LeftToRight);
    return field;
}

// A stylesheet rule that selects on a dynamic property is not evaluated again when the property
// changes; taking the style off and putting it on again makes the new value show.
void repolish(QWidget* w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

}  // namespace

// Takes over the state, builds the widgets, connects the state's signals and then fills everything
// once by hand, because signals sent before the connections were made would have been missed.
GeneratePrintTab::GeneratePrintTab(std::unique_ptr<GeneratePrintTabState> state, LocaleProvider& locale,
                                   std::shared_ptr<FilePicker> filePicker, QWidget* parent)
    : QWidget(parent), m_state(std::move(state)), m_locale(locale)
{
    setObjectName(QStringLiteral("generate_print_tab"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_root = new QStackedWidget;
    outer->addWidget(m_root);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_paneBar = new MobilePaneBar({{QStringLiteral("tune"), QString()}, {QStringLiteral("visibility"), QString()}}, 0, AppColors::cardsAccent);
    m_paneBar->setObjectName(QStringLiteral("cg_pane_bar"));
    // The bar writes the tapped pane into the state, and relayout() reads it back from there, so
    // the bar and the visible pane follow one value.
    connect(m_paneBar, &MobilePaneBar::segmentTapped, m_state.get(), &GeneratePrintTabState::setMobilePane);
    column->addWidget(m_paneBar);

    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // These calls come before the designer is created: its scroll area goes into m_previewStack,
    // and the row below needs m_setupScroll and m_previewPane.
    buildSetupPane();
    buildPreviewPane();
    m_designer = new CardPreviewPanel(m_locale, std::move(filePicker));
    // The designer keeps its size on narrow widths and scrolls instead.
    m_designerScroll = new QScrollArea;
    m_designerScroll->setObjectName(QStringLiteral("cg_designer_scroll"));
    m_designerScroll->setWidgetResizable(true);
    m_designerScroll->setFrameShape(QFrame::NoFrame);
    m_designerScroll->setWidget(m_designer);
    // Index 1 puts the designer between the empty message and the A4 host. refreshControls() picks
    // the page by widget and not by number, so this order can change without harm there.
    m_previewStack->insertWidget(1, m_designerScroll);
    GeneratePrintTabState* st = m_state.get();
    connect(m_designer, &CardPreviewPanel::changed, st, &GeneratePrintTabState::takeDesignerChange);
    connect(m_designer, &CardPreviewPanel::saveAllRequested, st, &GeneratePrintTabState::saveDesignForAll);
    connect(m_designer, &CardPreviewPanel::saveOneRequested, st, &GeneratePrintTabState::saveDesignForCard);
    row->addWidget(m_setupScroll);
    row->addWidget(m_previewPane, 1);
    column->addWidget(body, 1);
    // Page 0 of m_root; the waiting page added below becomes page 1. The generatingChanged handler
    // switches by these numbers, so the two must be added in this order.
    m_root->addWidget(content);

    auto* waiting = new QWidget;
    waiting->setObjectName(QStringLiteral("cg_generating"));
    auto* waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addWidget(new BusySpinner(AppColors::cardsAccent, 4), 0, Qt::AlignCenter);
    m_root->addWidget(waiting);

    // The visible pane is part of the state as well, so a change needs relayout() besides the
    // controls.
    connect(st, &GeneratePrintTabState::changed, this, [this] {
        refreshControls();
        relayout();
    });
    connect(st, &GeneratePrintTabState::templatesChanged, this, &GeneratePrintTab::refreshTemplates);
    connect(st, &GeneratePrintTabState::designChanged, this, &GeneratePrintTab::updateDesigner);
    connect(st, &GeneratePrintTabState::generatingChanged, this, [this](bool on) { m_root->setCurrentIndex(on ? 1 : 0); });
    // Only the message's own values: a write that fails while the tab goes away is told too.
    connect(st, &GeneratePrintTabState::notice, this, [](const GenerateNotice& n) { FloatingMessages::show(messageOf(n)); });
    connect(&m_locale, &LocaleProvider::changed, this, &GeneratePrintTab::applyTexts);

    // Also runs refreshControls(), which reads nearly every widget, so it must stay after the
    // building above.
    applyTexts();
    refreshTemplates();
    updateDesigner();
    relayout();
}

GeneratePrintTab::~GeneratePrintTab()
{
    // The state writes its waiting change now; the widgets it would redraw are going.
    disconnect(m_state.get(), &GeneratePrintTabState::changed, this, nullptr);
    // The notice connection is left in place, so a message sent while the state is being destroyed
    // still appears. The disconnects must come before reset(): a signal sent from there would
    // otherwise run refresh methods that read m_state in the middle of its destruction.
    disconnect(m_state.get(), &GeneratePrintTabState::templatesChanged, this, nullptr);
    disconnect(m_state.get(), &GeneratePrintTabState::designChanged, this, nullptr);
    disconnect(m_state.get(), &GeneratePrintTabState::generatingChanged, this, nullptr);
    m_state.reset();
}

// ---- building ----

void GeneratePrintTab::buildSetupPane()
{
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("cg_setup_pane"));
    pane->setProperty("role", QStringLiteral("setupPane"));
    // Has the stylesheet background of the role painted on a plain QWidget.
    pane->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    m_stepSelect = printTabLabel("titleSmall", QStringLiteral("cg_step_select"));
    column->addWidget(m_stepSelect);
    m_noTemplates = printTabLabel("dangerText", QStringLiteral("cg_no_templates"));
    column->addWidget(m_noTemplates);
    m_templateBox = new QComboBox;
    m_templateBox->setObjectName(QStringLiteral("cg_template_list"));
    // The width hint comes from eight characters instead of the longest template name, so one long
    // name does not widen the setup column. refreshTemplates() puts the full name in a tooltip for
    // names that are cut off.
    m_templateBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_templateBox->setMinimumContentsLength(8);
    // activated is sent for the user's choice and not for setCurrentIndex(), so refilling the box
    // does not choose a template. The id travels as item data because the shown name is just a
    // label.
    connect(m_templateBox, &QComboBox::activated, this, [this](int index) {
        m_state->chooseTemplate(m_templateBox->itemData(index).toString());
    });
    column->addWidget(m_templateBox);

    m_stepVolume = printTabLabel("titleSmall", QStringLiteral("cg_step_volume"));
    column->addWidget(m_stepVolume);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(10);
    // Builds a caption above a number field and stores both through the reference parameters,
    // which are the tab's members. The caption's object name is derived from the key: cg_qty gives
    // cg_qty_label.
    auto field = [&](QLabel*& caption, QLineEdit*& edit, const QString& key, const QString& text) {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        caption = printTabLabel("labelMedium", key + QStringLiteral("_label"));
        edit = numberField(key, text);
        box->addWidget(caption);
        box->addWidget(edit);
        fields->addLayout(box, 1);
    };
    field(m_qtyLabel, m_qty, QStringLiteral("cg_qty"), m_state->quantityText());
    field(m_cardsPerPageLabel, m_cardsPerPage, QStringLiteral("cg_cards_per_page"), m_state->cardsPerPageText());
    // Connected after the fields got their first text, so that text is not sent back to the state.
    // textChanged also fires for setText(), which is why refreshControls() compares before it
    // writes.
    connect(m_qty, &QLineEdit::textChanged, m_state.get(), &GeneratePrintTabState::setQuantityText);
    connect(m_cardsPerPage, &QLineEdit::textChanged, m_state.get(), &GeneratePrintTabState::setCardsPerPageText);
    column->addLayout(fields);

    auto* options = new QFrame;
    options->setObjectName(QStringLiteral("cg_print_options"));
    options->setProperty("role", QStringLiteral("printOptions"));
    auto* optionColumn = new QVBoxLayout(options);
    optionColumn->setContentsMargins(12, 10, 12, 10);
    optionColumn->setSpacing(2);
    m_optionsTitle = printTabLabel("titleSmall", QStringLiteral("cg_print_options_title"));
    optionColumn->addWidget(m_optionsTitle);
    m_selectAll = optionBox(QStringLiteral("cg_select_all"));
    // The option boxes and the online switch use clicked, which setChecked() does not send. With
    // toggled, each refresh from the state would be written back into it as if the user had done
    // it.
    connect(m_selectAll, &QCheckBox::clicked, m_state.get(), &GeneratePrintTabState::toggleSelectAll);
    optionColumn->addWidget(m_selectAll);
    auto* divider = new QFrame;
    divider->setProperty("role", QStringLiteral("divider"));
    optionColumn->addWidget(divider);
    m_optNetwork = optionBox(QStringLiteral("cg_opt_network"));
    m_optData = optionBox(QStringLiteral("cg_opt_data"));
    m_optTimeLimit = optionBox(QStringLiteral("cg_opt_time_limit"));
    m_optPeriod = optionBox(QStringLiteral("cg_opt_period"));
    m_optCardType = optionBox(QStringLiteral("cg_opt_card_type"));
    m_optPin = optionBox(QStringLiteral("cg_opt_pin"));
    m_optQr = optionBox(QStringLiteral("cg_opt_qr"));
    m_optBarcode = optionBox(QStringLiteral("cg_opt_barcode"));
    // The PIN is shown as a fixed part of the card: ticked, disabled and left out of the table
    // below, so no click or refresh alters it.
    m_optPin->setChecked(true);
    m_optPin->setEnabled(false);
    // Pairs each box with the option it edits. refreshControls() holds the same seven pairs for
    // the way back and updateDesigner() copies the same flags, so a new option has to be added in
    // all three places, besides its text and its place in the column.
    const std::pair<QCheckBox*, bool CardPrintOptions::*> boxes[] = {
        {m_optNetwork, &CardPrintOptions::network},     {m_optData, &CardPrintOptions::dataLimit},
        {m_optTimeLimit, &CardPrintOptions::timeLimit}, {m_optPeriod, &CardPrintOptions::period},
        {m_optCardType, &CardPrintOptions::cardType},   {m_optQr, &CardPrintOptions::qr},
        {m_optBarcode, &CardPrintOptions::barcode},
    };
    for (auto [box, member] : boxes) {
        // Copies the options as they are at the click, changes one flag and hands the whole set
        // back. Unticking the QR box, for example, clears qr and keeps the other six as they were.
        // The init capture copies the member pointer, as the loop's own binding is gone when the
        // click comes.
        connect(box, &QCheckBox::clicked, this, [this, member = member](bool on) {
            CardPrintOptions options = m_state->printOptions();
            options.*member = on;
            m_state->setPrintOptions(options);
        });
    }
    // This order is the order on screen, with the PIN box put among the editable ones.
    for (QCheckBox* box : {m_optNetwork, m_optData, m_optTimeLimit, m_optPeriod, m_optCardType, m_optPin, m_optQr, m_optBarcode})
        optionColumn->addWidget(box);
    m_pinNote = printTabLabel("captionMuted", QStringLiteral("cg_pin_note"));
    optionColumn->addWidget(m_pinNote);
    column->addWidget(options);

    // Takes up the spare height, so the mode banner, the note and the generate button sit at the
    // bottom of the column.
    column->addStretch(1);

    m_modeBanner = new QFrame;
    m_modeBanner->setObjectName(QStringLiteral("cg_mode_banner"));
    m_modeBanner->setProperty("role", QStringLiteral("modeBanner"));
    auto* bannerRow = new QHBoxLayout(m_modeBanner);
    bannerRow->setContentsMargins(12, 8, 12, 8);
    bannerRow->setSpacing(8);
    m_modeIcon = new QLabel;
    m_modeIcon->setFixedSize(20, 20);
    m_modeText = printTabLabel("modeText", QStringLiteral("cg_mode_text"));
    // Ticked: the run pushes (Online); the tab's flag stays "offline", as the engine takes it.
    m_onlineSwitch = new QCheckBox;
    m_onlineSwitch->setObjectName(QStringLiteral("cg_online_switch"));
    m_onlineSwitch->setProperty("role", QStringLiteral("switch"));
    // The box means online and the state stores offline, so the value is inverted here and again
    // in refreshControls(): a tick calls setOffline(false).
    connect(m_onlineSwitch, &QCheckBox::clicked, this, [this](bool online) { m_state->setOffline(!online); });
    bannerRow->addWidget(m_modeIcon);
    bannerRow->addWidget(m_modeText, 1);
    bannerRow->addWidget(m_onlineSwitch);
    column->addWidget(m_modeBanner);

    m_previewNote = printTabLabel("infoNote", QStringLiteral("cg_preview_note"));
    column->addWidget(m_previewNote);

    m_generate = new QPushButton;
    m_generate->setObjectName(QStringLiteral("cg_generate"));
    m_generate->setProperty("variant", QStringLiteral("crimson"));
    m_generate->setIcon(MaterialIcons::icon(QStringLiteral("print"), AppColors::onAccent));
    m_generate->setIconSize({20, 20});
    // A clicked handler cannot await, so the coroutine is started detached; it guards itself
    // against the tab going away while the dialog is open.
    connect(m_generate, &QPushButton::clicked, this, [this] { detach(confirmAndGenerate()); });
    column->addWidget(m_generate);

    // Scrolls when the column is taller than the room, and fills the room otherwise, so the
    // button stays at the bottom.
    m_setupScroll = new QScrollArea;
    m_setupScroll->setObjectName(QStringLiteral("cg_setup_scroll"));
    m_setupScroll->setWidgetResizable(true);
    m_setupScroll->setFrameShape(QFrame::NoFrame);
    // With no sideways scrolling the column has to fit the given width, which the wrapping labels
    // and the short combo box hint help it do.
    m_setupScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_setupScroll->setWidget(pane);
}

// Creates the stack with the empty message and the A4 sheet; the constructor adds the designer
// afterwards. The message goes in first and is therefore the page shown until refreshControls()
// chooses.
void GeneratePrintTab::buildPreviewPane()
{
    m_previewPane = new QWidget;
    m_previewPane->setObjectName(QStringLiteral("cg_preview_pane"));
    auto* column = new QVBoxLayout(m_previewPane);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);

    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    m_tabCard = new PreviewTab(QStringLiteral("credit_card"));
    m_tabCard->setObjectName(QStringLiteral("cg_tab_card"));
    m_tabA4 = new PreviewTab(QStringLiteral("picture_as_pdf"));
    m_tabA4->setObjectName(QStringLiteral("cg_tab_a4"));
    // The pills just store the mode; refreshControls() ticks them and turns the page. The strings
    // "card" and "a4" must match those compared there: with any other mode neither pill is ticked
    // and a selected template shows the designer.
    connect(m_tabCard, &PreviewTab::clicked, this, [this] { m_state->setPreviewMode(QStringLiteral("card")); });
    connect(m_tabA4, &PreviewTab::clicked, this, [this] { m_state->setPreviewMode(QStringLiteral("a4")); });
    pills->addWidget(m_tabCard, 1);
    pills->addWidget(m_tabA4, 1);
    column->addLayout(pills);

    m_previewStack = new QStackedWidget;
    m_previewStack->setObjectName(QStringLiteral("cg_preview_stack"));
    m_selectToPreview = printTabLabel("emptyMessage", QStringLiteral("cg_select_to_preview"));
    m_selectToPreview->setAlignment(Qt::AlignCenter);
    m_previewStack->addWidget(m_selectToPreview);
    m_a4Host = new QWidget;
    m_a4Host->setObjectName(QStringLiteral("cg_a4_host"));
    // A layout constructed with a widget installs itself on it, so it is reached through layout()
    // below and the widget owns it.
    new QVBoxLayout(m_a4Host);
    m_a4Host->layout()->setContentsMargins(0, 0, 0, 0);
    m_a4Preview = new A4Preview(m_locale);
    m_a4Host->layout()->addWidget(m_a4Preview);
    connect(m_a4Preview, &A4Preview::maximizeRequested, this, &GeneratePrintTab::showMaximizedPreview);
    m_previewStack->addWidget(m_a4Host);
    column->addWidget(m_previewStack, 1);
}

// Runs at construction and on each locale change, so any text set elsewhere would stay in the old
// language. The mode text depends on both the locale and the state, hence the refreshControls()
// call at the end.
void GeneratePrintTab::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    // Child widgets inherit the direction unless they set their own, as the number fields do.
    setLayoutDirection(m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    m_paneBar->setItems({{QStringLiteral("tune"), s.cgPaneSetup()}, {QStringLiteral("visibility"), s.cgPanePreview()}});
    m_stepSelect->setText(s.cgStepSelect());
    m_noTemplates->setText(s.cgNoTemplates());
    m_stepVolume->setText(s.cgStepVolume());
    m_qtyLabel->setText(s.toggleQty());
    m_cardsPerPageLabel->setText(s.cgCardsPerPage());
    m_optionsTitle->setText(s.cgPrintOptions());
    m_selectAll->setText(s.selectAll());
    m_optNetwork->setText(s.cbNetworkName());
    m_optData->setText(s.cbDataLimit());
    m_optTimeLimit->setText(s.cgOptTimeLimit());
    m_optPeriod->setText(s.cgOptPeriod());
    m_optCardType->setText(s.cgOptCardType());
    m_optPin->setText(s.cgOptPin());
    m_optQr->setText(s.cgOptQr());
    m_optBarcode->setText(s.cgOptBarcode());
    m_pinNote->setText(s.cgPinNote());
    m_previewNote->setText(s.cgPhoneNoGenerate());
    // A single ampersand in button text marks a shortcut letter and is not drawn. Doubling it
    // keeps it visible: "A & B" is passed as "A && B" and reads "A & B" on the button.
    m_generate->setText(QString(s.cgGenerateBtn()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_tabCard->setText(s.cgTabCard());
    m_tabA4->setText(s.cgTabA4());
    m_selectToPreview->setText(s.cgSelectToPreview());
    m_onlineSwitch->setToolTip(s.cgModeSwitchTip());
    m_onlineSwitch->setAccessibleName(s.cgModeSwitchTip());
    refreshControls();
}

// ---- showing the state ----

void GeneratePrintTab::refreshTemplates()
{
    // Clearing and refilling moves the current index several times; the blocker keeps those steps
    // from reaching listeners until the method returns.
    const QSignalBlocker quiet(m_templateBox);
    m_templateBox->clear();
    for (const CardTemplate& t : m_state->templates()) {
        m_templateBox->addItem(t.displayName(), t.id);
        m_templateBox->setItemData(m_templateBox->count() - 1, t.displayName(), Qt::ToolTipRole);
    }
    // Selects by id, so the choice survives a reordered or renamed list. When the id is no longer
    // listed, findData() gives -1 and the box shows no entry.
    if (const std::optional<CardTemplate>& selected = m_state->selectedTemplate())
        m_templateBox->setCurrentIndex(m_templateBox->findData(selected->id));
}

// Passes the state to both previews. The sheet gets its inputs each time, the designer just with a
// template selected; without one it keeps its former inputs, which stay hidden because
// refreshControls() shows the empty message instead.
void GeneratePrintTab::updateDesigner()
{
    if (!m_designer)
        return;
    const GeneratePrintTabState& st = *m_state;
    m_a4Preview->setInputs(st.previewInputs());
    if (const std::optional<CardTemplate>& selected = st.selectedTemplate()) {
        const CardPrintOptions& o = st.printOptions();
        CardDesignerInputs inputs;
        inputs.cardTemplate = *selected;
        inputs.showNetwork = o.network;
        inputs.showData = o.dataLimit;
        inputs.showTimeLimit = o.timeLimit;
        inputs.showPeriod = o.period;
        inputs.showType = o.cardType;
        inputs.showQr = o.qr;
        inputs.showBarcode = o.barcode;
        inputs.hotspotDns = st.hotspotAddress();
        inputs.samplePins = st.samplePins();
        m_designer->setInputs(inputs);
    }
    m_designer->setSettings(st.cardSettings(), st.settingsRevision());
}

// Copies the state into the controls and can be called at any time and repeatedly: the boxes
// listen to clicked, which setChecked() does not send, and the two number fields are written only
// when their text differs.
void GeneratePrintTab::refreshControls()
{
    const GeneratePrintTabState& st = *m_state;
    const AppStrings s = AppStrings::of(m_locale);
    const bool none = st.templates().empty();
    m_noTemplates->setVisible(none);
    m_templateBox->setVisible(!none);

    // Set only when it differs: the operator's cursor stays where it is while typing.
    if (m_qty->text() != st.quantityText())
        m_qty->setText(st.quantityText());
    if (m_cardsPerPage->text() != st.cardsPerPageText())
        m_cardsPerPage->setText(st.cardsPerPageText());
    // With automatic layout on, the field is locked but still shows the state's text.
    m_cardsPerPage->setEnabled(!st.cardSettings().autoLayout);

    const CardPrintOptions& o = st.printOptions();
    const std::pair<QCheckBox*, bool> boxes[] = {
        {m_optNetwork, o.network}, {m_optData, o.dataLimit}, {m_optTimeLimit, o.timeLimit}, {m_optPeriod, o.period},
        {m_optCardType, o.cardType}, {m_optQr, o.qr},       {m_optBarcode, o.barcode},
    };
    for (auto [box, on] : boxes)
        box->setChecked(on);
    // Derived from the options and not stored by itself, so unticking one option also takes the
    // tick off this box.
    m_selectAll->setChecked(o.all());

    const bool offline = st.isOffline();
    m_onlineSwitch->setChecked(!offline);
    m_modeBanner->setProperty("offline", offline);
    // The banner and its text are styled by the "offline" property, so both need the style applied
    // again after it is set.
    repolish(m_modeBanner);
    m_modeText->setProperty("offline", offline);
    repolish(m_modeText);
    m_modeText->setText(offline ? s.cgModeOffline() : s.cgModeOnline());
    m_modeIcon->setPixmap(MaterialIcons::icon(offline ? QStringLiteral("wifi_off") : QStringLiteral("upload"),
                                              offline ? AppColors::offline : AppColors::online)
                              .pixmap(20, 20));

    m_previewNote->setVisible(!DeviceCapabilities::isPcPlatform());
    // The button follows the state as of the last refresh; confirmAndGenerate() therefore makes
    // its own checks before it asks.
    m_generate->setEnabled(st.canGenerate());

    const QString mode = st.previewMode();
    m_tabCard->setChecked(mode == QLatin1String("card"));
    m_tabA4->setChecked(mode == QLatin1String("a4"));
    // A missing template wins over the mode: with "a4" chosen and nothing selected the message is
    // shown. With a template, "a4" shows the sheet and any other mode the designer.
    m_previewStack->setCurrentWidget(!st.selectedTemplate() ? static_cast<QWidget*>(m_selectToPreview)
                                     : mode == QLatin1String("a4") ? m_a4Host
                                                                   : static_cast<QWidget*>(m_designerScroll));
}

void GeneratePrintTab::relayout()
{
    const bool narrow = screenTypeOf(this) == ScreenType::mobile;
    // m_narrow remembers the last arrangement, so the width limits and the pane bar are touched
    // only when it flips and not on each resize step.
    if (m_narrow != narrow) {
        m_narrow = narrow;
        m_paneBar->setVisible(narrow);
        if (narrow) {
            // setFixedWidth() in the wide arrangement sets both the minimum and the maximum, so
            // both have to be released for the pane to fill a narrow view.
            m_setupScroll->setMinimumWidth(0);
            m_setupScroll->setMaximumWidth(QWIDGETSIZE_MAX);
        } else {
            m_setupScroll->setFixedWidth(kSetupPaneWidth);
        }
    }
    // Below the desktop width the preview pane is too narrow for the designer's header row.
    m_designer->setCompactHeader(screenTypeOf(this) != ScreenType::desktop);
    // Both panes stay alive; a narrow view shows one of them.
    m_setupScroll->setVisible(!narrow || m_state->mobilePane() == 0);
    // The pane numbers follow the bar's segments: 0 is setup, 1 is preview. In a narrow view pane
    // 1 hides the setup column and shows this one; in a wide view both show whatever the number
    // is.
    m_previewPane->setVisible(!narrow || m_state->mobilePane() == 1);
    m_paneBar->setSelectedIndex(m_state->mobilePane());
}

void GeneratePrintTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void GeneratePrintTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
    refreshControls();  // the active user may have changed while the tab was hidden
}

// ---- the production run ----

QCoro::Task<void> GeneratePrintTab::confirmAndGenerate()
{
    // Checked before asking, since the button's enabled state may be older than the user's
    // permissions, and a second run must not be offered while one is going.
    if (!m_state->mayRun() || m_state->isGenerating())
        co_return;
    const qint64 quantity = m_state->quantity();
    const AppStrings s = AppStrings::of(m_locale);
    // The tab can be destroyed while the dialog is open, and the coroutine still resumes
    // afterwards. The guarded pointer is then null and has to be tested before any member is used.
    QPointer<GeneratePrintTab> self = this;
    const bool confirmed = co_await showConfirmDialog(this, s.cgConfirmTitle(),
                                                      s.cgConfirmBody(quantity, m_state->selectedTemplate()->cardName),
                                                      s.cancel(), s.cgConfirmYes());
    if (!self || !confirmed)
        co_return;
    // Detached, so this coroutine ends here and does not touch the tab after the run; progress and
    // results arrive through the state's signals.
    detach(m_state->generate());
}

// Uses nothing but the notice, because its caller is a handler that captures no tab and may run
// during the tab's destruction. A notice without a duration gets the toast's default. The switch
// has no default branch, so a new kind needs its own colour here.
FloatingMessage GeneratePrintTab::messageOf(const GenerateNotice& notice)
{
    QColor colour;
    switch (notice.kind) {
    case GenerateNotice::Kind::success: colour = Toast::successColor(); break;
    case GenerateNotice::Kind::error: colour = Toast::errorColor(); break;
    case GenerateNotice::Kind::pushed: colour = AppColors::online; break;
    case GenerateNotice::Kind::pushFailed: colour = AppColors::offline; break;
    }
    FloatingMessage message{notice.text, colour, notice.duration.value_or(Toast::kDuration), notice.icon};
    message.actionText = notice.actionText;
    message.action = notice.action;
    return message;
}

// ---- the sheet preview ----

namespace {

// The maximised sheet: closes on its own maximise button and on a click outside its panel.
class MaximizedSheetDialog : public QDialog {
public:
    // Covers the parent's window with a frameless, translucent dialog, so the app stays visible
    // around the panel. The inputs are handed over once; later changes of the state do not reach
    // an open sheet.
    MaximizedSheetDialog(LocaleProvider& locale, const A4PreviewInputs& inputs, QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("cg_a4_maximized"));
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        setModal(true);
        m_panel = new QWidget(this);
        m_panel->setObjectName(QStringLiteral("cg_a4_maximized_panel"));
        m_panel->setProperty("role", QStringLiteral("setupPane"));
        m_panel->setAttribute(Qt::WA_StyledBackground);
        auto* column = new QVBoxLayout(m_panel);
        column->setContentsMargins(16, 16, 16, 16);
        m_preview = new A4Preview(locale);
        m_preview->setInputs(inputs);
        column->addWidget(m_preview);
        // The button that opens this dialog from the tab closes it here, as each A4Preview just
        // reports the request and its host decides.
        connect(m_preview, &A4Preview::maximizeRequested, this, &QDialog::accept);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(kMaximizedInset, kMaximizedInset, kMaximizedInset, kMaximizedInset);
        outer->addWidget(m_panel);
        // Matches the window's area, so the panel gets that size less the inset on each side: a
        // window of 1200 by 800 leaves it 1152 by 752.
        if (QWidget* w = parent ? parent->window() : nullptr)
            setGeometry(w->geometry());
    }
    A4Preview* preview() const { return m_preview; }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Both values are in the dialog's coordinates. Presses that the panel's children ignore
        // arrive here too, so the position has to be tested: (10, 300) lies in the ring and
        // closes, (24, 24) is the panel's first pixel and does not.
        if (!m_panel->geometry().contains(event->position().toPoint()))
            reject();
        else
            QDialog::mousePressEvent(event);
    }

private:
    QWidget* m_panel;
    A4Preview* m_preview;
};

}  // namespace

void GeneratePrintTab::showMaximizedPreview()
{
    auto* dialog = new MaximizedSheetDialog(m_locale, m_state->previewInputs(), this);
    // The dialog is passed as a parameter and not captured. A coroutine's parameters are copied
    // into its frame, while captures live in the lambda object, which is gone at the end of this
    // statement, before the dialog closes.
    detach([](MaximizedSheetDialog* d) -> QCoro::Task<void> {
        // The result code is handed through to satisfy the dialog's result type and then dropped,
        // since closing either way means the same.
        co_await showDialog<int, MaximizedSheetDialog>(d, [](MaximizedSheetDialog&, int r) -> std::optional<int> { return r; });
    }(dialog));
}

}  // namespace kiv
