/*
 * Draws three kinds of cell of the shop table: the shop's details, the Transact button and the row
 * of inventory pills. The details and pill cells first let the style draw the background, then put
 * their own content over it, worked out left to right and mirrored only when used. Measuring and
 * drawing are kept in step: partsOf() serves both painting and the tooltip's hit test, and
 * lineWidth() adds up the same widths that the pill painting steps through. The button cell
 * instead prepares one hidden widget for the row being asked about.
 */
#include "shop_table_delegates.h"

#include "core/theme/app_colors.h"
#include "core/theme/color_mix.h"
#include "core/theme/material_icons.h"
#include "features/clients_registry/models/shop_table_model.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>

#include <algorithm>

namespace kiv {

namespace {

constexpr int kPad = 12;
constexpr int kPhoneNameWidth = 140;
constexpr int kMarkSize = 16;
constexpr int kPillHeight = 24;
constexpr int kPillGap = 6;
constexpr int kPillPad = 10;
constexpr int kTableDelegatesDot = 6;

// The cell's own background (alternate rows, selection), without its text.
// `option` comes filled by initStyleOption.
void paintBackground(QPainter* painter, const QStyleOptionViewItem& option)
{
    // A copy without text and icon makes the style draw just the panel; the delegates then draw
    // their own text, which would otherwise appear twice.
    QStyleOptionViewItem opt(option);
    opt.text.clear();
    opt.icon = QIcon();
    const QWidget* view = option.widget;
    QStyle* style = view ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);
}

// Flips a rectangle within the cell for right-to-left views and leaves it as it is for
// left-to-right ones. It must be applied once to each rectangle, since a second pass would flip it
// back.
QRect mirrored(const QStyleOptionViewItem& option, const QRect& r)
{
    return QStyle::visualRect(option.direction, option.rect, r);
}

// Used both to measure the serial badge in partsOf() and to draw it in paint(), so a change of
// scale or weight reaches both.
QFont smallFont(QFont font)
{
    font.setPointSizeF(font.pointSizeF() * 0.78);
    font.setWeight(QFont::DemiBold);
    return font;
}

// Shared by lineWidth() and the pill painting; measuring in another font would make the reported
// width differ from the drawn one.
QFont pillFont(QFont font)
{
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setWeight(QFont::DemiBold);
    return font;
}

// A pill is a map with "type" and "count"; a missing count reads as 0.
QString pillLabel(const QVariant& pill)
{
    const QVariantMap m = pill.toMap();
    return ShopTableModel::pillText(m.value(QStringLiteral("type")).toString(), m.value(QStringLiteral("count")).toLongLong());
}

}  // namespace

// ---- details ----

ShopDetailsDelegate::Parts ShopDetailsDelegate::partsOf(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // All rectangles here are in left-to-right coordinates, and callers mirror them. A mark that
    // is not to be shown keeps its default null rectangle, which is how paint() and idleMarkRect()
    // know to leave it out.
    Parts parts;
    const QRect cell = option.rect.adjusted(kPad, 0, -kPad, 0);
    QFont bold = option.font;
    bold.setBold(true);
    const QFontMetrics nameMetrics(bold);
    const QFontMetrics smallMetrics(smallFont(option.font));
    const int top = cell.top() + 10;
    const int lineHeight = nameMetrics.height() + 2;

    const QString serial = index.data(ShopTableModel::SerialRole).toString();
    const bool star = index.data(ShopTableModel::StarRole).toBool();
    const bool idle = index.data(ShopTableModel::InactiveRole).toBool();
    // The marks' widths are set aside before the name is cut, so a long name gives way to them.
    // With a serial 30 px wide, a star and an idle mark they take 50 + 22 + 22 = 94, leaving 106
    // of a cell 200 wide. The sums must match the offsets used to place the marks below.
    int marks = 0;
    if (!m_phoneForm) {
        if (!serial.isEmpty())
            marks += 8 + smallMetrics.horizontalAdvance(serial) + 12;
        if (star)
            marks += 6 + kMarkSize;
        if (idle)
            marks += 6 + kMarkSize;
    }
    int nameRoom = std::max(0, cell.width() - marks);
    // The phone form shows no marks, so nothing was set aside; the name is capped at 140 px, or at
    // the cell's width if that is less.
    if (m_phoneForm)
        nameRoom = std::min(nameRoom, kPhoneNameWidth);
    parts.shownName = nameMetrics.elidedText(index.data().toString(), Qt::ElideRight, nameRoom);
    const int nameWidth = nameMetrics.horizontalAdvance(parts.shownName);
    parts.name = QRect(cell.left(), top, nameWidth + 1, lineHeight);
    // QRect::right() is the last pixel inside, so 1 is added to reach the first free one. A name
    // 80 px wide starting at 12 has a rectangle 81 wide that ends at 92; x becomes 93 and the
    // serial badge starts at 101.
    int x = parts.name.right() + 1;
    // The marks are centred on the name's line, not on the whole cell, as the phone number has a
    // line of its own below.
    const int middle = parts.name.center().y();
    if (!m_phoneForm) {
        if (!serial.isEmpty()) {
            const int w = smallMetrics.horizontalAdvance(serial) + 12;
            const int h = smallMetrics.height() + 4;
            parts.serial = QRect(x + 8, middle - h / 2, w, h);
            x = parts.serial.right() + 1;
        }
        if (star) {
            parts.star = QRect(x + 6, middle - kMarkSize / 2, kMarkSize, kMarkSize);
            x = parts.star.right() + 1;
        }
        if (idle)
            parts.idle = QRect(x + 6, middle - kMarkSize / 2, kMarkSize, kMarkSize);
    }
    parts.phone = QRect(cell.left(), parts.name.bottom() + 3, cell.width(), QFontMetrics(option.font).height() + 2);
    return parts;
}

QRect ShopDetailsDelegate::idleMarkRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Null in the phone form and for a shop without InactiveRole, which tells helpEvent() that
    // there is nothing to hover over.
    const QRect r = partsOf(option, index).idle;
    return r.isNull() ? QRect() : mirrored(option, r);
}

void ShopDetailsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem filled(option);
    initStyleOption(&filled, index);
    paintBackground(painter, filled);
    // Laid out from the option as it was passed in, not from the filled copy, whose font may have
    // been changed by the model's font role. The drawing below uses the same plain font.
    const Parts parts = partsOf(option, index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(AppColors::onSurface);
    painter->drawText(mirrored(option, parts.name), Qt::AlignVCenter | Qt::AlignLeading, parts.shownName);
    if (!parts.serial.isNull()) {
        const QRect badge = mirrored(option, parts.serial);
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppColors::serialBadge);
        painter->drawRoundedRect(badge, 4, 4);
        painter->setFont(smallFont(option.font));
        painter->setPen(AppColors::onSerialBadge);
        painter->drawText(badge, Qt::AlignCenter, index.data(ShopTableModel::SerialRole).toString());
    }
    if (!parts.star.isNull())
        MaterialIcons::icon(QStringLiteral("star"), AppColors::shopStar).paint(painter, mirrored(option, parts.star));
    if (!parts.idle.isNull())
        MaterialIcons::icon(QStringLiteral("help"), AppColors::idleMark).paint(painter, mirrored(option, parts.idle));
    painter->setFont(option.font);
    painter->setPen(AppColors::onSurfaceMuted);
    painter->drawText(mirrored(option, parts.phone), Qt::AlignVCenter | Qt::AlignLeading,
                      index.data(ShopTableModel::PhoneRole).toString());
    painter->restore();
}

bool ShopDetailsDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    // Tooltip requests end here whether or not the mark is hit, so the base class never shows a
    // tooltip from the model for this column. Other help events go on to it.
    if (event->type() == QEvent::ToolTip) {
        const QRect mark = idleMarkRect(option, index);
        // The 16 px mark is widened by 3 px on each side, which makes a 22 px target.
        if (!mark.isNull() && mark.adjusted(-3, -3, 3, 3).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), m_inactiveTooltip, view);
            return true;
        }
        // Clears a tooltip left from the mark when the pointer now rests elsewhere in the cell.
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- the Transact button ----

TransactButtonDelegate::TransactButtonDelegate(QAbstractItemView* view) : RowStampDelegate(view, ShopTableModel::KeyRole)
{
    // The stamp hangs under the view for its font, palette and style sheet, and is never shown.
    m_stamp = new QWidget(view);
    m_stamp->hide();
    auto* row = new QHBoxLayout(m_stamp);
    row->setContentsMargins(8, 14, 8, 14);
    // Made without a parent: adding it to the stamp's layout makes it a child of the stamp, which
    // the view owns.
    m_button = new QPushButton;
    // mainAction() returns this same name, so the two must stay on kTransact together.
    m_button->setObjectName(kTransact);
    m_button->setProperty("variant", QStringLiteral("registryTransact"));
    row->addWidget(m_button);
    row->addStretch(1);
}

void TransactButtonDelegate::setText(const QString& label)
{
    m_button->setText(label);
    // No model data changes with the label, so the view has to be told to repaint its rows.
    view()->viewport()->update();
}

QWidget* TransactButtonDelegate::stampFor(const QModelIndex& index) const
{
    // One button serves all rows, so its state is set anew on each call. The returned widget
    // stands for this index only until the next call.
    m_button->setEnabled(index.data(ShopTableModel::EnabledRole).toBool());
    return m_stamp;
}

QString TransactButtonDelegate::mainAction(const QModelIndex& index) const
{
    // An empty name means that the row has no main action; it follows the same role that disables
    // the button.
    return index.data(ShopTableModel::EnabledRole).toBool() ? kTransact : QString();
}

int TransactButtonDelegate::mainActionColumn() const { return ShopTableModel::action; }

// ---- the live inventory cell ----

int ShopInventoryStreamCell::lineWidth(const QVariantList& pills, const QFont& font)
{
    // The placeholder is measured in italics, as paint() draws it, with 2 px to spare.
    if (pills.isEmpty()) {
        QFont italic = font;
        italic.setItalic(true);
        return 2 * kPad + QFontMetrics(italic).horizontalAdvance(kNoCards) + 2;
    }
    const QFontMetrics fm(pillFont(font));
    int width = 2 * kPad;
    // Must add up the same pieces as paint(). Labels 40 and 50 px wide give pills of 72 and 82;
    // with 24 of padding and one gap of 6 the line is 184 wide.
    for (int i = 0; i < pills.size(); ++i)
        width += (i ? kPillGap : 0) + kPillPad + kTableDelegatesDot + 6 + fm.horizontalAdvance(pillLabel(pills[i])) + kPillPad;
    return width;
}

void ShopInventoryStreamCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem filled(option);
    initStyleOption(&filled, index);
    paintBackground(painter, filled);
    const QVariantList pills = index.data(ShopTableModel::PillsRole).toList();
    const QRect cell = option.rect.adjusted(kPad, 0, -kPad, 0);
    painter->save();
    // Pills are neither elided nor wrapped, so a line wider than the cell is cut at its edge
    // instead of running into the next column.
    painter->setClipRect(option.rect);
    painter->setRenderHint(QPainter::Antialiasing);
    if (pills.isEmpty()) {
        QFont italic = option.font;
        italic.setItalic(true);
        painter->setFont(italic);
        painter->setPen(AppColors::onSurfaceMuted);
        painter->drawText(mirrored(option, cell), Qt::AlignVCenter | Qt::AlignLeading, kNoCards);
        painter->restore();
        return;
    }
    const QFont font = pillFont(option.font);
    const QFontMetrics fm(font);
    painter->setFont(font);
    int x = cell.left();
    const int top = cell.center().y() - kPillHeight / 2;
    for (const QVariant& pill : pills) {
        const QString label = pillLabel(pill);
        // A type with nothing left keeps its pill but is drawn in another ink, which colours the
        // outline, fill, dot and label alike.
        const bool empty = pill.toMap().value(QStringLiteral("count")).toLongLong() == 0;
        const QColor ink = empty ? AppColors::pillEmpty : AppColors::registryTeal;
        const int w = kPillPad + kTableDelegatesDot + 6 + fm.horizontalAdvance(label) + kPillPad;
        // x goes on counting from the left in either direction; box, dot and label are mirrored
        // one by one against the whole cell, so right to left the first pill ends up rightmost.
        const QRect box = mirrored(option, QRect(x, top, w, kPillHeight));
        painter->setPen(QPen(withAlpha(ink, 0.35), 1));
        painter->setBrush(withAlpha(ink, 0.10));
        // The half-pixel inset puts the 1 px outline on pixel centres and inside the box; a radius
        // of half the height makes the ends round.
        painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), kPillHeight / 2.0, kPillHeight / 2.0);
        const QRect dot = mirrored(option, QRect(x + kPillPad, top + (kPillHeight - kTableDelegatesDot) / 2, kTableDelegatesDot, kTableDelegatesDot));
        painter->setPen(Qt::NoPen);
        painter->setBrush(ink);
        painter->drawEllipse(dot);
        painter->setPen(ink);
        const QRect text = mirrored(option, QRect(x + kPillPad + kTableDelegatesDot + 6, top, fm.horizontalAdvance(label) + 1, kPillHeight));
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeading, label);
        x += w + kPillGap;
    }
    painter->restore();
}

}  // namespace kiv
