/*
 * Builds three cards in a scrolled column, for the threshold, the sync tiles and the stock blocks,
 * and keeps them in step with the voucher and settings holders. Changes of language, data,
 * settings or layout all end in refreshFigures(), which takes a new InventoryOverview and reuses
 * the widgets already there. A slider move goes through setPendingThreshold() and touches only the
 * threshold card; m_pending holds the choice until saveThreshold() has stored it. The two
 * coroutines can outlast the tab, so each checks a QPointer after its await before it touches a
 * member again.
 */
#include "inventory_sync_tab.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/observability/debug_log.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/cards/data/voucher_provider.h"
#include "features/cards/widgets/inventory_block.h"
#include "features/cards/widgets/section_card.h"
#include "features/cards/widgets/template_tile.h"
#include "features/cards/utils/inventory_overview.h"
#include "providers/settings_provider.h"
#include "widgets/busy_spinner.h"
#include "widgets/wrap_layout.h"
#include "widgets/floating_message.h"
#include "widgets/toast.h"
#include "widgets/view_size.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

const QString kTag = QStringLiteral("InventorySyncTab");
constexpr std::chrono::milliseconds kSavedTime{2000};

// Makes the style sheet look at the widget again. Qt does not re-evaluate property selectors when
// a dynamic property changes after polishing, so without this the old look would stay.
void syncTabRepolish(QWidget* w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

}  // namespace

// Builds the fixed widgets once; only tiles and blocks are created and deleted later, by
// refreshFigures(). The three holders are kept by reference and have to outlive the tab.
InventorySyncTab::InventorySyncTab(VoucherProvider& vouchers, SettingsProvider& settings, LocaleProvider& locale,
                                   QWidget* parent, Refresh refresh)
    : QWidget(parent), m_vouchers(vouchers), m_settings(settings), m_locale(locale), m_refresh(std::move(refresh))
{
    setObjectName(QStringLiteral("inventory_sync_tab"));
    // The fallback reaches the holder through this tab, so it may only be called while the tab
    // exists; both places that start a reload are members of the tab.
    if (!m_refresh)
        m_refresh = [this] { return m_vouchers.refreshInventoryFromDb(); };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    outer->addWidget(m_stack);

    auto* waiting = new QWidget;
    waiting->setObjectName(QStringLiteral("ci_starting"));
    auto* waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addWidget(new BusySpinner(AppColors::primary, 4), 0, Qt::AlignCenter);
    // Pages are addressed by position: this one is index 0 and shows first, and the scroll area
    // added below becomes index 1, which becomeReady() switches to.
    m_stack->addWidget(waiting);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ci_content"));
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("ci_scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(content);
    m_stack->addWidget(m_scroll);

    // Alerts: the threshold badge and text, Save while changed, and the slider.
    m_alerts = new SectionCard(QStringLiteral("notifications"), AppColors::warning);
    m_alerts->setObjectName(QStringLiteral("ci_alerts"));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_badge = new QLabel;
    m_badge->setObjectName(QStringLiteral("ci_threshold_badge"));
    m_badge->setProperty("role", QStringLiteral("thresholdBadge"));
    m_thresholdText = new QLabel;
    m_thresholdText->setObjectName(QStringLiteral("ci_threshold_text"));
    m_thresholdText->setProperty("role", QStringLiteral("thresholdText"));
    m_thresholdText->setWordWrap(true);
    m_thresholdText->setTextFormat(Qt::PlainText);
    m_save = new QPushButton;
    m_save->setObjectName(QStringLiteral("ci_threshold_save"));
    m_save->setProperty("variant", QStringLiteral("amber"));
    m_save->setIcon(MaterialIcons::icon(QStringLiteral("save"), AppColors::onAccent));
    connect(m_save, &QPushButton::clicked, this, [this] { detach(saveThreshold()); });
    row->addWidget(m_badge);
    row->addWidget(m_thresholdText, 1);
    row->addWidget(m_save);
    m_alerts->body()->addLayout(row);
    auto* sliderRow = new QHBoxLayout;
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(QStringLiteral("ci_threshold_slider"));
    m_slider->setProperty("role", QStringLiteral("threshold"));
    m_slider->setRange(kMinThreshold, kMaxThreshold);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    // Connected only after setRange(), and that order matters: the range lifts a new slider's
    // value from 0 to 5, which would otherwise arrive here as a pending choice of 5%.
    connect(m_slider, &QSlider::valueChanged, this, &InventorySyncTab::setPendingThreshold);
    m_sliderValue = new QLabel;
    m_sliderValue->setObjectName(QStringLiteral("ci_threshold_value"));
    m_sliderValue->setMinimumWidth(40);
    sliderRow->addWidget(m_slider, 1);
    sliderRow->addWidget(m_sliderValue);
    m_alerts->body()->addLayout(sliderRow);
    m_column->addWidget(m_alerts);

    // Sync: one tile per entry, flowing in rows.
    m_sync = new SectionCard(QStringLiteral("cloud_sync"), AppColors::success);
    m_sync->setObjectName(QStringLiteral("ci_sync"));
    m_tileHost = new QWidget;
    m_tileFlow = new WrapLayout(12, 12, false, m_tileHost);
    m_sync->body()->addWidget(m_tileHost);
    m_column->addWidget(m_sync);

    // Inventory: the live banner, then one block per blueprint with cards.
    m_inventory = new SectionCard(QStringLiteral("inventory_2"), AppColors::inventory);
    m_inventory->setObjectName(QStringLiteral("ci_inventory"));
    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    m_refreshButton = new QToolButton;
    m_refreshButton->setObjectName(QStringLiteral("ci_refresh"));
    m_refreshButton->setProperty("role", QStringLiteral("refreshSquare"));
    m_refreshButton->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), AppColors::inventory));
    m_refreshButton->setIconSize({20, 20});
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { detach(refreshInventory()); });
    // Button and spinner share the row, and one of them is hidden at any time; refreshInventory()
    // swaps them.
    m_refreshSpinner = new BusySpinner(AppColors::inventory, 2);
    m_refreshSpinner->setObjectName(QStringLiteral("ci_refreshing"));
    m_refreshSpinner->setFixedSize(20, 20);
    m_refreshSpinner->hide();
    trailingRow->addWidget(m_refreshButton);
    trailingRow->addWidget(m_refreshSpinner);
    m_inventory->setTrailing(trailing);
    m_activeBanner = new QFrame;
    m_activeBanner->setObjectName(QStringLiteral("ci_active_banner"));
    m_activeBanner->setProperty("role", QStringLiteral("modeBanner"));
    auto* bannerRow = new QHBoxLayout(m_activeBanner);
    bannerRow->setContentsMargins(12, 8, 12, 8);
    auto* wifi = new QLabel;
    wifi->setPixmap(MaterialIcons::icon(QStringLiteral("wifi"), AppColors::online).pixmap(18, 18));
    m_activeText = new QLabel;
    m_activeText->setObjectName(QStringLiteral("ci_active_text"));
    m_activeText->setProperty("role", QStringLiteral("modeText"));
    m_activeText->setWordWrap(true);  // a phone's column is narrower than the sentence
    bannerRow->addWidget(wifi);
    bannerRow->addWidget(m_activeText, 1);
    m_inventory->body()->addWidget(m_activeBanner);
    m_blockColumn = new QVBoxLayout;
    m_blockColumn->setSpacing(20);
    m_inventory->body()->addLayout(m_blockColumn);
    m_empty = new QLabel;
    m_empty->setObjectName(QStringLiteral("ci_inventory_empty"));
    m_empty->setProperty("role", QStringLiteral("emptyMessage"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_inventory->body()->addWidget(m_empty);
    m_column->addWidget(m_inventory);
    m_column->addStretch(1);

    connect(&m_locale, &LocaleProvider::changed, this, &InventorySyncTab::applyTexts);
    connect(&m_vouchers, &VoucherProvider::changed, this, &InventorySyncTab::refreshFigures);
    connect(&m_settings, &SettingsProvider::changed, this, &InventorySyncTab::refreshFigures);
    // Fills in the texts and figures now, so the content page is complete before becomeReady()
    // brings it up.
    applyTexts();

    // After the first frame; the context ends the call when the tab is gone first.
    QTimer::singleShot(0, this, &InventorySyncTab::becomeReady);
}

void InventorySyncTab::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    setLayoutDirection(m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    m_alerts->setTitle(s.ciAlertsTitle());
    m_sync->setTitle(s.ciSyncTitle());
    m_inventory->setTitle(s.ciInvTitle());
    m_save->setText(s.save());
    m_refreshButton->setToolTip(s.ciRefreshTip());
    m_refreshButton->setAccessibleName(s.ciRefreshTip());
    // The remaining texts carry figures or depend on the layout, so they are rebuilt together with
    // the data.
    refreshFigures();
}

// Runs once, from the event loop. The page appears with the figures the holder already has; newer
// ones come in through its changed signal and not through the reload call itself.
void InventorySyncTab::becomeReady()
{
    m_ready = true;
    m_stack->setCurrentIndex(1);
    relayout();
    // Not awaited: the figures follow the card holder, which logs its own failures.
    detach(m_refresh());
}

void InventorySyncTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void InventorySyncTab::relayout()
{
    const bool phone = AndroidUi::isPhone(viewSize(this));
    // Resize events come in quick succession while a window edge is dragged, so the figures are
    // rebuilt only when the kind of layout changes or the column reports no positive spacing.
    if (phone == m_phone && m_column->spacing() > 0)
        return;
    m_phone = phone;
    m_column->setSpacing(phone ? 12 : 28);
    m_blockColumn->setSpacing(phone ? 12 : 20);
    // Has to follow the assignment of m_phone, which decides whether the sync section shows, which
    // texts are used and how each block is set up.
    refreshFigures();
}

// Shows the pending percentage if there is one, else the saved one. With 20 saved and 35 pending,
// the badge reads 35% and Save appears; dragging back to 20 hides Save again although m_pending
// still holds 20.
void InventorySyncTab::refreshThreshold()
{
    const AppStrings s = AppStrings::of(m_locale);
    const int saved = m_settings.settings().lowStockPercent;
    const int shown = m_pending.value_or(saved);
    const bool changed = m_pending && *m_pending != saved;
    m_badge->setText(QString::number(shown) + QLatin1Char('%'));
    m_thresholdText->setText(changed ? s.ciThresholdPending(shown) : s.ciThresholdLabel());
    m_save->setVisible(changed);
    for (QWidget* w : std::initializer_list<QWidget*>{m_badge, m_thresholdText, m_slider}) {
        // Repolishing is costly, so it happens only when the flag flips. A widget without the
        // property reads as false, which matches the unchanged state.
        if (w->property("changed").toBool() != changed) {
            w->setProperty("changed", changed);
            syncTabRepolish(w);
        }
    }
    // Without the blocker, setValue() would emit valueChanged, and a percentage that merely came
    // from the settings would be recorded as the operator's pending choice.
    const QSignalBlocker quiet(m_slider);
    // Only the slider is held to its range; the texts show the real number. A saved 60 puts the
    // handle at 50 while the badge reads 60%.
    m_slider->setValue(std::clamp(shown, kMinThreshold, kMaxThreshold));
    m_sliderValue->setText(QString::number(shown) + QLatin1Char('%'));
    m_slider->setToolTip(m_sliderValue->text());
}

// Brings all three cards up to date from one overview, so their figures belong to the same moment.
// Safe to call as often as needed, since existing widgets are reused.
void InventorySyncTab::refreshFigures()
{
    const AppStrings s = AppStrings::of(m_locale);
    refreshThreshold();
    const InventoryOverview overview = InventoryOverview::of(m_vouchers);
    const int threshold = m_settings.settings().lowStockPercent;

    // Sync section: tiles reused in order, extra ones dropped.
    m_sync->setVisible(!m_phone);
    m_sync->setSubtitle(overview.allSynced() ? s.ciSyncAllDone() : QString());
    // In the phone layout the tiles stay as they were behind the hidden section. Returning to the
    // wide layout goes through relayout(), which runs this method again and catches them up.
    if (!m_phone) {
        // Tiles have no identity of their own: with five tiles and three entries the last two are
        // deleted, and the first three simply take over the new entries.
        while (m_tiles.size() > overview.syncEntries.size()) {
            delete m_tiles.back();
            m_tiles.pop_back();
        }
        while (m_tiles.size() < overview.syncEntries.size()) {
            auto* tile = new TemplateTile(m_locale);
            m_tileFlow->addWidget(tile);
            m_tiles.push_back(tile);
        }
        for (std::size_t i = 0; i < m_tiles.size(); ++i)
            m_tiles[i]->setEntry(overview.syncEntries[i]);
        m_tileHost->setVisible(!m_tiles.empty());
    }

    // Inventory section: one block per listed blueprint, kept by id.
    m_inventory->setSubtitle(m_phone ? QString() : s.ciInvSub(overview.listedTotal));
    m_activeBanner->setVisible(overview.activeNow > 0);
    m_activeText->setText(s.ciActiveBanner(overview.activeNow));
    // Blocks still listed move from m_blocks to this map, so what remains in m_blocks afterwards
    // is no longer listed. With blocks A and B and a list of B and C, B is reused, C is created
    // and A is deleted.
    std::map<QString, InventoryBlock*> kept;
    for (const TemplateStock& stock : overview.listed) {
        InventoryBlock* block = nullptr;
        if (auto it = m_blocks.find(stock.cardTemplate.id); it != m_blocks.end()) {
            block = it->second;
            m_blocks.erase(it);
        } else {
            block = new InventoryBlock(m_locale);
        }
        // The blocks get the percentage from the settings, not the pending one, so dragging the
        // slider does not alter them.
        block->setStock(stock, threshold, m_phone);
        kept[stock.cardTemplate.id] = block;
    }
    for (auto& [id, gone] : m_blocks)
        delete gone;
    m_blocks = std::move(kept);
    // Their order follows the blueprints'; moving a widget within the column keeps it.
    for (int i = 0; i < int(overview.listed.size()); ++i) {
        InventoryBlock* block = m_blocks[overview.listed[std::size_t(i)].cardTemplate.id];
        // Working from the top, the places before i are already final. If A, B, C must become C,
        // A, B, only C is moved, since A and B then stand right. A new block has index -1, so it
        // is always inserted, and the layout gives it its parent.
        if (m_blockColumn->indexOf(block) != i) {
            m_blockColumn->removeWidget(block);
            m_blockColumn->insertWidget(i, block);
        }
    }
    m_empty->setVisible(overview.listed.empty());
    m_empty->setText(m_phone ? s.ciInvEmptyPhone() : s.ciInvEmpty());
}

std::vector<TemplateTile*> InventorySyncTab::tiles() const { return m_tiles; }

// Read from the column and not from m_blocks, because the map is sorted by id while the column has
// the order on screen.
std::vector<InventoryBlock*> InventorySyncTab::blocks() const
{
    std::vector<InventoryBlock*> out;
    for (int i = 0; i < m_blockColumn->count(); ++i)
        if (auto* b = qobject_cast<InventoryBlock*>(m_blockColumn->itemAt(i)->widget()))
            out.push_back(b);
    return out;
}

// Swaps the button for the spinner while the reload runs, and restores it on success and on
// failure alike.
QCoro::Task<void> InventorySyncTab::refreshInventory()
{
    // The flag is set before the first await, so a second call on the same thread finds it and
    // ends without starting another reload.
    if (m_refreshing)
        co_return;
    m_refreshing = true;
    m_refreshButton->hide();
    m_refreshSpinner->show();
    QPointer<InventorySyncTab> self = this;
    // The copy lives in the coroutine's frame, so the callable survives even if the tab and its
    // m_refresh are destroyed during the wait.
    Refresh refresh = m_refresh;
    try {
        co_await refresh();
    } catch (...) {
        // With the tab gone there is nothing to restore, and its members must not be touched; the
        // error still goes on to whoever awaits.
        if (self) {
            m_refreshing = false;
            m_refreshSpinner->hide();
            m_refreshButton->show();
        }
        throw;
    }
    if (!self)
        co_return;
    m_refreshing = false;
    m_refreshSpinner->hide();
    m_refreshButton->show();
}

void InventorySyncTab::setPendingThreshold(int percent)
{
    // Cutting to 5 to 50 here covers callers other than the slider too: 3 becomes 5 and 80 becomes
    // 50.
    m_pending = std::clamp(percent, kMinThreshold, kMaxThreshold);
    refreshThreshold();
}

// Puts the choice into the settings holder, writes the settings, and undoes the change if the
// write throws.
QCoro::Task<void> InventorySyncTab::saveThreshold()
{
    if (!m_pending)
        co_return;
    const int chosen = *m_pending;
    const int before = m_settings.settings().lowStockPercent;
    // Everything needed after the await is copied into locals, since reading m_settings or
    // m_pending through a destroyed tab would be invalid. The settings holder itself must outlive
    // the write.
    QPointer<InventorySyncTab> self = this;
    SettingsProvider* settings = &m_settings;
    // saveAll() takes no value, so the holder has to carry the new percentage before the write
    // begins.
    settings->setLowStockPercent(chosen);
    std::optional<QString> failure;
    try {
        co_await settings->saveAll();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure) {
        // Nothing was stored: the holder goes back, and the tab keeps the choice to save again.
        logLine(kTag, QStringLiteral("threshold not saved: ") + *failure);
        // Comes before the check of the tab, because the holder must be put back even when the tab
        // was closed during the write.
        settings->setLowStockPercent(before);
        if (!self)
            co_return;
        FloatingMessages::show({AppStrings::of(m_locale).rnetRcSaveFailed(*failure), Toast::errorColor(), Toast::kDuration,
                                QStringLiteral("error")});
        // With 20 restored and 35 still pending, this leaves Save visible for another try.
        refreshThreshold();
        co_return;
    }
    if (!self)
        co_return;
    // The slider may have moved during the write. If 30 was saved and 40 is chosen by now, 40
    // stays pending and Save stays visible.
    if (m_pending == chosen)
        m_pending.reset();
    refreshThreshold();
    FloatingMessages::show({AppStrings::of(m_locale).ciThresholdSaved(), Toast::successColor(), kSavedTime,
                            QStringLiteral("check_circle")});
}

}  // namespace kiv
