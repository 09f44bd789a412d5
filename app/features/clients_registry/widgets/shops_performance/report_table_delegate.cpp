/*
 * Draws a table cell wholly from the index's roles and never calls the base class's paint, so no
 * selection or focus look is added here. Fill, font, colour and alignment are read first, then one
 * of two paths follows: a button cell draws its outline, arrow and word and returns, while any
 * other cell draws its badges and then one or two lines of text over them. Sizes are measured with
 * the cell's own font before anything is scaled. Text goes through the shared layout cache, which
 * is mutable because paint is const.
 */
#include "report_table_delegate.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icon_pixmaps.h"
#include "core/theme/material_icons.h"
#include "features/clients_registry/models/report_table_roles.h"
#include "widgets/rounded_fill.h"

#include <QPainter>
#include <QPainterPath>

namespace kiv {

namespace {
// The font at a share of its size, whether it was sized in points or in pixels.
QFont scaled(QFont font, double factor)
{
    // pixelSize() is -1 for a font sized in points, so this picks the unit in use. The floor of 1
    // keeps Qt from being given a size of zero.
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, qRound(font.pixelSize() * factor)));
    else
        font.setPointSizeF(std::max(1.0, font.pointSizeF() * factor));
    return font;
}
}  // namespace

void ReportTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Covers the whole cell, not the padded box. Without a background role the brush is a default
    // one, which paints nothing.
    painter->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QBrush>());
    QFont font = option.font;
    // resolve() keeps what the model's font sets, such as its weight, and takes the rest from the
    // view's font.
    if (const QVariant weighted = index.data(Qt::FontRole); weighted.isValid())
        font = weighted.value<QFont>().resolve(option.font);
    font.setItalic(index.data(ReportTableRoles::Italic).toBool());
    const QColor color = index.data(Qt::ForegroundRole).value<QBrush>().color();
    const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    // Left and right swap in a right-to-left view. The model's vertical alignment is masked out,
    // as text is centred vertically below.
    const Qt::Alignment horizontal = QStyle::visualAlignment(option.direction, alignment & Qt::AlignHorizontal_Mask);
    const QRect box = option.rect.adjusted(m_padding, 0, -m_padding, 0);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetrics fm(font);

    if (index.data(ReportTableRoles::Button).toBool()) {
        // An outlined button: forward arrow and the word, scaled down to fit the cell.
        const int arrow = 16;
        // The word, the arrow, a gap of 6 and 10 of padding at each side. A word 60 wide gives
        // 102; in a box of 51 the scale is 0.5, so the button is 51 by 15 and its arrow 8. A wider
        // box never enlarges it, because the scale stops at 1.
        const int natural = fm.horizontalAdvance(text) + arrow + 6 + 20;
        const double scale = std::min(1.0, double(box.width()) / std::max(1, natural));
        const QSizeF size(natural * scale, 30 * scale);
        QRectF button(QPointF(0, 0), size);
        button.moveCenter(QRectF(box).center());
        // From a pixmap: Qt hands an antialiased outline of this height to its thread pool and
        // waits for it, once per row.
        paintRoundedOutline(*painter, button.toRect(), 8, AppColors::primary);
        QFont small = scaled(font, scale);
        small.setWeight(QFont::DemiBold);
        painter->setFont(small);
        painter->setPen(AppColors::primary);
        const bool rtl = option.direction == Qt::RightToLeft;
        const QRectF inner = button.adjusted(10 * scale, 0, -10 * scale, 0);
        const QSizeF glyph(arrow * scale, arrow * scale);
        // The arrow sits at the end of the reading direction: at the right, or at the left with a
        // backward arrow in a right-to-left view.
        const QRectF icon(rtl ? inner.left() : inner.right() - glyph.width(), inner.center().y() - glyph.height() / 2,
                          glyph.width(), glyph.height());
        const QRect iconBox = icon.toRect();
        const QString arrowName = rtl ? QStringLiteral("arrow_back") : QStringLiteral("arrow_forward");
        // The pixmap is made for one side length and drawn unscaled, so it suits a square box and
        // a painter that is at most translated. Otherwise the icon paints itself into the
        // rectangle.
        if (iconBox.width() == iconBox.height() && painter->transform().type() <= QTransform::TxTranslate)
            painter->drawPixmap(iconBox.topLeft(), MaterialIconPixmaps::pixmap(arrowName, AppColors::primary, iconBox.width(),
                                                                               painter->device()->devicePixelRatioF()));
        else
            MaterialIcons::icon(arrowName, AppColors::primary).paint(painter, iconBox);
        const QRectF words = rtl ? inner.adjusted(glyph.width() + 4, 0, 0, 0) : inner.adjusted(0, 0, -glyph.width() - 4, 0);
        m_text.drawText(*painter, words, Qt::AlignCenter, text);
        painter->restore();
        return;
    }

    // Badges come before the text so that the text lies on top. A cell with both roles gets the
    // round one over the square one.
    for (const int badgeRole : {ReportTableRoles::SquareBadge, ReportTableRoles::RoundBadge}) {
        const QVariant fill = index.data(badgeRole);
        if (!fill.isValid())
            continue;
        const bool square = badgeRole == ReportTableRoles::SquareBadge;
        // The round badge grows with its text, 10 at each side, up to the box's width; its radius
        // of 13 is half its height, which gives a pill.
        const QSizeF size = square ? QSizeF(28, 28) : QSizeF(std::min(box.width(), fm.horizontalAdvance(text) + 20), 26);
        QRectF badge(QPointF(0, 0), size);
        badge.moveCenter(QRectF(box).center());
        paintRoundedFill(*painter, badge.toRect(), square ? 6 : 13, fill.value<QColor>());
    }

    const QString second = index.data(ReportTableRoles::SecondLine).toString();
    painter->setPen(color);
    painter->setFont(font);
    if (second.isEmpty()) {
        m_text.drawText(*painter, box, int(horizontal | Qt::AlignVCenter), m_text.elidedText(font, text, box.width()));
    } else {
        QFont small = scaled(font, 0.8);
        small.setWeight(QFont::Normal);
        const QFontMetrics bottom(small);
        const int height = fm.height() + bottom.height();
        const int y = box.top() + (box.height() - height) / 2;
        m_text.drawText(*painter, QRect(box.left(), y, box.width(), fm.height()), int(horizontal | Qt::AlignVCenter),
                        m_text.elidedText(font, text, box.width()));
        painter->setFont(small);
        m_text.drawText(*painter, QRect(box.left(), y + fm.height(), box.width(), bottom.height()),
                        int(horizontal | Qt::AlignVCenter), m_text.elidedText(small, second, box.width()));
    }
    painter->restore();
}

}  // namespace kiv
