/*
 * Draws one transaction row entirely by hand: a date chip at the leading edge, a title over an
 * elided line, and coloured amount badges. The strings come from the model's roles. The badges are
 * measured first, and the text gets the width they leave, or the badges move below it in the
 * narrow layout. The narrow flag steers both the painting and the row height, so the two must
 * change together. Right-to-left lists get the same geometry mirrored.
 */
#include "adjustable_transaction_delegate.h"

#include "core/theme/app_colors.h"
#include "features/clients_registry/models/adjustable_transaction_model.h"
#include "features/clients_registry/utils/adjustment_request_text.h"

#include <QPainter>
#include <QPainterPath>

namespace kiv {

namespace {

struct BadgeColours {
    QColor fill;
    QColor ink;
};

// A tone that is neither negative nor positive takes the neutral pair, which also covers an
// integer from the model that matches no named tone.
BadgeColours coloursOf(AdjustmentTone tone)
{
    switch (tone) {
    case AdjustmentTone::negative: return {AppColors::dangerContainer, AppColors::dangerStrong};
    case AdjustmentTone::positive: return {AppColors::successContainer, AppColors::successStrong};
    default: return {AppColors::surfaceVariant, AppColors::onSurfaceSecondary};
    }
}

QFont sized(const QFont& base, int px, QFont::Weight weight)
{
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

}  // namespace

void AdjustableTransactionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view paints its rows with one painter, so the pen, font and render hint set here are put
    // back by the restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const Qt::LayoutDirection dir = option.direction;
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
        painter->fillRect(option.rect, AppColors::surfaceVariant);
    const bool narrow = m_narrow;
    const QRect r = option.rect.adjusted(10, 6, -10, -6);

    // The date chip.
    const QRect chip = QStyle::alignedRect(dir, Qt::AlignLeading | Qt::AlignTop, QSize(40, 40), r);
    QPainterPath chipPath;
    chipPath.addRoundedRect(chip, 8, 8);
    painter->fillPath(chipPath, AppColors::darkSurface);
    painter->setPen(AppColors::onDarkSurface);
    painter->setFont(sized(option.font, 14, QFont::Bold));
    painter->drawText(chip.adjusted(0, 3, 0, -18), Qt::AlignCenter, index.data(AdjustableTransactionModel::DayRole).toString());
    painter->setFont(sized(option.font, 10, QFont::DemiBold));
    painter->drawText(chip.adjusted(0, 21, 0, -3), Qt::AlignCenter, index.data(AdjustableTransactionModel::MonthRole).toString());

    // The badges, measured first so that the text takes what is left.
    const QFont badgeFont = sized(option.font, 11, QFont::DemiBold);
    const QFontMetrics bm(badgeFont);
    const QVariantList badges = index.data(AdjustableTransactionModel::BadgesRole).toList();
    QStringList texts;
    int badgesWidth = 0;
    for (const QVariant& b : badges) {
        const QVariantMap m = b.toMap();
        texts << m.value(QStringLiteral("label")).toString() + QLatin1Char(' ') + m.value(QStringLiteral("value")).toString();
        // A badge takes its text, 12 px of padding and a 4 px gap: text widths of 40 and 50 give
        // 56 + 66 = 122.
        badgesWidth += bm.horizontalAdvance(texts.back()) + 12 + 4;
    }
    // The text starts 50 px in from the leading edge: the 40 px chip and a gap of 10.
    QRect text = r.adjusted(dir == Qt::RightToLeft ? 0 : 50, 0, dir == Qt::RightToLeft ? -50 : 0, 0);
    // Copied before the text is cut back, so the badges are placed and mirrored within the full
    // width beside the chip.
    QRect badgeArea = text;
    if (narrow) {
        // A badge starts 42 px down and is 20 high, so it ends at 62, inside the 68 px that the 80
        // px row keeps between its margins.
        badgeArea.setTop(text.top() + 42);
        text.setHeight(40);
    } else {
        text.adjust(dir == Qt::RightToLeft ? badgesWidth : 0, 0, dir == Qt::RightToLeft ? 0 : -badgesWidth, 0);
    }
    int x = 0;
    for (int i = 0; i < texts.size(); ++i) {
        const QVariantMap m = badges[i].toMap();
        const BadgeColours c = coloursOf(AdjustmentTone(m.value(QStringLiteral("tone")).toInt()));
        // The padding here and the gap added to x must match the sum above. With a sum of 122 in
        // an area 300 px wide, the badges start at 178 and 234 and the last ends at 296.
        const int w = bm.horizontalAdvance(texts[i]) + 12;
        // Laid out left to right, then mirrored for a right-to-left list.
        const int left = narrow ? badgeArea.left() + x : badgeArea.right() + 1 - badgesWidth + x;
        const QRect logical(left, narrow ? badgeArea.top() : r.center().y() - 10, w, 20);
        const QRect box = QStyle::visualRect(dir, badgeArea, logical);
        QPainterPath p;
        p.addRoundedRect(box, 6, 6);
        painter->fillPath(p, c.fill);
        painter->setPen(c.ink);
        painter->setFont(badgeFont);
        painter->drawText(box, Qt::AlignCenter, texts[i]);
        x += w + 4;
    }

    const Qt::Alignment leading = QStyle::visualAlignment(dir, Qt::AlignLeading);
    const QFont titleFont = sized(option.font, 13, QFont::Bold);
    painter->setFont(titleFont);
    painter->setPen(AppColors::onSurface);
    painter->drawText(text.adjusted(0, 2, 0, 0), int(leading | Qt::AlignTop),
                      index.data(AdjustableTransactionModel::TitleRole).toString());
    const QFont lineFont = sized(option.font, 12, QFont::Normal);
    painter->setFont(lineFont);
    painter->setPen(AppColors::onSurfaceMuted);
    painter->drawText(text.adjusted(0, 22, 0, 0), int(leading | Qt::AlignTop),
                      QFontMetrics(lineFont).elidedText(index.data(AdjustableTransactionModel::KindLineRole).toString(),
                                                        Qt::ElideRight, text.width()));
    painter->restore();
}

QSize AdjustableTransactionDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // No width of its own: the list is as wide as the choice.
    return {160, m_narrow ? 80 : 54};
}

}  // namespace kiv
