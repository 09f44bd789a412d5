#pragma once
// Finding a model row by its key in a view, and pressing the buttons a row-stamp delegate
// paints on it, as a user would: a mouse click at the button's place in the viewport.
// Also the check every keyed model's test runs: a diffed update keeps the key→row mapping
// and never resets.

#include <QModelIndex>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemModel;
class QAbstractItemView;

namespace kiv::test {

// The index of the row whose key role (KeyedRowsModel::KeyRole) holds `key`; invalid if none.
QModelIndex indexOfKey(const QAbstractItemModel* model, const QString& key, int column = 0);
// The keys of every row, in order.
QStringList rowKeys(const QAbstractItemModel* model);

// Scrolls the row of `key` into view and clicks the button named `action` that its cell in
// `column` shows. False when the view holds no such row or the cell no such button.
bool clickRowAction(QAbstractItemView* view, const QString& key, int column, const QString& action);
// Whether the cell shows the named button, and whether it can be pressed.
bool rowActionShown(QAbstractItemView* view, const QString& key, int column, const QString& action);
bool rowActionEnabled(QAbstractItemView* view, const QString& key, int column, const QString& action);
// The tooltip the named button of a cell shows when the mouse rests on it.
QString rowActionToolTip(QAbstractItemView* view, const QString& key, int column, const QString& action);
// The texts the cell of `key` shows; empty when the view holds no such row.
QStringList rowTexts(QAbstractItemView* view, const QString& key, int column = 0);

// Runs QAbstractItemModelTester over `model` while `update` applies a diffed change, and checks
// that no reset was emitted and that every key kept before and after the update names the same
// row data (the key→row mapping follows the rows). Adds test failures.
void expectDiffedUpdate(QAbstractItemModel* model, const std::function<void()>& update,
                        const QStringList& keysAfter);

}  // namespace kiv::test
