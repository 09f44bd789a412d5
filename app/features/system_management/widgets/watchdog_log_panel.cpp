/*
 * Shows the watchdog's kick log as a filterable table and runs a manual pass on request. The model
 * holds the entries and the filter; its changes, a new filter and the start and end of a pass lead
 * to refresh, which brings counts, button, chips, headers and table height in line with the
 * current state. A language change goes through applyTexts, which sets the fixed texts and then
 * refreshes too. The pass is a coroutine that may outlive the panel, so it checks that the panel
 * still exists before touching it again.
 */
#include "watchdog_log_panel.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/services/quota_watchdog_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "features/system_management/models/watchdog_log_model.h"
#include "features/system_management/utils/network_ops_elements.h"
#include "features/system_management/widgets/network_ops_buttons.h"
#include "features/system_management/widgets/network_ops_delegates.h"
#include "widgets/floating_message.h"
#include "widgets/toast.h"
#include "widgets/view_size.h"
#include "widgets/wrap_layout.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace kiv {

namespace {

// One filter chip: the event kind handed to the model and the pill's colour.
struct Chip {
    const char* value;
    QColor color;
};
// The order is shared with the labels in applyTexts and with m_chips, which are matched by index.
// A chip added, removed or moved here needs the same change in the labels.
const Chip kChips[] = {{"", AppColors::nopsPillAll},
                       {"data", AppColors::nopsEventData},
                       {"time", AppColors::nopsEventTime},
                       {"validity", AppColors::nopsEventValidity},
                       {"block", AppColors::nopsEventBlock}};

}  // namespace

// The delegate is given the member m_mayUnblock, not the parameter, which has already been moved
// from by then. This relies on m_mayUnblock being declared before m_delegate, since members are
// initialised in declaration order.
WatchdogLogPanel::WatchdogLogPanel(QuotaWatchdogService& watchdog, LocaleProvider& locale, Sessions sessions,
                                   Unblock unblock, MayUnblock mayUnblock, QWidget* parent)
    : QWidget(parent),
      m_watchdog(watchdog),
      m_locale(locale),
      m_sessions(std::move(sessions)),
      m_unblock(std::move(unblock)),
      m_mayUnblock(std::move(mayUnblock)),
      m_model(new WatchdogLogModel(watchdog, this)),
      m_delegate(new WatchdogLogDelegate(locale, m_mayUnblock, this))
{
    setObjectName(QStringLiteral("watchdog_log_panel"));
    setProperty("role", QStringLiteral("card"));
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    m_headerRow = new QWidget;
    auto* header = new QHBoxLayout(m_headerRow);
    header->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("shield"), AppColors::primary).pixmap(24, 24));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    m_title = new QLabel;
    m_title->setProperty("role", QStringLiteral("titleMedium"));
    m_subtitle = new QLabel;
    m_subtitle->setObjectName(QStringLiteral("nops_wd_subtitle"));
    m_subtitle->setProperty("role", QStringLiteral("captionMuted"));
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_run = new QPushButton;
    m_run->setObjectName(QStringLiteral("nops_wd_run"));
    m_run->setProperty("variant", QStringLiteral("accent"));
    connect(m_run, &QPushButton::clicked, this, &WatchdogLogPanel::runWatchdogNow);
    header->addWidget(m_run, 0, Qt::AlignTop);
    column->addWidget(m_headerRow);

    auto* divider = new QFrame;
    divider->setProperty("role", QStringLiteral("divider"));
    divider->setFixedHeight(1);
    column->addWidget(divider);

    auto* filterRow = new QHBoxLayout;
    auto* chips = new WrapLayout(8, 8);
    for (const Chip& chip : kChips) {
        auto* b = new StatusPill(chip.color);
        b->setObjectName(QStringLiteral("nops_wd_filter_") +
                         (*chip.value ? QString::fromLatin1(chip.value) : QStringLiteral("all")));
        // Captured by value, so the click handler keeps its own copy after the loop ends.
        const QString value = QString::fromLatin1(chip.value);
        connect(b, &QPushButton::clicked, this, [this, value] { setKindFilter(value); });
        chips->addWidget(b);
        m_chips.push_back(b);
    }
    filterRow->addLayout(chips, 1);
    m_shown = new QLabel;
    m_shown->setObjectName(QStringLiteral("nops_wd_shown"));
    m_shown->setProperty("role", QStringLiteral("captionMuted"));
    filterRow->addWidget(m_shown, 0, Qt::AlignTop);
    column->addLayout(filterRow);

    m_table = new RowActionTableView;
    m_table->setObjectName(QStringLiteral("nops_wd_table"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(m_delegate);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(WatchdogLogDelegate::kRowHeight);
    // No vertical bar is needed, because refresh makes the table tall enough for all its rows.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // Lets the table receive mouse moves while no button is pressed.
    m_table->setMouseTracking(true);
    for (int c = 0; c < WatchdogLogModel::columnCount_; ++c)
        m_table->setColumnWidth(c, WatchdogLogDelegate::columnWidth(c));
    m_table->horizontalHeader()->setStretchLastSection(true);
    // The delegate reports a row number, which is resolved to an entry at the time of the signal.
    // Nothing happens if the model gives no entry for that row or if no unblock callback was
    // supplied.
    connect(m_delegate, &WatchdogLogDelegate::unblockTriggered, this, [this](int row) {
        if (const WatchdogKickRef entry = m_model->entryAt(row); entry && m_unblock)
            m_unblock(entry->macAddress, entry);
    });
    column->addWidget(m_table);

    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("nops_wd_empty"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    auto* emptyIcon = new QLabel;
    emptyIcon->setPixmap(MaterialIcons::icon(QStringLiteral("shield"), AppColors::onSurfaceSubtle).pixmap(40, 40));
    emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyText = new QLabel;
    m_emptyText->setObjectName(QStringLiteral("nops_wd_empty_text"));
    m_emptyText->setProperty("role", QStringLiteral("emptyMessage"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    emptyColumn->addWidget(emptyIcon);
    emptyColumn->addWidget(m_emptyText);
    column->addWidget(m_empty);

    connect(m_model, &WatchdogLogModel::changed, this, &WatchdogLogPanel::refresh);
    connect(&m_locale, &LocaleProvider::changed, this, &WatchdogLogPanel::applyTexts);
    // Must come last: it fills the labels, chips and table created above, and through refresh it
    // also settles where the run button sits.
    applyTexts();
}

WatchdogLogPanel::~WatchdogLogPanel() = default;

void WatchdogLogPanel::setKindFilter(const QString& kind)
{
    m_model->setKindFilter(kind);
    refresh();
}

void WatchdogLogPanel::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_title->setText(s.nopsWdTitle());
    m_run->setToolTip(s.nopsWdRunTooltip());
    // Same order as kChips; the loop below pairs label and chip by index.
    const QStringList labels{s.filterAll(), s.cbDataLimit(), s.cgOptTimeLimit(), s.nopsWdFilterValidity(),
                             s.nopsWdFilterBlocked()};
    for (std::size_t i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setText(labels[qsizetype(i)]);
    refresh();
}

// Rebuilds the changing part of the panel from the model and m_running. It keeps no state of its
// own, so it can be called again at any time once the widgets exist.
void WatchdogLogPanel::refresh()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_subtitle->setText(s.nopsWdSubtitle(m_model->totalEntries()));
    m_shown->setText(s.nopsWdEventsShown(m_model->rowCount()));
    m_run->setText(m_running ? s.nopsWdChecking() : s.nopsWdRunNow());
    m_run->setIcon(MaterialIcons::icon(m_running ? QStringLiteral("sync") : QStringLiteral("radar"), AppColors::onAccent));
    m_run->setEnabled(!m_running);
    // The checked chip is derived from the model's filter and not from the click, so it is also
    // right when setKindFilter is called from code.
    for (std::size_t i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(QString::fromLatin1(kChips[i].value) == m_model->kindFilter());
    const QStringList headers{s.nopsWdColTimestamp(), s.nopsWdColEventType(), s.nopsWdColUsername(),
                              s.nopsWdColDeviceMac(),  s.nopsWdColDetail(),    s.nopsWdColAction()};
    m_model->setHeaders(headers);
    const int rows = m_model->rowCount();
    m_table->setVisible(rows > 0);
    m_empty->setVisible(rows == 0);
    // Tells an empty log from a filter that matches nothing: with 12 entries in total and no rows
    // left, the no-match text is chosen; with 0 entries, the no-kicks text.
    m_emptyText->setText(m_model->totalEntries() > 0 ? s.nopsWdEmptyNoMatch() : s.nopsWdEmptyNoKicks());
    // Header, rows and the space for the horizontal bar, or 16 px while that bar is hidden. Three
    // rows without a bar give the header height + 3 * kRowHeight + 16.
    m_table->setFixedHeight(m_table->horizontalHeader()->sizeHint().height() + rows * WatchdogLogDelegate::kRowHeight +
                            (m_table->horizontalScrollBar()->isVisible() ? m_table->horizontalScrollBar()->height() : 16));
    relayout();
}

// Moves the run button between the header row and a line of its own below it, depending on the
// screen type. It runs on each resize and refresh, so it returns early when the type has not
// changed.
void WatchdogLogPanel::relayout()
{
    const bool phone = screenTypeOf(this) == ScreenType::mobile;
    if (phone == m_phone && m_run->parentWidget())
        return;
    m_phone = phone;
    auto* header = static_cast<QHBoxLayout*>(m_headerRow->layout());
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The button sits in one of the two layouts. Removing it from both avoids tracking which one,
    // as removing a widget that a layout does not hold has no effect.
    header->removeWidget(m_run);
    column->removeWidget(m_run);
    if (phone)
        column->insertWidget(1, m_run);
    else
        header->addWidget(m_run, 0, Qt::AlignTop);
}

void WatchdogLogPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void WatchdogLogPanel::runWatchdogNow()
{
    // The button is disabled during a pass, but this method is public and can be called without
    // it. The flag is already set when runPass first suspends, so a second call stops here.
    if (m_running)
        return;
    detach(runPass());
}

QCoro::Task<void> WatchdogLogPanel::runPass()
{
    // The panel can be destroyed while the pass is awaited. The guarded pointer then turns null,
    // which is how the code after the wait finds out.
    QPointer<WatchdogLogPanel> self = this;
    QuotaWatchdogService& watchdog = m_watchdog;
    m_running = true;
    refresh();
    QList<WatchdogSession> sessions;
    // One reading of the clock serves the whole list, so all sessions are converted against the
    // same moment.
    const QDateTime now = clock().now();
    for (const NetworkOpsSession& row : m_sessions())
        sessions.push_back(toWatchdogSession(row, now));
    int kicked = 0;
    try {
        kicked = co_await watchdog.enforce(std::move(sessions));
    } catch (...) {
        // The pass's own errors go on to the handler of uncaught errors.
        if (self) {
            // The flag has to be reset on failure too, or the button would stay disabled and later
            // passes would be refused.
            self->m_running = false;
            self->refresh();
        }
        throw;
    }
    // Nothing of the panel may be used after the wait before this check. If the panel is gone, the
    // result is dropped without a message.
    if (!self)
        co_return;
    m_running = false;
    refresh();
    int checked = 0;
    // The sessions are fetched again after the pass, so the count reflects the state after it.
    // Only matched rows count: of 12 rows with 10 matched and nobody kicked, the message reports
    // 10; with 2 kicked, it is a warning that reports 2.
    for (const NetworkOpsSession& row : m_sessions())
        checked += row.matched ? 1 : 0;
    const AppStrings s = AppStrings::of(m_locale);
    FloatingMessage message;
    message.text = kicked != 0 ? s.nopsWdRanKicked(kicked) : s.nopsWdRanOk(checked);
    message.colour = kicked != 0 ? Toast::warningColor() : Toast::successColor();
    message.duration = std::chrono::milliseconds(4000);
    FloatingMessages::show(message);
}

}  // namespace kiv
