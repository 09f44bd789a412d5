/*
 * Paints three segments by hand and reports a press or an arrow key as a request. Input only emits
 * chosen(); the highlight moves when the owner answers with setSelected(). Painting and hit
 * testing both take their areas from segmentRect(), so they agree in either reading direction. The
 * view number, 0 to 2, is the index for labels, icons and colours alike.
 */
#include "ap_view_slicer.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "widgets/ui_font.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kiv {

namespace {
const char* const kIcons[3] = {"cell_tower", "check_circle", "sync_problem"};
QColor highlight(int view)
{
    return view == 0 ? AppColors::primary : view == 1 ? AppColors::success : AppColors::danger;
}
}  // namespace

ApViewSlicer::ApViewSlicer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reportsViewSlicer"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ApViewSlicer::setLabels(const std::array<QString, 3>& labels)
{
    m_labels = labels;
    // The accessible name is the selected label, so both this setter and setSelected() must
    // refresh it, whichever is called first.
    setAccessibleName(labels[std::size_t(m_selected)]);
    update();
}

void ApViewSlicer::setSelected(int view)
{
    // The clamp protects the three-element arrays that are indexed with m_selected.
    m_selected = std::clamp(view, 0, 2);
    setAccessibleName(m_labels[std::size_t(m_selected)]);
    update();
}

void ApViewSlicer::setAlert(bool alert)
{
    if (alert == m_alert)
        return;
    m_alert = alert;
    update();
}

// The outer minimum wins over the 80 px floor, so three segments never exceed the space: 368 gives
// 115.2, 308 gives 100, and 188 gives 60. The 8 px are the margins of 4 on both sides.
double ApViewSlicer::segmentWidth(double available) { return std::min(std::clamp((available - 8) / 3, 80.0, 115.2), (available - 8) / 3); }

QRectF ApViewSlicer::segmentRect(int view) const
{
    const double w = segmentWidth(width());
    // Right to left, view 0 takes the right end: in a width of 308 it starts at 308 - 4 - 100 =
    // 204.
    const double x = layoutDirection() == Qt::RightToLeft ? width() - 4 - (view + 1) * w : 4 + view * w;
    return QRectF(x, 3, w, height() - 6);
}

QSize ApViewSlicer::sizeHint() const { return {int(3 * 115.2 + 8), 32}; }
// Below three 80-pixel segments the labels are cut rather than widening a phone's page.
QSize ApViewSlicer::minimumSizeHint() const { return {3 * 60 + 8, 32}; }

void ApViewSlicer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppColors::outline, 1));
    p.setBrush(AppColors::surfaceVariant);
    p.drawRoundedRect(box, 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(highlight(m_selected));
    p.drawRoundedRect(segmentRect(m_selected), 6, 6);
    p.setFont(uiFont(11.5, QFont::DemiBold));
    for (int v = 0; v < 3; ++v) {
        const QRectF seg = segmentRect(v);
        const bool on = v == m_selected;
        const QColor ink = on ? AppColors::onAccent : AppColors::onSurfaceMuted;
        const bool dot = v == 2 && m_alert && !on;
        const QFontMetrics fm = p.fontMetrics();
        // Icon and gap take 20 px and the dot 8, so an 80 px segment allows 50 px of text and a
        // group of at most 78.
        const int textWidth = std::min(fm.horizontalAdvance(m_labels[std::size_t(v)]), int(seg.width()) - 30);
        const double total = 16 + 4 + textWidth + (dot ? 8 : 0);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        double x = seg.center().x() - total / 2;
        // The group is mirrored by hand: right to left, the icon takes its right end and the text
        // follows on the left.
        const QRectF iconRect(rtl ? seg.center().x() + total / 2 - 16 : x, seg.center().y() - 8, 16, 16);
        MaterialIcons::icon(QString::fromLatin1(kIcons[v]), ink).paint(&p, iconRect.toRect());
        x += 20;
        const QRectF textRect(rtl ? seg.center().x() + total / 2 - 20 - textWidth : x, seg.top(), textWidth, seg.height());
        p.setPen(ink);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignHCenter,
                   fm.elidedText(m_labels[std::size_t(v)], Qt::ElideRight, textWidth));
        if (dot) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::danger);
            const double cx = rtl ? textRect.left() - 6 : textRect.right() + 6;
            p.drawEllipse(QPointF(cx, seg.center().y()), 3, 3);
        }
        // The focus ring marks the selected segment, since the arrow keys step from there.
        if (on && hasFocus()) {
            p.setPen(QPen(AppColors::onAccent, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(seg.adjusted(2, 2, -2, -2), 5, 5);
        }
    }
}

void ApViewSlicer::mousePressEvent(QMouseEvent* event)
{
    for (int v = 0; v < 3; ++v)
        if (segmentRect(v).contains(event->position()) && v != m_selected) {
            emit chosen(v);
            return;
        }
    // A press on the margins or on the selected segment is left to the base class, which ignores
    // it so that a parent can handle it.
    QWidget::mousePressEvent(event);
}

void ApViewSlicer::keyPressEvent(QKeyEvent* event)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int step = 0;
    // Arrows follow the screen, not the index: right to left, the Right key goes to the lower
    // view.
    if (event->key() == Qt::Key_Right)
        step = rtl ? -1 : 1;
    else if (event->key() == Qt::Key_Left)
        step = rtl ? 1 : -1;
    const int next = m_selected + step;
    // There is no wrap-around; at either end the key goes on to the base class.
    if (step != 0 && next >= 0 && next <= 2) {
        emit chosen(next);
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace kiv
