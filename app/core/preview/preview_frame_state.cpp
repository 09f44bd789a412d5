/*
 * Works out the preview's sizes, scale and labels from a device, an orientation and an optional
 * manual zoom. effectiveScale gives the scale for the space at hand and applyScale records it.
 * While no manual zoom is set, zoomIn, zoomOut and zoomText go by that recorded scale, so it must
 * be kept up to date as the space changes.
 */
#include "preview_frame_state.h"

#include <algorithm>
#include <cmath>

namespace kiv {

PreviewFrameState::PreviewFrameState()
    : m_deviceIndex(DevicePreview::deviceIndex().value_or(0)), m_landscape(DevicePreview::isLandscape())
{
}

const PreviewDevice& PreviewFrameState::device() const
{
    return DevicePreview::devices()[size_t(m_deviceIndex)];
}

QSize PreviewFrameState::screenSize() const
{
    const PreviewDevice& d = device();
    return m_landscape ? QSize(d.height, d.width) : QSize(d.width, d.height);
}

QSize PreviewFrameState::framedSize() const
{
    return screenSize() + QSize(2 * kBezel, 2 * kBezel);
}

double PreviewFrameState::fitScale(QSizeF available) const
{
    const QSize framed = framedSize();
    // The tighter side wins. The portrait phone is 432x935 with its bezel; in 1000x800 that gives
    // min(976/432, 776/935), about 0.83.
    const double scale = std::min((available.width() - kFitInset) / framed.width(),
                                  (available.height() - kFitInset) / framed.height());
    // Space smaller than the inset makes the scale negative; the clamp lifts it to 0.2.
    return std::clamp(scale, kMinScale, kMaxScale);
}

double PreviewFrameState::effectiveScale(QSizeF available) const
{
    return m_manualZoom.value_or(fitScale(available));
}

bool PreviewFrameState::applyScale(double scale)
{
    // Compares with the last recorded scale, so tiny steps add up until they count as a move.
    if (std::abs(scale - m_appliedScale) <= 0.0001)
        return false;
    m_appliedScale = scale;
    return true;
}

void PreviewFrameState::zoomIn()
{
    const double current = currentZoom();
    // From a fit of 0.83 this picks 0.9. The 0.001 margin keeps a level from finding itself again:
    // 0.9 goes on to 1.0, and 2.0 stays.
    const auto it = std::find_if(kZoomLevels.begin(), kZoomLevels.end(), [&](double level) { return level > current + 0.001; });
    m_manualZoom = it != kZoomLevels.end() ? *it : kZoomLevels.back();
}

void PreviewFrameState::zoomOut()
{
    const double current = currentZoom();
    // Searches from the largest level down, so 0.83 goes to 0.75.
    const auto it = std::find_if(kZoomLevels.rbegin(), kZoomLevels.rend(), [&](double level) { return level < current - 0.001; });
    m_manualZoom = it != kZoomLevels.rend() ? *it : kZoomLevels.front();
}

void PreviewFrameState::nextDevice()
{
    // Wraps from the last device to the first; orientation and manual zoom stay.
    m_deviceIndex = (m_deviceIndex + 1) % int(DevicePreview::devices().size());
}

QString PreviewFrameState::zoomText() const
{
    if (m_manualZoom)
        return QString::number(std::lround(*m_manualZoom * 100)) + QLatin1Char('%');
    return QStringLiteral("Fit ") + QString::number(std::lround(m_appliedScale * 100)) + QLatin1Char('%');
}

QString PreviewFrameState::deviceText() const
{
    const QSize screen = screenSize();
    return device().label + QStringLiteral("  ") + QString::number(screen.width()) + QLatin1Char('x') +
           QString::number(screen.height());
}

}  // namespace kiv
