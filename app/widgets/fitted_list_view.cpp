/*
 * Reports the summed height of its rows as its own size, so that the surrounding layout gives it
 * room for all of them. Model changes, data changes and width changes lead to refit(), which makes
 * the layout ask for the size again and schedules a new item layout.
 */
#include "fitted_list_view.h"

#include <QResizeEvent>

namespace kiv {

FittedListView::FittedListView(QWidget* parent) : QListView(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The fixed vertical policy makes a layout take the height from sizeHint(), that is, from
    // contentHeight().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The page around it paints the background.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

void FittedListView::setModel(QAbstractItemModel* model)
{
    QListView::setModel(model);
    // Insertions and data changes arrive through the overridden virtual slots below, so only the
    // other row changes need connecting.
    connect(model, &QAbstractItemModel::rowsRemoved, this, &FittedListView::refit);
    connect(model, &QAbstractItemModel::rowsMoved, this, &FittedListView::refit);
    connect(model, &QAbstractItemModel::modelReset, this, &FittedListView::refit);
    refit();
}

int FittedListView::contentHeight() const
{
    if (!model())
        return 0;
    int height = 0;
    // Rows of 40, 40 and 60 px without a frame give 140.
    for (int r = 0; r < model()->rowCount(rootIndex()); ++r)
        height += sizeHintForIndex(model()->index(r, 0, rootIndex())).height();
    return height + 2 * frameWidth();
}

QSize FittedListView::sizeHint() const { return {QListView::sizeHint().width(), contentHeight()}; }

QSize FittedListView::minimumSizeHint() const { return {0, contentHeight()}; }

void FittedListView::refit()
{
    updateGeometry();
    scheduleDelayedItemsLayout();
}

void FittedListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Only a new width can change row heights. Refitting on height changes too would answer the
    // resize that refit() itself causes.
    if (event->oldSize().width() != event->size().width())
        refit();
}

void FittedListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    refit();
}

void FittedListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
    refit();
}

}  // namespace kiv
