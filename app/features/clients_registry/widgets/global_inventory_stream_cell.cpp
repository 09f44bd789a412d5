/*
 * Turns each answer of a watched stock query into a grid of boxes, one per row, with a spinner or
 * a text in their place when there is nothing to show. Answers and failures are recorded in m_rows
 * and m_failed, and redraw derives the page, the grid and the boxes from them; a resize runs
 * redraw again on the stored rows when the arrangement changes. While the grid is shown, m_boxes
 * and m_shown run in parallel: the same index means the same profile in both.
 */
#include "global_inventory_stream_cell.h"

#include "core/data/local/vouchers_database.h"
#include "core/data/local/watched_query.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/observability/debug_log.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/app_colors.h"
#include "features/clients_registry/widgets/inventory_card.h"
#include "features/clients_registry/widgets/phone_inventory_tile.h"
#include "widgets/busy_spinner.h"
#include "widgets/view_size.h"
#include "widgets/wrap_layout.h"

#include <QEvent>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kiv {

namespace {
const QString kStreamCellTag = QStringLiteral("GlobalInventoryStreamCell");
}

GlobalInventoryStreamCell::GlobalInventoryStreamCell(AppDatabase& database, std::function<int()> lowStockPercent,
                                                     LocaleProvider& locale, QWidget* parent)
    : QWidget(parent), m_locale(locale), m_lowStockPercent(std::move(lowStockPercent))
{
    setObjectName(QStringLiteral("clients_inventory_panel"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_stack = new QStackedLayout(this);
    m_spinnerPage = new QWidget;
    auto* spinnerColumn = new QVBoxLayout(m_spinnerPage);
    auto* spinner = new BusySpinner(AppColors::registryAccent, 3);
    spinner->setObjectName(QStringLiteral("clients_inventory_spinner"));
    spinnerColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_empty = new QLabel;
    m_empty->setObjectName(QStringLiteral("clients_inventory_empty"));
    m_empty->setProperty("role", QStringLiteral("registryInventoryEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_gridHost = new QWidget;
    m_gridHost->setObjectName(QStringLiteral("clients_inventory_grid"));
    m_wrap = new WrapLayout(m_grid.gap, m_grid.gap, false, m_gridHost);
    m_wrap->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_spinnerPage);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_gridHost);

    m_query = VouchersDatabase(database).watchGlobalInventory(this);
    m_query->onResult(this, [this](const std::vector<GlobalStockRow>& rows) {
        // The rows are kept so that a later resize can lay them out again without a new answer.
        m_rows = rows;
        m_failed = false;
        ++m_deliveries;
        redraw();
    });
    connect(m_query, &WatchedQueryBase::failed, this, [this](const QString& message) {
        logLine(kStreamCellTag, QStringLiteral("inventory query failed: ") + message);
        // m_rows keeps its last answer, but redraw tests this flag first and shows the text until
        // the next good answer clears it.
        m_failed = true;
        ++m_deliveries;
        redraw();
    });
    connect(&m_locale, &LocaleProvider::changed, this, &GlobalInventoryStreamCell::applyTexts);
    applyTexts();
}

GlobalInventoryStreamCell::~GlobalInventoryStreamCell() = default;

InventoryBoxTexts GlobalInventoryStreamCell::texts() const
{
    const AppStrings& s = AppStrings::of(m_locale);
    return {s.restock(), s.availableInWarehouse(), s.inShops(), s.used(), s.total(), s.available()};
}

// Each box holds its own copy of the texts, so a language change has to be handed to all of them;
// the constructor's call finds no boxes yet and sets only the empty label.
void GlobalInventoryStreamCell::applyTexts()
{
    m_empty->setText(AppStrings::of(m_locale).noCardProfilesYet());
    const InventoryBoxTexts t = texts();
    for (InventoryBox* box : m_boxes)
        box->setTexts(t);
}

bool GlobalInventoryStreamCell::phoneLandscape() const { return AndroidUi::isPhoneLandscape(viewSize(this)); }

void GlobalInventoryStreamCell::redraw()
{
    // A failure before the first answer also leaves m_rows unset, so both are tested to end the
    // spinner.
    if (!m_rows && !m_failed) {
        m_state = State::loading;
        m_stack->setCurrentWidget(m_spinnerPage);
        return;
    }
    // The order matters: after an early failure m_rows holds nothing and must not be dereferenced.
    if (m_failed || m_rows->empty()) {
        m_state = State::empty;
        m_stack->setCurrentWidget(m_empty);
        for (InventoryBox* box : m_boxes)
            delete box;
        // The pointers are dangling once the boxes are deleted, and applyTexts and changeEvent
        // walk this list in any state. Clearing m_shown as well makes the next filled answer build
        // new boxes.
        m_boxes.clear();
        m_shown.clear();
        updateGeometry();
        return;
    }
    // Without a callback the share falls back to 20 percent.
    const int lowStock = m_lowStockPercent ? m_lowStockPercent() : 20;
    const int width = std::max(1, contentsRect().width());
    const InventoryGrid grid = inventoryGridFor(width, int(m_rows->size()), phoneLandscape());
    std::vector<InventoryBoxData> next;
    next.reserve(m_rows->size());
    for (const GlobalStockRow& row : *m_rows) {
        InventoryBoxData d;
        d.profileName = row.profileName;
        d.available = row.available;
        d.withShop = row.withShop;
        d.used = row.used;
        d.total = row.total;
        d.low = isLowStock(row.total, row.available, lowStock);
        d.colour = d.low ? AppColors::stockLow : AppColors::stockOk;
        d.fill = stockFill(row.total, row.available);
        d.compact = grid.compact;
        next.push_back(std::move(d));
    }

    // The same profiles in the same form: the boxes take their new figures in place.
    bool sameBoxes = grid.tiles == m_grid.tiles && next.size() == m_shown.size();
    // Compared by position, so a new order counts as a change: A, B becoming B, A rebuilds both
    // boxes, although the profiles are the same.
    for (std::size_t i = 0; sameBoxes && i < next.size(); ++i)
        sameBoxes = next[i].profileName == m_shown[i].profileName;
    const InventoryBoxTexts t = texts();
    if (!sameBoxes) {
        for (InventoryBox* box : m_boxes)
            delete box;
        m_boxes.clear();
        for (const InventoryBoxData& d : next) {
            InventoryBox* box = grid.tiles ? static_cast<InventoryBox*>(new PhoneInventoryTile(d, t, grid.boxWidth))
                                           : static_cast<InventoryBox*>(new InventoryCard(d, t, grid.boxWidth));
            m_wrap->addWidget(box);
            m_boxes.push_back(box);
        }
    } else {
        // Width is passed on separately from the data, because setData returns early when the
        // figures are equal and a resize alone would then leave the boxes at their old width.
        for (std::size_t i = 0; i < next.size(); ++i) {
            m_boxes[i]->setData(next[i]);
            if (grid.boxWidth != m_grid.boxWidth)
                m_boxes[i]->setBoxWidth(grid.boxWidth);
        }
    }
    m_wrap->setGaps(grid.gap, grid.gap);
    // Taken before m_grid is overwritten, as is the width comparison above; afterwards the old
    // arrangement is gone.
    const bool moved = !(grid == m_grid);
    m_grid = grid;
    m_shown = std::move(next);
    m_state = State::shown;
    m_stack->setCurrentWidget(m_gridHost);
    // New figures in an unchanged grid leave the panel's height alone, so the parent layout is not
    // asked for another pass.
    if (moved || !sameBoxes)
        updateGeometry();
}

// Only the grid's height follows the given width; the spinner and the text report the height of
// their size hint whatever the width.
int GlobalInventoryStreamCell::heightForWidth(int width) const
{
    if (m_state != State::shown)
        return m_stack->currentWidget()->sizeHint().height();
    return m_wrap->heightForWidth(width);
}

QSize GlobalInventoryStreamCell::sizeHint() const
{
    // A panel that is still narrow or not yet laid out is measured at 320, so the boxes are not
    // stacked into a needlessly tall hint.
    const int w = std::max(width(), 320);
    return {w, heightForWidth(w)};
}

void GlobalInventoryStreamCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_state != State::shown)
        return;
    // Computed from the same inputs as in redraw, so a resize that leaves the arrangement equal
    // costs no rebuilding of the box data.
    const InventoryGrid grid = inventoryGridFor(std::max(1, contentsRect().width()), int(m_shown.size()), phoneLandscape());
    if (!(grid == m_grid))
        redraw();
}

void GlobalInventoryStreamCell::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The boxes paint themselves, so they are asked to repaint for the new direction.
    if (event->type() == QEvent::LayoutDirectionChange)
        for (InventoryBox* box : m_boxes)
            box->update();
}

}  // namespace kiv
