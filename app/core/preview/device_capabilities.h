#pragma once
// The two layout tests of the screens. The view size is the size the page is laid out at: the
// window in the normal copy, the device's screen in a preview.

#include "core/preview/device_preview.h"

#include <QSizeF>

#include <algorithm>

namespace kiv {

class DeviceCapabilities {
public:
    static bool isPcPlatform() { return !DevicePreview::isPreviewMode(); }
    // The shortest side is below 600 logical pixels.
    static bool isPhone(QSizeF viewSize) { return std::min(viewSize.width(), viewSize.height()) < 600; }
};

// Phone layouts exist only in the preview: the normal window never gets one, however small.
class AndroidUi {
public:
    static bool isPhone(QSizeF viewSize) { return DevicePreview::isPreviewMode() && DeviceCapabilities::isPhone(viewSize); }
    static bool isPhoneLandscape(QSizeF viewSize) { return isPhone(viewSize) && viewSize.width() > viewSize.height(); }
};

}  // namespace kiv
