#include "background_priority.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kiv {

namespace {

#ifdef Q_OS_LINUX
// On Linux the "process" of setpriority is a thread id: the nice value is the thread's own.
id_t currentThreadId()
{
    return id_t(::syscall(SYS_gettid));
}
#endif

}  // namespace

void BackgroundPriority::applyToCurrentThread()
{
    thread_local bool applied = false;
    if (applied)
        return;
    applied = true;
#ifdef Q_OS_LINUX
    if (currentThreadNice() < kNice)
        ::setpriority(PRIO_PROCESS, currentThreadId(), kNice);
#endif
}

int BackgroundPriority::currentThreadNice()
{
#ifdef Q_OS_LINUX
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, currentThreadId());
    return errno == 0 ? nice : 0;
#else
    return 0;
#endif
}

}  // namespace kiv
