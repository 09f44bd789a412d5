#pragma once
// The file picker of the program: Qt's open-file dialog, opened with open() (never a nested
// event loop) over the active window.

#include "core/platform/file_picker.h"

namespace kiv {

class QtFilePicker : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickFile(QStringList extensions) override;
};

}  // namespace kiv
