#pragma once
// What the preview frame shows: which device, which way round, and at what scale. Device,
// orientation and zoom live only in the frame and are lost at exit.

#include "device_preview.h"

#include <QSize>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

namespace kiv {

class PreviewFrameState {
public:
    static constexpr int kBezel = 10;
    static constexpr double kOuterRadius = 32;
    static constexpr double kInnerRadius = 22;
    // Kept free around the device when fitting, and the margin it is centred within.
    static constexpr int kFitInset = 24;
    static constexpr int kMargin = 12;
    static constexpr double kMinScale = 0.2;
    static constexpr double kMaxScale = 4.0;
    static constexpr std::array<double, 10> kZoomLevels = {0.5, 0.67, 0.75, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0};

    // Device and orientation come from the process's preview state (the first device without one).
    PreviewFrameState();

    int deviceIndex() const { return m_deviceIndex; }
    const PreviewDevice& device() const;
    bool isLandscape() const { return m_landscape; }
    std::optional<double> manualZoom() const { return m_manualZoom; }
    double appliedScale() const { return m_appliedScale; }

    // The device's screen (swapped in landscape) and the screen with its bezel.
    QSize screenSize() const;
    QSize framedSize() const;
    // The scale that fits the framed device into `available`, within 0.2 ... 4.0.
    double fitScale(QSizeF available) const;
    // The manual zoom when set, else the fit scale.
    double effectiveScale(QSizeF available) const;
    // Records the scale in use; true when it moved (by more than 0.0001).
    bool applyScale(double scale);

    void zoomIn();
    void zoomOut();
    void fit() { m_manualZoom.reset(); }
    void actualSize() { m_manualZoom = 1.0; }
    void rotate() { m_landscape = !m_landscape; }
    void nextDevice();

    // "Fit 83%" while fitting, else "150%".
    QString zoomText() const;
    // "Android phone  412x915" (the screen as shown, so swapped in landscape).
    QString deviceText() const;

private:
    double currentZoom() const { return m_manualZoom.value_or(m_appliedScale); }

    int m_deviceIndex = 0;
    bool m_landscape = false;
    std::optional<double> m_manualZoom;
    double m_appliedScale = 1.0;
};

}  // namespace kiv
