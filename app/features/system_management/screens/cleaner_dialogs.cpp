/*
 * Builds the cleaner's dialogs and turns each into an awaitable answer. The yes-or-no functions
 * create a dialog on the heap, name it and pass it to answerOf(), which yields true only for an
 * accepted dialog; the day picker calls showDialog() itself because it returns a date. The two
 * confirmations that need a typed word share TypedWordDialog and differ in texts and word, while
 * the others adapt a ConfirmDialog. The locale is read only before the await, so the texts stay in
 * the language the dialog was opened in.
 */
#include "cleaner_dialogs.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/cleaner_colors.h"
#include "core/theme/material_icons.h"
#include "features/system_management/utils/router_cleaner_rules.h"
#include "widgets/confirm_dialog.h"
#include "widgets/show_dialog.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kiv {

namespace {

// Returns a layout without a parent; the caller must add it to another layout, which then owns it
// and places the icon and title in the dialog. The object name goes to the title label.
QHBoxLayout* headingRow(const QString& icon, const QColor& colour, const QString& title, const QString& objectName)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* iconLabel = new QLabel;
    iconLabel->setPixmap(MaterialIcons::icon(icon, colour).pixmap(24, 24));
    auto* heading = new QLabel(title);
    heading->setObjectName(objectName);
    heading->setProperty("role", QStringLiteral("titleMedium"));
    heading->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(AppColors::css(colour)));
    row->addWidget(iconLabel);
    row->addWidget(heading, 1);
    return row;
}

void styleStrongRed(QPushButton* button)
{
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                                         " padding: 8px 14px; font-weight: 700; } QPushButton:disabled { background: %3; }")
                              .arg(AppColors::css(AppColors::dangerStrong), AppColors::css(AppColors::onAccent), AppColors::css(AppColors::dangerOutline)));
}

// Waits for the dialog and reduces its result to a bool. Cancel and Escape reject a QDialog and so
// give false, and a wait that ends without any value counts as false too.
QCoro::Task<bool> answerOf(QDialog* dialog)
{
    const std::optional<bool> answer =
        co_await showDialog<bool, QDialog>(dialog, [](QDialog&, int result) -> std::optional<bool> { return result == QDialog::Accepted; });
    co_return answer.value_or(false);
}

}  // namespace

// The confirming button starts disabled and follows the field: each edit compares the text with
// the word again, so spoiling a correct word disables the button once more. The result is the
// usual QDialog one, accepted or rejected, which answerOf() reads.
TypedWordDialog::TypedWordDialog(const Texts& texts, int width, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("typed_word_dialog"));
    setModal(true);
    setWindowTitle(texts.title);
    // Qt does not pass a layout direction on to a child that is a window, so a right-to-left
    // parent has to be copied by hand.
    if (parent)
        setLayoutDirection(parent->layoutDirection());
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addLayout(headingRow(texts.icon, AppColors::danger, texts.title, QStringLiteral("typed_word_title")));
    auto* body = new QLabel(texts.bodyHtml);
    body->setObjectName(QStringLiteral("typed_word_body"));
    // The body is rendered as HTML, so callers must escape any plain text they put into bodyHtml.
    body->setTextFormat(Qt::RichText);
    body->setWordWrap(true);
    column->addWidget(body);
    auto* prompt = new QLabel(texts.prompt);
    prompt->setStyleSheet(QStringLiteral("font-weight: 600;"));
    column->addWidget(prompt);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("typed_word_field"));
    m_field->setPlaceholderText(texts.word);
    column->addWidget(m_field);
    prompt->setBuddy(m_field);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(texts.cancel);
    m_cancel->setObjectName(QStringLiteral("typed_word_cancel"));
    m_cancel->setProperty("variant", QStringLiteral("text"));
    m_confirm = new QPushButton(texts.confirm);
    m_confirm->setObjectName(QStringLiteral("typed_word_confirm"));
    if (!texts.confirmIcon.isEmpty())
        m_confirm->setIcon(MaterialIcons::icon(texts.confirmIcon, AppColors::onAccent));
    // The field is empty at first and textChanged has not fired yet, so the starting state must be
    // set here.
    m_confirm->setEnabled(false);
    m_confirm->setDefault(true);
    styleStrongRed(m_confirm);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    // The lambda keeps its own copy of the word, because texts is only a reference to the caller's
    // object and may be gone when the user types.
    const QString word = texts.word;
    connect(m_field, &QLineEdit::textChanged, this,
            [this, word](const QString& typed) { m_confirm->setEnabled(RouterCleanerRules::typedWordMatches(typed, word)); });
    // Enter in the field confirms only once the word is right.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_confirm->isEnabled())
            accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    // The focus is set from the event loop, after the constructor has returned. With the field as
    // the timer's context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::OtherFocusReason); });
}

// Asks for the delete word before a number of cards is deleted, with that number in bold and red
// within the sentence.
QCoro::Task<bool> showDeleteConfirmDialog(QWidget* parent, const LocaleProvider& locale, int cards)
{
    const AppStrings s = AppStrings::of(locale);
    // Each piece is escaped on its own, so the only markup is what is added here. In the part
    // after the count the line breaks are replaced after escaping; the other way round, the <br>
    // would be escaped and shown as text.
    const QString body = s.cfgCDelPre().toHtmlEscaped() +
                         QStringLiteral("<span style='color:%1; font-weight:700'>%2</span>")
                             .arg(AppColors::css(AppColors::danger), s.cfgCDelCards(cards).toHtmlEscaped()) +
                         s.cfgCDelPost().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                         QStringLiteral("<b>%1</b>").arg(s.cfgCCannotUndo().toHtmlEscaped()) + s.cfgCFinNotAffected().toHtmlEscaped();
    auto* dialog = new TypedWordDialog({s.cfgCConfirmDelTitle(), QStringLiteral("delete_forever"), body, s.cfgCTypeDelete(),
                                        RouterCleanerRules::kDeleteWord, s.cancel(), s.cfgCDeleteForever(), QString()},
                                       400, parent);
    // Replaces the general name from the constructor, so that this use of the dialog can be found
    // by its own name.
    dialog->setObjectName(QStringLiteral("cleaner_delete_dialog"));
    co_return co_await answerOf(dialog);
}

// The second step of the reset, after showNuclearResetDialog(): the same typed-word dialog with
// the reset word and a warning icon on the confirming button.
QCoro::Task<bool> showResetConfirmDialog(QWidget* parent, const LocaleProvider& locale)
{
    const AppStrings s = AppStrings::of(locale);
    auto* dialog = new TypedWordDialog({s.cfgCFinalAuthTitle(), QStringLiteral("lock_open"), s.cfgCFinalAuthBody().toHtmlEscaped(),
                                        s.cfgCTypeReset(), RouterCleanerRules::kResetWord, s.cancel(), s.cfgCWipeAll(),
                                        QStringLiteral("warning")},
                                       400, parent);
    dialog->setObjectName(QStringLiteral("clean_slate_final_dialog"));
    co_return co_await answerOf(dialog);
}

// Starts from an ordinary ConfirmDialog and changes it from outside, finding the title and text
// labels by object name. If a name is not found, that change is skipped and the dialog still
// works.
QCoro::Task<bool> showNuclearResetDialog(QWidget* parent, const LocaleProvider& locale)
{
    const AppStrings s = AppStrings::of(locale);
    auto* dialog = new ConfirmDialog(s.cfgCNuclearTitle(), s.cfgCNuclearBody(), s.cancel(), s.cfgCContinueFinal(), parent);
    dialog->setObjectName(QStringLiteral("clean_slate_nuclear_dialog"));
    dialog->setFixedWidth(420);
    if (auto* title = dialog->findChild<QLabel*>(QStringLiteral("confirm_dialog_title")))
        title->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(AppColors::css(AppColors::danger)));
    // The long list scrolls inside the dialog, so the buttons stay in view on a small screen.
    if (auto* body = dialog->findChild<QLabel*>(QStringLiteral("confirm_dialog_text"))) {
        auto* column = qobject_cast<QVBoxLayout*>(dialog->layout());
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("clean_slate_nuclear_scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setMaximumHeight(340);
        // The position is looked up before the label is taken out, so that the scroll area can go
        // into the same place. A layout of another type, or a label that is not directly in it,
        // gives -1 and leaves the dialog as it was.
        const int at = column ? column->indexOf(body) : -1;
        if (column && at >= 0) {
            column->removeWidget(body);
            // The scroll area takes over ownership of the label.
            scroll->setWidget(body);
            column->insertWidget(at, scroll, 1);
        } else {
            // Nothing has taken the scroll area over at this point, so it must be deleted here or
            // it would leak.
            delete scroll;
        }
    }
    styleStrongRed(dialog->confirmButton());
    // Enter falls on cancel instead, so a hasty key press does not carry the user on towards the
    // reset.
    dialog->confirmButton()->setDefault(false);
    dialog->cancelButton()->setDefault(true);
    co_return co_await answerOf(dialog);
}

QCoro::Task<bool> showZeroDayRetentionDialog(QWidget* parent, const LocaleProvider& locale)
{
    const AppStrings s = AppStrings::of(locale);
    auto* dialog = new ConfirmDialog(s.cfgCDisableTitle(), s.cfgCDisableBody(), s.cancel(), s.cfgCDisableOk(), parent);
    dialog->setObjectName(QStringLiteral("cleaner_zero_day_dialog"));
    co_return co_await answerOf(dialog);
}

// Returns the chosen day, or nothing unless the dialog was accepted. It calls showDialog()
// directly, as answerOf() can only carry a bool.
QCoro::Task<std::optional<QDate>> showCleanerDatePicker(QWidget* parent, const LocaleProvider& locale)
{
    const AppStrings s = AppStrings::of(locale);
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("cleaner_date_dialog"));
    dialog->setModal(true);
    if (parent)
        dialog->setLayoutDirection(parent->layoutDirection());
    auto* column = new QVBoxLayout(dialog);
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("cleaner_date_calendar"));
    calendar->setLocale(QLocale(locale.languageCode()));
    // Days outside the range cannot be selected, so the caller gets no future date as of the
    // moment of opening.
    calendar->setDateRange(QDate(2020, 1, 1), QDate::currentDate());
    calendar->setSelectedDate(QDate::currentDate());
    column->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(s.cancel());
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // A double click or Enter on a day accepts at once, without a press on OK.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    column->addWidget(buttons);
    // The calendar is a child of the dialog, so the pointer holds for as long as the dialog does;
    // the day is read here while the dialog is still there.
    co_return co_await showDialog<QDate, QDialog>(dialog, [calendar](QDialog&, int result) -> std::optional<QDate> {
        if (result != QDialog::Accepted)
            return std::nullopt;
        return calendar->selectedDate();
    });
}

}  // namespace kiv
