#pragma once
// A short list standing inside a scrolling page: as tall as its rows, with no scroll bar of its
// own, its rows' heights from the delegate at the list's width. Rows re-lay out when the width
// or a row's data changes.

#include <QListView>

namespace kiv {

class FittedListView : public QListView {
    Q_OBJECT
public:
    explicit FittedListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = {}) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    int contentHeight() const;
    void refit();
};

}  // namespace kiv
