/*
 * Builds the rows of the shops table and serves them to the view by role. rowsFor() joins listed
 * shops with their ledger figures and card holdings into plain rows, setRows() hands those to the
 * keyed base class, which works out what changed, and data() then reads the stored rows without
 * computing any figures. Headings arrive separately through setHeadings() and must follow the
 * order of the Column enum, since both cells and headings are looked up by column number.
 */
#include "shop_table_model.h"

#include "core/theme/app_colors.h"
#include "core/utils/kiv_format.h"

namespace kiv {

namespace {

// Used for the cells and the headings alike, so that a heading lines up with the figures under it.
bool tableModelIsNumeric(int column)
{
    return column == ShopTableModel::totalSold || column == ShopTableModel::collected ||
           column == ShopTableModel::dueAmount || column == ShopTableModel::collectRate;
}

}  // namespace

ShopTableModel::ShopTableModel(QObject* parent) : KeyedRowsModel(parent) {}

std::vector<ShopTableRow> ShopTableModel::rowsFor(const std::vector<Shop>& listed,
                                                  const std::function<const ShopFinancials*(const QString&)>& figuresOf,
                                                  const ShopHoldingsByShop& holdings, const QDateTime& now, bool canSell)
{
    // Each row measures its idle time from now: in UTC, so that no row converts it again.
    const QDateTime nowUtc = now.toUTC();
    // Stands in for a shop whose figuresOf() is null, so that shopRowFigures() gets a reference in
    // either case; one static instance serves all calls.
    static const ShopFinancials kNoEntries;
    std::vector<ShopTableRow> rows;
    rows.reserve(listed.size());
    for (const Shop& shop : listed) {
        ShopTableRow row;
        row.id = shop.id;
        row.name = shop.name;
        row.ownerPhone = shop.ownerPhone;
        row.serial = shop.serialNo;
        const ShopFinancials* figures = figuresOf(shop.id);
        row.figures = shopRowFigures(shop, figures ? *figures : kNoEntries, nowUtc);
        row.canSell = canSell;
        // A shop without an entry in the holdings keeps an empty pill list.
        if (const auto held = holdings.find(shop.id); held != holdings.end())
            for (const auto& [type, count] : held->second) {
                // Tested before adding, so a shop with 12 types gets the first 10 in the order the
                // holdings list them.
                if (int(row.pills.size()) == ShopTableRow::kPillsShown)
                    break;
                row.pills.emplace_back(type, count);
            }
        rows.push_back(std::move(row));
    }
    return rows;
}

void ShopTableModel::setHeadings(QStringList headings)
{
    m_headings = std::move(headings);
    // Announces the whole column range, which makes the view read the headings again after a
    // language change.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
}

void ShopTableModel::setRows(std::vector<ShopTableRow> rows)
{
    // The key is the id alone: a shop whose figures change is still the same row, and the position
    // argument is not needed.
    applyRows(m_rows, std::move(rows), [](const ShopTableRow& row, std::size_t) { return row.id; });
}

QStringList ShopTableModel::keys() const
{
    QStringList ids;
    ids.reserve(qsizetype(m_rows.size()));
    for (const ShopTableRow& row : m_rows)
        ids << row.id;
    return ids;
}

int ShopTableModel::rowOf(const QString& shopId) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == shopId)
            return int(i);
    return -1;
}

QString ShopTableModel::pillText(const QString& type, std::int64_t count)
{
    return type + QStringLiteral(" · ") + QString::number(count);
}

int ShopTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }
int ShopTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant ShopTableModel::display(const ShopTableRow& row, int column) const
{
    const ShopRowFigures& f = row.figures;
    switch (column) {
    case details: return row.name;
    case totalSold: return KivFormat::money(f.sold);
    case collected: return KivFormat::money(f.received);
    case dueAmount: return dueText(f.due);
    case collectRate: return collectRateText(f.collectRate);
    // The action column has no text of its own; the button's state comes from EnabledRole.
    case action: return QString();
    case liveInventory: {
        QStringList texts;
        for (const auto& [type, count] : row.pills)
            texts << pillText(type, count);
        return texts.join(QStringLiteral("  "));
    }
    default: return {};
    }
}

// Gives numbers as numbers, because as text 1000 would sort before 900. Names are lower-cased so
// that case does not split the order.
QVariant ShopTableModel::sortValue(const ShopTableRow& row, int column) const
{
    const ShopRowFigures& f = row.figures;
    switch (column) {
    case details: return row.name.toLower();
    case totalSold: return f.sold;
    case collected: return f.received;
    case dueAmount: return f.due;
    case collectRate: return f.collectRate;
    case action: return row.canSell;
    case liveInventory: {
        // The inventory column sorts on the number of cards in the row's pills: counts of 3 and 5
        // give 8.
        qint64 held = 0;
        for (const auto& pill : row.pills)
            held += pill.second;
        return held;
    }
    default: return {};
    }
}

QVariant ShopTableModel::foreground(const ShopTableRow& row, int column) const
{
    switch (column) {
    case collected: return AppColors::registryTeal;
    case dueAmount: return dueColour(row.figures.dueClass);
    case collectRate: return rateColour(row.figures.rateTone);
    // An empty variant leaves the cell in the view's own text colour.
    default: return {};
    }
}

QVariant ShopTableModel::data(const QModelIndex& index, int role) const
{
    // Refuses an index that is invalid, out of range or from another model, so the vector access
    // below stays within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const ShopTableRow& row = m_rows[std::size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: return display(row, column);
    case SortRole: return sortValue(row, column);
    case KeyRole: return row.id;
    case Qt::ForegroundRole: return foreground(row, column);
    case Qt::TextAlignmentRole:
        return tableModelIsNumeric(column) ? QVariant(int(Qt::AlignTrailing | Qt::AlignVCenter)) : QVariant(int(Qt::AlignLeading | Qt::AlignVCenter));
    case SerialRole: return row.serial;
    case StarRole: return row.figures.star;
    case InactiveRole: return row.figures.inactive();
    case PhoneRole: return row.ownerPhone;
    case EnabledRole: return row.canSell;
    case PillsRole: {
        QVariantList pills;
        // QVariant is built from qint64; std::int64_t can be a different type of the same width on
        // some platforms, hence the cast.
        for (const auto& [type, count] : row.pills)
            pills << QVariantMap{{QStringLiteral("type"), type}, {QStringLiteral("count"), qint64(count)}};
        return pills;
    }
    default: return {};
    }
}

QVariant ShopTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount_)
        return {};
    if (role == Qt::DisplayRole)
        return m_headings.value(section);
    if (role == Qt::TextAlignmentRole)
        return tableModelIsNumeric(section) ? QVariant(int(Qt::AlignTrailing | Qt::AlignVCenter)) : QVariant(int(Qt::AlignLeading | Qt::AlignVCenter));
    return {};
}

}  // namespace kiv
