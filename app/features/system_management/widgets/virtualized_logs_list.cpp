/*
 * Paints audit entries as rows of one fixed height and sets up the list view that shows them. For
 * a row in view, the delegate reads actor, time, action, detail and colour from the model through
 * its roles, measures the trailing actor and time column first, and gives the remaining width to
 * the action and detail. Geometry is computed left to right and mirrored at the moment of drawing.
 */
#include "virtualized_logs_list.h"

#include "core/locale/locale_provider.h"
#include "features/system_management/models/audit_log_list_model.h"
#include "core/theme/app_colors.h"

#include <QApplication>
#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

namespace kiv {

AuditLogRowDelegate::AuditLogRowDelegate(LocaleProvider& locale, QObject* parent)
    : QStyledItemDelegate(parent), m_locale(locale)
{
}

QSize AuditLogRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height must stay the same for every index, because the list turns on uniform item sizes.
    return {option.rect.width(), kRowHeight};
}

QString AuditLogRowDelegate::timeText(const QDateTime& time) const
{
    return m_locale.locale().toString(time, QStringLiteral("MMM dd, HH:mm"));
}

void AuditLogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The painter is shared with the rows drawn after this one, so pen, font and render hints are
    // put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const Qt::LayoutDirection dir = option.direction;
    // Rectangles are worked out left to right and mirrored for a right-to-left row.
    const auto place = [&](const QRect& r) { return QStyle::visualRect(dir, row, r); };

    painter->setPen(QPen(AppColors::outline, 1));
    painter->drawLine(row.bottomLeft(), row.bottomRight());

    // The bar is centred vertically: in a 72 px row it starts (72 - 40) / 2 = 16 px below the top.
    const QRect badge = place(QRect(row.left() + 4, row.top() + (row.height() - 40) / 2, 8, 40));
    QPainterPath bar;
    bar.addRoundedRect(badge, 4, 4);
    painter->fillPath(bar, index.data(AuditLogListModel::ColourRole).value<QColor>());

    QFont bold = option.font;
    bold.setBold(true);
    QFont small = option.font;
    small.setPixelSize(12);
    const QFontMetrics boldMetrics(bold), smallMetrics(small);

    const QString actor = index.data(AuditLogListModel::ActorRole).toString();
    const QString time = timeText(index.data(AuditLogListModel::TimeRole).toDateTime());
    // As wide as the wider of actor and time plus 4, but at most a third of the row. In a 360 px
    // row, an actor of 90 and a time of 70 give 94; an actor of 200 is held at 120 and elided.
    const int trailingWidth = std::min(row.width() / 3, std::max(boldMetrics.horizontalAdvance(actor), smallMetrics.horizontalAdvance(time)) + 4);
    const int textLeft = row.left() + 4 + 8 + 16;
    const int trailingLeft = row.right() - trailingWidth - 8;
    // In a 360 px row starting at 0 with a trailing width of 94, trailingLeft is 359 - 94 - 8 =
    // 257 and the text gets 257 - 16 - 28 = 213. The floor of 0 keeps a very narrow row from
    // yielding a negative width.
    const int textWidth = std::max(0, trailingLeft - 16 - textLeft);
    const int top = row.top() + 14;

    // Mirroring moves the rectangles but not the text inside them, so the side it is aligned to is
    // chosen separately.
    const Qt::Alignment leading = (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const Qt::Alignment trailing = (dir == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;

    painter->setFont(bold);
    painter->setPen(AppColors::onSurface);
    const QRect actionRect = place(QRect(textLeft, top, textWidth, 22));
    painter->drawText(actionRect, leading, boldMetrics.elidedText(index.data(AuditLogListModel::ActionRole).toString(), Qt::ElideRight, textWidth));
    painter->setFont(small);
    painter->setPen(AppColors::onSurfaceMuted);
    const QRect detailRect = place(QRect(textLeft, top + 24, textWidth, 20));
    painter->drawText(detailRect, leading, smallMetrics.elidedText(index.data(AuditLogListModel::DetailRole).toString(), Qt::ElideRight, textWidth));

    painter->setFont(bold);
    painter->setPen(AppColors::onSurfaceLabel);
    painter->drawText(place(QRect(trailingLeft, top, trailingWidth, 22)), trailing,
                      boldMetrics.elidedText(actor, Qt::ElideRight, trailingWidth));
    painter->setFont(small);
    painter->setPen(AppColors::onSurfaceMuted);
    painter->drawText(place(QRect(trailingLeft, top + 24, trailingWidth, 20)), trailing, time);
    painter->restore();
}

VirtualizedLogsList::VirtualizedLogsList(AuditLogListModel& model, LocaleProvider& locale, int padding, QWidget* parent)
    : QListView(parent), m_delegate(new AuditLogRowDelegate(locale, this))
{
    setObjectName(QStringLiteral("logs_list"));
    setModel(&model);
    // The view does not take ownership of a delegate; this one is freed as a child of the list.
    setItemDelegate(m_delegate);
    // One height for every row: the view places any row without measuring the others.
    setUniformItemSizes(true);
    setLayoutMode(QListView::SinglePass);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(padding, padding, padding, padding);
}

}  // namespace kiv
