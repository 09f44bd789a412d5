/*
 * Paints a row from its two ends inward: the badge and the amount are measured and drawn first,
 * and on a wide row the space left between them is split into two text blocks. On mobile those
 * blocks are stacked below at full width instead. Both sizeHint and paint depend on m_mobile, so
 * the view has to lay out its rows again after setMobile. Rectangles are mirrored by hand for
 * right-to-left rows.
 */
#include "online_sales_feed_delegate.h"

#include "core/theme/app_colors.h"
#include "features/vending/models/online_sales_feed_model.h"

#include <QFontDatabase>
#include <QPainter>

namespace kiv {

namespace {

using M = OnlineSalesFeedModel;

// Works on its own copy of the font. Sizes are in pixels so that the text keeps fitting the fixed
// row heights whatever point size the view uses.
QFont sized(QFont font, int pixels, int weight)
{
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QFont mono(const QFont& base, int pixels)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixels);
    Q_UNUSED(base);
    return f;
}

// Draws `text` at the start (or end) of `box`, answering the width it took.
int drawAt(QPainter* p, const QRect& box, const QString& text, bool atEnd, bool rtl, int vertical)
{
    // True when exactly one of the two flags holds: the end of a left-to-right row or the start of
    // a right-to-left one.
    const bool right = atEnd != rtl;
    const QString shown = p->fontMetrics().elidedText(text, Qt::ElideRight, box.width());
    p->drawText(box, vertical | (right ? Qt::AlignRight : Qt::AlignLeft), shown);
    return p->fontMetrics().horizontalAdvance(shown);
}

}  // namespace

QSize OnlineSalesFeedDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The heights must agree with the offsets in paint. On mobile the badge takes pixels 10 to 33
    // of the row, the reference block 42 to 75 and the package block 81 to 110, which just fits in
    // 112.
    return {option.rect.width(), m_mobile ? 112 : 64};
}

void OnlineSalesFeedDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view uses one painter for its rows, so pen, brush, font and hints are put back at the
    // end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool rtl = option.direction == Qt::RightToLeft;
    const QRect r = option.rect.adjusted(0, 10, 0, -10);
    // The first row has no line, which leaves lines only between rows.
    if (index.row() > 0) {
        p->setPen(AppColors::outline);
        p->drawLine(option.rect.topLeft(), option.rect.topRight());
    }
    const QFont base = option.font;
    const QString wallet = index.data(M::WalletRole).toString();
    const QColor colour = index.data(M::WalletColourRole).value<QColor>();
    const QString amount = index.data(M::AmountRole).toString();

    // The badge.
    p->setFont(sized(base, 11, 700));
    // Measured after the bold font is set; the 16 px leave 8 on each side of the centred text.
    const int badgeW = p->fontMetrics().horizontalAdvance(wallet) + 16;
    // In a 64 px row starting at 0, r spans 10 to 53 and its centre is 31, so the 24 px badge
    // starts at 19.
    const int badgeTop = m_mobile ? r.top() : r.center().y() - 12;
    const QRect badge(rtl ? r.right() - badgeW : r.left(), badgeTop, badgeW, 24);
    QColor fill = colour;
    fill.setAlphaF(0.12f);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(badge, 6, 6);
    p->setPen(colour);
    p->drawText(badge, Qt::AlignCenter, wallet);

    // The amount.
    p->setFont(sized(base, 14, 700));
    const int amountW = p->fontMetrics().horizontalAdvance(amount);
    const QRect amountBox(rtl ? r.left() : r.right() - amountW, badgeTop, amountW, 24);
    p->setPen(AppColors::vendingAmount);
    p->drawText(amountBox, Qt::AlignCenter, amount);

    // Splits the box in two and pulls both texts towards the middle: a 34 px box gives rows 0 to
    // 16 and 18 to 33. Font and pen are set before each drawAt, which measures with the painter's
    // current font.
    const auto twoLines = [&](const QRect& box, int role1, int role2, bool atEnd, const QFont& f1, const QColor& c1,
                              const QFont& f2, const QColor& c2) {
        p->setFont(f1);
        p->setPen(c1);
        drawAt(p, box.adjusted(0, 0, 0, -box.height() / 2), index.data(role1).toString(), atEnd, rtl, Qt::AlignBottom);
        p->setFont(f2);
        p->setPen(c2);
        drawAt(p, box.adjusted(0, box.height() / 2 + 1, 0, 0), index.data(role2).toString(), atEnd, rtl, Qt::AlignTop);
    };
    const QFont refFont = sized(base, 13, 700);
    const QFont phoneFont = sized(base, 11, 400);
    const QFont packageFont = sized(base, 12, 600);
    const QFont pinFont = mono(base, 11);
    if (m_mobile) {
        const QRect refBox(r.left(), badgeTop + 24 + 8, r.width(), 34);
        twoLines(refBox, M::ReferenceRole, M::PhoneTimeRole, false, refFont, AppColors::onSurface, phoneFont,
                 AppColors::onSurfaceMuted);
        const QRect packageBox(r.left(), refBox.bottom() + 6, r.width(), 30);
        twoLines(packageBox, M::PackageRole, M::PinRole, false, packageFont, AppColors::onSurface, pinFont,
                 AppColors::onSurfaceSecondary);
    } else {
        // With a 600 px row, a 60 px badge and an 80 px amount, the middle is 600 - 72 - 96 = 432
        // px. The reference gets 55 percent, rounded down to 237, and after an 8 px gap the
        // package gets 187.
        const int middleStart = badgeW + 12;
        const int middleEnd = amountW + 16;
        const QRect middle = rtl ? r.adjusted(middleEnd, 0, -middleStart, 0) : r.adjusted(middleStart, 0, -middleEnd, 0);
        const int half = middle.width() * 55 / 100;
        const QRect refBox = rtl ? middle.adjusted(middle.width() - half, 0, 0, 0) : middle.adjusted(0, 0, half - middle.width(), 0);
        const QRect packageBox = rtl ? middle.adjusted(0, 0, -half - 8, 0) : middle.adjusted(half + 8, 0, 0, 0);
        twoLines(refBox, M::ReferenceRole, M::PhoneTimeRole, false, refFont, AppColors::onSurface, phoneFont,
                 AppColors::onSurfaceMuted);
        twoLines(packageBox, M::PackageRole, M::PinRole, true, packageFont, AppColors::onSurface, pinFont,
                 AppColors::onSurfaceSecondary);
    }
    p->restore();
}

}  // namespace kiv
