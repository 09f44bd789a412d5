/*
 * Draws a bar of equal segments with icon and label and reports which one was tapped. segmentRect
 * is the shared geometry: painting, hit testing and the height calculation use it, so they agree
 * in both layout directions. A tap only emits segmentTapped; the highlight moves when the owner
 * calls setSelectedIndex, and m_fade then supplies the strength of each segment's highlight while
 * painting.
 */
#include "mobile_pane_bar.h"

#include "core/theme/app_colors.h"
#include "core/theme/color_mix.h"
#include "core/theme/material_icons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace kiv {

namespace {

// Shared by all bars in the program, and read at the moment a selection changes.
bool s_animations = true;

constexpr int kIconSize = 18;
constexpr int kBarHeight = 64;
constexpr int kInset = 6;
constexpr double kLabelPt = 10.5;

}  // namespace

void MobilePaneBar::setAnimationsEnabled(bool on) { s_animations = on; }

MobilePaneBar::MobilePaneBar(std::vector<MobilePaneItem> items, int selectedIndex, QColor accent, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_accent(std::move(accent)), m_fade(this, selectedIndex, 180)
{
    setObjectName(QStringLiteral("mobile_pane_bar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MobilePaneBar::setItems(std::vector<MobilePaneItem> items)
{
    m_items = std::move(items);
    updateGeometry();
    update();
}

void MobilePaneBar::setSelectedIndex(int index)
{
    if (m_fade.select(index, s_animations))
        update();
}

QSize MobilePaneBar::sizeHint() const { return {240, barHeight()}; }
QSize MobilePaneBar::minimumSizeHint() const { return {int(m_items.size()) * 48, barHeight()}; }

QFont MobilePaneBar::labelFont(bool selected) const
{
    QFont f = font();
    f.setPointSizeF(kLabelPt);
    f.setWeight(selected ? QFont::ExtraBold : QFont::DemiBold);
    return f;
}

// Adds one text line when a label does not fit its segment. It measures in the selected weight, so
// the height does not change with the selection. With four items in a bar 252 px wide, a segment
// has 60 px and a label 52.
int MobilePaneBar::barHeight() const
{
    const QFontMetrics metrics(labelFont(true));
    for (int i = 0; i < int(m_items.size()); ++i)
        if (metrics.horizontalAdvance(m_items[size_t(i)].label) > segmentRect(i).width() - 8)
            return kBarHeight + metrics.lineSpacing();
    return kBarHeight;
}

void MobilePaneBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The height depends on the width, which is known only after a resize. Asking for a new layout
    // only on a difference lets the resizing settle.
    if (barHeight() != height())
        updateGeometry();
}

QRect MobilePaneBar::segmentRect(int index) const
{
    if (m_items.empty() || index < 0 || index >= int(m_items.size()))
        return {};
    const int count = int(m_items.size());
    // The extra pixel at the bottom keeps the segments clear of the outline drawn there.
    const QRect area = rect().adjusted(kInset, kInset, -kInset, -kInset - 1);
    // Both edges come from the full width, so rounding leaves no gap and the last segment ends
    // flush: 100 px over three items gives 33, 33 and 34.
    const int left = area.left() + area.width() * index / count;
    const int right = area.left() + area.width() * (index + 1) / count;
    const QRect logical(left, area.top(), right - left, area.height());
    return QStyle::visualRect(layoutDirection(), rect(), logical);
}

int MobilePaneBar::segmentAt(const QPoint& point) const
{
    for (int i = 0; i < int(m_items.size()); ++i)
        if (segmentRect(i).contains(point))
            return i;
    return -1;
}

void MobilePaneBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), AppColors::surface);
    p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::outline);

    for (int i = 0; i < int(m_items.size()); ++i) {
        const QRect r = segmentRect(i);
        const double s = m_fade.selectedness(i);
        const QColor ink = blend(AppColors::paneInactive, m_accent, s);
        if (s > 0) {
            p.setPen(QPen(withAlpha(m_accent, 0.35 * s), 1));
            p.setBrush(withAlpha(m_accent, 0.10 * s));
            p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        }
        const QPixmap icon = MaterialIcons::icon(m_items[size_t(i)].icon, ink).pixmap(kIconSize, kIconSize);
        p.drawPixmap(r.center().x() - kIconSize / 2, r.top() + 5, icon);

        // The weight cannot fade like the colour, so it switches halfway.
        const QFont f = labelFont(s >= 0.5);
        p.setFont(f);
        p.setPen(ink);
        const int textTop = r.top() + 7 + kIconSize;
        const QRect textArea(r.left() + 4, textTop, r.width() - 8, r.bottom() - textTop);
        // Allows about two lines' worth of text, since the label is word-wrapped below; a longer
        // one ends in an ellipsis.
        const QString text = QFontMetrics(f).elidedText(m_items[size_t(i)].label, Qt::ElideRight, textArea.width() * 2);
        p.drawText(textArea, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    }
}

void MobilePaneBar::mousePressEvent(QMouseEvent* event)
{
    // Accepting the left press makes Qt send the matching release here; other buttons pass on to
    // the parent.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void MobilePaneBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The release position decides, so sliding to another segment before letting go picks that
    // one, and letting go outside them picks none.
    const int index = segmentAt(event->position().toPoint());
    if (index >= 0)
        emit segmentTapped(index);
}

}  // namespace kiv
