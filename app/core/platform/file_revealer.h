#pragma once
// Shows a file to the user in the file manager, selected where the file manager can do that.
// Tests put a fake in place.

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace kiv {

class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    // Throws std::runtime_error with the reason when nothing could be shown.
    virtual QCoro::Task<void> reveal(QString path) = 0;

    static FileRevealer& instance();
    static void setInstance(std::shared_ptr<FileRevealer> revealer);  // nullptr restores the default
};

// The session's file manager through D-Bus (org.freedesktop.FileManager1.ShowItems), else the
// file's folder opened by the desktop.
class DesktopFileRevealer : public FileRevealer {
public:
    QCoro::Task<void> reveal(QString path) override;
};

}  // namespace kiv
