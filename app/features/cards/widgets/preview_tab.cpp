/*
 * Draws a checkable pill whose look follows one number, m_fill, from 0 for unselected to 1 for
 * selected. checkStateSet hands the checked state to fadeTo, which moves m_fill to its target
 * either through the animation or in one step. paintEvent then takes both the opacity of the fill
 * and the colour of the ink from m_fill, so the two stay in step during a fade.
 */
#include "preview_tab.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "widgets/ui_font.h"

#include <QPainter>
#include <QStyle>

namespace kiv {

namespace {

// Shared by all tabs and read when a fade would start, so switching it off does not stop a fade
// already running.
bool s_animations = true;
constexpr int kIcon = 18;
constexpr int kHeight = 36;
constexpr QColor kGreyInk = AppColors::paneInactive;

// Mixes each channel linearly: at t = 0.5, channels of 0.2 and 1.0 give 0.6. Alpha is not carried
// over, so the result is opaque.
QColor blend(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t);
}

}  // namespace

void PreviewTab::setAnimationsEnabled(bool on) { s_animations = on; }

PreviewTab::PreviewTab(QString icon, QWidget* parent) : QAbstractButton(parent), m_icon(std::move(icon))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFont(uiFont(13, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_fade.setDuration(180);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_fill = v.toDouble();
        update();
    });
}

QSize PreviewTab::sizeHint() const
{
    // The hint leaves the label 10 px more than it needs in paintEvent, so at this width it is not
    // elided.
    return {fontMetrics().horizontalAdvance(text()) + kIcon + 40, kHeight};
}

QSize PreviewTab::minimumSizeHint() const { return {kIcon + 24, kHeight}; }

void PreviewTab::checkStateSet() { fadeTo(isChecked()); }

void PreviewTab::nextCheckState()
{
    // A tap selects; only the host unselects (by selecting the other pill).
    if (!isChecked())
        setChecked(true);
}

void PreviewTab::fadeTo(bool selected)
{
    const double target = selected ? 1.0 : 0.0;
    // Stopping first and starting from the current m_fill lets a reversal at 0.4 run back from 0.4
    // instead of jumping. A tab that is not visible takes its target at once.
    m_fade.stop();
    if (s_animations && isVisible() && m_fill != target) {
        m_fade.setStartValue(m_fill);
        m_fade.setEndValue(target);
        m_fade.start();
    } else {
        m_fill = target;
        update();
    }
}

void PreviewTab::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_fill > 0) {
        QColor fill = AppColors::cardsAccent;
        fill.setAlphaF(m_fill);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    const QColor ink = blend(kGreyInk, AppColors::onAccent, m_fill);
    const QFontMetrics fm(font());
    // At the minimum width of 42 the room would come to -6, hence the lower limit of 0.
    const QString label = fm.elidedText(text(), Qt::ElideRight, std::max(0, width() - kIcon - 30));
    const int contentWidth = kIcon + 6 + fm.horizontalAdvance(label);
    const int left = (width() - contentWidth) / 2;
    const QRect iconRect(left, (height() - kIcon) / 2, kIcon, kIcon);
    const QRect textRect(left + kIcon + 6, 0, fm.horizontalAdvance(label) + 1, height());
    MaterialIcons::icon(m_icon, ink).paint(&p, QStyle::visualRect(layoutDirection(), rect(), iconRect));
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QStyle::visualRect(layoutDirection(), rect(), textRect), Qt::AlignVCenter | Qt::AlignLeft, label);
}

}  // namespace kiv
