/*
 * Takes a manual income, a new expense or a corrected expense amount through small form dialogs.
 * Each subclass adds its fields with the base's helpers and calls finish() last, which lays
 * everything out. The confirm button runs the subclass's save(), which checks the amount and hands
 * the actual write to runSave(); that locks the buttons, waits, then closes the dialog or shows a
 * failure and leaves it open. A correction does not write directly but passes through the approval
 * guard. The show functions at the end create a dialog and wait until it closes.
 */
#include "financial_entry_dialogs.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "features/accounts/data/approval_executors.h"
#include "features/accounts/data/approval_service.h"
#include "features/financial_center/data/financial_provider.h"
#include "features/financial_center/utils/financial_entry_rules.h"
#include "widgets/button_text.h"
#include "widgets/floating_approval_messages.h"
#include "widgets/floating_message.h"
#include "widgets/form_parts.h"
#include "widgets/show_dialog.h"
#include "widgets/toast.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

// The dialogs' validation and failure messages take the plain look.
void plainMessage(const QString& text) { FloatingMessages::show({text, AppColors::iconInk, Toast::kDuration, QString()}); }

QString invalidAmount(const AppStrings& s)
{
    return s.s(QStringLiteral("Enter a valid amount greater than zero."), QStringLiteral("أدخل مبلغاً صحيحاً أكبر من الصفر."));
}

// Every way of closing is mapped to true, so the caller learns that the dialog has closed but not
// whether anything was saved.
QCoro::Task<void> showEntry(FinancialEntryDialog* dialog)
{
    co_await showDialog<bool, FinancialEntryDialog>(dialog, [](FinancialEntryDialog&, int) { return std::optional<bool>(true); });
}

}  // namespace

// The title, the field column and the buttons belong to no layout yet. They appear only once
// finish() has placed them, so a subclass constructor must end with that call.
FinancialEntryDialog::FinancialEntryDialog(const QString& key, const QString& confirmTone, LocaleProvider& locale,
                                           QWidget* parent)
    : QDialog(parent), m_locale(locale)
{
    setUpFormDialog(this, key);
    m_title = new QLabel;
    m_title->setObjectName(key + QStringLiteral("_title"));
    m_title->setProperty("role", QStringLiteral("financeDialogTitle"));
    m_title->setWordWrap(true);
    m_fields = new QVBoxLayout;
    m_fields->setSpacing(6);
    m_cancel = textButton(key + QStringLiteral("_cancel"));
    // Push buttons in a QDialog are auto-default, and a focused one takes over Enter. With this
    // off, Enter stays with the confirm button.
    m_cancel->setAutoDefault(false);
    m_confirm = mainButton(key + QStringLiteral("_confirm"));
    m_confirm->setProperty("finance", confirmTone);
    m_confirm->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A click comes after construction, so save() reaches the subclass's version. A click during a
    // running save is dropped; runSave() sets m_busy before its first wait, which leaves no gap
    // for a second write.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            detach(save());
    });
}

QLabel* FinancialEntryDialog::fieldLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setProperty("role", QStringLiteral("titleSmall"));
    return label;
}

// The field is also kept in m_amount, where amountField() and the focus in finish() find it.
QLineEdit* FinancialEntryDialog::makeAmountField(const QString& label)
{
    m_fields->addWidget(fieldLabel(label));
    m_amount = new QLineEdit;
    m_amount->setObjectName(objectName() + QStringLiteral("_amount"));
    // Only a hint to on-screen keyboards: letters can still be typed or pasted, so save() has to
    // check the text.
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_amount->setLayoutDirection(Qt::LeftToRight);
    m_fields->addWidget(m_amount);
    return m_amount;
}

// `key` is the field's whole object name, not a suffix to the dialog's name. The caller keeps the
// returned pointer to read the text later.
QLineEdit* FinancialEntryDialog::makeTextField(const QString& key, const QString& label)
{
    m_fields->addSpacing(6);
    m_fields->addWidget(fieldLabel(label));
    auto* field = new QLineEdit;
    field->setObjectName(key);
    m_fields->addWidget(field);
    return field;
}

void FinancialEntryDialog::finish(const QString& title, const QString& confirmText)
{
    const AppStrings s = AppStrings::of(m_locale);
    // Kept because setBusy() passes the label to setButtonBusy() each time the busy state changes.
    m_confirmText = buttonText(confirmText);
    m_confirm->setText(m_confirmText);
    m_cancel->setText(s.s(QStringLiteral("Cancel"), QStringLiteral("إلغاء")));
    m_title->setText(title);
    // Installs the dialog's only layout, so finish() may be called just once. The widgets made
    // without a parent come under the dialog's ownership here.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(14);
    column->addWidget(m_title);
    column->addLayout(m_fields);
    column->addLayout(dialogButtonRow({m_cancel, m_confirm}));
    setLayoutDirection(s.isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    // The width follows the parent's window within 280 to 420: a window of 400 gives 376, one of
    // 1200 gives 420 and one of 200 gives 280. Without a parent the width is left to the layout.
    if (QWidget* p = parentWidget())
        setFixedWidth(std::min(420, std::max(280, p->window()->width() - 24)));
    if (m_amount)
        m_amount->setFocus();
}

// The line edits are not disabled here; typing in them cannot alter a running save, which works on
// values already copied. The combo boxes are looked up by type, so a subclass need not register
// its own.
void FinancialEntryDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_cancel->setEnabled(!busy);
    m_confirm->setEnabled(!busy);
    for (QComboBox* choice : findChildren<QComboBox*>())
        choice->setEnabled(!busy);
    setButtonBusy(m_confirm, busy, m_confirmText);
}

// Both arguments are taken by value so that they live in this coroutine across the wait. That
// matters for the correction, whose operation is itself a coroutine and reads its captures from
// the stored closure.
QCoro::Task<void> FinancialEntryDialog::runSave(std::function<QCoro::Task<void>()> operation, QString failure)
{
    setBusy(true);
    QPointer<FinancialEntryDialog> self(this);
    bool failed = false;
    try {
        co_await operation();
    } catch (...) {
        // Only noted here, because the dialog must first be found alive. The exception's own text
        // is not shown, just `failure`.
        failed = true;
    }
    // Dismissed meanwhile: the operation ran to its end, nothing more to show.
    if (!self)
        co_return;
    // Unlocked before the outcome is handled, so after a failure the user can try again with the
    // input still in place.
    setBusy(false);
    if (failed)
        plainMessage(failure);
    else
        accept();
}

// --- income ---

AddIncomeDialog::AddIncomeDialog(FinancialProvider& finances, LocaleProvider& locale, QWidget* parent)
    : FinancialEntryDialog(QStringLiteral("add_income_dialog"), QStringLiteral("income"), locale, parent), m_finances(finances)
{
    const AppStrings s = AppStrings::of(locale);
    makeAmountField(s.s(QStringLiteral("Amount"), QStringLiteral("المبلغ")));
    m_source = makeTextField(QStringLiteral("add_income_source"), s.sourceComment());
    finish(s.addManualIncome(), s.addIncomeBtn());
}

QCoro::Task<void> AddIncomeDialog::save()
{
    const AppStrings s = AppStrings::of(m_locale);
    const std::optional<double> amount = FinancialEntryRules::positiveAmount(amountField()->text());
    if (!amount) {
        plainMessage(invalidAmount(s));
        co_return;
    }
    // Blank input, spaces included, is stored under the standard label in the current language, so
    // the entry is never without a description.
    const QString typed = m_source->text().trimmed();
    const QString description = typed.isEmpty() ? s.manualIncome() : typed;
    // The operation holds the provider and copied values, not the dialog, because it runs on even
    // when the dialog is dismissed. The time is taken when it starts, not when the dialog opened.
    FinancialProvider* finances = &m_finances;
    co_await runSave([finances, description, value = *amount] { return finances->addManualIncome(description, value, clock().now()); },
                     s.failedSaveIncome());
}

// --- expense ---

AddExpenseDialog::AddExpenseDialog(FinancialProvider& finances, LocaleProvider& locale, QWidget* parent)
    : FinancialEntryDialog(QStringLiteral("add_expense_dialog"), QStringLiteral("expense"), locale, parent), m_finances(finances)
{
    const AppStrings s = AppStrings::of(locale);
    makeAmountField(s.amount());
    fieldsColumn()->addSpacing(6);
    fieldsColumn()->addWidget(fieldLabel(s.category()));
    m_category = new QComboBox;
    m_category->setObjectName(QStringLiteral("add_expense_category"));
    // Each item carries its type as an int, so save() gets the type back without relying on the
    // translated label or the order of the list.
    for (ExpenseType type : kAllExpenseTypes)
        m_category->addItem(s.expenseLabel(expenseTypeName(type)), int(type));
    // Looked up by value, so the preselected category stays the same if the list is reordered.
    m_category->setCurrentIndex(m_category->findData(int(ExpenseType::other)));
    fieldsColumn()->addWidget(m_category);
    m_comment = makeTextField(QStringLiteral("add_expense_comment"), s.commentOptional());
    finish(s.addExpense(), s.addExpenseBtn());
}

QCoro::Task<void> AddExpenseDialog::save()
{
    const AppStrings s = AppStrings::of(m_locale);
    const std::optional<double> amount = FinancialEntryRules::positiveAmount(amountField()->text());
    if (!amount) {
        plainMessage(s.enterValidAmountGtZero());
        co_return;
    }
    const auto type = ExpenseType(m_category->currentData().toInt());
    FinancialProvider* finances = &m_finances;
    // Unlike an income's description, an empty comment is passed on as it is.
    co_await runSave([finances, type, value = *amount, comment = m_comment->text().trimmed()] {
        return finances->addExpense(type, value, clock().now(), comment);
    },
                     s.failedSaveExpense());
}

// --- correction ---

EditExpenseDialog::EditExpenseDialog(FinancialProvider& finances, ApprovalService& approvals, Expense expense,
                                     LocaleProvider& locale, QWidget* parent)
    : FinancialEntryDialog(QStringLiteral("edit_expense_dialog"), QStringLiteral("edit"), locale, parent),
      m_finances(finances),
      m_approvals(approvals),
      m_expense(std::move(expense))
{
    const AppStrings s = AppStrings::of(locale);
    // The title contains a category label; as plain text, any markup characters in it show
    // literally.
    titleLabel()->setTextFormat(Qt::PlainText);
    // Reads m_expense, as the parameter has been moved from. The date is only displayed, in the
    // English form such as "Jun 5, 2025" in both languages; a correction can change the amount
    // alone.
    m_dateLine = new QLabel(s.dateLabel() + QLatin1Char(' ') +
                            QLocale(QLocale::English, QLocale::UnitedStates)
                                .toString(m_expense.date.date(), QStringLiteral("MMM d, yyyy")));
    m_dateLine->setObjectName(QStringLiteral("edit_expense_date"));
    m_dateLine->setProperty("role", QStringLiteral("bodyMedium"));
    fieldsColumn()->addWidget(m_dateLine);
    fieldsColumn()->addSpacing(6);
    makeAmountField(s.newAmount());
    // The stored amount exactly: an untouched Save changes nothing.
    amountField()->setText(FinancialEntryRules::exactAmount(m_expense.amount));
    finish(s.adjustExpenseTitle() + QStringLiteral(": ") + s.expenseLabel(expenseTypeName(m_expense.type)),
           s.s(QStringLiteral("Save"), QStringLiteral("حفظ")));
}

QCoro::Task<void> EditExpenseDialog::save()
{
    const AppStrings s = AppStrings::of(m_locale);
    const std::optional<double> amount = FinancialEntryRules::positiveAmount(amountField()->text());
    if (!amount) {
        plainMessage(invalidAmount(s));
        co_return;
    }
    ApprovalContext context;
    context.strings = AppStrings::aprStrings(m_locale);
    context.messages = std::make_shared<FloatingApprovalMessages>();
    // Copies and plain pointers again, so that neither the approval nor the change made after it
    // depends on this dialog.
    FinancialProvider* finances = &m_finances;
    ApprovalService* approvals = &m_approvals;
    const Expense expense = m_expense;
    const double newAmount = *amount;
    const QString title = context.strings.aprActAdjustExpense();
    // Whatever the guard decides, the dialog closes; only a throw keeps it open.
    co_await runSave(
        [approvals, finances, expense, newAmount, context, title]() -> QCoro::Task<void> {
            // Describes the change as data, by expense id and new amount, while the callable below
            // performs the same change. Both use the same two values and must stay in step.
            // adjustExpense() is not called here: the guard receives it and decides.
            nlohmann::ordered_json payload = {{"expenseId", expense.id.toStdString()}, {"newAmount", newAmount}};
            co_await approvals->guard(
                context, ApprovalActions::adjustExpense, FinancialEntryRules::adjustmentDetails(expense, newAmount),
                std::move(payload), SystemPermission::canAdjustFinancials,
                [finances, expense, newAmount] { return finances->adjustExpense(expense, newAmount); }, title);
        },
        s.failedAdjustExpense());
}

QCoro::Task<void> showAddIncomeDialog(QWidget* parent, FinancialProvider& finances, LocaleProvider& locale)
{
    co_await showEntry(new AddIncomeDialog(finances, locale, parent));
}

QCoro::Task<void> showAddExpenseDialog(QWidget* parent, FinancialProvider& finances, LocaleProvider& locale)
{
    co_await showEntry(new AddExpenseDialog(finances, locale, parent));
}

// The expense is taken by value, so the dialog keeps editing the record as it was when opened,
// even if the provider's list is replaced meanwhile.
QCoro::Task<void> showEditExpenseDialog(QWidget* parent, FinancialProvider& finances, ApprovalService& approvals,
                                        Expense expense, LocaleProvider& locale)
{
    co_await showEntry(new EditExpenseDialog(finances, approvals, std::move(expense), locale, parent));
}

}  // namespace kiv
