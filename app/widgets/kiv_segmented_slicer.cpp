/*
 * Lays out, paints and handles input for a tab strip whose geometry is recomputed by relayout()
 * whenever width, items, font or density change. Segments are stored in unscrolled, left-to-right
 * coordinates, and segmentRect() turns them into widget coordinates for painting, the focus ring
 * and hit tests alike. Clicks and keys only emit changed(); the highlight moves when the owner
 * answers with setSelectedIndex(), which starts the fade and, in the track layout, scrolls the tab
 * into view. Dragging, the wheel and the scroll animation all move the track through setOffset(),
 * which keeps the offset within its limits.
 */
#include "kiv_segmented_slicer.h"

#include "core/theme/app_colors.h"
#include "core/theme/color_mix.h"
#include "core/theme/material_icons.h"
#include "widgets/design_font.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QWheelEvent>

#include <cmath>

namespace kiv {

namespace {

// One switch shared by every strip in the process, read when a selection or a reveal starts.
bool s_animations = true;

constexpr double kWideGap = 6;
constexpr double kStackedGap = 4;
constexpr double kTrackGap = 6;
constexpr double kTrackIcon = 15;
constexpr double kTrackIconGap = 6;
constexpr double kTrackLabelPx = 12;
constexpr double kTrackSidePadding = 10;
// A press becomes a drag only beyond this distance: 4 pixels of movement still count as a click, 5
// don't.
constexpr int kDragSlop = 4;

QFont labelFont(const QWidget* w, double px, bool selected, double letterSpacing = 0)
{
    QFont f = designFont(w, px, selected ? QFont::Bold : QFont::DemiBold);
    if (letterSpacing > 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

// The order of the array matters: selected fill, unselected ink, track background, track border.
KivSlicerColors slicerColours(const std::array<QColor, 4>& c) { return {c[0], c[1], c[2], c[3]}; }

}  // namespace

KivSlicerColors kivSlicerColors(KivSlicerTheme theme, bool onDark)
{
    KivSlicerColors c;
    switch (theme) {
    case KivSlicerTheme::crimsonRed:
        c = slicerColours(AppColors::systemSlicer);
        if (onDark) {
            c.trackBackground = AppColors::systemSlicerOnDarkTrack[0];
            c.trackBorder = AppColors::systemSlicerOnDarkTrack[1];
        }
        break;
    case KivSlicerTheme::royalBlue:
        c = slicerColours(AppColors::clientsSlicer);
        break;
    case KivSlicerTheme::emeraldGreen:
        c = slicerColours(AppColors::financeSlicer);
        break;
    }
    // This runs after the switch because it replaces the ink that the theme has just set.
    if (onDark)
        c.unselected = AppColors::onSurfaceSubtle;
    return c;
}

void KivSegmentedSlicer::setAnimationsEnabled(bool on) { s_animations = on; }

KivSegmentedSlicer::KivSegmentedSlicer(std::vector<KivSlicerTabItem> items, int selectedIndex, KivSlicerTheme theme,
                                       QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_theme(theme), m_fade(this, selectedIndex, 180, QEasingCurve::OutCubic)
{
    setObjectName(QStringLiteral("kiv_segmented_slicer"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_scroll.setDuration(220);
    m_scroll.setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step goes through setOffset(), so a strip that is resized during the
    // animation still can't scroll past its new limit.
    connect(&m_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toDouble()); });
    // The fade already holds the selected index here, and relayout() reads it to decide whether a
    // track needs a reveal.
    relayout();
}

void KivSegmentedSlicer::setItems(std::vector<KivSlicerTabItem> items)
{
    m_items = std::move(items);
    relayout();
    update();
}

// When the fade reports no change, nothing scrolls or repaints. Otherwise the fade must have the
// new index before revealSelected() runs, since that method reads it from there.
void KivSegmentedSlicer::setSelectedIndex(int index)
{
    if (!m_fade.select(index, s_animations))
        return;
    if (m_layout == SlicerLayout::compactTrack)
        revealSelected(true);
    update();
}

// A theme changes colours only, so a repaint is enough and the segments stay valid.
void KivSegmentedSlicer::setTheme(KivSlicerTheme theme)
{
    m_theme = theme;
    update();
}

void KivSegmentedSlicer::setOnDark(bool onDark)
{
    m_onDark = onDark;
    update();
}

void KivSegmentedSlicer::setDense(bool dense)
{
    m_dense = dense;
    relayout();
}

// Whether a size is present, not its value, enters the height calculation; relayout() applies that
// height and repaints.
void KivSegmentedSlicer::setStackedLabelSize(std::optional<double> size)
{
    m_stackedLabelSize = size;
    relayout();
}

// The height belongs to the current layout, so it changes when the width or the tab count switches
// the layout. The width is only a suggestion, as the horizontal policy is expanding.
QSize KivSegmentedSlicer::sizeHint() const { return {360, slicerHeight(m_layout, m_dense, m_stackedLabelSize.has_value())}; }

QSize KivSegmentedSlicer::minimumSizeHint() const { return {48, sizeHint().height()}; }

double KivSegmentedSlicer::minimumTabWidth() const { return compactTrackMinTabWidth(width(), int(m_items.size())); }

// The inset is 1 pixel for the border plus the layout's padding, the same on all four sides.
QRectF KivSegmentedSlicer::innerArea() const
{
    const double inset = 1 + slicerPadding(m_layout);
    return QRectF(rect()).adjusted(inset, inset, -inset, -inset);
}

// The part of the content that doesn't fit: 500 pixels of tabs in an inner width of 340 give 160,
// and tabs that fit give 0.
double KivSegmentedSlicer::maxScrollOffset() const
{
    if (m_layout != SlicerLayout::compactTrack)
        return 0;
    return std::max(0.0, m_contentWidth - innerArea().width());
}

double KivSegmentedSlicer::trackTabWidth(const KivSlicerTabItem& item) const
{
    // Measured in the bold weight so that selecting a tab never moves the others.
    const QFontMetricsF fm(labelFont(this, kTrackLabelPx, true, 0.1));
    // The fixed parts add up to 10 * 2 + 15 + 6 = 41, so a label 50 pixels wide needs 91. A larger
    // minimum width wins over that.
    const double content = kTrackSidePadding * 2 + kTrackIcon + kTrackIconGap + fm.horizontalAdvance(item.label);
    return std::max(minimumTabWidth(), content);
}

// Settles layout, height, segments and scroll in that order, as each step uses the one before. It
// can run repeatedly with no change in its result.
void KivSegmentedSlicer::relayout()
{
    const SlicerLayout layout = slicerLayoutFor(width(), int(m_items.size()));
    // This must be worked out before m_layout is overwritten. The first pass counts as entering
    // the track too, although m_layout then holds only its default.
    const bool enteredTrack = layout == SlicerLayout::compactTrack && (!m_layoutKnown || m_layout != layout);
    m_layout = layout;
    m_layoutKnown = true;
    const int h = slicerHeight(m_layout, m_dense, m_stackedLabelSize.has_value());
    // Setting the height can resize the strip and so call this method again through resizeEvent().
    // The test ends that recursion, because the second pass finds the height already right.
    if (height() != h || minimumHeight() != h)
        setFixedHeight(h);
    computeSegments();
    // Wider space or fewer tabs can lower the limit: an offset of 160 becomes 100 when only 100
    // pixels remain to scroll.
    if (m_layout != SlicerLayout::compactTrack)
        m_offset = 0;
    else
        m_offset = std::clamp(m_offset, 0.0, maxScrollOffset());
    // A track that appears on a later tab shows it in the middle at once.
    if (enteredTrack && m_fade.selected() > 0)
        m_revealPending = true;
    if (m_layout != SlicerLayout::compactTrack)
        m_revealPending = false;
    // Until the strip is visible its width may be provisional, so the flag stays set and the
    // relayout in showEvent() carries out the reveal.
    if (m_revealPending && isVisible()) {
        m_revealPending = false;
        revealSelected(false);
    }
    update();
}

void KivSegmentedSlicer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
}

void KivSegmentedSlicer::computeSegments()
{
    m_segments.clear();
    const int n = int(m_items.size());
    // Without tabs the even split below would divide by zero, and the track's content width would
    // come out negative.
    if (n == 0) {
        m_contentWidth = 0;
        return;
    }
    const QRectF area = innerArea();
    if (m_layout == SlicerLayout::compactTrack) {
        // Track segments start at 0 horizontally, and segmentRect() adds the inner left edge
        // later. Their vertical position is already in widget coordinates.
        double x = 0;
        for (const KivSlicerTabItem& item : m_items) {
            const double w = trackTabWidth(item);
            m_segments.emplace_back(x, area.top(), w, area.height());
            x += w + kTrackGap;
        }
        // Takes off the gap added after the last tab: three tabs of 100 end with x = 318, and the
        // content is 312 wide.
        m_contentWidth = x - kTrackGap;
        return;
    }
    const double gap = m_layout == SlicerLayout::wide ? kWideGap : kStackedGap;
    // The gaps come off first, then the rest is split evenly: four stacked tabs in 340 pixels get
    // (340 - 12) / 4 = 82 each. A strip narrower than its gaps gets zero width.
    const double w = std::max(0.0, (area.width() - gap * (n - 1)) / n);
    for (int i = 0; i < n; ++i)
        m_segments.emplace_back(area.left() + i * (w + gap), area.top(), w, area.height());
    m_contentWidth = area.width();
}

// An index outside the list gives an empty rectangle. The scroll shift comes before the mirroring,
// so right to left a growing offset moves the tabs to the right.
QRectF KivSegmentedSlicer::segmentRect(int index) const
{
    if (index < 0 || index >= int(m_segments.size()))
        return {};
    QRectF r = m_segments[size_t(index)];
    if (m_layout == SlicerLayout::compactTrack)
        r.translate(innerArea().left() - m_offset, 0);
    // In a strip 400 wide, a tab spanning 10 to 90 moves to 310 to 390.
    if (layoutDirection() == Qt::RightToLeft)
        r.moveLeft(width() - r.right());
    return r;
}

int KivSegmentedSlicer::segmentAt(const QPointF& point) const
{
    // Tabs scrolled out under the padding or border still have rectangles there, and this keeps
    // them from being hit. A point in a gap between tabs also gives -1.
    if (m_layout == SlicerLayout::compactTrack && !innerArea().contains(point))
        return -1;
    for (int i = 0; i < int(m_segments.size()); ++i)
        if (segmentRect(i).contains(point))
            return i;
    return -1;
}

void KivSegmentedSlicer::setOffset(double offset)
{
    const double clamped = std::clamp(offset, 0.0, maxScrollOffset());
    if (clamped == m_offset)
        return;
    m_offset = clamped;
    update();
}

void KivSegmentedSlicer::revealSelected(bool animate)
{
    if (m_layout != SlicerLayout::compactTrack)
        return;
    if (m_fade.selected() < 0 || m_fade.selected() >= int(m_segments.size()))
        return;
    const QRectF tab = m_segments[size_t(m_fade.selected())];
    const double target = revealOffset(tab.left(), tab.width(), innerArea().width(), maxScrollOffset());
    // A running animation is stopped before either branch, or its next step would overwrite the
    // new offset.
    m_scroll.stop();
    if (animate && s_animations && isVisible() && target != m_offset) {
        m_scroll.setStartValue(m_offset);
        m_scroll.setEndValue(target);
        m_scroll.start();
    } else {
        setOffset(target);
    }
}

void KivSegmentedSlicer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void KivSegmentedSlicer::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A font change alters the measured tab widths, so a repaint alone would leave the labels in
    // stale segments.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        relayout();
}

void KivSegmentedSlicer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KivSlicerColors c = colors();
    p.setPen(QPen(c.trackBorder, 1));
    p.setBrush(c.trackBackground);
    // The half pixel inset centres the 1 pixel border line on the pixel grid and keeps it inside
    // the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // Keeps half-scrolled tabs off the outer border, with one pixel to spare for smoothed edges.
    p.setClipRect(innerArea().adjusted(-1, -1, 1, 1));
    for (int i = 0; i < int(m_segments.size()); ++i) {
        const QRectF r = segmentRect(i);
        if (r.right() < 0 || r.left() > width())
            continue;
        paintSegment(p, i, r);
    }
    // The selection may lie outside the list, so it's checked before use. The ring comes after the
    // segments, or the tab's fill would cover it.
    const int selected = selectedIndex();
    if (hasFocus() && selected >= 0 && selected < int(m_segments.size())) {
        // Inside the filled tab, in the ink of its label: it shows on every theme's fill.
        p.setPen(QPen(AppColors::onAccent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(segmentRect(selected).adjusted(3, 3, -3, -3), 6, 6);
    }
}

// The fill's opacity and the ink follow the fade, while the weight flips halfway: at 0.25 the fill
// is a quarter opaque and the label still semi-bold, from 0.5 on it is bold.
void KivSegmentedSlicer::paintSegment(QPainter& p, int index, const QRectF& r) const
{
    const KivSlicerColors c = colors();
    const double s = m_fade.selectedness(index);
    const bool selected = s >= 0.5;
    if (s > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(c.selected, s));
        p.drawRoundedRect(r, 8, 8);
    }
    const QColor ink = blend(c.unselected, AppColors::onAccent, s);
    const KivSlicerTabItem& item = m_items[size_t(index)];
    const bool rtl = layoutDirection() == Qt::RightToLeft;

    if (m_layout == SlicerLayout::stacked) {
        const double iconSize = m_dense ? 14 : 16;
        const double vpad = m_dense ? 1 : 2;
        const double gap = m_dense ? 1 : 2;
        const QRectF content = r.adjusted(3, vpad, -3, -vpad);
        // The custom label size applies to dense strips only, where it also turns on the second
        // line. Other stacked strips keep 10.5 and can always use two lines.
        const double labelPx = m_dense ? m_stackedLabelSize.value_or(10) : 10.5;
        const bool twoLines = !m_dense || m_stackedLabelSize.has_value();
        QFont f = labelFont(this, labelPx, selected);
        const QFontMetricsF fm(f);
        QString text = item.label;
        // A single line shrinks by the ratio of room to text, so 80 pixels of text in 60 get three
        // quarters of the size. The width check avoids a font size of zero.
        if (!twoLines && fm.horizontalAdvance(text) > content.width() && content.width() > 0)
            f.setPointSizeF(f.pointSizeF() * content.width() / fm.horizontalAdvance(text));
        const QFontMetricsF fitted(f);
        const double lineHeight = fitted.height() * (twoLines && !m_dense ? 1.15 : 1.1);
        // The second line is reserved only when the label is too wide for one, which keeps short
        // labels centred with their icon.
        const double textHeight = twoLines && fitted.horizontalAdvance(text) > content.width() ? lineHeight * 2 : lineHeight;
        // Icon, gap and text are centred as one block; if they're too tall, the block starts at
        // the top edge instead of above it.
        const double top = content.top() + std::max(0.0, (content.height() - iconSize - gap - textHeight) / 2);
        const QPixmap icon = MaterialIcons::icon(item.icon, ink).pixmap(int(iconSize), int(iconSize));
        p.drawPixmap(QPointF(r.center().x() - iconSize / 2, top), icon);
        p.setFont(f);
        p.setPen(ink);
        const QRectF textRect(content.left(), top + iconSize + gap, content.width(), textHeight);
        // The label may fill two lines less one average character, which leaves some slack for the
        // room lost where a line breaks between words.
        if (twoLines)
            text = fitted.elidedText(text, Qt::ElideRight, content.width() * 2 - fitted.averageCharWidth());
        p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | (twoLines ? Qt::TextWordWrap : 0), text);
        return;
    }

    const bool track = m_layout == SlicerLayout::compactTrack;
    const double iconSize = track ? kTrackIcon : 16;
    const double gap = track ? kTrackIconGap : 8;
    const double side = track ? kTrackSidePadding : 14;
    const QFont f = labelFont(this, track ? kTrackLabelPx : 13.5, selected, 0.1);
    const QFontMetricsF fm(f);
    // A wide tab of 120 leaves 120 - 28 - 16 - 8 = 68 for its label, which is elided to that.
    // Track labels aren't cut, since trackTabWidth() sized the tab for them.
    const double room = std::max(0.0, r.width() - side * 2 - iconSize - gap);
    const QString text = track ? item.label : fm.elidedText(item.label, Qt::ElideRight, room);
    const double rowWidth = iconSize + gap + std::min(fm.horizontalAdvance(text), room + 1);
    const double start = r.center().x() - rowWidth / 2;
    // Right to left, the icon takes the right end of the centred row and the text the left.
    const double iconX = rtl ? start + rowWidth - iconSize : start;
    const double textX = rtl ? start : start + iconSize + gap;
    const QPixmap icon = MaterialIcons::icon(item.icon, ink).pixmap(int(iconSize), int(iconSize));
    p.drawPixmap(QPointF(iconX, r.center().y() - iconSize / 2), icon);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(textX, r.top(), rowWidth - iconSize - gap + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

void KivSegmentedSlicer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressAt = event->position();
    // Moves are measured from this starting offset, not from the last move, so a drag that hits
    // the limit and comes back stays under the pointer.
    m_pressOffset = m_offset;
    m_dragged = false;
}

void KivSegmentedSlicer::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt || m_layout != SlicerLayout::compactTrack)
        return;
    const double dx = event->position().x() - m_pressAt->x();
    // Once set, this stays set until the next press, so a drag that returns to its start doesn't
    // end as a click. Outside the track layout it's never set here.
    if (std::abs(dx) > kDragSlop)
        m_dragged = true;
    if (m_dragged) {
        m_scroll.stop();
        // Left to right, moving 10 pixels left raises the offset by 10. Right to left the sign
        // flips to match segmentRect().
        setOffset(m_pressOffset + (layoutDirection() == Qt::RightToLeft ? dx : -dx));
    }
}

void KivSegmentedSlicer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressAt)
        return;
    m_pressAt.reset();
    if (m_dragged)
        return;
    // The tab under the release point counts, not the one pressed. Clicking the selected tab emits
    // as well, so receivers must accept an unchanged index.
    const int index = segmentAt(event->position());
    if (index >= 0)
        emit changed(index);
}

void KivSegmentedSlicer::wheelEvent(QWheelEvent* event)
{
    // With nothing to scroll, the event is left for a parent, so a page around the strip can still
    // scroll.
    if (m_layout != SlicerLayout::compactTrack || maxScrollOffset() <= 0) {
        event->ignore();
        return;
    }
    const QPoint delta = event->angleDelta();
    // The stronger axis decides, which lets a vertical wheel move the track. A usual notch of 120
    // scrolls 60 pixels.
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    m_scroll.stop();
    setOffset(m_offset - step / 2.0);
    event->accept();
}

void KivSegmentedSlicer::keyPressEvent(QKeyEvent* event)
{
    const int n = int(m_items.size());
    // The upper bound is held at 0 for an empty list, because std::clamp needs bounds in order.
    const int selected = std::clamp(selectedIndex(), 0, std::max(0, n - 1));
    // The arrows go the way they point: right to left, the next tab stands to the left.
    const int forward = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    int wanted = -1;
    switch (event->key()) {
    case Qt::Key_Right:
        wanted = selected + forward;
        break;
    case Qt::Key_Left:
        wanted = selected - forward;
        break;
    case Qt::Key_Home:
        wanted = 0;
        break;
    case Qt::Key_End:
        wanted = n - 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Arrow, Home and End keys are consumed even when they lead nowhere. There's no wrapping: with
    // three tabs, a step past index 2 gives 3 and is dropped.
    event->accept();
    if (wanted >= 0 && wanted < n && wanted != selectedIndex())
        emit changed(wanted);
}

void KivSegmentedSlicer::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The focus ring is drawn only while the strip has focus, so gaining it needs a repaint, as
    // does losing it below.
    update();
}

void KivSegmentedSlicer::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

}  // namespace kiv
