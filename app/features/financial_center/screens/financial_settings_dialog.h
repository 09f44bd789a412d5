#pragma once
// The financial settings dialog: the opening balance of a fiscal year, which only the owner may
// save (no approval path), and the current calendar month's expenses, each with an edit icon
// that opens the correction dialog when the user may correct expenses. It follows the money
// holder, so a corrected or new expense shows at once; Save keeps it open.

#include <QCoro/QCoroTask>
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace kiv {

class ApprovalService;
class ExpenseRowDelegate;
class FinancialProvider;
class LocaleProvider;
class MonthExpensesModel;
class RbacProvider;

class FinancialSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // `openingBalance`: the holder's opening balance when the opener built the dialog.
    FinancialSettingsDialog(FinancialProvider& finances, RbacProvider& rbac, ApprovalService& approvals,
                            LocaleProvider& locale, double openingBalance, QWidget* parent = nullptr);

    int year() const { return m_year; }
    bool isBusy() const { return m_busy; }
    QComboBox* yearField() const { return m_yearField; }
    QLineEdit* amountField() const { return m_amount; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* closeButton() const { return m_close; }
    QListView* expenseList() const { return m_list; }
    MonthExpensesModel* expenseModel() const { return m_model; }
    ExpenseRowDelegate* expenseDelegate() const { return m_delegate; }
    QLabel* emptyNote() const { return m_empty; }

    // What the edit icon of a row does (also the view's click).
    void editExpense(const QString& expenseId);

private:
    void refresh();
    void updateRights();
    void fillYears();
    QCoro::Task<void> save();

    FinancialProvider& m_finances;
    RbacProvider& m_rbac;
    ApprovalService& m_approvals;
    LocaleProvider& m_locale;
    int m_year = 0;
    bool m_busy = false;

    QComboBox* m_yearField = nullptr;
    QLineEdit* m_amount = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_subtitle = nullptr;
    QListView* m_list = nullptr;
    MonthExpensesModel* m_model = nullptr;
    ExpenseRowDelegate* m_delegate = nullptr;
    QLabel* m_empty = nullptr;
};

QCoro::Task<void> showFinancialSettingsDialog(QWidget* parent, FinancialProvider& finances, RbacProvider& rbac,
                                              ApprovalService& approvals, LocaleProvider& locale, double openingBalance);

}  // namespace kiv
