#pragma once
// A turning arc for pages that wait; it turns only while shown.

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace kiv {

class BusySpinner : public QWidget {
    Q_OBJECT
public:
    BusySpinner(QColor color, int strokeWidth, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }
    // One step of the turn, for a spinner that is painted elsewhere (a list row's stamp).
    void turn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    int m_strokeWidth;
    int m_angle = 0;
    QTimer m_timer;
};

}  // namespace kiv
