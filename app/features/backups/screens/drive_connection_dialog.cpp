/*
 * Shows the stored Drive settings for editing, saves them and runs the connection test. The
 * constructor builds the fields behind a spinner and starts load(), which fills and reveals them.
 * save() and saveAndTest() both go through persist() and lock the dialog with setBusy() while they
 * wait; outcomes land in m_result, which showResult() turns into the banner. Each coroutine holds
 * a QPointer and stops after a wait if the dialog is gone. showDriveConnectionDialog() is the
 * entry that checks for the owner first.
 */
#include "drive_connection_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/backups/widgets/masked_text_edit.h"
#include "widgets/busy_spinner.h"
#include "widgets/floating_message.h"
#include "widgets/row_stamp_delegate.h"
#include "widgets/show_dialog.h"
#include "widgets/toast.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiv {

DriveConnectionDialog::DriveConnectionDialog(LocaleProvider& locale, std::shared_ptr<DriveConnectionForm> form,
                                             QWidget* parent)
    : QDialog(parent), m_locale(locale), m_form(std::move(form))
{
    const AppStrings s = AppStrings::of(locale);
    setObjectName(QStringLiteral("drive_connection_dialog"));
    setProperty("role", QStringLiteral("confirmDialog"));
    setModal(true);
    setWindowTitle(s.bkdTitle());
    setLayoutDirection(locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    setMaximumWidth(560);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_spinner = new BusySpinner(AppColors::primary, 3);
    m_spinner->setObjectName(QStringLiteral("drive_dialog_loading"));
    outer->addWidget(m_spinner, 0, Qt::AlignCenter);

    m_content = new QScrollArea;
    m_content->setWidgetResizable(true);
    m_content->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    m_content->setWidget(body);
    outer->addWidget(m_content);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("cloud_sync"), AppColors::primary).pixmap(28, 28));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(s.bkdTitle());
    title->setProperty("role", QStringLiteral("titleMedium"));
    auto* sub = new QLabel(s.bkdSub());
    sub->setProperty("role", QStringLiteral("bodyMedium"));
    sub->setWordWrap(true);
    titles->addWidget(title);
    titles->addWidget(sub);
    header->addLayout(titles, 1);
    m_closeIcon = new QToolButton;
    m_closeIcon->setObjectName(QStringLiteral("drive_dialog_close_icon"));
    m_closeIcon->setProperty("role", QStringLiteral("dialogClose"));
    m_closeIcon->setIcon(MaterialIcons::icon(QStringLiteral("close"), AppColors::onSurfaceMuted));
    m_closeIcon->setToolTip(s.close());
    m_closeIcon->setAccessibleName(s.close());
    connect(m_closeIcon, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(m_closeIcon, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* keyLabel = new QLabel(s.bkdSaJson());
    keyLabel->setProperty("role", QStringLiteral("rcFieldLabel"));
    column->addWidget(keyLabel);
    m_key = new MaskedTextEdit;
    m_key->setObjectName(QStringLiteral("drive_dialog_key"));
    m_key->setPlaceholderText(s.bkdSaHint());
    // Tab moves on to the folder field instead of typing a tab character into the key.
    m_key->setTabChangesFocus(true);
    // Room for six lines plus 16 pixels: a line spacing of 18 gives 6 * 18 + 16 = 124.
    m_key->setFixedHeight(m_key->fontMetrics().lineSpacing() * 6 + 16);
    m_key->setAccessibleName(s.bkdSaJson());
    column->addWidget(m_key);
    auto* folderLabel = new QLabel(s.bkdFolderId());
    folderLabel->setProperty("role", QStringLiteral("rcFieldLabel"));
    column->addWidget(folderLabel);
    m_folder = new QLineEdit;
    m_folder->setObjectName(QStringLiteral("drive_dialog_folder"));
    m_folder->setPlaceholderText(s.bkdFolderHint());
    // The id is typed and read from left to right even when the dialog is mirrored for a
    // right-to-left language.
    m_folder->setLayoutDirection(Qt::LeftToRight);
    folderLabel->setBuddy(m_folder);
    column->addWidget(m_folder);
    auto* steps = new QLabel(s.bkdSteps());
    steps->setObjectName(QStringLiteral("drive_dialog_steps"));
    steps->setProperty("role", QStringLiteral("fieldHelper"));
    steps->setWordWrap(true);
    column->addWidget(steps);

    m_banner = new QFrame;
    m_banner->setObjectName(QStringLiteral("drive_dialog_result"));
    m_banner->setProperty("role", QStringLiteral("backupBanner"));
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(12, 8, 12, 8);
    m_bannerIcon = new QLabel;
    bannerRow->addWidget(m_bannerIcon, 0, Qt::AlignTop);
    m_bannerText = new QLabel;
    m_bannerText->setObjectName(QStringLiteral("drive_dialog_result_text"));
    m_bannerText->setProperty("role", QStringLiteral("backupBannerText"));
    m_bannerText->setWordWrap(true);
    // The message can carry error text from the stores or the test, which must not be read as
    // markup.
    m_bannerText->setTextFormat(Qt::PlainText);
    bannerRow->addWidget(m_bannerText, 1);
    m_banner->hide();
    column->addWidget(m_banner);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = new QPushButton(s.close());
    m_close->setObjectName(QStringLiteral("drive_dialog_close"));
    m_close->setProperty("variant", QStringLiteral("text"));
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    m_save = new QPushButton(s.save());
    m_save->setObjectName(QStringLiteral("drive_dialog_save"));
    m_save->setProperty("variant", QStringLiteral("outlined"));
    m_save->setIcon(MaterialIcons::icon(QStringLiteral("save"), AppColors::primary));
    connect(m_save, &QPushButton::clicked, this, [this] { detach(save()); });
    m_test = new QPushButton(s.bkdSaveTest());
    m_test->setObjectName(QStringLiteral("drive_dialog_save_test"));
    m_test->setIcon(MaterialIcons::icon(QStringLiteral("wifi_tethering"), AppColors::onAccent));
    m_test->setDefault(true);
    connect(m_test, &QPushButton::clicked, this, [this] { detach(saveAndTest()); });
    buttons->addWidget(m_close);
    buttons->addWidget(m_save);
    buttons->addWidget(m_test);
    column->addLayout(buttons);
    connect(m_folder, &QLineEdit::returnPressed, this, [this] { detach(saveAndTest()); });

    // Hidden until load() has filled the fields, so nobody types into a field that is about to be
    // overwritten.
    m_content->hide();
    resize(520, 620);
    // Stays last: the coroutine starts running inside the constructor and uses the widgets made
    // above.
    detach(load());
}

QCoro::Task<void> DriveConnectionDialog::load()
{
    QPointer<DriveConnectionDialog> self = this;
    const DriveConnectionForm::Stored stored = co_await m_form->load();
    if (!self)
        co_return;
    m_key->setText(stored.key);
    m_folder->setText(stored.folderId);
    m_keyUnreadable = stored.keyReadError.has_value();
    if (m_keyUnreadable) {
        // The stored key is unknown: say so, and keep it unless the user types a new one.
        m_result = GDriveTestResult{false, QStringLiteral("The service account key could not be read from the secure store: ") +
                                               *stored.keyReadError};
        showResult();
    }
    // Opens save() and saveAndTest(), which return at once while this is set; saving earlier would
    // store the still empty fields over the real values.
    m_loading = false;
    m_spinner->hide();
    m_content->show();
    m_key->setFocus();
}

// Stores the fields and gives true only when that worked and the dialog still exists. A failure is
// already in the banner when this returns false, so callers add no message of their own.
QCoro::Task<bool> DriveConnectionDialog::persist()
{
    QPointer<DriveConnectionDialog> self = this;
    // The key is kept only if it could not be read and the field is untouched. If the read failed
    // and just the folder id was changed, the folder is written and the stored key stays; once a
    // key is typed, it is written too.
    const bool keep = m_keyUnreadable && !m_key->isEdited();
    const std::optional<QString> failure = co_await m_form->persist(m_key->text(), m_folder->text(), keep);
    if (!self)
        co_return false;
    if (failure) {
        m_result = GDriveTestResult{false, QStringLiteral("The settings could not be stored: ") + *failure};
        showResult();
        co_return false;
    }
    // The store now holds what the field shows, so later saves write the key as usual. After a
    // failed write the flag stays, and the next attempt decides anew.
    if (!keep)
        m_keyUnreadable = false;
    co_return true;
}

QCoro::Task<void> DriveConnectionDialog::save()
{
    if (m_busy || m_loading)
        co_return;
    QPointer<DriveConnectionDialog> self = this;
    setBusy(true);
    const bool stored = co_await persist();
    // False from persist() can mean a failure or a destroyed dialog, so `self` is checked again
    // before any member is used.
    if (!self)
        co_return;
    if (stored) {
        m_result = GDriveTestResult{true, AppStrings::of(m_locale).bkdSaved()};
        showResult();
    }
    setBusy(false);
}

// Saves first because the test works on the stored settings, not on the fields. If saving fails
// the test is skipped and the failure stays in the banner.
QCoro::Task<void> DriveConnectionDialog::saveAndTest()
{
    // The button and Enter in the folder field both lead here; a start during a running one ends
    // at once.
    if (m_busy || m_loading)
        co_return;
    QPointer<DriveConnectionDialog> self = this;
    setBusy(true);
    // The previous result is cleared so that it is not taken for the outcome of this run.
    m_result.reset();
    showResult();
    const bool stored = co_await persist();
    if (!self)
        co_return;
    if (stored) {
        const GDriveTestResult result = co_await m_form->test();
        if (!self)
            co_return;
        m_result = result;
        showResult();
    }
    setBusy(false);
}

// Locks the fields and buttons for the length of a run. Both close buttons are among them; Escape
// and the window's own close button have their guards in the event handlers below.
void DriveConnectionDialog::setBusy(bool busy)
{
    m_busy = busy;
    const AppStrings s = AppStrings::of(m_locale);
    for (QWidget* w : std::initializer_list<QWidget*>{m_key, m_folder, m_close, m_save, m_test, m_closeIcon})
        w->setEnabled(!busy);
    m_test->setText(busy ? s.bkdWorking() : s.bkdSaveTest());
    m_test->setIcon(MaterialIcons::icon(busy ? QStringLiteral("progress_activity") : QStringLiteral("wifi_tethering"),
                                        AppColors::onAccent));
}

// An empty result hides the banner; otherwise `ok` picks the tone and the icon.
void DriveConnectionDialog::showResult()
{
    m_banner->setVisible(m_result.has_value());
    if (!m_result)
        return;
    const QString tone = m_result->ok ? QStringLiteral("teal") : QStringLiteral("error");
    for (QWidget* w : std::initializer_list<QWidget*>{m_banner, m_bannerText})
        setStyleProperty(w, "tone", tone);
    m_bannerIcon->setPixmap(MaterialIcons::icon(m_result->ok ? QStringLiteral("check_circle") : QStringLiteral("error"),
                                                m_result->ok ? AppColors::backupTeal : AppColors::backupRed)
                                .pixmap(20, 20));
    m_bannerText->setText(m_result->message);
}

void DriveConnectionDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape closes it only when nothing is running.
    if (event->key() == Qt::Key_Escape && m_busy) {
        // Accepted, so that the key does not travel on to a parent widget.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DriveConnectionDialog::closeEvent(QCloseEvent* event)
{
    if (m_busy) {
        // An ignored close event keeps the dialog open until the run has ended.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

QCoro::Task<void> showDriveConnectionDialog(QWidget* parent, LocaleProvider& locale, const RbacProvider& rbac,
                                            std::shared_ptr<DriveConnectionForm> form)
{
    // Checked before the dialog is made: anyone but the owner gets a message, and the stored key
    // is never loaded into a field for them.
    if (!rbac.isOwner()) {
        FloatingMessages::show({AppStrings::of(locale).aprNoPermission(), Toast::errorColor(), Toast::kDuration,
                                QStringLiteral("error")});
        co_return;
    }
    auto* dialog = new DriveConnectionDialog(locale, std::move(form), parent);
    // Each way of closing gives true, and the value is dropped: the caller learns only that the
    // dialog has ended.
    co_await showDialog<bool, DriveConnectionDialog>(dialog,
                                                     [](DriveConnectionDialog&, int) -> std::optional<bool> { return true; });
}

}  // namespace kiv
