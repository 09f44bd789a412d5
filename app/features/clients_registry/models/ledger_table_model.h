#pragma once
// The rows of one month of a shop's ledger (date, type badge, cards, total, collected, balance),
// keyed by transaction id and applied as a diff. A cell may have a second, smaller line (a
// payment's excess, a credit's amount); the type cell's text is its badge letter.

#include "core/models/keyed_rows_model.h"
#include "features/clients_registry/models/report_table_roles.h"
#include "features/clients_registry/utils/shop_ledger_view.h"

#include <QStringList>

namespace kiv {

class LedgerTableModel : public KeyedRowsModel {
    Q_OBJECT
public:
    enum Column { date, type, cards, total, collected, balance, columnCount_ };
    static constexpr int SecondLineRole = ReportTableRoles::SecondLine;
    static constexpr int kColumnWidths[columnCount_] = {100, 48, 200, 100, 100, 100};
    static constexpr int kHeadingHeight = 40;
    static constexpr int kRowHeight = 48;

    explicit LedgerTableModel(QObject* parent = nullptr);

    // Six headings; the credit word; the free cards' balance word ("Expense").
    void setTexts(QStringList headings, QString credit, QString expense);
    void setRows(std::vector<LedgerRow> rows);
    const std::vector<LedgerRow>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<LedgerRow> m_rows;
    QStringList m_headings;
    QString m_credit;
    QString m_expense;
};

}  // namespace kiv
