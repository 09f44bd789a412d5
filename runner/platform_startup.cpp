/*
 * Process-wide settings for console, time zone and heap, each compiled to nothing on platforms it
 * does not concern.
 */
#include "platform_startup.h"

#include <QFileInfo>
#include <QtGlobal>

#if defined(Q_OS_LINUX) && defined(__GLIBC__)
#include <malloc.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#include <cstdio>
#endif

namespace kiv {

void attachParentConsole()
{
#ifdef Q_OS_WIN
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent() && AllocConsole()) {
        FILE* unused = nullptr;
        freopen_s(&unused, "CONOUT$", "w", stdout);
        freopen_s(&unused, "CONOUT$", "w", stderr);
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
#endif
}

void pinLocalTimeZone()
{
#if defined(Q_OS_LINUX) && defined(__GLIBC__)
    static constexpr char kSystemZone[] = "/etc/localtime";
    // A TZ already set, even to empty, is kept; otherwise it becomes ":/etc/localtime", which
    // spares glibc rechecking that file on local time conversions.
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QString::fromLatin1(kSystemZone)))
        qputenv("TZ", QByteArray(":") + kSystemZone);
#endif
}

void mergeFreedMemoryAtOnce()
{
#if defined(Q_OS_LINUX) && defined(__GLIBC__)
    // Zero turns off fastbins, where small freed chunks wait unmerged.
    mallopt(M_MXFAST, 0);
#endif
}

}  // namespace kiv
