/*
 * Paints a short signed text centred on a rounded pill and blends its colours when the tone
 * changes. setChange stores the new text and starts the fade, whose ticks write m_fill and m_ink;
 * paintEvent only reads them, so it needs no knowledge of the tone or of a running fade.
 */
#include "count_change_chip.h"

#include "core/theme/app_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kiv {

namespace {

QColor fillOf(AdjustmentTone tone)
{
    switch (tone) {
    case AdjustmentTone::positive: return AppColors::successContainer;
    case AdjustmentTone::negative: return AppColors::dangerContainer;
    default: return AppColors::surfaceVariant;
    }
}

QColor inkOf(AdjustmentTone tone)
{
    switch (tone) {
    case AdjustmentTone::positive: return AppColors::successStrong;
    case AdjustmentTone::negative: return AppColors::dangerStrong;
    default: return AppColors::onSurfaceMuted;
    }
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    // Linear per channel: with t = 0.25, a red of 0.2 heading for 0.6 gives 0.3. Alpha is not
    // carried over, so a mixed colour is opaque.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

CountChangeChip::CountChangeChip(QWidget* parent)
    : QWidget(parent), m_change{QStringLiteral("±0"), AdjustmentTone::neutral}, m_fill(fillOf(AdjustmentTone::neutral)),
      m_ink(inkOf(AdjustmentTone::neutral)), m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("adjust_count_chip"));
    m_fade->setDuration(200);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Bold);
    setFont(f);
}

void CountChangeChip::setChange(const ToneText& change)
{
    const bool toneChanged = change.tone != m_change.tone;
    m_change = change;
    setAccessibleName(change.text);
    updateGeometry();
    // With the tone unchanged a running fade still heads for the right colours, so it goes on and
    // only the text is repainted.
    if (!toneChanged) {
        update();
        return;
    }
    // The fade starts from the colours on screen, not from the old tone's, so a change in mid-fade
    // causes no jump.
    const QColor fromFill = m_fill, fromInk = m_ink;
    const QColor toFill = fillOf(change.tone), toInk = inkOf(change.tone);
    m_fade->stop();
    // Each fade connects its own lambda; without this, earlier ones would keep writing their
    // colours too.
    m_fade->disconnect(this);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& v) {
        m_fill = mix(fromFill, toFill, v.toDouble());
        m_ink = mix(fromInk, toInk, v.toDouble());
        update();
    });
    m_fade->start();
}

// A text 40 pixels wide gives 60, one of 20 gives the minimum of 48.
QSize CountChangeChip::sizeHint() const { return {std::max(48, fontMetrics().horizontalAdvance(m_change.text) + 20), 28}; }

void CountChangeChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(pill, m_fill);
    painter.setPen(m_ink);
    painter.drawText(rect(), Qt::AlignCenter, m_change.text);
}

}  // namespace kiv
