/*
 * Lays out, paints and reads input for a row of equal segments. Segment rectangles come from the
 * widget's size, the option count and the layout direction, and both hit testing and label
 * painting use them, so a tap lands on the label drawn there. The thumb is painted from m_thumb,
 * which the slide animation writes while it runs. A tap or key press just emits the wanted index;
 * the thumb moves once the owner answers with setSelectedIndex.
 */
#include "shared_segmented_toggle.h"

#include "core/theme/app_colors.h"
#include "features/clients_registry/utils/segmented_toggle_geometry.h"
#include "widgets/ui_font.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kiv {

SharedSegmentedToggle::SharedSegmentedToggle(QStringList options, int selectedIndex, bool phone, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_selected(selectedIndex), m_phone(phone)
{
    setObjectName(QStringLiteral("segmented_toggle"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(uiFont(phone ? 11 : 12, QFont::Bold, 0.2));
    m_slide.setDuration(260);
    m_slide.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_thumb = v.toDouble();
        update();
    });
    // The first paint shows the thumb already in place instead of sliding in from the middle.
    m_thumb = targetPosition();
}

void SharedSegmentedToggle::setOptions(QStringList options)
{
    // The selected index is kept; a running slide is dropped because its end was worked out for
    // the old option count.
    m_options = std::move(options);
    m_slide.stop();
    m_thumb = targetPosition();
    updateGeometry();
    update();
}

void SharedSegmentedToggle::setSelectedIndex(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    m_slide.stop();
    // Starts from where the thumb is painted now, so a change in mid-slide carries on without a
    // jump. No signal is emitted here, so a handler of `changed` can call this without a loop.
    m_slide.setStartValue(m_thumb);
    m_slide.setEndValue(targetPosition());
    m_slide.start();
    update();
}

double SharedSegmentedToggle::targetPosition() const
{
    return toggleThumbPosition(m_selected, int(m_options.size()), layoutDirection() == Qt::RightToLeft);
}

int SharedSegmentedToggle::segmentWidth() const
{
    const QFontMetrics fm(font());
    int widest = 0;
    for (const QString& o : m_options)
        widest = std::max(widest, fm.horizontalAdvance(o));
    // The widest text sets the width of every segment: 40 pixels on a phone give 40 + 2 * 10 = 60,
    // and two options a hint of 2 * 60 + 2 * 2 = 124.
    return widest + 2 * (m_phone ? 10 : 14);
}

QSize SharedSegmentedToggle::sizeHint() const
{
    const int inset = m_phone ? 2 : 3;
    return {segmentWidth() * int(std::max<qsizetype>(1, m_options.size())) + 2 * inset, m_phone ? 28 : 34};
}

QRect SharedSegmentedToggle::segmentRect(int index) const
{
    const int inset = m_phone ? 2 : 3;
    const int n = int(std::max<qsizetype>(1, m_options.size()));
    const double w = double(width() - 2 * inset) / n;
    // From right to left the order is mirrored: with two options, index 0 takes visual place 1. In
    // a phone toggle 124 wide that is x = 2 + 1 * 60 = 62.
    const int visual = layoutDirection() == Qt::RightToLeft ? n - 1 - index : index;
    return QRect(int(inset + visual * w), inset, int(w), height() - 2 * inset);
}

int SharedSegmentedToggle::segmentAt(const QPoint& point) const
{
    for (int i = 0; i < m_options.size(); ++i)
        if (segmentRect(i).contains(point))
            return i;
    return -1;
}

void SharedSegmentedToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppColors::reportsToggleOutline, 1));
    p.setBrush(AppColors::reportsToggleTrack);
    p.drawRoundedRect(frame, 10, 10);
    // With no options the bare track is left, and the division by n below is not reached.
    if (m_options.isEmpty())
        return;
    const int inset = m_phone ? 2 : 3;
    const double n = double(m_options.size());
    const double segment = (width() - 2.0 * inset) / n;
    // -1 … +1 across the room the thumb can travel.
    const double travel = width() - 2.0 * inset - segment;
    // Maps -1 … +1 to the left edge: with a travel of 60 and an inset of 2, -1 gives 2, 0 gives 32
    // and +1 gives 62.
    const QRectF thumb(inset + (m_thumb + 1) / 2 * travel, inset, segment, height() - 2.0 * inset);
    QColor glow = AppColors::reportsToggleThumb;
    glow.setAlphaF(0.25);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawRoundedRect(thumb.translated(0, 2).adjusted(-1, 0, 1, 1), 8, 8);
    p.setBrush(AppColors::reportsToggleThumb);
    p.drawRoundedRect(thumb, 8, 8);
    for (int i = 0; i < m_options.size(); ++i) {
        QFont f = font();
        const bool selected = i == m_selected;
        f.setWeight(selected ? QFont::Bold : QFont::DemiBold);
        p.setFont(f);
        p.setPen(selected ? AppColors::onAccent : AppColors::reportsToggleIdle);
        p.drawText(segmentRect(i), Qt::AlignCenter, m_options[i]);
    }
}

void SharedSegmentedToggle::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = segmentAt(event->position().toPoint());
    // A release outside the segments (-1) or on the selected one emits nothing.
    if (index >= 0 && index != m_selected)
        emit changed(index);
}

void SharedSegmentedToggle::keyPressEvent(QKeyEvent* event)
{
    // Left and right move in reading order; Enter or Space takes the next segment.
    int step = 0;
    if (event->key() == Qt::Key_Right)
        step = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    else if (event->key() == Qt::Key_Left)
        step = layoutDirection() == Qt::RightToLeft ? 1 : -1;
    else if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        step = m_options.size() > 1 ? 1 : 0;
    if (step == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int n = int(m_options.size());
    // Arrows stop at the ends, the other keys wrap: with three options and index 2 selected, a
    // step forward stays at 2, while Enter gives (2 + 1) % 3 = 0.
    const int index = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right
                          ? std::clamp(m_selected + step, 0, n - 1)
                          : (m_selected + 1) % std::max(1, n);
    if (index != m_selected)
        emit changed(index);
}

void SharedSegmentedToggle::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        // The ends have swapped sides, so the thumb is put there at once.
        m_slide.stop();
        m_thumb = targetPosition();
        update();
    }
}

}  // namespace kiv
