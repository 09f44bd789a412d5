/*
 * Turns the command line into the window to open. The argument scan yields a device id, the id
 * picks one of two preview sizes and an orientation, and the size is cut to the work area and
 * centred in it. All of that is done in logical units, so a caller that needs pixels passes the
 * result through scaleToPhysical with the same scale. No id, or the id "desktop", leaves the
 * default window untouched.
 */
#include "window_request.h"

#include <cmath>

namespace kiv {

namespace {
const QString kDevicePrefix = QStringLiteral("--device=");

struct PreviewSize {
    int portraitWidth, portraitHeight, landscapeWidth, landscapeHeight;
    const char* title;
};
// The landscape height is deliberately not the portrait width.
constexpr PreviewSize kTablet{880, 1380, 1380, 920, "Kiv - Tablet Preview"};
constexpr PreviewSize kPhone{470, 1010, 1010, 510, "Kiv - Phone Preview"};

// Rounds down also below zero, where integer division would round toward zero: -3 gives -2, not
// -1.
int floorDiv2(int v) { return static_cast<int>(std::floor(v / 2.0)); }
}  // namespace

QString firstDeviceArgument(const QStringList& arguments)
{
    for (const QString& arg : arguments) {
        // Byte-for-byte and case-sensitive: "--DEVICE=" or "-device=" never count.
        if (arg.toUtf8().size() >= 9 && arg.startsWith(kDevicePrefix, Qt::CaseSensitive))
            return arg.mid(kDevicePrefix.size());
    }
    return QString();
}

WindowRequest chooseWindowRequest(const QStringList& arguments, const QRect& workArea, double scale)
{
    WindowRequest request;
    const QString id = firstDeviceArgument(arguments);
    if (id.isNull() || id == QLatin1String("desktop"))
        return request;

    const bool tablet = id.contains(QLatin1String("tablet")) || id.contains(QLatin1String("ipad"));
    // Tested apart from the device kind, so "tablet-land" is a landscape tablet, while an id that
    // names no tablet, such as "land", falls to the phone size.
    const bool landscape = id.size() >= 5 && id.endsWith(QLatin1String("land"));
    const PreviewSize& size = tablet ? kTablet : kPhone;
    const int wantedWidth = landscape ? size.landscapeWidth : size.portraitWidth;
    const int wantedHeight = landscape ? size.landscapeHeight : size.portraitHeight;

    QRect area = workArea.isValid() ? workArea : QRect(0, 0, 1280, 720);
    if (scale <= 0)
        scale = 1.0;
    // QRect's right() is inclusive; the work area's right edge is left + width.
    const int logicalWidth = static_cast<int>((area.width()) / scale);
    const int logicalHeight = static_cast<int>((area.height()) / scale);

    request.preview = true;
    // With a work area of 1920 x 1040 at scale 1.5 the logical area is 1280 x 693. A portrait
    // phone of 470 x 1010 then becomes 470 x 693, at x = 810 / 2 = 405 and y = 0.
    request.width = std::min(wantedWidth, logicalWidth);
    request.height = std::min(wantedHeight, logicalHeight);
    request.x = static_cast<int>(area.left() / scale) + floorDiv2(logicalWidth - request.width);
    request.y = static_cast<int>(area.top() / scale) + floorDiv2(logicalHeight - request.height);
    request.title = QString::fromLatin1(size.title);
    return request;
}

QRect scaleToPhysical(const WindowRequest& request, double scale)
{
    return QRect(static_cast<int>(request.x * scale), static_cast<int>(request.y * scale),
                 static_cast<int>(request.width * scale), static_cast<int>(request.height * scale));
}

}  // namespace kiv
