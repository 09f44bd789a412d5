#pragma once
// The device frame of the preview copy (--device=): wraps the root view's content. Until the
// frame is built it shows the content as it is.

#include <QWidget>

namespace kiv {

class DevicePreviewShell : public QWidget {
    Q_OBJECT
public:
    explicit DevicePreviewShell(QWidget* content, QWidget* parent = nullptr);
};

}  // namespace kiv
