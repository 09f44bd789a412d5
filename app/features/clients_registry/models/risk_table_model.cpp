/*
 * Serves the risk table's cells, headings and sort values. Each row is stored with the position it
 * had in the list given to setRows, and the rank, its colour and the row stripe are taken from
 * that position and not from the view's row. setRows first brings the stored rows into the new
 * order in one layout change when the set of shops is the same, then lets applyRows bring in the
 * rest. data sends each role to a small helper that switches on the column, and display and
 * sortValue are kept apart so that sorting works on raw numbers.
 */
#include "risk_table_model.h"

#include "core/theme/app_colors.h"
#include "core/utils/kiv_format.h"

#include <QBrush>
#include <QHash>
#include <QFont>

namespace kiv {

namespace {

const QString kNone = QStringLiteral("\u2014");  // an em dash

// Decides the alignment of both cells and headings. The month columns count as text, although
// their second line is an amount.
bool isNumeric(int column)
{
    switch (column) {
    case RiskTableModel::rank:
    case RiskTableModel::avgMonthly:
    case RiskTableModel::totalSales:
    case RiskTableModel::totalDue:
    case RiskTableModel::repaymentPct:
    case RiskTableModel::freeCardsCost:
    case RiskTableModel::freeCardsPct:
        return true;
    default:
        return false;
    }
}

QFont weighted(QFont::Weight weight)
{
    QFont font;
    font.setWeight(weight);
    return font;
}

}  // namespace

// Starts with English headings so the header has texts before the first setStrings.
RiskTableModel::RiskTableModel(QObject* parent) : KeyedRowsModel(parent) { setStrings(AppStrings(QStringLiteral("en"))); }

void RiskTableModel::setStrings(const AppStrings& strings)
{
    // Read by section number in headerData, so the order must be that of the Column enum.
    m_headers = {strings.colRank(),         strings.colShop(),         strings.colLocation(),  strings.colAvgMonthly(),
                 strings.colTotalSales(),   strings.colTotalDue(),     strings.colRepaymentPct(),
                 strings.colFreeCardsCost(), strings.colFreeCardsPct(), strings.colBestMonth(),
                 strings.colWorstMonth()};
    // The cells use no text from the strings, so only the header is announced.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
}

void RiskTableModel::setRows(std::vector<ShopRiskRow> rows)
{
    std::vector<Row> next;
    next.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        next.push_back({std::move(rows[i]), int(i)});
    // Must run before next is moved away. Once the order matches, the diff has just the changed
    // values and positions left to apply.
    reorderLike(next);
    applyRows(m_rows, std::move(next), [](const Row& r, std::size_t) { return r.row.shop.id; });
}

// Does nothing unless both lists hold the same shops, in which case the stored rows are permuted
// and keep their old contents until applyRows replaces them. Shop ids must be unique in each list,
// as the mapping between old and new rows has to be one to one.
void RiskTableModel::reorderLike(const std::vector<Row>& next)
{
    // The same shops in another order (a filter's new sort): one layout change, as a sorting
    // proxy makes it, instead of a move per row.
    if (next.size() != m_rows.size() || next.size() < 2)
        return;
    QHash<QString, int> target;
    target.reserve(qsizetype(next.size()));
    for (std::size_t i = 0; i < next.size(); ++i)
        target.insert(next[i].row.shop.id, int(i));
    bool moved = false;
    // The sizes are equal, so finding each stored id in the new list proves that the sets are the
    // same.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const auto it = target.constFind(m_rows[i].row.shop.id);
        if (it == target.constEnd())
            return;  // another set of shops: the diff inserts and removes
        moved = moved || it.value() != int(i);
    }
    // The order already matches, and a layout change would make the views lay out again for
    // nothing.
    if (!moved)
        return;
    // Has to be sent before the rows are touched, so that views and proxies can store what they
    // need while the old order still stands.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRow(m_rows.size());
    std::vector<std::size_t> source(m_rows.size());
    // newRow maps an old row to its new one and source maps back. For A, B, C becoming C, A, B,
    // newRow is 1, 2, 0 and source is 2, 0, 1.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        newRow[i] = target.value(m_rows[i].row.shop.id);
        source[std::size_t(newRow[i])] = i;
    }
    std::vector<Row> reordered;
    reordered.reserve(m_rows.size());
    for (const std::size_t from : source)
        reordered.push_back(std::move(m_rows[from]));
    m_rows = std::move(reordered);
    // Read after the first signal, so indexes that listeners made persistent in answer to it are
    // included.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    // Moves each persistent index to its shop's new row, so a selection or current cell stays with
    // the shop. The row count has not changed, so the new rows are valid for index().
    for (const QModelIndex& index : before)
        after << this->index(newRow[std::size_t(index.row())], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Gives the model's own row order, which a sorting proxy on top does not change.
QStringList RiskTableModel::keys() const
{
    QStringList keys;
    keys.reserve(qsizetype(m_rows.size()));
    for (const Row& r : m_rows)
        keys << r.row.shop.id;
    return keys;
}

// Both limits belong to the better class: 85 is good, 84.9 and 60 are fair, 59.9 is poor.
QColor RiskTableModel::repaymentColour(double percent)
{
    if (percent >= 85)
        return AppColors::riskGood;
    if (percent >= 60)
        return AppColors::riskFair;
    return AppColors::riskPoor;
}

int RiskTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int RiskTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant RiskTableModel::data(const QModelIndex& index, int role) const
{
    // The column is not checked here; the helpers answer an unknown one with their default.
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& stored = m_rows[std::size_t(index.row())];
    const ShopRiskRow& r = stored.row;
    const int position = stored.position;
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return display(r, position, column);
    case KeyRole:
        return r.shop.id;
    // Raw values, because formatted text sorts wrongly: "10,000" would come before "950".
    case SortRole:
        return sortValue(r, position, column);
    case SecondLineRole:
        // "-" marks a shop without such a month, which gets no amount under its dash.
        if (column == bestMonth && r.months.bestMonth != QLatin1String("-"))
            return KivFormat::wholeMoney(r.months.bestMonthSales);
        if (column == worstMonth && r.months.worstMonth != QLatin1String("-"))
            return KivFormat::wholeMoney(r.months.worstMonthSales);
        return {};
    case Qt::ForegroundRole:
        return QBrush(foreground(r, position, column));
    case Qt::BackgroundRole:
        // The stripe follows the stored position, as the rank does, so it travels with the shop
        // when a proxy sorts the rows.
        return QBrush(position % 2 == 0 ? AppColors::surface : AppColors::riskRowAlternate);
    case Qt::FontRole:
        return font(r, column);
    case Qt::TextAlignmentRole:
        return int((isNumeric(column) ? Qt::AlignTrailing : Qt::AlignLeading) | Qt::AlignVCenter);
    default:
        return {};
    }
}

// Positions count from 0, so the first row reads "#1". A due amount, free card value or free card
// share of zero or less becomes a dash, as does a missing month.
QVariant RiskTableModel::display(const ShopRiskRow& r, int position, int column) const
{
    switch (column) {
    case rank:
        return QLatin1Char('#') + QString::number(position + 1);
    case shop:
        return r.shop.name;
    case location:
        return r.shop.location;
    case avgMonthly:
        return KivFormat::wholeMoney(r.avgMonthly);
    case totalSales:
        return KivFormat::wholeMoney(r.totalSales);
    case totalDue:
        return r.totalDue > 0 ? KivFormat::wholeMoney(r.totalDue) : kNone;
    case repaymentPct:
        return RiskClassificationEngine::percentText(r.repaymentPct);
    case freeCardsCost:
        return r.freeCardsValue > 0 ? KivFormat::wholeMoney(r.freeCardsValue) : kNone;
    case freeCardsPct:
        return r.freeCardsPct > 0 ? RiskClassificationEngine::percentText(r.freeCardsPct) : kNone;
    case bestMonth:
        return r.months.bestMonth == QLatin1String("-") ? kNone : r.months.bestMonth;
    case worstMonth:
        return r.months.worstMonth == QLatin1String("-") ? kNone : r.months.worstMonth;
    default:
        return {};
    }
}

// Keeps differences that display hides: a due amount of 0 and one of -50 both show a dash but sort
// apart. The month columns sort by the month's sales, not by its name.
QVariant RiskTableModel::sortValue(const ShopRiskRow& r, int position, int column) const
{
    switch (column) {
    case rank:
        return position + 1;
    case shop:
        return r.shop.name;
    case location:
        return r.shop.location;
    case avgMonthly:
        return r.avgMonthly;
    case totalSales:
        return r.totalSales;
    case totalDue:
        return r.totalDue;
    case repaymentPct:
        return r.repaymentPct;
    case freeCardsCost:
        return r.freeCardsValue;
    case freeCardsPct:
        return r.freeCardsPct;
    case bestMonth:
        return r.months.bestMonthSales;
    case worstMonth:
        return r.months.worstMonthSales;
    default:
        return {};
    }
}

// The first three ranks stand out. The tests match those in display, so a dash gets the muted
// colour, except in the due column, where owing nothing is shown as good.
QColor RiskTableModel::foreground(const ShopRiskRow& r, int position, int column) const
{
    switch (column) {
    case rank:
        return position < 3 ? AppColors::riskSlate : AppColors::riskNone;
    case totalDue:
        return r.totalDue > 0 ? AppColors::riskPoor : AppColors::riskGood;
    case repaymentPct:
        return repaymentColour(r.repaymentPct);
    case freeCardsCost:
        return r.freeCardsValue > 0 ? AppColors::riskFreeCost : AppColors::riskNone;
    case freeCardsPct:
        return r.freeCardsPct > 0 ? AppColors::riskFreeShare : AppColors::riskNone;
    case bestMonth:
        return r.months.bestMonth == QLatin1String("-") ? AppColors::riskNone : AppColors::riskBestMonth;
    case worstMonth:
        return r.months.worstMonth == QLatin1String("-") ? AppColors::riskNone : AppColors::riskWorstMonth;
    default:
        return AppColors::riskSlate;
    }
}

// An invalid QVariant leaves the view's own font in place, so the dash in the due and month
// columns stays at normal weight.
QVariant RiskTableModel::font(const ShopRiskRow& r, int column) const
{
    switch (column) {
    case rank:
    case avgMonthly:
    case totalSales:
    case repaymentPct:
        return weighted(QFont::Bold);
    case shop:
        return weighted(QFont::DemiBold);
    case totalDue:
        return r.totalDue > 0 ? weighted(QFont::ExtraBold) : QVariant();
    case bestMonth:
        return r.months.bestMonth == QLatin1String("-") ? QVariant() : weighted(QFont::Bold);
    case worstMonth:
        return r.months.worstMonth == QLatin1String("-") ? QVariant() : weighted(QFont::Bold);
    default:
        return {};
    }
}

QVariant RiskTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount_)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_headers.value(section);
    case Qt::ForegroundRole:
        switch (section) {
        case totalDue:
            // The tints are picked by fixed index, and the two free card columns share one, so the
            // order of that colour list matters here.
            return QBrush(AppColors::riskHeadingTints[0]);
        case freeCardsCost:
        case freeCardsPct:
            return QBrush(AppColors::riskHeadingTints[1]);
        case bestMonth:
            return QBrush(AppColors::riskHeadingTints[2]);
        case worstMonth:
            return QBrush(AppColors::riskHeadingTints[3]);
        default:
            return QBrush(AppColors::surface);
        }
    case Qt::BackgroundRole:
        return QBrush(AppColors::riskHeading);
    case Qt::FontRole:
        return weighted(QFont::Bold);
    case Qt::TextAlignmentRole:
        // Uses the same test as the cells, so each heading lines up with the figures or text below
        // it.
        return int((isNumeric(section) ? Qt::AlignTrailing : Qt::AlignLeading) | Qt::AlignVCenter);
    default:
        return {};
    }
}

}  // namespace kiv
