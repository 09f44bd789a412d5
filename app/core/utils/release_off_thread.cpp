#include "release_off_thread.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtGlobal>

#include <utility>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace kiv {

namespace {

// Nice 10 on the thread alone (on Linux a thread id names one thread to setpriority).
constexpr int kReleaseNice = 10;

class ReleasePool : public QThreadPool {
public:
    ReleasePool()
    {
        setMaxThreadCount(1);
        setObjectName(QStringLiteral("kiv-release"));
    }

    void startLowered(std::function<void()> free)
    {
        start([free = std::move(free)]() mutable {
            lowerThisThread();
            free();
            free = nullptr;
        });
    }

private:
    static void lowerThisThread()
    {
        thread_local bool lowered = false;
        if (std::exchange(lowered, true))
            return;
#ifdef Q_OS_LINUX
        ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), kReleaseNice);
#endif
    }
};

}  // namespace

void runOnReleaseThread(std::function<void()> free)
{
    // Never destroyed: a holder torn down late at exit may still hand one over. The frees
    // handed over before are done when the application object goes.
    static ReleasePool* const pool = [] {
        auto* made = new ReleasePool;
        qAddPostRoutine([] { runOnReleaseThread({}); });
        return made;
    }();
    if (free)
        pool->startLowered(std::move(free));
    else
        pool->waitForDone();
}

}  // namespace kiv
