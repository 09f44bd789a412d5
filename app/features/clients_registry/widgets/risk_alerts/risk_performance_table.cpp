/*
 * Shows the risk rows under six filter boxes. m_selection holds the current choice and the boxes
 * mirror it: onPicked reads them into it, and fillFilters writes it back after the texts or the
 * offered values change. New data arrives through setData, which either takes rows already made
 * for this selection or has rebuildRows make them from the stored index and metrics. Widths are
 * fitted when the view's width or the headings change, and the height after each change of rows,
 * so the table shows all its rows without scrolling vertically. The boxes exist only after
 * makeFilters; until then the table works with the selection it holds.
 */
#include "risk_performance_table.h"

#include "core/layout/column_fit.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/release_off_thread.h"
#include "features/clients_registry/models/risk_table_model.h"
#include "features/clients_registry/widgets/risk_alerts/risk_table_delegate.h"
#include "features/clients_registry/widgets/risk_alerts/risk_table_header.h"
#include "widgets/app_decorations.h"
#include "widgets/wrap_layout.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

namespace kiv {

namespace {

// The narrowest each column may be, before its heading's own width.
constexpr int kBaseWidths[RiskTableModel::columnCount_] = {56, 140, 90, 80, 80, 80, 80, 80, 80, 80, 80};

// The white panel the table sits in, with the large card's border and shadow.
class CardPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The card is drawn inside its margins, which leaves room around it for the shadow.
        AppDecorations::paintCardLarge(p, QRectF(rect()) - QMarginsF(AppDecorations::cardMargins()));
    }
};

// The entry whose value is `value` (a null value: the first "all" entry).
int indexOfValue(const QComboBox* box, const QVariant& value)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i) == value)
            return i;
    // A value that is not in the list falls back to the first entry, so the box does not end up
    // without a choice.
    return 0;
}

}  // namespace

RiskPerformanceTable::RiskPerformanceTable(LocaleProvider& locale, QWidget* parent) : QFrame(parent), m_locale(locale)
{
    setObjectName(QStringLiteral("risk_performance_table"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Each part is made inside its parent: a part made apart and then placed is styled anew under
    // the style sheet, and a filter box polished so far (its list is made with it) polished again.
    auto* filters = new QWidget(this);
    filters->setObjectName(QStringLiteral("risk_filters"));
    m_filterFlow = new WrapLayout(10, 10, false, filters);
    column->addWidget(filters);

    // The panel: painted card, the table inside its margins.
    auto* panel = new CardPanel(this);
    panel->setObjectName(QStringLiteral("risk_table_panel"));
    auto* panelColumn = new QVBoxLayout(panel);
    const QMargins shadow = AppDecorations::cardMargins();
    // One pixel more than the shadow keeps the table off the card's border.
    panelColumn->setContentsMargins(shadow.left() + 1, shadow.top() + 1, shadow.right() + 1, shadow.bottom() + 1);
    m_model = new RiskTableModel(this);
    m_view = new QTableView(panel);
    m_view->setObjectName(QStringLiteral("risk_table"));
    // The custom header goes in first: the height and resize mode set further down apply to
    // whichever header the view has at that moment.
    m_view->setHorizontalHeader(new RiskTableHeader(m_view));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new RiskTableDelegate(m_view));
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows keep this one height, which fitHeight relies on when it multiplies it by the row count.
    m_view->verticalHeader()->setDefaultSectionSize(RiskTableModel::kRowHeight);
    m_view->horizontalHeader()->setFixedHeight(RiskTableModel::kHeadingHeight);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->setShowGrid(false);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_view->installEventFilter(this);
    panelColumn->addWidget(m_view);
    column->addWidget(panel);

    // The rows change only through setRows, after which the height is fitted once: fitted per
    // inserted row, a first delivery of 500 rows resized the table 500 times.
    connect(&m_locale, &LocaleProvider::changed, this, &RiskPerformanceTable::applyTexts);
    applyTexts();
}

RiskPerformanceTable::~RiskPerformanceTable() = default;

void RiskPerformanceTable::makeFilters()
{
    // The boxes are made once; m_month stands for all six, here and in fillFilters.
    if (m_month)
        return;
    m_month = addFilter("risk_filter_month", QStringLiteral("calendar_month"));
    m_zone = addFilter("risk_filter_zone", QStringLiteral("location_on"));
    m_rate = addFilter("risk_filter_rate", QStringLiteral("donut_large"));
    m_type = addFilter("risk_filter_type", QStringLiteral("credit_card"));
    m_order = addFilter("risk_filter_order", QStringLiteral("sort"));
    m_sales = addFilter("risk_filter_sales", QStringLiteral("payments"));
    // Waits until the last box exists, since it fills all six.
    fillFilters();
}

QComboBox* RiskPerformanceTable::addFilter(const char* key, const QString& icon)
{
    auto* item = new QWidget(m_filterFlow->parentWidget());
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* glyph = new QLabel(item);
    glyph->setPixmap(MaterialIcons::icon(icon, AppColors::onSurfaceMuted).pixmap(18, 18));
    auto* box = new QComboBox(item);
    box->setObjectName(QString::fromLatin1(key));
    box->setProperty("role", QStringLiteral("filter"));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(glyph);
    row->addWidget(box);
    m_filterFlow->addWidget(item);
    // The box is still empty when it is connected, so making it reports no pick.
    connect(box, &QComboBox::currentIndexChanged, this, &RiskPerformanceTable::onPicked);
    return box;
}

void RiskPerformanceTable::applyTexts()
{
    // The model gets its texts first, because fitColumns measures the headings it returns.
    m_model->setStrings(AppStrings::of(m_locale));
    fillFilters();
    // No real width is -1, so the columns are fitted again even though the view's width is the
    // same.
    m_fittedWidth = -1;
    fitColumns();
}

void RiskPerformanceTable::fillFilters()
{
    if (!m_month)
        return;
    const AppStrings s = AppStrings::of(m_locale);
    // Makes onPicked return at once while the boxes are half filled; a pick read then would
    // overwrite m_selection with passing values.
    m_filling = true;
    const auto fill = [](QComboBox* box, const std::vector<std::pair<QString, QVariant>>& entries, const QVariant& chosen) {
        // Clearing a box and adding its first entry both change the current index, which would
        // otherwise be signalled as a pick.
        const QSignalBlocker blocker(box);
        box->clear();
        for (const auto& [text, value] : entries)
            box->addItem(text, value);
        box->setCurrentIndex(indexOfValue(box, chosen));
    };

    std::vector<std::pair<QString, QVariant>> months{{s.allMonths(), 0}};
    const QStringList names = s.monthAbbreviations();
    // Entry m stands for month m and 0 for all of them; value() gives an empty text, not a
    // failure, should a name be missing.
    for (int m = 1; m <= 12; ++m)
        months.emplace_back(names.value(m - 1), m);
    fill(m_month, months, m_selection.selectedMonth);

    // "All zones" is told apart by its value, so a zone of the same name stays a zone.
    std::vector<std::pair<QString, QVariant>> zones{{s.allZones(), QVariant()}};
    for (const QString& zone : m_zones)
        zones.emplace_back(zone, zone);
    fill(m_zone, zones, m_selection.selectedZone ? QVariant(*m_selection.selectedZone) : QVariant());

    // Brackets count from 0 to 4, so -1 is free to mean all rates.
    std::vector<std::pair<QString, QVariant>> rates{{s.allRates(), -1}};
    for (int b = 0; b < 5; ++b)
        rates.emplace_back(RiskClassificationEngine::bracketLabels()[std::size_t(b)], b);
    fill(m_rate, rates, m_selection.rateBracket);

    std::vector<std::pair<QString, QVariant>> types{{s.allCardTypes(), QVariant()}};
    // The number is shown as text but kept as qint64, the form the chosen type is looked up in
    // below and onPicked reads back.
    for (const std::int64_t type : m_cardTypes)
        types.emplace_back(QString::number(type), QVariant::fromValue(qint64(type)));
    fill(m_type, types,
         m_selection.selectedCardType ? QVariant::fromValue(qint64(*m_selection.selectedCardType)) : QVariant());

    fill(m_order, {{s.highestCollection(), 0}, {s.lowestCollection(), 1}}, m_selection.sortOrder);
    fill(m_sales, {{s.salesAmount(), 0}, {s.salesHighToLow(), 1}, {s.salesLowToHigh(), 2}}, m_selection.salesSort);
    m_filling = false;
}

void RiskPerformanceTable::onPicked()
{
    if (m_filling)
        return;
    // Whichever box changed, all six are read again, so a single slot serves them; starting from a
    // copy keeps whatever else the selection holds.
    RiskTableSelection next = m_selection;
    next.selectedMonth = m_month->currentData().toInt();
    const QVariant zone = m_zone->currentData();
    // The "all" entry carries an empty QVariant, which becomes no zone at all rather than a zone
    // with an empty name.
    next.selectedZone = zone.isNull() ? std::nullopt : std::optional<QString>(zone.toString());
    next.rateBracket = m_rate->currentData().toInt();
    const QVariant type = m_type->currentData();
    next.selectedCardType = type.isNull() ? std::nullopt : std::optional<std::int64_t>(type.toLongLong());
    next.sortOrder = m_order->currentData().toInt();
    next.salesSort = m_sales->currentData().toInt();
    // Picking an entry that leaves the selection equal saves making the rows again.
    if (next == m_selection)
        return;
    m_selection = next;
    rebuildRows();
}

void RiskPerformanceTable::setData(std::shared_ptr<const ShopLedgerIndex> index,
                                   std::shared_ptr<const ShopRiskMetricsList> metrics, int year, const QStringList& zones,
                                   const std::vector<std::int64_t>& cardTypes, std::optional<MadeRows> made)
{
    // The index shares the ownership of the whole ledger it came with: held last here, the
    // replaced one would be freed on the UI thread (tens of milliseconds for 100,000 entries).
    releaseOffThread(std::exchange(m_index, std::move(index)));
    releaseOffThread(std::exchange(m_metrics, std::move(metrics)));
    m_year = year;
    // The boxes are refilled only when the offered zones or types differ, so a plain refresh of
    // the data leaves them alone.
    if (zones != m_zones || cardTypes != m_cardTypes) {
        m_zones = zones;
        m_cardTypes = cardTypes;
        // Settled before fillFilters, which sets each box from m_selection.
        m_selection.keepOffered(m_zones, m_cardTypes);
        ++m_offerRebuilds;
        fillFilters();
    }
    // Rows made ahead count only if they were made for the selection held now, after keepOffered;
    // if the user has picked something else meanwhile, they are dropped and made here.
    if (made && made->selection == m_selection) {
        m_model->setRows(std::move(made->rows));
        fitHeight();
        return;
    }
    rebuildRows();
}

void RiskPerformanceTable::rebuildRows()
{
    // A pick made before the first data only changes m_selection; the next setData then uses it.
    if (!m_index || !m_metrics)
        return;
    m_model->setRows(m_selection.rows(m_year, *m_index, *m_metrics));
    fitHeight();
}

void RiskPerformanceTable::fitColumns()
{
    // A resize that keeps the width (the table's own height fitted to its rows) leaves the
    // columns as they are; new headings' texts fit them again.
    const int width = m_view->viewport()->width();
    if (width == m_fittedWidth)
        return;
    // Noted before the sections are resized: fitHeight below can resize the view, which leads back
    // here through eventFilter, and the equal width ends that second call.
    m_fittedWidth = width;
    QHeaderView* header = m_view->horizontalHeader();
    QFont font = header->font();
    // Measured in bold, which is wider than the normal weight in most fonts, so headings are not
    // cut short.
    font.setWeight(QFont::Bold);
    const QFontMetrics metrics(font);
    std::vector<int> minimums;
    // A minimum is the larger of the base width and the heading plus 26: over a base of 80, a
    // heading of 70 asks for 96, and one of 40 (66) stays at 80.
    for (int c = 0; c < RiskTableModel::columnCount_; ++c)
        minimums.push_back(std::max(kBaseWidths[c],
                                    metrics.horizontalAdvance(m_model->headerData(c, Qt::Horizontal).toString()) + 26));
    // The qualifier is needed because the member function of the same name hides the free one.
    const std::vector<int> widths = kiv::fitColumns(width, minimums);
    for (int c = 0; c < RiskTableModel::columnCount_; ++c)
        header->resizeSection(c, widths[std::size_t(c)]);
    // New widths can make the horizontal scroll bar appear or go, which changes the height needed.
    fitHeight();
}

void RiskPerformanceTable::fitHeight()
{
    // Columns wider in total than the viewport bring up the horizontal scroll bar, whose height is
    // added so that it does not cover the last row.
    const bool sideways = m_view->horizontalHeader()->length() > m_view->viewport()->width();
    const int height = RiskTableModel::kHeadingHeight + m_model->rowCount() * RiskTableModel::kRowHeight +
                       (sideways ? m_view->horizontalScrollBar()->sizeHint().height() : 0) + 2 * m_view->frameWidth();
    // Setting the height only when it differs avoids a needless round of layout.
    if (m_view->height() != height)
        m_view->setFixedHeight(height);
}

void RiskPerformanceTable::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    fitColumns();
}

bool RiskPerformanceTable::eventFilter(QObject* watched, QEvent* event)
{
    // The layout can resize the view without this widget changing size, so its resizes are watched
    // too; the event is passed on, not swallowed.
    if (watched == m_view && event->type() == QEvent::Resize)
        fitColumns();
    return QFrame::eventFilter(watched, event);
}

}  // namespace kiv
