// The kiv program: opens the window (normal or a device preview), loads the app library from
// data/app.so next to the program and hands it every command-line argument.

#include "host_application.h"
#include "host_window.h"
#include "platform_startup.h"
#include "window_request.h"

#include <QDir>
#include <QLibrary>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    kiv::attachParentConsole();
    kiv::pinLocalTimeZone();
    kiv::mergeFreedMemoryAtOnce();

    // Copy the arguments before QApplication takes out the ones it understands: the app gets
    // every argument after the program name, unchanged.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);

    kiv::HostApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kiv"));
    QCoreApplication::setOrganizationName(QStringLiteral("Kiv"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.6.0+140"));

    QRect workArea(0, 0, 1280, 720);
    double scale = 1.0;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Qt reports the work area in logical pixels already; scale it back so the choice is
        // made on the same figures on every platform.
        scale = screen->devicePixelRatio();
        const QRect logical = screen->availableGeometry();
        workArea = QRect(int(logical.x() * scale), int(logical.y() * scale),
                         int(logical.width() * scale), int(logical.height() * scale));
    }
    const kiv::WindowRequest request = kiv::chooseWindowRequest(arguments, workArea, scale);

    kiv::HostWindow window(application, arguments);
    window.setWindowTitle(request.title);
    window.setGeometry(request.x, request.y, request.width, request.height);

    QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so")));
    auto entry = reinterpret_cast<KivAppMainFn*>(library.resolve(KIV_APP_ENTRY_POINT));
    if (!entry || entry(&window) != 0) {
        std::fputs("Failed to create view controller.\n", stderr);
        if (!library.isLoaded())
            std::fprintf(stderr, "%s\n", qPrintable(library.errorString()));
        return 1;
    }

    window.show();
    return application.exec();
}
