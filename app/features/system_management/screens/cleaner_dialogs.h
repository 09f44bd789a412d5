#pragma once
// The dialogs of the router cleaner tab and the clean slate panel: the typed-word confirmations
// (the delete's "DELETE", the reset's "RESET"), the warning before the reset, the 0-day
// retention question and the day picker. A click outside closes none of them; any answer but
// the confirming button counts as no.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;

namespace kiv {

class LocaleProvider;

// A title with its icon, a rich text, a prompt over a field that takes the focus, and the
// confirming button, enabled only while the field holds the word.
class TypedWordDialog : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString icon;
        QString bodyHtml;
        QString prompt;
        QString word;
        QString cancel;
        QString confirm;
        QString confirmIcon;
    };
    TypedWordDialog(const Texts& texts, int width, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLineEdit* m_field;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

QCoro::Task<bool> showDeleteConfirmDialog(QWidget* parent, const LocaleProvider& locale, int cards);
QCoro::Task<bool> showResetConfirmDialog(QWidget* parent, const LocaleProvider& locale);
// "NUCLEAR RESET": what goes and what stays, then "Continue to Final Confirmation".
QCoro::Task<bool> showNuclearResetDialog(QWidget* parent, const LocaleProvider& locale);
QCoro::Task<bool> showZeroDayRetentionDialog(QWidget* parent, const LocaleProvider& locale);
// Days from 1 January 2020 to today, opened on today; none when dismissed.
QCoro::Task<std::optional<QDate>> showCleanerDatePicker(QWidget* parent, const LocaleProvider& locale);

}  // namespace kiv
