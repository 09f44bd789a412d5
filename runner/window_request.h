#pragma once
// How the program chooses its window from the command line: the normal window, or a phone or
// tablet preview centred in the primary work area and never larger than it.

#include <QRect>
#include <QString>
#include <QStringList>

namespace kiv {

struct WindowRequest {
    QString title = QStringLiteral("Kiv");
    int x = 10;
    int y = 10;
    int width = 1280;
    int height = 720;
    bool preview = false;

    bool operator==(const WindowRequest&) const = default;
};

// The id after "--device=" of the first argument that starts with it (case-sensitive,
// untrimmed), or a null string when no argument does.
QString firstDeviceArgument(const QStringList& arguments);

// workArea is the primary display's work area in physical pixels, scale its DPI / 96.
WindowRequest chooseWindowRequest(const QStringList& arguments, const QRect& workArea, double scale);

// Physical pixels of a logical rectangle: each product truncated toward zero.
QRect scaleToPhysical(const WindowRequest& request, double scale);

}  // namespace kiv
