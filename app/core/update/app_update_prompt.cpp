/*
 * Decides when an update check runs and carries its offer into a dialog. maybeCheck() passes the
 * open-dialog and time gates, awaits the source, drops a missing or dismissed offer, then awaits
 * the presenter until the dialog ends. Its state lives in plain members of the prompt, so after
 * each wait it tests that the prompt still exists.
 */
#include "app_update_prompt.h"

#include "core/contracts/update_dialog_presenter.h"
#include "core/observability/debug_log.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "update_dialog_state.h"

#include <QPointer>

namespace kiv {

namespace {

std::unique_ptr<AppUpdatePrompt>& slot()
{
    static std::unique_ptr<AppUpdatePrompt> prompt;
    return prompt;
}

// Offers nothing and asks no one.
class SilentUpdateSource : public AppUpdateSource {
public:
    QCoro::Task<std::optional<AppUpdateInfo>> check(std::optional<QString>) override { co_return std::nullopt; }
    QCoro::Task<AppUpdateDownload> download(AppUpdateInfo, Progress) override
    {
        throw StateError(QStringLiteral("No update source."));
        // The co_return makes this a coroutine, so the error surfaces where the task is awaited,
        // not at the call.
        co_return {};
    }
    QCoro::Task<AppInstallResult> install(QString) override { co_return AppInstallResult::failed; }
};

}  // namespace

AppUpdatePrompt& AppUpdatePrompt::instance()
{
    if (!slot())
        slot() = std::make_unique<AppUpdatePrompt>();
    return *slot();
}

void AppUpdatePrompt::resetForTests()
{
    // Replacing the prompt destroys the old one; a check still waiting there finds its QPointer
    // null and stops.
    slot() = std::make_unique<AppUpdatePrompt>();
    slot()->setSource(std::make_shared<SilentUpdateSource>());
}

AppUpdateSource& AppUpdatePrompt::source()
{
    if (!m_source)
        m_source = std::make_shared<AppUpdateServiceSource>();
    return *m_source;
}

void AppUpdatePrompt::checkOnceForThisProcess()
{
    if (m_checkedForProcess)
        return;
    m_checkedForProcess = true;
    detach(maybeCheck());
}

QCoro::Task<void> AppUpdatePrompt::maybeCheck(std::optional<QString> pcAddress)
{
    if (m_dialogOpen)
        co_return;
    const std::int64_t now = clock().nowUs();
    if (m_lastCheckUs && now - *m_lastCheckUs < kThrottleUs)
        co_return;
    // Stamped before the wait, so a failed check uses up the interval too: after one at 0 s, a
    // call at 299 s returns and one at 300 s checks.
    m_lastCheckUs = now;
    ++m_checks;

    QPointer<AppUpdatePrompt> self(this);
    source();
    std::shared_ptr<AppUpdateSource> checker = m_source;  // lives through the waits
    std::optional<AppUpdateInfo> offer;
    try {
        offer = co_await checker->check(pcAddress);
    } catch (...) {
        debugPrint(QStringLiteral("[AppUpdate] Update check failed: ") + exceptionText(std::current_exception()));
    }
    // self is tested first, because the members read after it belong to the prompt.
    if (!self || !offer || (m_dismissedBuild && *m_dismissedBuild == offer->build))
        co_return;
    if (m_dialogOpen)  // another check showed its dialog meanwhile
        co_return;
    if (!m_presenter || !m_presenter->isMounted()) {
        m_lastCheckUs.reset();  // the next call tries again at once
        co_return;
    }

    m_dialogOpen = true;
    auto state = std::make_shared<UpdateDialogState>(*offer, pcAddress, checker, [self](std::int64_t build) {
        if (self)
            self->m_dismissedBuild = build;
    });
    try {
        co_await m_presenter->showUpdateDialog(state);
    } catch (...) {
        debugPrint(QStringLiteral("[AppUpdate] The update dialog could not be shown: ") + exceptionText(std::current_exception()));
    }
    if (self)
        m_dialogOpen = false;
}

}  // namespace kiv
