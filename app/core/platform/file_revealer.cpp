/*
 * Shows a file by asking the session bus's file manager first and opening the file's folder when
 * that fails. The process-wide revealer is made on first use, and again after the slot was set to
 * nullptr.
 */
#include "file_revealer.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <memory>
#include <stdexcept>

namespace kiv {

namespace {
std::shared_ptr<FileRevealer>& current()
{
    static std::shared_ptr<FileRevealer> revealer;
    return revealer;
}
}  // namespace

FileRevealer& FileRevealer::instance()
{
    auto& revealer = current();
    if (!revealer)
        revealer = std::make_shared<DesktopFileRevealer>();
    return *revealer;
}

void FileRevealer::setInstance(std::shared_ptr<FileRevealer> revealer) { current() = std::move(revealer); }

QCoro::Task<void> DesktopFileRevealer::reveal(QString path)
{
    const QFileInfo file(path);
    // Checked first, because the fallback opens just the folder and could succeed for a file that
    // is gone.
    if (!file.exists())
        throw std::runtime_error(("no such file: " + path).toStdString());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString()} << QString();
        // A reply that takes longer than 3000 ms becomes an error and leads to the folder below.
        // The coroutine frame owns the watcher, which must outlive the wait.
        auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call, 3000));
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
        if (!watcher->isError())
            co_return;
    }
    // No file manager on the bus: the folder, without the selection.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath())))
        throw std::runtime_error(("no file manager could show " + path).toStdString());
}

}  // namespace kiv
