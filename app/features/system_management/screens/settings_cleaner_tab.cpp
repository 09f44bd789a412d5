/*
 * Builds the cleaner page and ties its widgets to a RouterCleanerTabState. Input travels from the
 * widget callbacks into that state object, and its changed signal comes back through refresh(),
 * which rewrites the filters, banner, delete button and veil from it. The sliders and the prefix
 * field follow the settings provider by a connection of their own. The build methods create the
 * widgets, but relayout() is what puts filters, sliders, banner and delete button into their
 * grids, so a new widget of that kind needs a place there too.
 */
#include "settings_cleaner_tab.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/cleaner_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/system_management/screens/clean_slate_panel.h"
#include "features/system_management/screens/cleaner_dialogs.h"
#include "features/system_management/utils/router_cleaner_rules.h"
#include "features/system_management/widgets/settings_cleaner_panels.h"
#include "providers/settings_provider.h"
#include "widgets/admin_section_card.h"
#include "widgets/admin_slider_row.h"
#include "widgets/busy_spinner.h"
#include "widgets/floating_message.h"
#include "widgets/toast.h"
#include "widgets/view_size.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kiv {

namespace {

constexpr int kSideMargin = 24;
// The phone preview's narrow page keeps more room for the fields.
constexpr int kPhoneSideMargin = 12;
// Holds while the button stands beside the banner; relayout() lifts the limit when the two are
// stacked.
constexpr int kDeleteButtonWidth = 280;

}  // namespace

// The holders are references kept for the life of the tab, so the providers must outlive it.
SettingsCleanerTab::SettingsCleanerTab(Holders holders, std::shared_ptr<LocalDataRepository> repository, QWidget* parent)
    : QWidget(parent), m_holders(holders)
{
    setObjectName(QStringLiteral("settings_cleaner_tab"));
    RouterCleanerTabState::Ui ui;
    // The dialogs are awaited and the tab can be destroyed meanwhile, so the hooks hold a
    // QPointer, which turns null then, instead of a bare this. With the tab gone a confirmation
    // answers false and a message is dropped.
    QPointer<SettingsCleanerTab> self(this);
    ui.confirmDelete = [self](int cards) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await showDeleteConfirmDialog(self, self->m_holders.locale, cards);
    };
    ui.confirmZeroDay = [self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await showZeroDayRetentionDialog(self, self->m_holders.locale);
    };
    ui.show = [self](const RouterCleanerTabState::Message& m) {
        if (self)
            self->showMessage(m);
    };
    m_state = std::make_unique<RouterCleanerTabState>(
        RouterCleanerTabState::Holders{holders.settings, holders.router, holders.vouchers, holders.locale},
        std::move(repository), std::move(ui));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("cleaner_scroll"));
    // The content follows the viewport's width, and with no horizontal bar anything wider would be
    // out of reach. The column choices in relayout() therefore have to fit.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("cleaner_content"));
    content->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background to this one widget, while the QLabel rule reaches the
    // labels inside it.
    content->setStyleSheet(QStringLiteral("#cleaner_content { background: %1; } QLabel { color: %2; }")
                               .arg(AppColors::css(AppColors::darkSurface), AppColors::css(AppColors::onDarkSurface)));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kSideMargin, 20, kSideMargin, 104);
    column->setSpacing(20);
    // The layout has to exist by now, since the build methods add their cards through
    // content->layout(). The order of the calls below is the order on the page.
    m_scroll->setWidget(content);

    buildGenerationCard(content);
    buildRetentionCard(content);
    buildCleanerPanel(content);
    m_slate = new CleanSlatePanel(holders.rbac, holders.vouchers, holders.clients, holders.locale);
    column->addSpacing(4);  // 24 in all above the clean slate
    column->addWidget(m_slate);
    column->addStretch();

    // A child of the tab outside any layout, so resizeEvent() and showEvent() must size it by
    // hand. While visible it covers the whole scroll area and takes the mouse clicks meant for the
    // widgets beneath.
    m_veil = new QWidget(this);
    m_veil->setObjectName(QStringLiteral("cleaner_veil"));
    m_veil->setAttribute(Qt::WA_StyledBackground);
    m_veil->setStyleSheet(QStringLiteral("#cleaner_veil { background: %1; }").arg(AppColors::css(AppColors::cleanerVeil)));
    auto* veilColumn = new QVBoxLayout(m_veil);
    veilColumn->addStretch();
    auto* spinner = new BusySpinner(AppColors::cleanerAccent, 4, m_veil);
    veilColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    m_veilText = new QLabel;
    m_veilText->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(AppColors::css(AppColors::onAccent)));
    veilColumn->addWidget(m_veilText, 0, Qt::AlignHCenter);
    veilColumn->addStretch();
    m_veil->hide();

    // Connected after the widgets are built, because refresh() and applyTexts() use their pointers
    // without a null check.
    connect(m_state.get(), &RouterCleanerTabState::changed, this, &SettingsCleanerTab::refresh);
    connect(&holders.locale, &LocaleProvider::changed, this, &SettingsCleanerTab::applyTexts);
    // A control in use is left alone: a settings change carrying 7 days would otherwise pull a
    // handle held at 30 back to 7, and rewriting the prefix during typing would move the cursor.
    // The text comparison spares an unfocused field a needless rewrite.
    connect(&holders.settings, &SettingsProvider::changed, this, [this] {
        const AppSettings& s = m_holders.settings.settings();
        if (!m_used->slider()->isSliderDown())
            m_used->setValue(s.purgeUsedCardsDays);
        if (!m_expired->slider()->isSliderDown())
            m_expired->setValue(s.purgeExpiredCardsDays);
        if (!m_prefix->edit()->hasFocus() && m_prefix->edit()->text() != s.usernamePrefix)
            m_prefix->edit()->setText(s.usernamePrefix);
    });
    // The cards were made with empty titles, which applyTexts() fills before it calls refresh().
    // relayout() then does the first placing in the grids. start() comes last, so that whatever it
    // reports meets a finished page.
    applyTexts();
    relayout(true);
    m_state->start();
}

SettingsCleanerTab::~SettingsCleanerTab() = default;

void SettingsCleanerTab::buildGenerationCard(QWidget* content)
{
    m_generation = new AdminSectionCard(QString(), QStringLiteral("badge"), AppColors::warning);
    m_prefix = new CleanerFieldRow(m_holders.settings.settings().usernamePrefix);
    m_prefix->edit()->setObjectName(QStringLiteral("cleaner_prefix"));
    m_prefix->onChanged = [this](const QString& text) { m_state->setUsernamePrefix(text); };
    m_generation->addChild(m_prefix);
    content->layout()->addWidget(m_generation);
}

// Both sliders share one wiring and differ by the isExpired flag. Movement goes to dragRetention()
// as a plain call, the end of a drag to endRetentionDrag(), a task that is detached because the
// callback cannot await it.
void SettingsCleanerTab::buildRetentionCard(QWidget* content)
{
    m_retention = new AdminSectionCard(QString(), QStringLiteral("auto_delete"), AppColors::warning);
    const AppSettings& s = m_holders.settings.settings();
    const AppStrings strings = AppStrings::of(m_holders.locale);
    m_used = new AdminSliderRow(QString(), strings.cfgCDays(), s.purgeUsedCardsDays);
    m_used->setObjectName(QStringLiteral("cleaner_used_slider"));
    m_expired = new AdminSliderRow(QString(), strings.cfgCDays(), s.purgeExpiredCardsDays);
    m_expired->setObjectName(QStringLiteral("cleaner_expired_slider"));
    for (const auto& [row, expired] : {std::pair{m_used, false}, std::pair{m_expired, true}}) {
        // A plain copy for the lambdas, since capturing a structured binding directly is not
        // allowed before C++20.
        const bool isExpired = expired;
        // The cast cuts the fraction off and does not round: 29.7 becomes 29 days.
        row->onChanged = [this, isExpired](double v) { m_state->dragRetention(int(v), isExpired); };
        row->onChangeEnd = [this, isExpired](double v) { detach(m_state->endRetentionDrag(int(v), isExpired)); };
    }
    auto* sliders = new QWidget;
    m_sliderGrid = new QGridLayout(sliders);
    m_sliderGrid->setContentsMargins(0, 0, 0, 0);
    m_sliderGrid->setHorizontalSpacing(32);
    m_sliderGrid->setVerticalSpacing(12);
    m_retention->addChild(sliders);
    m_retentionNote = new CleanerInfoNote;
    m_retention->addChild(m_retentionNote);
    content->layout()->addWidget(m_retention);
}

void SettingsCleanerTab::buildCleanerPanel(QWidget* content)
{
    m_cleaner = new CleanerPanel(QStringLiteral("cleaning_services"),
                                 {AppColors::cleanerPanel, AppColors::darkOutline, 1.0, AppColors::cleanerPanel,
                                  AppColors::darkOutline, AppColors::onDarkMuted, 0.0});
    m_cleaner->setObjectName(QStringLiteral("cleaner_router_panel"));
    QVBoxLayout* body = m_cleaner->body();

    auto* filters = new QWidget;
    m_filterGrid = new QGridLayout(filters);
    m_filterGrid->setContentsMargins(0, 0, 0, 0);
    m_filterGrid->setHorizontalSpacing(16);
    m_filterGrid->setVerticalSpacing(12);
    m_profile = new CleanerFilterDropdown;
    m_profile->combo()->setObjectName(QStringLiteral("cleaner_profile"));
    m_profile->onChanged = [this](std::optional<QString> v) { m_state->selectProfile(std::move(v)); };
    m_batch = new CleanerFilterDropdown;
    m_batch->combo()->setObjectName(QStringLiteral("cleaner_batch"));
    m_batch->onChanged = [this](std::optional<QString> v) { m_state->selectBatch(std::move(v)); };
    m_date = new CleanerDateField;
    m_date->onTap = [this] {
        QPointer<SettingsCleanerTab> self(this);
        // The pointer is passed as a parameter and not captured. Parameters are copied into the
        // coroutine's frame, while captures live in the lambda object, a temporary that is gone
        // once this statement ends, possibly with the picker still open.
        detach([](QPointer<SettingsCleanerTab> tab) -> QCoro::Task<void> {
            const std::optional<QDate> day = co_await showCleanerDatePicker(tab, tab->m_holders.locale);
            // The tab may have been closed during the wait, and without a day the earlier choice
            // stays as it is.
            if (tab && day)
                tab->m_state->pickDay(*day);
        }(self));
    };
    m_date->onClear = [this] { m_state->clearDay(); };
    body->addWidget(filters);

    m_clearAll = new QPushButton;
    m_clearAll->setObjectName(QStringLiteral("cleaner_clear_all"));
    m_clearAll->setFlat(true);
    m_clearAll->setCursor(Qt::PointingHandCursor);
    m_clearAll->setIcon(MaterialIcons::icon(QStringLiteral("filter_alt_off"), AppColors::cleanerAccent));
    m_clearAll->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; font-weight: 600; }")
                                  .arg(AppColors::css(AppColors::cleanerAccent)));
    connect(m_clearAll, &QPushButton::clicked, this, [this] { m_state->clearFilters(); });
    // Trailing follows the layout direction: right in left-to-right languages, left in
    // right-to-left ones.
    body->addWidget(m_clearAll, 0, Qt::AlignTrailing);

    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::css(AppColors::darkOutline)));
    body->addWidget(divider);

    auto* actions = new QWidget;
    m_actionGrid = new QGridLayout(actions);
    m_actionGrid->setContentsMargins(0, 0, 0, 0);
    m_actionGrid->setHorizontalSpacing(16);
    m_actionGrid->setVerticalSpacing(12);
    m_banner = new CleanerPreviewBanner;
    m_delete = new CleanerDeleteButton;
    connect(m_delete, &QPushButton::clicked, this, [this] { detach(m_state->executeDelete()); });
    body->addWidget(actions);
    content->layout()->addWidget(m_cleaner);
}

// Runs at the start and on each language change. It ends with refresh() because the filter
// choices, the counts and the delete label are translated there.
void SettingsCleanerTab::applyTexts()
{
    const AppStrings s = AppStrings::of(m_holders.locale);
    m_generation->setTitle(s.cfgCGenTitle());
    m_prefix->setLabel(s.cfgCPrefix());
    m_retention->setTitle(s.cfgCRetTitle());
    m_used->setLabel(s.cfgCDelUsed());
    m_expired->setLabel(s.cfgCDelExpired());
    m_retentionNote->setText(s.cfgCRetNote());
    m_cleaner->setTexts(s.cfgCCleanerTitle(), s.cfgCCleanerSub());
    m_profile->setLabel(s.cfgCProfile());
    m_batch->setLabel(s.cfgCBatch());
    m_date->setLabel(s.cfgCCreatedBefore());
    m_clearAll->setText(s.cfgCClearAll());
    m_veilText->setText(s.cfgCPurging());
    refresh();
}

void SettingsCleanerTab::refresh()
{
    const AppStrings s = AppStrings::of(m_holders.locale);
    const RouterCleanerTabState& st = *m_state;
    m_profile->setChoices(s.cfgCAllProfiles(), st.profileNames(), st.selectedProfile());
    m_batch->setChoices(s.cfgCAllBatches(), st.batchNames(), st.selectedBatch());
    m_date->setValue(st.pickedDay() ? st.pickedDay()->toString(QStringLiteral("yyyy-MM-dd")) : s.cfgCAnyDate(),
                     st.pickedDay().has_value());
    m_clearAll->setVisible(st.hasFilter());
    m_banner->setValues(st.previewCount(), st.hasFilter(), s.cfgCCardsCount(st.previewCount()), s.cfgCMatch(),
                        s.cfgCPermanent(), s.cfgCSelectFilters());
    // Deleting needs a filter as well as a match, so a count without a filter is not enough. With
    // a filter and 12 matches the label names 12; with a filter and 0 matches it falls back to the
    // general text. A running delete overrides both labels.
    const bool allowed = st.hasFilter() && st.previewCount() > 0;
    const QString label = st.isDeleting() ? s.cfgCDeleting() : (allowed ? s.cfgCDeleteN(st.previewCount()) : s.cfgCDeleteSel());
    m_delete->setValues(allowed, st.isDeleting(), label);
    m_veil->setVisible(st.isDeleting());
    if (st.isDeleting())
        m_veil->raise();
}

int SettingsCleanerTab::sideMargin() const { return AndroidUi::isPhone(viewSize(this)) ? kPhoneSideMargin : kSideMargin; }

// A phone tab 360 wide gives 360 - 2 * 12 = 336, and one of 1000 with the wide margin gives 952. A
// tab narrower than its margins gives 0, not a negative width.
int SettingsCleanerTab::layoutWidth() const { return qMax(0, width() - 2 * sideMargin()); }

void SettingsCleanerTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_veil->setGeometry(rect());
    relayout();
}

// A show need not come with a resize, so the veil and the columns are brought up to date here as
// well.
void SettingsCleanerTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_veil->setGeometry(rect());
    relayout();
}

// Called on every resize. The margins are set each time, but the grids are rebuilt just when one
// of the three layout classes changes, or when force is given.
void SettingsCleanerTab::relayout(bool force)
{
    m_scroll->widget()->layout()->setContentsMargins(sideMargin(), 20, sideMargin(), 104);
    const int width = layoutWidth();
    const int columns = RouterCleanerRules::filterColumns(width);
    const bool slidersSide = RouterCleanerRules::slidersSideBySide(width);
    const bool bannerSide = RouterCleanerRules::bannerBesideButton(width);
    if (!force && m_layoutSet && columns == m_columns && slidersSide == m_slidersSide && bannerSide == m_bannerSide)
        return;
    m_layoutSet = true;
    m_columns = columns;
    m_slidersSide = slidersSide;
    m_bannerSide = bannerSide;

    QWidget* fields[] = {m_profile, m_batch, m_date};
    for (QWidget* f : fields)
        m_filterGrid->removeWidget(f);
    // Fills row by row. With 2 columns the profile lands at (0,0), the batch at (0,1) and the date
    // at (1,0); with 1 column they take rows 0 to 2. The column count must be at least 1, as it is
    // the divisor.
    for (int i = 0; i < 3; ++i)
        m_filterGrid->addWidget(fields[i], i / columns, i % columns);
    // Columns no longer used go back to stretch 0; after a change from 3 to 2 the third would
    // otherwise keep an empty strip.
    for (int c = 0; c < 3; ++c)
        m_filterGrid->setColumnStretch(c, c < columns ? 1 : 0);

    m_sliderGrid->removeWidget(m_used);
    m_sliderGrid->removeWidget(m_expired);
    m_sliderGrid->addWidget(m_used, 0, 0);
    m_sliderGrid->addWidget(m_expired, slidersSide ? 0 : 1, slidersSide ? 1 : 0);
    m_sliderGrid->setColumnStretch(1, slidersSide ? 1 : 0);
    m_sliderGrid->setColumnStretch(0, 1);

    m_actionGrid->removeWidget(m_banner);
    m_actionGrid->removeWidget(m_delete);
    m_actionGrid->addWidget(m_banner, 0, 0);
    m_actionGrid->addWidget(m_delete, bannerSide ? 0 : 1, bannerSide ? 1 : 0);
    // Equal minimum and maximum fix the width beside the banner. Both must be reset when stacked,
    // or the button would stay 280 wide under a full-width banner.
    m_delete->setMinimumWidth(bannerSide ? kDeleteButtonWidth : 0);
    m_delete->setMaximumWidth(bannerSide ? kDeleteButtonWidth : QWIDGETSIZE_MAX);
    // The banner takes what the button leaves: in a grid 900 wide, 900 - 280 - 16 spacing = 604.
    m_actionGrid->setColumnStretch(0, 1);
    m_actionGrid->setColumnStretch(1, 0);
}

void SettingsCleanerTab::showMessage(const RouterCleanerTabState::Message& m)
{
    using Tone = RouterCleanerTabState::Tone;
    // The error look is the starting point, so Tone::error has nothing to set, and a tone added
    // without a case here would show as an error.
    QColor colour = Toast::errorColor();
    QString icon = QStringLiteral("error");
    switch (m.tone) {
    case Tone::success:
        colour = Toast::successColor();
        icon = QStringLiteral("check_circle");
        break;
    // Shares the tick with success but takes the danger colour, which sets a finished removal
    // apart from other good news.
    case Tone::removed:
        colour = AppColors::dangerDeep;
        icon = QStringLiteral("check_circle");
        break;
    case Tone::warning:
        colour = Toast::warningColor();
        icon = QStringLiteral("warning");
        break;
    case Tone::error:
        break;
    }
    FloatingMessages::show({m.text, colour, std::chrono::milliseconds(m.durationMs), icon});
}

}  // namespace kiv
