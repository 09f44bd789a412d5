#pragma once
// Asks the user for one file to open. The program's picker shows the platform's dialog (kiv_ui
// installs it at start-up); tests install one that answers from a script.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kiv {

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The chosen file's path, or nothing when the user cancels. `extensions` without dots.
    virtual QCoro::Task<std::optional<QString>> pickFile(QStringList extensions) = 0;

    // The picker in use, or nullptr before one is installed.
    static std::shared_ptr<FilePicker> instance();
    static void setInstance(std::shared_ptr<FilePicker> picker);
};

}  // namespace kiv
