#pragma once
// What the update prompt and its dialog ask of the update service: a check, a download, the
// hand-over to the installer. The program's source is the service itself; a test can answer
// what the desktop service never does (the phone's `needsPermission`).

#include "app_update_info.h"
#include "app_update_service.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace kiv {

class AppUpdateSource {
public:
    using Progress = std::function<void(double fraction)>;

    virtual ~AppUpdateSource() = default;
    virtual QCoro::Task<std::optional<AppUpdateInfo>> check(std::optional<QString> pcAddress) = 0;
    // Throws with the text shown to the user.
    virtual QCoro::Task<AppUpdateDownload> download(AppUpdateInfo info, Progress progress) = 0;
    virtual QCoro::Task<AppInstallResult> install(QString packageFile) = 0;
};

class AppUpdateServiceSource : public AppUpdateSource {
public:
    explicit AppUpdateServiceSource(AppUpdateSettings settings = AppUpdateSettings::defaults())
        : m_service(std::move(settings))
    {
    }

    QCoro::Task<std::optional<AppUpdateInfo>> check(std::optional<QString> pcAddress) override
    {
        return m_service.check(std::move(pcAddress));
    }
    QCoro::Task<AppUpdateDownload> download(AppUpdateInfo info, Progress progress) override
    {
        return m_service.download(std::move(info), std::move(progress));
    }
    QCoro::Task<AppInstallResult> install(QString packageFile) override { return m_service.install(std::move(packageFile)); }

private:
    AppUpdateService m_service;
};

}  // namespace kiv
