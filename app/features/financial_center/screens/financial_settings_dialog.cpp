/*
 * Shows a dialog with two boxes: one saves the opening balance of a fiscal year, the other lists
 * the current month's expenses and opens a correction dialog for a row. The constructor builds the
 * boxes, connects the signals and then fills them. Afterwards a change of the money holder runs
 * refresh, which renews the month line and the list, and a change of the session runs
 * updateRights, which sets what is enabled. save() shares m_busy with updateRights, so that a
 * running save bars a second one and locks the year.
 */
#include "financial_settings_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/financial_center/data/financial_provider.h"
#include "features/financial_center/models/month_expenses_model.h"
#include "features/financial_center/screens/financial_entry_dialogs.h"
#include "features/financial_center/utils/financial_entry_rules.h"
#include "features/financial_center/widgets/expense_row_delegate.h"
#include "widgets/button_text.h"
#include "widgets/fitted_list_view.h"
#include "widgets/floating_message.h"
#include "widgets/form_parts.h"
#include "widgets/show_dialog.h"
#include "widgets/toast.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kiv {

namespace {

// The label is fixed to the icon's size, so a layout cannot stretch it.
QLabel* settingsDialogIconOf(const QString& name, const QColor& colour, int size)
{
    auto* label = new QLabel;
    label->setPixmap(MaterialIcons::icon(name, colour).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// The text takes the stretch, so the icon stays at the leading edge, which is the right side in
// Arabic. The row has no parent yet: the caller must add it to a layout, which then owns it.
QHBoxLayout* heading(QLabel* icon, QLabel* text)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(icon);
    row->addWidget(text, 1);
    return row;
}

}  // namespace

// refresh() and updateRights() run at the end and use the model, the list, the empty note, the
// subtitle, the delegate, the year field and the save button, so all of these have to be created
// first.
FinancialSettingsDialog::FinancialSettingsDialog(FinancialProvider& finances, RbacProvider& rbac, ApprovalService& approvals,
                                                 LocaleProvider& locale, double openingBalance, QWidget* parent)
    : QDialog(parent), m_finances(finances), m_rbac(rbac), m_approvals(approvals), m_locale(locale)
{
    const AppStrings s = AppStrings::of(locale);
    setUpFormDialog(this, QStringLiteral("financial_settings_dialog"));
    setLayoutDirection(s.isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    const std::optional<QDateTime>& openingDate = finances.openingBalanceDate();
    // Local time decides the year: a moment of 31 December 2024, 22:00 UTC is 1 January 2025,
    // 01:00 in a UTC+3 zone and gives 2025. Without a recorded date the provider's selected year
    // is taken.
    m_year = openingDate ? openingDate->toLocalTime().date().year() : finances.selectedYear();

    auto* title = new QLabel(s.financialSettings());
    title->setObjectName(QStringLiteral("financial_settings_title"));
    title->setProperty("role", QStringLiteral("financeDialogTitle"));

    // The opening balance box.
    auto* openingBox = new QFrame;
    openingBox->setObjectName(QStringLiteral("opening_balance_box"));
    openingBox->setProperty("role", QStringLiteral("financeOpeningBox"));
    auto* opening = new QVBoxLayout(openingBox);
    opening->setContentsMargins(16, 14, 16, 14);
    opening->setSpacing(8);
    auto* openingTitle = new QLabel(s.s(QStringLiteral("Opening Balance"), QStringLiteral("الرصيد الافتتاحي")));
    openingTitle->setProperty("role", QStringLiteral("financeRowTitle"));
    opening->addLayout(heading(settingsDialogIconOf(QStringLiteral("account_balance"), AppColors::exportAccent, 20), openingTitle));
    auto* hint = roleLabel("labelMedium", QStringLiteral("opening_balance_hint"));
    hint->setText(s.openingBalanceHint());
    opening->addWidget(hint);
    auto* yearLabel = new QLabel(s.fiscalYearLabel());
    yearLabel->setProperty("role", QStringLiteral("titleSmall"));
    opening->addWidget(yearLabel);
    m_yearField = new QComboBox;
    m_yearField->setObjectName(QStringLiteral("opening_balance_year"));
    opening->addWidget(m_yearField);
    auto* amountLabel = new QLabel(s.s(QStringLiteral("Amount"), QStringLiteral("المبلغ")));
    amountLabel->setProperty("role", QStringLiteral("titleSmall"));
    opening->addWidget(amountLabel);
    // Filled once from the parameter. refresh() leaves this field alone, so a change of the money
    // holder cannot wipe an amount being typed.
    m_amount = new QLineEdit(FinancialEntryRules::openingBalanceField(openingBalance));
    m_amount->setObjectName(QStringLiteral("opening_balance_amount"));
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Stays left to right in the Arabic dialog too, because the field holds a number.
    m_amount->setLayoutDirection(Qt::LeftToRight);
    opening->addWidget(m_amount);
    m_save = new QPushButton(buttonText(s.saveOpeningBalance()));
    m_save->setObjectName(QStringLiteral("opening_balance_save"));
    m_save->setProperty("finance", QStringLiteral("edit"));
    m_save->setProperty("variant", QStringLiteral("dialog"));
    m_save->setIcon(MaterialIcons::icon(QStringLiteral("save"), AppColors::onAccent));
    m_save->setAutoDefault(false);
    opening->addWidget(m_save);

    // The month's expenses.
    auto* adjustBox = new QFrame;
    adjustBox->setObjectName(QStringLiteral("adjust_expenses_box"));
    adjustBox->setProperty("role", QStringLiteral("financeAdjustBox"));
    auto* adjust = new QVBoxLayout(adjustBox);
    adjust->setContentsMargins(16, 14, 16, 14);
    adjust->setSpacing(8);
    auto* adjustTitle = new QLabel(s.adjustExpenses());
    adjustTitle->setProperty("role", QStringLiteral("financeRowTitle"));
    adjust->addLayout(heading(settingsDialogIconOf(QStringLiteral("edit_note"), AppColors::dangerBright, 20), adjustTitle));
    m_subtitle = roleLabel("labelMedium", QStringLiteral("adjust_expenses_subtitle"));
    adjust->addWidget(m_subtitle);
    m_model = new MonthExpensesModel(this);
    m_model->setStrings(s);
    m_list = new FittedListView;
    m_list->setObjectName(QStringLiteral("month_expenses_list"));
    m_list->setModel(m_model);
    m_delegate = new ExpenseRowDelegate(m_list);
    m_delegate->setEditTooltip(s.adjustExpenseTitle());
    m_list->setItemDelegate(m_delegate);
    adjust->addWidget(m_list);
    // Shares its place with the list: refresh() shows one of the two and hides the other.
    m_empty = new QLabel(s.noExpensesThisMonth());
    m_empty->setObjectName(QStringLiteral("month_expenses_empty"));
    m_empty->setProperty("role", QStringLiteral("financeEmptyBox"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    adjust->addWidget(m_empty);

    auto* content = new QWidget;
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(16);
    contentColumn->addWidget(openingBox);
    contentColumn->addWidget(adjustBox);
    contentColumn->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("financial_settings_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);

    m_close = textButton(QStringLiteral("financial_settings_close"));
    m_close->setText(s.s(QStringLiteral("Close"), QStringLiteral("إغلاق")));
    // Push buttons in a QDialog are auto-default unless told otherwise; left so, Enter in the
    // amount field could press Close as well as save.
    m_close->setAutoDefault(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(14);
    column->addLayout(heading(settingsDialogIconOf(QStringLiteral("settings"), AppColors::financePillar, 24), title));
    column->addWidget(scroll, 1);
    column->addLayout(dialogButtonRow({m_close}));
    if (QWidget* p = parentWidget()) {
        // The 44 is the column's two side margins of 22, so the fields get 480. In a window of
        // 1280 by 800 the dialog is 524 by 720; in one of 400 by 700 it shrinks to 384 by 684,
        // leaving 16 free each way.
        const QSize room = p->window()->size();
        resize(std::min(480 + 44, room.width() - 16), std::min(720, room.height() - 16));
    }

    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            detach(save());
    });
    // Goes through click(), which does nothing on a disabled button, so Enter is bound by the same
    // right and busy state as a press.
    connect(m_amount, &QLineEdit::returnPressed, m_save, &QPushButton::click);
    // activated fires for the user's choice only, not for setCurrentIndex, so filling the list in
    // fillYears leaves m_year as it was.
    connect(m_yearField, &QComboBox::activated, this, [this](int index) {
        const QVariant year = m_yearField->itemData(index);
        if (year.isValid())
            m_year = year.toInt();
    });
    connect(m_delegate, &RowStampDelegate::actionClicked, this, [this](const QString& key, const QString& action) {
        if (action == ExpenseRowDelegate::kEdit)
            editExpense(key);
    });
    connect(&m_finances, &FinancialProvider::changed, this, &FinancialSettingsDialog::refresh);
    connect(&m_rbac, &RbacProvider::changed, this, &FinancialSettingsDialog::updateRights);
    // The signals above report only later changes, so the first state is filled in by hand.
    // fillYears needs m_year, which was set at the top.
    fillYears();
    refresh();
    updateRights();
    m_amount->setFocus();
}

void FinancialSettingsDialog::fillYears()
{
    m_yearField->clear();
    for (int year : FinancialEntryRules::fiscalYears(clock().now().date().year(), m_year))
        m_yearField->addItem(QString::number(year), year);
    // findData gives -1 for a year that is not in the list, which would leave the box without a
    // selection.
    m_yearField->setCurrentIndex(m_yearField->findData(m_year));
}

// Runs at each change of the money holder and reads the clock every time, so a dialog left open
// past the end of a month moves to the new month at the next change.
void FinancialSettingsDialog::refresh()
{
    // The month is the one of each rebuild's moment.
    const QDateTime reference = clock().now();
    const AppStrings s = AppStrings::of(m_locale);
    // Gives, for example, March 2025: the names are English in both languages, whatever the
    // system's locale.
    QString month = QLocale(QLocale::English, QLocale::UnitedStates).toString(reference.date(), QStringLiteral("MMMM yyyy"));
    // English month names inside an Arabic sentence keep their own direction.
    if (s.isArabic())
        month = QChar(0x2068) + month + QChar(0x2069);
    m_subtitle->setText(s.adjustExpensesSubtitle() + QStringLiteral(" (") + month + QStringLiteral(")."));
    // The same reference moment picks the rows and names the month above them, so the two cannot
    // disagree.
    m_model->setExpenses(FinancialEntryRules::expensesOfMonth(*m_finances.expenses(), reference));
    const bool empty = m_model->rowCount() == 0;
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
}

// Runs on session changes and twice in save(), since both the rights and m_busy count. Saving the
// balance is for the owner only, while correcting an expense follows the canAdjustFinancials
// right.
void FinancialSettingsDialog::updateRights()
{
    m_save->setEnabled(m_rbac.isOwner() && !m_busy);
    m_yearField->setEnabled(!m_busy);
    m_delegate->setCanEdit(m_rbac.canAct(SystemPermission::canAdjustFinancials));
}

// The right is tested again at the press, beside the delegate's own flag. The row may also have
// left the model by then, in which case expenseOf gives null and nothing opens.
void FinancialSettingsDialog::editExpense(const QString& expenseId)
{
    if (!m_rbac.canAct(SystemPermission::canAdjustFinancials))
        return;
    const Expense* expense = m_model->expenseOf(expenseId);
    if (!expense)
        return;
    // The expense is passed by value, so the dialog keeps its own copy when a later refresh
    // replaces the model's rows.
    detach(showEditExpenseDialog(this, m_finances, m_approvals, *expense, m_locale));
}

QCoro::Task<void> FinancialSettingsDialog::save()
{
    const AppStrings s = AppStrings::of(m_locale);
    // The test below is for a missing value, not for zero: a parsed balance of 0 goes on to be
    // saved. Rejected text ends here, before anything is marked busy.
    const std::optional<double> balance = FinancialEntryRules::openingBalance(m_amount->text());
    if (!balance) {
        FloatingMessages::show({s.enterValidOpeningBalance(), AppColors::iconInk, Toast::kDuration, QString()});
        co_return;
    }
    // Set before updateRights, which reads it to disable the save button and the year.
    m_busy = true;
    updateRights();
    setButtonBusy(m_save, true, buttonText(s.saveOpeningBalance()));
    QPointer<FinancialSettingsDialog> self(this);
    // Carries the outcome past the pointer test below, so that the message is shown only once the
    // dialog is known to exist.
    bool failed = false;
    try {
        // The balance is dated to local midnight on 1 January: 2025 gives 1 January 2025, 00:00.
        // The constructor reads the year back in local time too, so it finds 2025 again.
        co_await m_finances.setInitialOpeningBalance(*balance, QDateTime(QDate(m_year, 1, 1), QTime(0, 0)));
    } catch (...) {
        failed = true;
    }
    // The dialog may have been destroyed while the save was running; then no member is touched and
    // no message appears.
    if (!self)
        co_return;
    m_busy = false;
    setButtonBusy(m_save, false, buttonText(s.saveOpeningBalance()));
    // Comes after m_busy is cleared and the spinner is gone, and asks for the owner again, as the
    // session may have changed during the save.
    updateRights();
    // A failure says so and keeps the amount for another try.
    if (failed)
        FloatingMessages::show({s.failedSaveOpeningBalance(), Toast::errorColor(), Toast::kDuration, QStringLiteral("error")});
}

// Finishes when the dialog does. The result code is ignored and a plain true stands for it,
// because the dialog has saved its work itself and the caller needs no answer.
QCoro::Task<void> showFinancialSettingsDialog(QWidget* parent, FinancialProvider& finances, RbacProvider& rbac,
                                              ApprovalService& approvals, LocaleProvider& locale, double openingBalance)
{
    auto* dialog = new FinancialSettingsDialog(finances, rbac, approvals, locale, openingBalance, parent);
    co_await showDialog<bool, FinancialSettingsDialog>(dialog, [](FinancialSettingsDialog&, int) { return std::optional<bool>(true); });
}

}  // namespace kiv
