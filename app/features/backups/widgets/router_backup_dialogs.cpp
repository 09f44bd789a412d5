/*
 * Turns each question of the router backup card into a coroutine that builds a dialog, awaits it
 * and hands back a plain value. A refusal, a closed dialog or an unreadable file comes back as
 * nullopt or false, so the caller has one test to make before it acts. Both restore confirmations
 * start from the same frame and differ in their rows and note. The file picker hands the reading
 * to a worker job and reports its own failures once control is back in the coroutine.
 */
#include "router_backup_dialogs.h"

#include "core/locale/app_strings.h"
#include "core/platform/file_picker.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/worker_job.h"
#include "features/backups/data/mikrotik_backup_provider.h"
#include "features/backups/utils/router_backup_texts.h"
#include "features/backups/widgets/backup_confirm_dialog.h"
#include "widgets/confirm_dialog.h"
#include "widgets/floating_message.h"
#include "widgets/show_dialog.h"
#include "widgets/toast.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

BackupNameDialog::BackupNameDialog(const AppStrings& s, const QString& defaultName, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("backup_name_dialog"));
    setProperty("role", QStringLiteral("confirmDialog"));
    setModal(true);
    setWindowTitle(s.bkmCreateNew());
    // Qt does not pass a layout direction on to a child that is a window, so the dialog takes over
    // its parent's by hand; without this a right-to-left screen would open a left-to-right dialog.
    if (parent)
        setLayoutDirection(parent->layoutDirection());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("backup"), AppColors::systemPillar).pixmap(24, 24));
    titleRow->addWidget(icon);
    auto* title = new QLabel(s.bkmCreateNew());
    title->setProperty("role", QStringLiteral("titleMedium"));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto* blurb = new QLabel(s.bkmDlgBlurb());
    blurb->setWordWrap(true);
    blurb->setProperty("role", QStringLiteral("bodyMedium"));
    column->addWidget(blurb);
    auto* typeLabel = new QLabel(s.bkmDlgType());
    typeLabel->setProperty("role", QStringLiteral("groupTitle"));
    column->addWidget(typeLabel);
    auto* chip = new QLabel(s.bkmSegBackup());
    chip->setObjectName(QStringLiteral("backup_name_type"));
    chip->setProperty("role", QStringLiteral("backupChip"));
    column->addWidget(chip, 0, Qt::AlignLeading);
    auto* hint = new QLabel(s.bkmHintBinary());
    hint->setWordWrap(true);
    hint->setProperty("role", QStringLiteral("fieldHelper"));
    column->addWidget(hint);
    auto* label = new QLabel(s.bkmNameLabel());
    label->setProperty("role", QStringLiteral("rcFieldLabel"));
    column->addWidget(label);
    m_field = new QLineEdit(defaultName);
    m_field->setObjectName(QStringLiteral("backup_name_field"));
    m_field->setPlaceholderText(s.bkmNameHint());
    // The name is typed left to right even when the rest of the dialog is mirrored.
    m_field->setLayoutDirection(Qt::LeftToRight);
    label->setBuddy(m_field);
    column->addWidget(m_field);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("backup_name_error"));
    m_error->setProperty("role", QStringLiteral("fieldError"));
    m_error->hide();
    column->addWidget(m_error);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(s.cancel());
    cancel->setObjectName(QStringLiteral("backup_name_cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    m_start = new QPushButton(s.bkmStart());
    m_start->setObjectName(QStringLiteral("backup_name_start"));
    m_start->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The lambdas outlive the constructor, so they capture a copy; capturing the reference
    // parameter could leave them with a dangling one.
    const AppStrings strings = s;
    connect(m_start, &QPushButton::clicked, this, [this, strings] { start(strings); });
    connect(m_field, &QLineEdit::returnPressed, this, [this, strings] { start(strings); });
    buttons->addWidget(cancel);
    buttons->addWidget(m_start);
    column->addLayout(buttons);
    setFixedWidth(380);
    m_field->setFocus();
}

// The button and the Enter key both end here. A name that backupNameError() objects to leaves the
// dialog open with the text untouched and the reason under the field.
void BackupNameDialog::start(const AppStrings& s)
{
    if (const std::optional<QString> error = backupNameError(m_field->text(), s)) {
        m_error->setText(*error);
        m_error->show();
        return;
    }
    // Set before accept(), because the dialog's answer is taken from name() once it has finished.
    // Typed as " office ", the name is handed on as "office".
    m_accepted = m_field->text().trimmed();
    accept();
}

// The strings and the name are taken by value: they then live in the coroutine's frame, while
// references could dangle once it is suspended on the dialog.
QCoro::Task<std::optional<QString>> showBackupNameDialog(QWidget* parent, AppStrings strings, QString defaultName)
{
    auto* dialog = new BackupNameDialog(strings, defaultName, parent);
    co_return co_await showDialog<QString, BackupNameDialog>(
        dialog, [](BackupNameDialog& d, int result) -> std::optional<QString> {
            // Cancel leaves the stored name empty, and an empty name is never handed on as an
            // answer.
            if (result != QDialog::Accepted || d.name().isEmpty())
                return std::nullopt;
            return d.name();
        });
}

namespace {

// The parts both restore confirmations share; the caller adds the rows that describe its backup
// and, for a picked file, the note.
BackupConfirmContent restoreFrame(const AppStrings& s)
{
    BackupConfirmContent c;
    c.title = s.bkmRestoreTitle();
    c.warning = s.bkmWarning();
    c.question = s.bkmProceed();
    c.cancel = s.cancel();
    c.confirm = s.bkmYesRestore();
    return c;
}

}  // namespace

QCoro::Task<bool> showRouterRestoreConfirmDialog(QWidget* parent, AppStrings s, RouterBackupRecord row)
{
    BackupConfirmContent c = restoreFrame(s);
    // The capture time is converted to the PC's zone. A version of 7 reads "v7", and a file type
    // other than "binary" is shown as a script.
    c.rows = {{s.bkmRowFile(), row.filename},
              {s.bkmRowCaptured(), row.capturedAt.toLocalTime().toString(QStringLiteral("dd MMM yyyy \u00b7 HH:mm"))},
              {QStringLiteral("ROS Version"), QStringLiteral("v") + QString::number(row.routerOsVersion)},
              {s.transactTypeCol(), row.fileType == QLatin1String("binary") ? s.bkmTypeBinary() : s.bkmTypeScript()}};
    co_return co_await showBackupConfirmDialog(parent, std::move(c));
}

QCoro::Task<bool> showRouterFileRestoreConfirmDialog(QWidget* parent, AppStrings s, QString fileName, qint64 size,
                                                     std::optional<int> routerOsVersion)
{
    BackupConfirmContent c = restoreFrame(s);
    c.rows = {{s.bkmRowFile(), fileName}, {s.bkmRowSize(), kilobyteText(size)},
              {s.transactTypeCol(), pickedFileTypeText(fileName, s)}};
    // A router whose version is not known puts "?" in the note rather than a number that could
    // mislead.
    c.note = s.bkmFileNote(routerOsVersion ? QString::number(*routerOsVersion) : QStringLiteral("?"));
    co_return co_await showBackupConfirmDialog(parent, std::move(c));
}

QCoro::Task<bool> showRouterDeleteConfirmDialog(QWidget* parent, AppStrings s, QString fileName)
{
    auto* dialog = new ConfirmDialog(s.bkmDeleteTitle(), s.bkmDeleteBody(fileName), s.cancel(), s.bkDelete(), parent);
    dialog->setObjectName(QStringLiteral("backup_delete_dialog"));
    dialog->confirmButton()->setProperty("variant", QStringLiteral("danger"));
    // Cancel is the default button, so a stray Enter keeps the backup.
    dialog->cancelButton()->setDefault(true);
    const std::optional<bool> answer = co_await showDialog<bool, ConfirmDialog>(
        dialog, [](ConfirmDialog&, int result) -> std::optional<bool> { return result == QDialog::Accepted; });
    // A dialog that yields no answer counts as a no.
    co_return answer.value_or(false);
}

namespace {

// Three outcomes in two flags: the default value means the file could not be read, ok with
// tooLarge means it was refused by its size, and ok alone means the bytes are complete. Test ok
// first, then tooLarge.
struct ReadFile {
    bool ok = false;
    bool tooLarge = false;
    QByteArray bytes;
};

// Runs on a worker thread, so it must touch no widget; it reports through its result alone. A
// missing path or a folder fails the isFile() test, and a file of exactly the limit is still read.
ReadFile readPicked(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    // A RouterOS backup is far smaller: a larger file is never read into memory.
    if (info.size() > MikrotikBackupProvider::kMaxPickedFileBytes)
        return {true, true, {}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    ReadFile out{true, false, file.readAll()};
    // readAll() returns whatever it got before an error, so the error state is what tells a
    // cut-off read from a complete one. An empty file passes as ok with no bytes.
    if (file.error() != QFileDevice::NoError)
        return {};
    return out;
}

}  // namespace

QCoro::Task<std::optional<PickedBackupFile>> pickRouterBackupFile(FilePicker& picker, AppStrings s)
{
    const std::optional<QString> path = co_await picker.pickFile({QStringLiteral("backup"), QStringLiteral("rsc")});
    if (!path || path->isEmpty())
        co_return std::nullopt;
    // The job captures its own copy of the path, so it does not depend on this frame's optional.
    const QString file = *path;
    const ReadFile read = co_await runWorkerJob([file] { return readPicked(file); });
    if (!read.ok) {
        FloatingMessages::show({s.bkmCouldNotRead(), Toast::errorColor(), std::chrono::milliseconds(4000),
                                QStringLiteral("error")});
        co_return std::nullopt;
    }
    if (read.tooLarge) {
        FloatingMessages::show({MikrotikBackupProvider::kTooLargeText, Toast::errorColor(),
                                std::chrono::milliseconds(4000), QStringLiteral("error")});
        co_return std::nullopt;
    }
    // The folder is dropped here: the caller gets the bare file name and the bytes, and never
    // needs the path again.
    co_return PickedBackupFile{QFileInfo(file).fileName(), read.bytes};
}

}  // namespace kiv
