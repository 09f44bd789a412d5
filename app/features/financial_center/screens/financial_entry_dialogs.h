#pragma once
// The financial centre's entry dialogs: a manual income, an expense under one of the fourteen
// categories, and the correction of a recorded expense's amount, which goes through the approval
// guard (the owner's takes effect at once, a delegate's becomes a request). Each validates one
// amount, calls the money holder once and closes when that succeeds; a failure shows its message
// and keeps the dialog and its input. While busy the buttons are disabled and the confirm button
// turns a spinner. The openers test the permissions; the dialogs repeat none of them.

#include "core/domain/finance/expense.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kiv {

class ApprovalService;
class FinancialProvider;
class LocaleProvider;

// The frame the three share: a title, fields, Cancel and the confirm button.
class FinancialEntryDialog : public QDialog {
    Q_OBJECT
public:
    QLineEdit* amountField() const { return m_amount; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool isBusy() const { return m_busy; }

protected:
    FinancialEntryDialog(const QString& key, const QString& confirmTone, LocaleProvider& locale, QWidget* parent);
    // Lays the frame out around the fields added to fieldsColumn() meanwhile.
    void finish(const QString& title, const QString& confirmText);
    QVBoxLayout* fieldsColumn() const { return m_fields; }
    QLabel* titleLabel() const { return m_title; }
    QLineEdit* makeAmountField(const QString& label);
    QLineEdit* makeTextField(const QString& key, const QString& label);
    QLabel* fieldLabel(const QString& text);
    void setBusy(bool busy);
    // Busy while `operation` runs; then closes, or shows `failure` when it threw and stays open.
    QCoro::Task<void> runSave(std::function<QCoro::Task<void>()> operation, QString failure);
    // The confirm button's work: started once per press, never while busy.
    virtual QCoro::Task<void> save() = 0;
    LocaleProvider& m_locale;

private:
    QLabel* m_title = nullptr;
    QVBoxLayout* m_fields = nullptr;
    QLineEdit* m_amount = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
    QString m_confirmText;
    bool m_busy = false;
};

class AddIncomeDialog : public FinancialEntryDialog {
    Q_OBJECT
public:
    AddIncomeDialog(FinancialProvider& finances, LocaleProvider& locale, QWidget* parent = nullptr);
    QLineEdit* sourceField() const { return m_source; }

protected:
    QCoro::Task<void> save() override;

private:
    FinancialProvider& m_finances;
    QLineEdit* m_source = nullptr;
};

class AddExpenseDialog : public FinancialEntryDialog {
    Q_OBJECT
public:
    AddExpenseDialog(FinancialProvider& finances, LocaleProvider& locale, QWidget* parent = nullptr);
    QComboBox* categoryField() const { return m_category; }
    QLineEdit* commentField() const { return m_comment; }

protected:
    QCoro::Task<void> save() override;

private:
    FinancialProvider& m_finances;
    QComboBox* m_category = nullptr;
    QLineEdit* m_comment = nullptr;
};

class EditExpenseDialog : public FinancialEntryDialog {
    Q_OBJECT
public:
    EditExpenseDialog(FinancialProvider& finances, ApprovalService& approvals, Expense expense, LocaleProvider& locale,
                      QWidget* parent = nullptr);
    QLabel* dateLine() const { return m_dateLine; }

protected:
    QCoro::Task<void> save() override;

private:
    FinancialProvider& m_finances;
    ApprovalService& m_approvals;
    Expense m_expense;
    QLabel* m_dateLine = nullptr;
};

// Each ends when its dialog closes (or is destroyed).
QCoro::Task<void> showAddIncomeDialog(QWidget* parent, FinancialProvider& finances, LocaleProvider& locale);
QCoro::Task<void> showAddExpenseDialog(QWidget* parent, FinancialProvider& finances, LocaleProvider& locale);
QCoro::Task<void> showEditExpenseDialog(QWidget* parent, FinancialProvider& finances, ApprovalService& approvals,
                                        Expense expense, LocaleProvider& locale);

}  // namespace kiv
