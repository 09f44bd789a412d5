#include "device_preview_shell.h"

#include "widgets/fill_with.h"

namespace kiv {

DevicePreviewShell::DevicePreviewShell(QWidget* content, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("device_preview_shell"));
    fillWith(this, content);
}

}  // namespace kiv
