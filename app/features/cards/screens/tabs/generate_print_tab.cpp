#include "generate_print_tab.h"

#include "core/config/preferences.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/models/app_settings.h"
#include "core/observability/debug_log.h"
#include "core/platform/url_opener.h"
#include "core/preview/device_capabilities.h"
#include "core/security/rbac_session.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/cards/data/voucher_provider.h"
#include "features/cards/widgets/a4_preview.h"
#include "features/cards/widgets/card_preview_panel.h"
#include "features/cards/widgets/preview_tab.h"
#include "features/cards/utils/card_push_texts.h"
#include "features/cards/utils/generate_run_layout.h"
#include "features/cards/services/card_print_settings_store.h"
#include "features/cards/services/production_engine_service.h"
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

const QString kTag = QStringLiteral("GeneratePrintTab");
constexpr std::chrono::milliseconds kSavedMessageTime{2000};
constexpr std::chrono::milliseconds kPushMessageTime{8000};
// Long enough to reach its "Open folder" button.
constexpr std::chrono::milliseconds kSavedFolderTime{10000};
constexpr int kMaximizedInset = 24;

QLabel* label(const char* role, const QString& key)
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

QLineEdit* numberField(const QString& key, const QString& text)
{
    auto* field = new QLineEdit(text);
    field->setObjectName(key);
    field->setProperty("density", QStringLiteral("compact"));
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), field));
    field->setLayoutDirection(Qt::LeftToRight);
    return field;
}

void repolish(QWidget* w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

}  // namespace

GeneratePrintTab::GeneratePrintTab(VoucherProvider& vouchers, LocaleProvider& locale, QWidget* parent,
                                   std::shared_ptr<FilePicker> filePicker)
    : QWidget(parent), m_vouchers(vouchers), m_locale(locale)
{
    setObjectName(QStringLiteral("generate_print_tab"));
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { saveSettings(); });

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
    connect(m_paneBar, &MobilePaneBar::segmentTapped, this, &GeneratePrintTab::setMobilePane);
    column->addWidget(m_paneBar);

    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    buildSetupPane();
    buildPreviewPane();
    m_designer = new CardPreviewPanel(m_locale, std::move(filePicker));
    // The designer keeps its size on narrow widths and scrolls instead.
    m_designerScroll = new QScrollArea;
    m_designerScroll->setObjectName(QStringLiteral("cg_designer_scroll"));
    m_designerScroll->setWidgetResizable(true);
    m_designerScroll->setFrameShape(QFrame::NoFrame);
    m_designerScroll->setWidget(m_designer);
    m_previewStack->insertWidget(1, m_designerScroll);
    connect(m_designer, &CardPreviewPanel::changed, this, &GeneratePrintTab::takeDesignerChange);
    connect(m_designer, &CardPreviewPanel::saveAllRequested, this, &GeneratePrintTab::saveDesignForAll);
    connect(m_designer, &CardPreviewPanel::saveOneRequested, this, &GeneratePrintTab::saveDesignForCard);
    row->addWidget(m_setupScroll);
    row->addWidget(m_previewPane, 1);
    column->addWidget(body, 1);
    m_root->addWidget(content);

    auto* waiting = new QWidget;
    waiting->setObjectName(QStringLiteral("cg_generating"));
    auto* waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addWidget(new BusySpinner(AppColors::cardsAccent, 4), 0, Qt::AlignCenter);
    m_root->addWidget(waiting);

    connect(&m_vouchers, &VoucherProvider::changed, this, &GeneratePrintTab::refreshTemplates);
    connect(&m_locale, &LocaleProvider::changed, this, &GeneratePrintTab::applyTexts);

    // Start: the first blueprint, with the layout of all cards and no background.
    m_templates = m_vouchers.cardTemplates();
    if (!m_templates.empty())
        m_selected = m_templates.front();
    loadSettings(std::nullopt);
    applyTexts();
    refreshTemplates();
    relayout();
}

GeneratePrintTab::~GeneratePrintTab()
{
    if (m_saveTimer.isActive()) {
        m_saveTimer.stop();
        saveSettings();
    }
}

// ---- building ----

void GeneratePrintTab::buildSetupPane()
{
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("cg_setup_pane"));
    pane->setProperty("role", QStringLiteral("setupPane"));
    pane->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    m_stepSelect = label("titleSmall", QStringLiteral("cg_step_select"));
    column->addWidget(m_stepSelect);
    m_noTemplates = label("dangerText", QStringLiteral("cg_no_templates"));
    column->addWidget(m_noTemplates);
    m_templateBox = new QComboBox;
    m_templateBox->setObjectName(QStringLiteral("cg_template_list"));
    m_templateBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_templateBox->setMinimumContentsLength(8);
    connect(m_templateBox, &QComboBox::activated, this, [this](int index) {
        chooseTemplate(m_templateBox->itemData(index).toString());
    });
    column->addWidget(m_templateBox);

    m_stepVolume = label("titleSmall", QStringLiteral("cg_step_volume"));
    column->addWidget(m_stepVolume);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(10);
    auto field = [&](QLabel*& caption, QLineEdit*& edit, const QString& key, const QString& text) {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        caption = label("labelMedium", key + QStringLiteral("_label"));
        edit = numberField(key, text);
        box->addWidget(caption);
        box->addWidget(edit);
        fields->addLayout(box, 1);
    };
    field(m_qtyLabel, m_qty, QStringLiteral("cg_qty"), kDefaultQuantity);
    field(m_cardsPerPageLabel, m_cardsPerPage, QStringLiteral("cg_cards_per_page"), kAutoCardsPerPage);
    column->addLayout(fields);

    auto* options = new QFrame;
    options->setObjectName(QStringLiteral("cg_print_options"));
    options->setProperty("role", QStringLiteral("printOptions"));
    auto* optionColumn = new QVBoxLayout(options);
    optionColumn->setContentsMargins(12, 10, 12, 10);
    optionColumn->setSpacing(2);
    m_optionsTitle = label("titleSmall", QStringLiteral("cg_print_options_title"));
    optionColumn->addWidget(m_optionsTitle);
    m_selectAll = optionBox(QStringLiteral("cg_select_all"));
    connect(m_selectAll, &QCheckBox::clicked, this, &GeneratePrintTab::toggleSelectAll);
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
    m_optPin->setChecked(true);
    m_optPin->setEnabled(false);
    const std::pair<QCheckBox*, bool CardPrintOptions::*> boxes[] = {
        {m_optNetwork, &CardPrintOptions::network},     {m_optData, &CardPrintOptions::dataLimit},
        {m_optTimeLimit, &CardPrintOptions::timeLimit}, {m_optPeriod, &CardPrintOptions::period},
        {m_optCardType, &CardPrintOptions::cardType},   {m_optQr, &CardPrintOptions::qr},
        {m_optBarcode, &CardPrintOptions::barcode},
    };
    for (auto [box, member] : boxes) {
        connect(box, &QCheckBox::clicked, this, [this, member = member](bool on) {
            CardPrintOptions options = m_options;
            options.*member = on;
            setPrintOptions(options);
        });
    }
    for (QCheckBox* box : {m_optNetwork, m_optData, m_optTimeLimit, m_optPeriod, m_optCardType, m_optPin, m_optQr, m_optBarcode})
        optionColumn->addWidget(box);
    m_pinNote = label("captionMuted", QStringLiteral("cg_pin_note"));
    optionColumn->addWidget(m_pinNote);
    column->addWidget(options);

    column->addStretch(1);

    m_modeBanner = new QFrame;
    m_modeBanner->setObjectName(QStringLiteral("cg_mode_banner"));
    m_modeBanner->setProperty("role", QStringLiteral("modeBanner"));
    auto* bannerRow = new QHBoxLayout(m_modeBanner);
    bannerRow->setContentsMargins(12, 8, 12, 8);
    bannerRow->setSpacing(8);
    m_modeIcon = new QLabel;
    m_modeIcon->setFixedSize(20, 20);
    m_modeText = label("modeText", QStringLiteral("cg_mode_text"));
    // Ticked: the run pushes (Online); the tab's flag stays "offline", as the engine takes it.
    m_onlineSwitch = new QCheckBox;
    m_onlineSwitch->setObjectName(QStringLiteral("cg_online_switch"));
    m_onlineSwitch->setProperty("role", QStringLiteral("switch"));
    connect(m_onlineSwitch, &QCheckBox::clicked, this, [this](bool online) { setOffline(!online); });
    bannerRow->addWidget(m_modeIcon);
    bannerRow->addWidget(m_modeText, 1);
    bannerRow->addWidget(m_onlineSwitch);
    column->addWidget(m_modeBanner);

    m_previewNote = label("infoNote", QStringLiteral("cg_preview_note"));
    column->addWidget(m_previewNote);

    m_generate = new QPushButton;
    m_generate->setObjectName(QStringLiteral("cg_generate"));
    m_generate->setProperty("variant", QStringLiteral("crimson"));
    m_generate->setIcon(MaterialIcons::icon(QStringLiteral("print"), AppColors::onAccent));
    m_generate->setIconSize({20, 20});
    connect(m_generate, &QPushButton::clicked, this, [this] { detach(confirmAndGenerate()); });
    column->addWidget(m_generate);

    // Scrolls when the column is taller than the room, and fills the room otherwise, so the
    // button stays at the bottom.
    m_setupScroll = new QScrollArea;
    m_setupScroll->setObjectName(QStringLiteral("cg_setup_scroll"));
    m_setupScroll->setWidgetResizable(true);
    m_setupScroll->setFrameShape(QFrame::NoFrame);
    m_setupScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_setupScroll->setWidget(pane);
}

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
    connect(m_tabCard, &PreviewTab::clicked, this, [this] { setPreviewMode(QStringLiteral("card")); });
    connect(m_tabA4, &PreviewTab::clicked, this, [this] { setPreviewMode(QStringLiteral("a4")); });
    pills->addWidget(m_tabCard, 1);
    pills->addWidget(m_tabA4, 1);
    column->addLayout(pills);

    m_previewStack = new QStackedWidget;
    m_previewStack->setObjectName(QStringLiteral("cg_preview_stack"));
    m_selectToPreview = label("emptyMessage", QStringLiteral("cg_select_to_preview"));
    m_selectToPreview->setAlignment(Qt::AlignCenter);
    m_previewStack->addWidget(m_selectToPreview);
    m_a4Host = new QWidget;
    m_a4Host->setObjectName(QStringLiteral("cg_a4_host"));
    new QVBoxLayout(m_a4Host);
    m_a4Host->layout()->setContentsMargins(0, 0, 0, 0);
    m_a4Preview = new A4Preview(m_locale);
    m_a4Host->layout()->addWidget(m_a4Preview);
    connect(m_a4Preview, &A4Preview::maximizeRequested, this, &GeneratePrintTab::showMaximizedPreview);
    m_previewStack->addWidget(m_a4Host);
    column->addWidget(m_previewStack, 1);
}

void GeneratePrintTab::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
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
    m_generate->setText(QString(s.cgGenerateBtn()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_tabCard->setText(s.cgTabCard());
    m_tabA4->setText(s.cgTabA4());
    m_selectToPreview->setText(s.cgSelectToPreview());
    m_onlineSwitch->setToolTip(s.cgModeSwitchTip());
    m_onlineSwitch->setAccessibleName(s.cgModeSwitchTip());
    refreshControls();
}

// ---- state ----

QString GeneratePrintTab::quantityText() const { return m_qty->text(); }
QString GeneratePrintTab::cardsPerPageText() const { return m_cardsPerPage->text(); }

void GeneratePrintTab::setSamplePins(QStringList pins)
{
    m_samplePins = std::move(pins);
    updateDesigner();
}

bool GeneratePrintTab::canGenerate() const
{
    return m_selected.has_value() && DeviceCapabilities::isPcPlatform() &&
           RbacSession::canAct(SystemPermission::canGenerateVouchers);
}

void GeneratePrintTab::setGenerating(bool on)
{
    m_generating = on;
    m_root->setCurrentIndex(on ? 1 : 0);
}

void GeneratePrintTab::refreshTemplates()
{
    m_templates = m_vouchers.cardTemplates();
    if (m_templates.empty()) {
        m_selected.reset();
    } else {
        auto same = std::find_if(m_templates.begin(), m_templates.end(),
                                 [&](const CardTemplate& t) { return m_selected && t.id == m_selected->id; });
        m_selected = same != m_templates.end() ? *same : m_templates.front();
    }

    const QSignalBlocker quiet(m_templateBox);
    m_templateBox->clear();
    for (const CardTemplate& t : m_templates) {
        m_templateBox->addItem(t.displayName(), t.id);
        m_templateBox->setItemData(m_templateBox->count() - 1, t.displayName(), Qt::ToolTipRole);
    }
    if (m_selected)
        m_templateBox->setCurrentIndex(m_templateBox->findData(m_selected->id));
    refreshControls();
    updateDesigner();
}

void GeneratePrintTab::updateDesigner()
{
    if (!m_designer)
        return;
    m_a4Preview->setInputs(previewInputs());
    if (m_selected) {
        CardDesignerInputs inputs;
        inputs.cardTemplate = *m_selected;
        inputs.showNetwork = m_options.network;
        inputs.showData = m_options.dataLimit;
        inputs.showTimeLimit = m_options.timeLimit;
        inputs.showPeriod = m_options.period;
        inputs.showType = m_options.cardType;
        inputs.showQr = m_options.qr;
        inputs.showBarcode = m_options.barcode;
        inputs.hotspotDns = m_hotspot;
        inputs.samplePins = m_samplePins;
        m_designer->setInputs(inputs);
    }
    m_designer->setSettings(m_settings, m_revision);
}

void GeneratePrintTab::refreshControls()
{
    const AppStrings s = AppStrings::of(m_locale);
    const bool none = m_templates.empty();
    m_noTemplates->setVisible(none);
    m_templateBox->setVisible(!none);

    m_cardsPerPage->setEnabled(!m_settings.autoLayout);

    const std::pair<QCheckBox*, bool> boxes[] = {
        {m_optNetwork, m_options.network},   {m_optData, m_options.dataLimit}, {m_optTimeLimit, m_options.timeLimit},
        {m_optPeriod, m_options.period},     {m_optCardType, m_options.cardType}, {m_optQr, m_options.qr},
        {m_optBarcode, m_options.barcode},
    };
    for (auto [box, on] : boxes)
        box->setChecked(on);
    m_selectAll->setChecked(m_options.all());

    m_onlineSwitch->setChecked(!m_offline);
    m_modeBanner->setProperty("offline", m_offline);
    repolish(m_modeBanner);
    m_modeText->setProperty("offline", m_offline);
    repolish(m_modeText);
    m_modeText->setText(m_offline ? s.cgModeOffline() : s.cgModeOnline());
    m_modeIcon->setPixmap(MaterialIcons::icon(m_offline ? QStringLiteral("wifi_off") : QStringLiteral("upload"),
                                              m_offline ? AppColors::offline : AppColors::online)
                              .pixmap(20, 20));

    m_previewNote->setVisible(!DeviceCapabilities::isPcPlatform());
    m_generate->setEnabled(canGenerate());

    m_tabCard->setChecked(m_previewMode == QLatin1String("card"));
    m_tabA4->setChecked(m_previewMode == QLatin1String("a4"));
    m_previewStack->setCurrentWidget(!m_selected ? static_cast<QWidget*>(m_selectToPreview)
                                     : m_previewMode == QLatin1String("a4") ? m_a4Host
                                                                            : static_cast<QWidget*>(m_designerScroll));
}

void GeneratePrintTab::relayout()
{
    const bool narrow = screenTypeOf(this) == ScreenType::mobile;
    if (m_narrow != narrow) {
        m_narrow = narrow;
        m_paneBar->setVisible(narrow);
        if (narrow) {
            m_setupScroll->setMinimumWidth(0);
            m_setupScroll->setMaximumWidth(QWIDGETSIZE_MAX);
        } else {
            m_setupScroll->setFixedWidth(kSetupPaneWidth);
        }
    }
    // Below the desktop width the preview pane is too narrow for the designer's header row.
    m_designer->setCompactHeader(screenTypeOf(this) != ScreenType::desktop);
    // Both panes stay alive; a narrow view shows one of them.
    m_setupScroll->setVisible(!narrow || m_mobilePane == 0);
    m_previewPane->setVisible(!narrow || m_mobilePane == 1);
    m_paneBar->setSelectedIndex(m_mobilePane);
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

// ---- controls ----

void GeneratePrintTab::chooseTemplate(const QString& templateId)
{
    auto chosen = std::find_if(m_templates.begin(), m_templates.end(), [&](const CardTemplate& t) { return t.id == templateId; });
    if (chosen == m_templates.end())
        return;
    // The waiting change belongs to the blueprint selected until now.
    if (m_saveTimer.isActive()) {
        m_saveTimer.stop();
        saveSettings();
    }
    m_selected = *chosen;
    loadSettings(templateId);
    refreshTemplates();
}

void GeneratePrintTab::takeDesignerChange(const CardSettings& settings)
{
    m_cardsPerPage->setText(settings.autoLayout ? kAutoCardsPerPage
                                                : QString::number(qint64(settings.gridCols) * settings.gridRows));
    replaceSettings(settings);
    m_saveTimer.start();
}

void GeneratePrintTab::toggleSelectAll(bool on) { setPrintOptions(CardPrintOptions::every(on)); }

void GeneratePrintTab::setPrintOptions(const CardPrintOptions& options)
{
    m_options = options;
    refreshControls();
    updateDesigner();
}

void GeneratePrintTab::setOffline(bool offline)
{
    m_offline = offline;
    refreshControls();
}

void GeneratePrintTab::setPreviewMode(const QString& mode)
{
    m_previewMode = mode == QLatin1String("a4") ? QStringLiteral("a4") : QStringLiteral("card");
    refreshControls();
}

void GeneratePrintTab::setMobilePane(int pane)
{
    m_mobilePane = pane == 1 ? 1 : 0;
    relayout();
}

// ---- the print layout ----

void GeneratePrintTab::loadSettings(const std::optional<QString>& templateKey)
{
    const Preferences& prefs = Preferences::instance();
    CardSettings loaded = CardPrintSettingsStore::load(prefs, templateKey);
    m_hotspot = ProductionEngineService::qrHotspotHost(prefs.getString(AppSettings::kHotspotDnsKey));
    replaceSettings(std::move(loaded));
}

void GeneratePrintTab::replaceSettings(CardSettings settings)
{
    m_settings = std::move(settings);
    ++m_revision;
    refreshControls();
    updateDesigner();
    emit settingsChanged(m_settings, m_revision);
}

bool GeneratePrintTab::saveToPrefix(const QString& prefix)
{
    try {
        CardPrintSettingsStore::saveToPrefix(Preferences::instance(), prefix, m_settings);
        return true;
    } catch (const std::exception& e) {
        reportSaveFailure(e);
        return false;
    }
}

bool GeneratePrintTab::saveCardBackground()
{
    if (!m_selected)
        return true;
    try {
        CardPrintSettingsStore::saveCardBackground(Preferences::instance(), m_selected->id, m_settings.globalBgPath);
        return true;
    } catch (const std::exception& e) {
        reportSaveFailure(e);
        return false;
    }
}

bool GeneratePrintTab::saveSettings()
{
    return saveToPrefix(CardPrintSettingsStore::kGlobalPrefix) && saveCardBackground();
}

void GeneratePrintTab::saveDesignForAll()
{
    if (saveToPrefix(CardPrintSettingsStore::kGlobalPrefix))
        FloatingMessages::show({AppStrings::of(m_locale).cgSavedAll(), Toast::successColor(), kSavedMessageTime,
                                QStringLiteral("check_circle")});
}

void GeneratePrintTab::saveDesignForCard()
{
    if (!m_selected)
        return;
    if (saveToPrefix(CardPrintSettingsStore::templatePrefix(m_selected->id)) && saveCardBackground())
        FloatingMessages::show({AppStrings::of(m_locale).cgSavedOne(m_selected->cardName), Toast::successColor(),
                                kSavedMessageTime, QStringLiteral("check_circle")});
}

void GeneratePrintTab::reportSaveFailure(const std::exception& error) const
{
    const QString reason = QString::fromUtf8(error.what());
    logLine(kTag, QStringLiteral("print layout not saved: ") + reason);
    FloatingMessages::show({AppStrings::of(m_locale).rnetRcSaveFailed(reason), Toast::errorColor(), Toast::kDuration,
                            QStringLiteral("error")});
}

// ---- the production run ----

bool GeneratePrintTab::mayRun() const
{
    // The button is disabled in these cases; a run started another way stops here too.
    return canGenerate() && GenerateRunLayout::parseWhole(m_qty->text()) > 0;
}

QCoro::Task<void> GeneratePrintTab::confirmAndGenerate()
{
    if (!mayRun() || m_generating)
        co_return;
    const qint64 quantity = GenerateRunLayout::parseWhole(m_qty->text());
    const AppStrings s = AppStrings::of(m_locale);
    QPointer<GeneratePrintTab> self = this;
    const bool confirmed = co_await showConfirmDialog(this, s.cgConfirmTitle(), s.cgConfirmBody(quantity, m_selected->cardName),
                                                      s.cancel(), s.cgConfirmYes());
    if (!self || !confirmed)
        co_return;
    detach(generate());
}

ProductionRunParams GeneratePrintTab::runParams(int quantity) const
{
    const GenerateRunLayout layout = GenerateRunLayout::compute(m_settings, m_cardsPerPage->text());
    ProductionRunParams params;
    params.cardTemplate = m_selected.value_or(CardTemplate{});
    params.count = quantity;
    params.cardsPerPage = layout.cardsPerPage;
    params.localMode = m_offline;
    params.languageCode = m_locale.languageCode();
    params.provisioningEngine = m_hooks.provisioningEngine ? m_hooks.provisioningEngine() : AppSettings{}.provisioningEngine;
    PdfVoucherBatchParams& pdf = params.printLayout;
    pdf.applyPrintLayout(m_settings);
    pdf.gridCols = layout.columns;
    pdf.gridRows = layout.rows;
    pdf.cardWidthPt = layout.cellWidthPt;
    pdf.cardHeightPt = layout.cellHeightPt;
    pdf.marginPt = layout.marginPt;
    pdf.spacingPt = layout.spacingPt;
    pdf.hasPresetSlot = params.cardTemplate.kivTemplateId.has_value();
    pdf.showNetwork = m_options.network;
    pdf.showData = m_options.dataLimit;
    pdf.showTimeLimit = m_options.timeLimit;
    pdf.showPeriod = m_options.period;
    pdf.showType = m_options.cardType;
    pdf.showQr = m_options.qr;
    pdf.showBarcode = m_options.barcode;
    return params;
}

QCoro::Task<void> GeneratePrintTab::generate()
{
    if (!mayRun() || m_generating || !m_hooks.run)
        co_return;
    const int quantity = int(std::min<qint64>(GenerateRunLayout::parseWhole(m_qty->text()), std::numeric_limits<int>::max()));
    ProductionRunParams params = runParams(quantity);
    QPointer<GeneratePrintTab> self = this;
    // The engine's background stage outlives the tab: it reports only while the tab is shown.
    params.onPushResult = [self](const PushReport& report) { showPushResult(self, report); };
    auto sheets = std::make_shared<QStringList>();
    params.onSheetsSaved = [sheets](const QStringList& files) { *sheets = files; };

    setGenerating(true);
    const std::function<void(bool)> busyChanged = m_hooks.busyChanged;
    if (busyChanged)
        busyChanged(true);
    const RunProduction run = m_hooks.run;
    std::optional<QString> failure;
    std::vector<Voucher> cards;
    try {
        cards = co_await run(std::move(params));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!self)
        co_return;
    const AppStrings s = AppStrings::of(m_locale);
    if (failure) {
        FloatingMessages::show({s.cgGenError(*failure), Toast::errorColor(), Toast::kDuration, QStringLiteral("error")});
    } else {
        QStringList pins;
        pins.reserve(qsizetype(cards.size()));
        for (const Voucher& v : cards)
            pins << v.password;
        setSamplePins(std::move(pins));
        FloatingMessages::show(savedMessage(s, quantity, *sheets));
    }
    setGenerating(false);
    if (busyChanged)
        busyChanged(false);
}

FloatingMessage GeneratePrintTab::savedMessage(const AppStrings& s, int quantity, const QStringList& files)
{
    if (files.isEmpty())
        return {s.cgGenOk(quantity), Toast::successColor(), Toast::kDuration, QStringLiteral("check_circle")};
    const QString folder = QFileInfo(files.front()).absolutePath();
    const QString shown = displayedFolder(folder);
    FloatingMessage message{files.size() == 1 ? s.cgGenOkSaved(quantity, shown)
                                              : s.cgGenOkSavedParts(quantity, files.size(), shown),
                            Toast::successColor(), kSavedFolderTime, QStringLiteral("check_circle")};
    message.actionText = s.cgOpenFolder();
    message.action = [folder] {
        if (!UrlOpener::instance().open(QUrl::fromLocalFile(folder)))
            logLine(kTag, QStringLiteral("no handler opened the cards folder ") + folder);
    };
    return message;
}

QString GeneratePrintTab::displayedFolder(const QString& folder)
{
    const QString home = QDir::homePath();
    QString shown = folder;
    if (!home.isEmpty() && home != QStringLiteral("/") && (folder == home || folder.startsWith(home + QLatin1Char('/'))))
        shown = QStringLiteral("~") + folder.mid(home.size());
    return QDir::toNativeSeparators(shown);
}

FloatingMessage GeneratePrintTab::pushResultMessage(const AppStrings& s, const PushReport& report)
{
    if (!report.failure)
        return {s.cgPushedOk(report.onRouter), AppColors::online, kPushMessageTime, QStringLiteral("check_circle")};
    // The cards the router confirmed, and those that wait for it.
    const QString counts = s.cgPartialSync(CardPushTexts::count(report.onRouter), CardPushTexts::count(report.total),
                                           CardPushTexts::count(report.pending()));
    return {s.cgPushFailed(*report.failure) + QLatin1Char('\n') + counts, AppColors::offline, kPushMessageTime,
            QStringLiteral("warning")};
}

void GeneratePrintTab::showPushResult(QPointer<GeneratePrintTab> tab, const PushReport& report)
{
    if (tab)
        FloatingMessages::show(pushResultMessage(AppStrings::of(tab->m_locale), report));
}

// ---- the sheet preview ----

A4PreviewInputs GeneratePrintTab::previewInputs() const
{
    A4PreviewInputs in;
    in.cardTemplate = m_selected.value_or(CardTemplate{});
    in.options = m_options;
    in.pins = m_samplePins;
    in.settings = m_settings;
    in.hotspotDns = m_hotspot;
    return in;
}

namespace {

// The maximised sheet: closes on its own maximise button and on a click outside its panel.
class MaximizedSheetDialog : public QDialog {
public:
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
        connect(m_preview, &A4Preview::maximizeRequested, this, &QDialog::accept);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(kMaximizedInset, kMaximizedInset, kMaximizedInset, kMaximizedInset);
        outer->addWidget(m_panel);
        if (QWidget* w = parent ? parent->window() : nullptr)
            setGeometry(w->geometry());
    }
    A4Preview* preview() const { return m_preview; }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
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
    auto* dialog = new MaximizedSheetDialog(m_locale, previewInputs(), this);
    detach([](MaximizedSheetDialog* d) -> QCoro::Task<void> {
        co_await showDialog<int, MaximizedSheetDialog>(d, [](MaximizedSheetDialog&, int r) -> std::optional<int> { return r; });
    }(dialog));
}

}  // namespace kiv
