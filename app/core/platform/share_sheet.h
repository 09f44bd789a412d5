#pragma once
// Hands a saved file to the user to pass on. On the desktop it shows the file in the file
// manager; a failed reveal is logged and fails nothing. Tests put a recording one in place.

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace kiv {

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    virtual QCoro::Task<void> share(QString path) = 0;

    static ShareSheet& instance();
    static void setInstance(std::shared_ptr<ShareSheet> sheet);  // nullptr restores the default
};

// FileRevealer's file manager.
class DesktopShareSheet : public ShareSheet {
public:
    QCoro::Task<void> share(QString path) override;
};

}  // namespace kiv
