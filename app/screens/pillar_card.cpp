/*
 * Draws a pillar as a gradient button in one of two forms: a full card with subtitle and badges
 * that rises under the pointer, or, when a phone factor is given, a slim row scaled by it.
 * Entering and leaving drive a single animation, and paintEvent turns its value into the lift that
 * paintPc draws with. The height methods add up the same fonts and gaps that the paint methods
 * use, so a changed gap must be changed in both places. Positions are worked out left to right and
 * then mirrored for right-to-left languages.
 */
#include "pillar_card.h"

#include "core/theme/app_colors.h"
#include "core/theme/color_mix.h"
#include "core/theme/material_icons.h"
#include "widgets/design_font.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace kiv {

namespace {

// Pixels the card rises. They stay free above it at rest, so the raised card still starts inside
// the widget.
constexpr double kLift = 4;
constexpr int kPadding = 24;
// Room below the card for the shadow, whose lowest layer reaches 6 pixels down at rest and 8 when
// raised.
constexpr int kShadowRoom = 10;

}  // namespace

PillarCard::PillarCard(PillarDef def, std::optional<double> phoneFactor, QWidget* parent)
    : QAbstractButton(parent), m_def(std::move(def)), m_phoneFactor(phoneFactor)
{
    // The route is copied first because remove() edits in place; a route "/a/b" gives
    // "pillar_card_ab".
    setObjectName(QStringLiteral("pillar_card_") + QString(m_def.route).remove(QLatin1Char('/')));
    setText(m_def.title);
    setAccessibleName(m_def.title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, m_phoneFactor ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    m_hover.setDuration(180);
    m_hover.setEasingCurve(QEasingCurve::OutCubic);
    m_hover.setStartValue(0.0);
    m_hover.setEndValue(1.0);
    // The value is not passed on: each step only asks for a repaint, and paintEvent reads the
    // value itself.
    connect(&m_hover, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize PillarCard::sizeHint() const
{
    if (m_phoneFactor) {
        const double f = *m_phoneFactor;
        // The taller of icon tile (22 + 16) and title line, plus 12 above and below, scaled at the
        // end. With a title under 38 high, factor 1 gives 62 and factor 0.8 gives 49.6, rounded up
        // to 50.
        return {240, int(std::ceil((12 * 2 + std::max(22.0 + 16, QFontMetricsF(designFont(this, 17, QFont::Bold)).height())) * f))};
    }
    return {320, heightForWidth(320)};
}

QSize PillarCard::minimumSizeHint() const { return {160, sizeHint().height()}; }

int PillarCard::heightForWidth(int width) const
{
    if (m_phoneFactor)
        return sizeHint().height();
    // The floor keeps a usable wrapping width in very narrow cards: a width of 60 would leave 12,
    // so 40 is used.
    const double inner = std::max(40, width - 2 * kPadding);
    const QFontMetricsF title(designFont(this, 20, QFont::Black));
    const QFontMetricsF sub(designFont(this, 13));
    // The 1000 is only a generous limit to wrap in; the result has the height the wrapped lines
    // need.
    const QRectF subRect = sub.boundingRect(QRectF(0, 0, inner, 1000), Qt::TextWordWrap, m_def.subtitle);
    const double badges = QFontMetricsF(designFont(this, 11, QFont::Bold)).height() + 12;
    // Follows paintPc from top to bottom: lift, padding, 48 tile, gap, title, gap, subtitle, gap,
    // badges, padding, shadow.
    return int(std::ceil(kLift + kPadding + 48 + 16 + title.height() + 6 + subRect.height() + 16 + badges + kPadding + kShadowRoom));
}

void PillarCard::setHovered(bool hovered)
{
    // Phone cards never lift, and a repeated state must not restart the animation.
    if (m_hovered == hovered || m_phoneFactor)
        return;
    m_hovered = hovered;
    // A running animation would ignore start(). Once stopped, it begins at 0 going forward and at
    // its 180 ms end going backward.
    m_hover.stop();
    m_hover.setDirection(hovered ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    m_hover.start();
    update();
}

void PillarCard::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void PillarCard::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void PillarCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_phoneFactor) {
        paintPhone(p);
        return;
    }
    // Outside a running animation the hover flag decides, so a resting card is drawn at exactly 0
    // or 1.
    const double h = m_hover.state() == QAbstractAnimation::Running ? m_hover.currentValue().toDouble() : (m_hovered ? 1.0 : 0.0);
    paintPc(p, h);
}

void PillarCard::paintFocusRing(QPainter& p, const QRectF& card, double radius) const
{
    if (!hasFocus())
        return;
    // Both callers go on drawing without an outline after this, so the ring's pen must not leak
    // out.
    p.save();
    p.setPen(QPen(AppColors::onAccent, 2));
    p.setBrush(Qt::NoBrush);
    // Inset and radius shrink by the same 3 pixels, which keeps the ring parallel to the card's
    // corners: 20 becomes 17, 16 becomes 13.
    p.drawRoundedRect(card.adjusted(3, 3, -3, -3), radius - 3, radius - 3);
    p.restore();
}

void PillarCard::keyPressEvent(QKeyEvent* event)
{
    // Enter opens the pillar, as a tap does (a button's own key is Space only).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// `lift` runs from 0 (at rest) to 1 (fully raised) and moves the card and strengthens its shadow
// together.
void PillarCard::paintPc(QPainter& p, double lift)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Top and bottom move by the same amount, so the card keeps its height: in a widget 200 high
    // it spans 4 to 190 at rest and 0 to 186 when raised.
    const QRectF card = QRectF(rect()).adjusted(0, kLift - kLift * lift, 0, -kShadowRoom - kLift * lift);
    // The shadow: the second colour, deeper under the pointer.
    for (int i = 3; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        // Wider offsets are fainter: at rest the outermost layer has alpha 0.033 and the innermost
        // 0.1, which grows to 0.18 when raised.
        p.setBrush(withAlpha(m_def.colors.second, (0.25 + 0.20 * lift) / (i * 2.5)));
        p.drawRoundedRect(card.translated(0, 2 * i + 2 * lift).adjusted(i, 0, -i, 0), 20, 20);
    }
    QLinearGradient g(rtl ? card.topRight() : card.topLeft(), rtl ? card.bottomLeft() : card.bottomRight());
    g.setColorAt(0, m_def.colors.first);
    g.setColorAt(1, m_def.colors.second);
    p.setBrush(g);
    p.drawRoundedRect(card, 20, 20);
    paintFocusRing(p, card, 20);

    const QRectF inner = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // Flips a left-to-right rectangle inside the padded area and rounds it to whole pixels. With
    // the area at 24 and 272 wide, the 48 tile at 24 lands at 248 in right-to-left.
    const auto mirrored = [&](QRectF r) { return QStyle::visualRect(layoutDirection(), inner.toRect(), r.toRect()); };
    // Icon tile and the forward arrow.
    const QRectF tile(inner.left(), inner.top(), 48, 48);
    p.setBrush(withAlpha(AppColors::onAccent, 0.18));
    p.drawRoundedRect(mirrored(tile), 14, 14);
    const QRect tileRect = mirrored(tile);
    // center() of a 48 wide QRect is left + 23, so 13 less leaves 10 pixels on either side of the
    // 28 pixel icon.
    p.drawPixmap(tileRect.center().x() - 13, tileRect.center().y() - 13, MaterialIcons::icon(m_def.icon, AppColors::onAccent).pixmap(28, 28));
    const QRect arrow = mirrored(QRectF(inner.right() - 22, inner.top() + 13, 22, 22));
    QPixmap arrowIcon = MaterialIcons::icon(QStringLiteral("arrow_forward"), withAlpha(AppColors::onAccent, 0.85)).pixmap(22, 22);
    // Mirroring the rectangle moves the arrow but does not turn it, so the picture is flipped too.
    if (rtl)
        arrowIcon = arrowIcon.transformed(QTransform().scale(-1, 1));
    p.drawPixmap(arrow, arrowIcon);

    double y = tile.bottom() + 16;
    const QFont titleFont = designFont(this, 20, QFont::Black);
    p.setFont(titleFont);
    p.setPen(AppColors::onAccent);
    const double titleHeight = QFontMetricsF(titleFont).height();
    p.drawText(mirrored(QRectF(inner.left(), y, inner.width(), titleHeight)), Qt::AlignLeading | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(m_def.title, Qt::ElideRight, inner.width()));
    y += titleHeight + 6;
    const QFont subFont = designFont(this, 13);
    p.setFont(subFont);
    p.setPen(withAlpha(AppColors::onAccent, 0.70));
    // Measured as in heightForWidth, so the subtitle takes the height that was reserved for it.
    const QRectF subRect = QFontMetricsF(subFont).boundingRect(QRectF(0, 0, inner.width(), 1000), Qt::TextWordWrap, m_def.subtitle);
    p.drawText(mirrored(QRectF(inner.left(), y, inner.width(), subRect.height())), Qt::AlignLeading | Qt::TextWordWrap, m_def.subtitle);
    y += subRect.height() + 16;

    // The two badges: label and value in a translucent pill.
    double x = inner.left();
    const QFont labelFont = designFont(this, 11);
    const QFont valueFont = designFont(this, 11, QFont::Bold);
    for (const auto& [label, value] : {std::pair{m_def.badge1Label, m_def.badge1Value}, std::pair{m_def.badge2Label, m_def.badge2Value}}) {
        const QString labelText = label + QStringLiteral(": ");
        const double lw = QFontMetricsF(labelFont).horizontalAdvance(labelText);
        const double vw = QFontMetricsF(valueFont).horizontalAdvance(value);
        const double bh = QFontMetricsF(valueFont).height() + 8;
        // The 20 is 10 pixels of padding at each end: a label of 40 and a value of 30 make a pill
        // of 90, and the next starts 100 further on.
        const QRectF pill(x, y, lw + vw + 20, bh);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(AppColors::onAccent, 0.16));
        p.drawRoundedRect(mirrored(pill), bh / 2, bh / 2);
        const QRect labelRect = mirrored(QRectF(pill.left() + 10, pill.top(), lw, bh));
        const QRect valueRect = mirrored(QRectF(pill.left() + 10 + lw, pill.top(), vw + 1, bh));
        p.setFont(labelFont);
        p.setPen(withAlpha(AppColors::onAccent, 0.75));
        p.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeading, labelText);
        p.setFont(valueFont);
        p.setPen(AppColors::onAccent);
        p.drawText(valueRect, Qt::AlignVCenter | Qt::AlignLeading, value);
        x += pill.width() + 10;
    }
}

void PillarCard::paintPhone(QPainter& p)
{
    const double f = *m_phoneFactor;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(rtl ? card.topRight() : card.topLeft(), rtl ? card.bottomLeft() : card.bottomRight());
    g.setColorAt(0, m_def.colors.first);
    g.setColorAt(1, m_def.colors.second);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(card, 16, 16);
    paintFocusRing(p, card, 16);
    const QRect inner = card.adjusted(14 * f, 12 * f, -14 * f, -12 * f).toRect();
    // Icon and padding are truncated separately: factor 0.8 gives 17 + 12, a tile of 29.
    const int icon = int(22 * f);
    const int tile = icon + int(16 * f);
    const QRect tileRect = QStyle::visualRect(layoutDirection(), inner, QRect(inner.left(), inner.center().y() - tile / 2, tile, tile));
    p.setBrush(withAlpha(AppColors::onAccent, 0.18));
    p.drawRoundedRect(tileRect, 10 * f, 10 * f);
    p.drawPixmap(tileRect.center().x() - icon / 2, tileRect.center().y() - icon / 2, MaterialIcons::icon(m_def.icon, AppColors::onAccent).pixmap(icon, icon));
    const int arrow = int(20 * f);
    const QRect arrowRect = QStyle::visualRect(layoutDirection(), inner, QRect(inner.right() - arrow, inner.center().y() - arrow / 2, arrow, arrow));
    QPixmap arrowIcon = MaterialIcons::icon(QStringLiteral("arrow_forward"), withAlpha(AppColors::onAccent, 0.85)).pixmap(arrow, arrow);
    if (rtl)
        arrowIcon = arrowIcon.transformed(QTransform().scale(-1, 1));
    p.drawPixmap(arrowRect, arrowIcon);
    const QFont titleFont = designFont(this, 17 * f, QFont::Bold);
    const double textLeft = inner.left() + tile + 12 * f;
    // The title gets what lies between tile and arrow, less gaps of 12 and 8. At factor 1, with
    // the inner area at 14 and 300 wide, that is 313 - 20 - 8 - 64 = 221; a longer title is
    // elided.
    const QRectF textLogical(textLeft, inner.top(), inner.right() - arrow - 8 * f - textLeft, inner.height());
    p.setFont(titleFont);
    p.setPen(AppColors::onAccent);
    p.drawText(QStyle::visualRect(layoutDirection(), inner, textLogical.toRect()), Qt::AlignVCenter | Qt::AlignLeading,
               QFontMetricsF(titleFont).elidedText(m_def.title, Qt::ElideRight, textLogical.width()));
}

}  // namespace kiv
