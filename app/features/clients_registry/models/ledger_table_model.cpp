/*
 * Turns ledger rows into table cells and headings. Most cell texts arrive ready in the rows, and
 * data picks the text, second line, badge and colour from the column, the free flag and the
 * balance kind. The words for a credit and an expense come from setTexts and are looked up on each
 * request, so a change of language needs no new rows. Rows are handed to the base class's
 * applyRows with the row id as key.
 */
#include "ledger_table_model.h"

#include "core/theme/app_colors.h"

#include <QFont>

namespace kiv {

LedgerTableModel::LedgerTableModel(QObject* parent) : KeyedRowsModel(parent) {}

// The credit and expense words appear inside balance cells, so the rows are announced as changed
// as well as the headings.
void LedgerTableModel::setTexts(QStringList headings, QString credit, QString expense)
{
    m_headings = std::move(headings);
    m_credit = std::move(credit);
    m_expense = std::move(expense);
    emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
    allRowsChanged();
}

void LedgerTableModel::setRows(std::vector<LedgerRow> rows)
{
    applyRows(m_rows, std::move(rows), [](const LedgerRow& r, std::size_t) { return r.id; });
}

int LedgerTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int LedgerTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant LedgerTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const LedgerRow& r = m_rows[std::size_t(index.row())];
    // Shared by the type and cards texts and the type badge, so the three match within a row.
    const QColor kind = r.free ? AppColors::ledgerFree : AppColors::ledgerSale;
    const int c = index.column();
    switch (role) {
    case KeyRole:
        return r.id;
    case Qt::DisplayRole:
        switch (c) {
        case date:
            return r.date;
        case type:
            return r.free ? QStringLiteral("F") : QStringLiteral("S");
        case cards:
            return r.cards;
        case total:
            return r.total;
        case collected:
            return r.collected;
        case balance:
            // An expense shows its word alone, without the amount. A credit shows its word here
            // and its amount on the second line; settled and owed rows show the amount here.
            if (r.balanceKind == LedgerBalanceKind::expense)
                return m_expense;
            return r.balanceKind == LedgerBalanceKind::credit ? m_credit : r.balance;
        default:
            return {};
        }
    case SecondLineRole:
        if (c == collected && !r.extra.isEmpty())
            return r.extra;
        // The counterpart of the display role: the credit word has taken the first line, so the
        // amount moves down here.
        if (c == balance && r.balanceKind == LedgerBalanceKind::credit)
            return r.balance;
        return {};
    case ReportTableRoles::Italic:
        return c == balance && r.balanceKind == LedgerBalanceKind::expense;
    case ReportTableRoles::SquareBadge: {
        if (c != type)
            break;
        // A copy, as the same colour at full strength is the letter's text colour.
        QColor tint = kind;
        tint.setAlphaF(0.14);
        return tint;
    }
    case Qt::BackgroundRole:
        return index.row() % 2 == 1 ? AppColors::riskRowAlternate : AppColors::surface;
    case Qt::ForegroundRole:
        switch (c) {
        case type:
        case cards:
            return kind;
        case total:
            return r.free ? AppColors::ledgerFree : AppColors::onSurface;
        case collected:
            // A free row is muted here even though its total is coloured as free.
            return r.free ? AppColors::ledgerMuted : AppColors::ledgerSale;
        case balance:
            // There is no default, so a new balance kind needs its own case here; without one the
            // cell falls through to an empty answer and the view's own colour.
            switch (r.balanceKind) {
            case LedgerBalanceKind::settled:
                return AppColors::neutral;
            case LedgerBalanceKind::owed:
                return AppColors::ledgerOwed;
            case LedgerBalanceKind::credit:
                return AppColors::ledgerSale;
            case LedgerBalanceKind::expense:
                return AppColors::ledgerFree;
            }
            break;
        default:
            return AppColors::onSurfaceSecondary;
        }
        break;
    case Qt::TextAlignmentRole:
        if (c == type)
            return int(Qt::AlignCenter);
        // Relies on the enum order: total, collected and balance come last and hold amounts, so
        // they align to the trailing edge. Date and cards align to the leading edge, and type was
        // answered above. headerData repeats the rule so headings stand over their cells.
        return c >= total ? int(Qt::AlignTrailing | Qt::AlignVCenter) : int(Qt::AlignLeading | Qt::AlignVCenter);
    default:
        break;
    }
    return {};
}

QVariant LedgerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount_)
        return {};
    // With fewer headings than columns, as before setTexts, the rest are empty strings.
    if (role == Qt::DisplayRole)
        return section < m_headings.size() ? m_headings[section] : QString();
    if (role == Qt::TextAlignmentRole)
        return section == type ? int(Qt::AlignCenter)
               : section >= total ? int(Qt::AlignTrailing | Qt::AlignVCenter)
                                  : int(Qt::AlignLeading | Qt::AlignVCenter);
    if (role == Qt::BackgroundRole)
        return AppColors::riskSlate;
    if (role == Qt::ForegroundRole)
        return AppColors::onAccent;
    return {};
}

}  // namespace kiv
