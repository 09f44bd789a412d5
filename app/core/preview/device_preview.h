#pragma once
// The process-wide preview state: set once at start from the first "--device=" argument.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kiv {

struct PreviewDevice {
    QString id;
    QString label;
    int width;
    int height;
    bool tablet;
    QString platform;  // "Android" or "iOS"
};

class DevicePreview {
public:
    static const std::vector<PreviewDevice>& devices();

    // Takes the first argument beginning "--device=" (case-sensitive), trims and lower-cases
    // the rest, cuts a trailing "land" (landscape) and stores the device when its id is known.
    static void configure(const QStringList& arguments);

    static bool isPreviewMode() { return s_deviceIndex.has_value(); }
    static std::optional<int> deviceIndex() { return s_deviceIndex; }
    static bool isLandscape() { return s_landscape; }
    static void resetForTests();

private:
    static inline std::optional<int> s_deviceIndex;
    static inline bool s_landscape = false;
};

}  // namespace kiv
