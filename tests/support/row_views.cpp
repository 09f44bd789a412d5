/*
 * Lets tests address view rows by key instead of row number and use the actions that a
 * RowStampDelegate draws in a cell. The row helpers go from key to index, from index to delegate
 * and from there to the action's rectangle or state; a break in that chain gives false or an empty
 * result, not a test failure. expectDiffedUpdate stands apart: it checks that a model changes row
 * by row, keeping persistent indexes alive.
 */
#include "row_views.h"

#include "core/models/keyed_rows_model.h"
#include "widgets/row_stamp_delegate.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

namespace kiv::test {

// The key is read from column 0 whatever column is asked for. Top-level rows are searched in order
// and the first match wins; an unknown key gives an invalid index.
QModelIndex indexOfKey(const QAbstractItemModel* model, const QString& key, int column)
{
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex first = model->index(r, 0);
        if (first.data(KeyedRowsModel::KeyRole).toString() == key)
            return model->index(r, column);
    }
    return {};
}

QStringList rowKeys(const QAbstractItemModel* model)
{
    QStringList keys;
    for (int r = 0; r < model->rowCount(); ++r)
        keys << model->index(r, 0).data(KeyedRowsModel::KeyRole).toString();
    return keys;
}

namespace {
RowStampDelegate* stampDelegate(QAbstractItemView* view, const QModelIndex& index)
{
    // Null when the view uses another kind of delegate for this cell, which the callers treat like
    // a missing row.
    return qobject_cast<RowStampDelegate*>(view->itemDelegateForIndex(index));
}
}  // namespace

bool clickRowAction(QAbstractItemView* view, const QString& key, int column, const QString& action)
{
    const QModelIndex index = indexOfKey(view->model(), key, column);
    RowStampDelegate* delegate = index.isValid() ? stampDelegate(view, index) : nullptr;
    if (!delegate)
        return false;
    // Scrolling comes first because it moves the cell: the rectangle is used as a viewport
    // position, so one taken earlier could send the click elsewhere.
    view->scrollTo(index);
    const QRect rect = delegate->actionRect(index, action);
    if (rect.isEmpty())
        return false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    // True means that a click was sent, not that the action ran; rowActionEnabled tells whether it
    // is enabled.
    return true;
}

bool rowActionShown(QAbstractItemView* view, const QString& key, int column, const QString& action)
{
    const QModelIndex index = indexOfKey(view->model(), key, column);
    RowStampDelegate* delegate = index.isValid() ? stampDelegate(view, index) : nullptr;
    return delegate && !delegate->actionRect(index, action).isEmpty();
}

// Asks for the enabled state alone; whether the action is drawn is rowActionShown's question.
bool rowActionEnabled(QAbstractItemView* view, const QString& key, int column, const QString& action)
{
    const QModelIndex index = indexOfKey(view->model(), key, column);
    RowStampDelegate* delegate = index.isValid() ? stampDelegate(view, index) : nullptr;
    return delegate && delegate->isActionEnabled(index, action);
}

QString rowActionToolTip(QAbstractItemView* view, const QString& key, int column, const QString& action)
{
    const QModelIndex index = indexOfKey(view->model(), key, column);
    RowStampDelegate* delegate = index.isValid() ? stampDelegate(view, index) : nullptr;
    const QRect rect = delegate ? delegate->actionRect(index, action) : QRect();
    if (rect.isEmpty())
        return QString();
    QHelpEvent event(QEvent::ToolTip, rect.center(), view->viewport()->mapToGlobal(rect.center()));
    // sendEvent delivers at once, so the tip can be read on the next line without waiting.
    QCoreApplication::sendEvent(view->viewport(), &event);
    const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
    // Hides the tip so that it does not linger into a later call and pass for another action's
    // text.
    QToolTip::hideText();
    return text;
}

QStringList rowTexts(QAbstractItemView* view, const QString& key, int column)
{
    const QModelIndex index = indexOfKey(view->model(), key, column);
    RowStampDelegate* delegate = index.isValid() ? stampDelegate(view, index) : nullptr;
    return delegate ? delegate->shownTexts(index) : QStringList();
}

// Keys must be unique, since rows are matched by the first position of a key. Going from a, b, c
// to a, c, the index held for c must move from row 2 to row 1 and the one for b must become
// invalid.
void expectDiffedUpdate(QAbstractItemModel* model, const std::function<void()>& update, const QStringList& keysAfter)
{
    // Watches the model's signals during the update; in Fatal mode a breach of the item model
    // contract aborts the test process.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
    // Persistent indexes of every row before: the ones whose key stays must follow their row.
    std::vector<std::pair<QString, QPersistentModelIndex>> before;
    for (int r = 0; r < model->rowCount(); ++r)
        before.emplace_back(model->index(r, 0).data(KeyedRowsModel::KeyRole).toString(),
                            QPersistentModelIndex(model->index(r, 0)));
    update();
    // A reset or a layout change would also reach the right keys in the end, so both are counted
    // to prove that rows were inserted, moved or removed singly or in ranges.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(rowKeys(model), keysAfter);
    for (const auto& [key, index] : before) {
        if (keysAfter.contains(key)) {
            // Fails for a kept key whose row was removed and inserted again, as that invalidates
            // the persistent index. ASSERT leaves the function here, before the invalid index is
            // read.
            ASSERT_TRUE(index.isValid()) << key.toStdString();
            EXPECT_EQ(index.data(KeyedRowsModel::KeyRole).toString(), key);
            EXPECT_EQ(index.row(), keysAfter.indexOf(key)) << key.toStdString();
        } else {
            EXPECT_FALSE(index.isValid()) << key.toStdString();
        }
    }
}

}  // namespace kiv::test
