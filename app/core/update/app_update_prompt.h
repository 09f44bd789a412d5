#pragma once
// When to look for an update, and the dialog that offers it. One per process. The desktop
// checks once, after the home screen's first frame; a phone's sync cycles ask on every cycle and
// the 300 s throttle keeps that to one check. A build put off with "Later" (or handed to the
// installer) is not offered again in this process; a higher build is.

#include "app_update_info.h"
#include "app_update_source.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>

namespace kiv {

class UpdateDialogPresenter;

class AppUpdatePrompt : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kThrottleUs = 300'000'000;

    static AppUpdatePrompt& instance();
    // A new prompt whose source offers nothing, so that tests never reach the network.
    static void resetForTests();

    // The program's source is the update service, made on the first check.
    void setSource(std::shared_ptr<AppUpdateSource> source) { m_source = std::move(source); }
    // The root view's window; none while there is no root view.
    void setPresenter(UpdateDialogPresenter* presenter) { m_presenter = presenter; }
    UpdateDialogPresenter* presenter() const { return m_presenter; }

    // Completes once checked and, when a dialog showed, once it closed.
    QCoro::Task<void> maybeCheck(std::optional<QString> pcAddress = std::nullopt);
    // The desktop's only check of a process (a rebuilt home route does not check again).
    void checkOnceForThisProcess();
    // The next call checks at once.
    void resetThrottle() { m_lastCheckUs.reset(); }

    bool isDialogOpen() const { return m_dialogOpen; }
    std::optional<std::int64_t> dismissedBuild() const { return m_dismissedBuild; }
    int checksMade() const { return m_checks; }

private:
    AppUpdateSource& source();

    std::shared_ptr<AppUpdateSource> m_source;
    UpdateDialogPresenter* m_presenter = nullptr;
    std::optional<std::int64_t> m_lastCheckUs;
    std::optional<std::int64_t> m_dismissedBuild;
    bool m_dialogOpen = false;
    bool m_checkedForProcess = false;
    int m_checks = 0;
};

}  // namespace kiv
