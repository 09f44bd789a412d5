/*
 * Serves the leaderboard's cells and headings to a table view. The view asks by shown position,
 * and columnAt turns that position into a logical column first, so cells, headings and widths
 * agree in both orders. Rows are handed to the base class's applyRows with the shop id as key,
 * while new texts and a changed phone order announce the headings and the rows as changed. Amounts
 * are kept as numbers and formatted in data when a role asks for them.
 */
#include "leaderboard_model.h"

#include "core/theme/app_colors.h"
#include "core/utils/kiv_format.h"

#include <QFont>

namespace kiv {

LeaderboardModel::LeaderboardModel(QObject* parent) : KeyedRowsModel(parent) {}

// The details word is shown in a cell of each row, not just in a heading, so the rows are
// announced as changed along with the header.
void LeaderboardModel::setTexts(QStringList headings, QString details)
{
    m_headings = std::move(headings);
    m_details = std::move(details);
    emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
    allRowsChanged();
}

void LeaderboardModel::setRows(std::vector<LeaderboardRow> rows)
{
    applyRows(m_rows, std::move(rows), [](const LeaderboardRow& r, std::size_t) { return r.shopId; });
}

// The column count stays at seven and only the meaning of the positions changes, so headings and
// cells are announced as changed instead of columns being moved. An unchanged value returns early
// and spares the repaint.
void LeaderboardModel::setPhoneOrder(bool phone)
{
    if (phone == m_phone)
        return;
    m_phone = phone;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
    allRowsChanged();
}

LeaderboardModel::Column LeaderboardModel::columnAt(int position) const
{
    if (!m_phone)
        return Column(position);
    if (position == 0)
        return shop;
    if (position == 1)
        return details;
    // Positions 2 to 6 are the logical columns 1 to 5 pushed right by the details column: position
    // 2 gives phone (1), position 6 gives ratio (5).
    return Column(position - 1);
}

std::vector<double> LeaderboardModel::flexWidths() const
{
    // Indexed by logical column, so it must follow the order of the Column enum. In the phone
    // order the result is 2.4, 0, 1.6, 1.5, 1.5, 1.5, 1.2.
    static const double flex[columnCount_] = {2.4, 1.6, 1.5, 1.5, 1.5, 1.2, 1.4};
    std::vector<double> widths;
    for (int i = 0; i < columnCount_; ++i) {
        const Column c = columnAt(i);
        widths.push_back(m_phone && c == details ? 0.0 : flex[c]);
    }
    return widths;
}

QStringList LeaderboardModel::keys() const
{
    QStringList ids;
    for (const LeaderboardRow& r : m_rows)
        ids << r.shopId;
    return ids;
}

int LeaderboardModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int LeaderboardModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant LeaderboardModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const LeaderboardRow& r = m_rows[std::size_t(index.row())];
    const Column c = columnAt(index.column());
    // Answered before the column matters, so each cell of a row gives the same shop id.
    if (role == KeyRole)
        return r.shopId;
    switch (role) {
    case Qt::DisplayRole:
        switch (c) {
        case shop:
            return r.name;
        case phone:
            // Kept left to right inside a right-to-left row ("777 000 001", not "001 000 777").
            return r.phone.isEmpty() ? r.phone : QChar(0x2066) + r.phone + QChar(0x2069);
        case sales:
            return KivFormat::money(r.sales);
        case collections:
            return KivFormat::money(r.collected);
        case due:
            // The due amount is derived here and not stored: sales of 500 with 300 collected show
            // 200. The colour below repeats the same subtraction, so both must change together.
            return KivFormat::money(r.sales - r.collected);
        case ratio:
            return ShopLeaderboard::ratioText(r);
        case details:
            return m_details;
        // Listed so that the switch names each enumerator; columnAt does not give it for a valid
        // index.
        case columnCount_:
            break;
        }
        break;
    case Qt::ForegroundRole:
        switch (c) {
        case collections:
            return AppColors::leaderGood;
        case due:
            // Nothing due and an overpaid shop, whose difference is negative, share the neutral
            // colour.
            return r.sales - r.collected > 0 ? AppColors::leaderPoor : AppColors::leaderNone;
        case ratio:
            return ShopLeaderboard::ratioColor(r);
        case phone:
            return AppColors::onSurfaceMuted;
        default:
            return AppColors::onSurface;
        }
    case ReportTableRoles::RoundBadge: {
        if (c != ratio)
            break;
        QColor tint = ShopLeaderboard::tierColor(r.ratio);
        // The badge lies behind the ratio's text, so the tier colour is made mostly transparent.
        tint.setAlphaF(0.12);
        return tint;
    }
    case ReportTableRoles::Button:
        return c == details;
    case Qt::BackgroundRole:
        return index.row() % 2 == 1 ? AppColors::riskRowAlternate : AppColors::surface;
    case Qt::FontRole:
        if (c == sales || c == ratio) {
            QFont f;
            f.setBold(true);
            return f;
        }
        break;
    case Qt::TextAlignmentRole:
        return c == shop ? int(Qt::AlignLeading | Qt::AlignVCenter) : int(Qt::AlignCenter);
    default:
        break;
    }
    return {};
}

QVariant LeaderboardModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount_)
        return {};
    const Column c = columnAt(section);
    // Before setTexts has run the list is empty and each heading is an empty string.
    if (role == Qt::DisplayRole)
        return c < m_headings.size() ? m_headings[c] : QString();
    if (role == Qt::TextAlignmentRole)
        return c == shop ? int(Qt::AlignLeading | Qt::AlignVCenter) : int(Qt::AlignCenter);
    if (role == Qt::BackgroundRole)
        return AppColors::riskSlate;
    if (role == Qt::ForegroundRole)
        return AppColors::onAccent;
    return {};
}

}  // namespace kiv
