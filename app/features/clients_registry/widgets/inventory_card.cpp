/*
 * Paints one profile's stock figures by hand with QPainter, with no child widgets. The constructor
 * passes the data and texts to the base box and then fixes the size. From then on paintEvent reads
 * only that kept data, working from the band downwards with a running y, so a change to one height
 * moves everything below it. Left-to-right coordinates are computed first and mirrored just before
 * drawing. The compact flag picks the smaller paddings, fonts and heights throughout, and it also
 * picks the box height, so the two sets must stay in step.
 */
#include "inventory_card.h"

#include "core/theme/app_colors.h"
#include "core/theme/color_mix.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

namespace kiv {

namespace {

// "label: count" on a pale pill of the colour; returns its width.
int chipWidth(const QFont& font, const QString& text) { return QFontMetrics(font).horizontalAdvance(text) + 16; }

}  // namespace

InventoryCard::InventoryCard(InventoryBoxData data, const InventoryBoxTexts& texts, int width, QWidget* parent)
    : InventoryBox(std::move(data), texts, width, QStringLiteral("inventory_card"), parent)
{
    // Set here and not in the base constructor, because boxHeight() is virtual and reads
    // m_data.compact: the override is reachable, and the data stored, only once the base is built.
    setFixedSize(m_width, boxHeight());
}

// Follows the painting order. The strings are given in full even where paintEvent elides them, and
// the restock word is left out unless the profile is low, so the list has six or seven entries. A
// change to the painted wording has to be made here too.
QStringList InventoryCard::shownTexts() const
{
    QStringList texts{m_data.profileName};
    if (m_data.low)
        texts << m_texts.restock;
    texts << QString::number(m_data.available) << m_texts.availableInWarehouse
          << m_texts.inShops + QStringLiteral(": ") + QString::number(m_data.withShop)
          << m_texts.used + QStringLiteral(": ") + QString::number(m_data.used)
          << m_texts.total + QStringLiteral(": ") + QString::number(m_data.total);
    return texts;
}

void InventoryCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Qt::LayoutDirection dir = layoutDirection();
    const QRect all = rect();
    // Mirrors a rectangle inside the widget for right-to-left layouts: in a 300 px wide card, one
    // at x 16 and 50 wide moves to x 234.
    auto vis = [&](const QRect& r) { return QStyle::visualRect(dir, all, r); };
    const Qt::Alignment leading = Qt::AlignLeading | Qt::AlignVCenter;
    const bool compact = m_data.compact;
    const int pad = compact ? 10 : 16;
    const int band = compact ? 34 : 44;
    const QColor colour = m_data.colour;

    // The card and its border.
    const QRectF box = QRectF(all).adjusted(1, 1, -1, -1);
    p.setPen(m_data.low ? QPen(AppColors::stockLowBorder, 2) : QPen(AppColors::outline, 1));
    p.setBrush(AppColors::surface);
    p.drawRoundedRect(box, 14, 14);

    // The band, its top corners rounded with the card.
    QPainterPath bandPath;
    // The path reaches 14 px below the band line with all four corners rounded; subtracting the
    // cut takes off everything under the line, which leaves round corners on top and a straight
    // lower edge.
    bandPath.addRoundedRect(QRectF(2, 2, width() - 4, band + 12), 12, 12);
    QPainterPath cut;
    cut.addRect(QRectF(0, band, width(), 20));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(bandPath.subtracted(cut));

    // Stays 0 for a profile that is not low, so the name then gets the whole row.
    int badgeWidth = 0;
    const QFont badgeFont = sized(compact ? 9 : 10, QFont::Black);
    if (m_data.low) {
        badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(m_texts.restock) + 12;
        const QRect badge = vis(QRect(width() - pad - badgeWidth, 2 + (band - 18) / 2, badgeWidth, 18));
        p.setBrush(AppColors::surface);
        p.drawRoundedRect(badge, 9, 9);
        p.setFont(badgeFont);
        p.setPen(AppColors::restock);
        p.drawText(badge, Qt::AlignCenter, m_texts.restock);
        // Adds the gap to the name. At width 300 and pad 16, a 50 px word makes a 62 px badge, 70
        // with the gap, which leaves the name 300 - 32 - 70 = 198 px.
        badgeWidth += 8;
    }
    const QFont nameFont = sized(compact ? 13 : 16, QFont::Black);
    p.setFont(nameFont);
    p.setPen(AppColors::onAccent);
    const QRect nameRect(pad, 2, width() - 2 * pad - badgeWidth, band);
    p.drawText(vis(nameRect), leading, QFontMetrics(nameFont).elidedText(m_data.profileName, Qt::ElideRight, nameRect.width()));

    // The stock.
    int y = band + (compact ? 8 : 12);
    const QFont countFont = sized(compact ? 24 : 32, QFont::Bold);
    const int countHeight = QFontMetrics(countFont).height();
    p.setFont(countFont);
    p.setPen(colour);
    p.drawText(vis(QRect(pad, y, width() - 2 * pad, countHeight)), leading, QString::number(m_data.available));
    y += countHeight;
    const QFont captionFont = sized(compact ? 11 : 12, QFont::Normal);
    const int captionHeight = QFontMetrics(captionFont).height();
    p.setFont(captionFont);
    p.setPen(AppColors::neutral);
    const QRect caption(pad, y, width() - 2 * pad, captionHeight);
    p.drawText(vis(caption), leading, QFontMetrics(captionFont).elidedText(m_texts.availableInWarehouse, Qt::ElideRight, caption.width()));
    y += captionHeight + (compact ? 8 : 10);

    // The fill bar.
    const int barHeight = compact ? 6 : 8;
    // Equal padding on both sides makes the track its own mirror image, so only the filled part
    // goes through vis.
    const QRect track(pad, y, width() - 2 * pad, barHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::stockTrack);
    p.drawRoundedRect(track, barHeight / 2.0, barHeight / 2.0);
    if (m_data.fill > 0) {
        // At least as wide as it is high, so that a tiny stock still shows as a round dot: a 268
        // px track at fill 0.01 gives 2 px, raised to 8. A fill of 0 draws nothing.
        const QRect filled(track.left(), track.top(), std::max(barHeight, int(track.width() * m_data.fill)), barHeight);
        p.setBrush(colour);
        p.drawRoundedRect(vis(filled), barHeight / 2.0, barHeight / 2.0);
    }
    y += barHeight + (compact ? 10 : 14);

    // The chips and the total: on one line where it fits, else the total below.
    const QFont strong = sized(compact ? 11 : 12, QFont::Bold);
    const QFont plain = sized(compact ? 10 : 11, QFont::DemiBold);
    const QString inShops = m_texts.inShops + QStringLiteral(": ") + QString::number(m_data.withShop);
    const QString used = m_texts.used + QStringLiteral(": ") + QString::number(m_data.used);
    const QString total = m_texts.total + QStringLiteral(": ") + QString::number(m_data.total);
    const int chipHeight = compact ? 20 : 24;
    int x = pad;
    // Draws one chip at x and moves x past it with a 6 px gap, so the order of the calls is the
    // order on the line. The width is capped at the room left before the right padding, and a
    // capped chip elides its text.
    auto chip = [&](const QString& text, const QColor& ink, bool emphasised) {
        const QFont& f = emphasised ? strong : plain;
        const int w = std::min(chipWidth(f, text), width() - pad - x);
        const QRect r = vis(QRect(x, y, w, chipHeight));
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(ink, emphasised ? 0.12 : 0.10));
        p.drawRoundedRect(r, 6, 6);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(r, Qt::AlignCenter, QFontMetrics(f).elidedText(text, Qt::ElideRight, w - 8));
        x += w + 6;
    };
    chip(inShops, colour, true);
    chip(used, AppColors::neutral, false);
    const int totalWidth = QFontMetrics(plain).horizontalAdvance(total) + 2;
    int totalY = y;
    if (x + totalWidth > width() - pad) {
        x = pad;
        totalY = y + chipHeight + 4;
    }
    p.setFont(plain);
    p.setPen(AppColors::neutral);
    p.drawText(vis(QRect(x, totalY, width() - pad - x, chipHeight)), leading, total);
}

}  // namespace kiv
