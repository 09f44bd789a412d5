#pragma once
// The AP view slicer of the comparison table: All APs, Active APs and Looped APs as three
// segments of one box, the chosen one filled (blue, green or red) with white icon and label, and
// a small red dot after "Looped APs" while a loop is suspected or active and it is not chosen.

#include <QString>
#include <QWidget>

#include <array>

namespace kiv {

class ApViewSlicer : public QWidget {
    Q_OBJECT
public:
    explicit ApViewSlicer(QWidget* parent = nullptr);

    void setLabels(const std::array<QString, 3>& labels);
    void setSelected(int view);
    int selected() const { return m_selected; }
    void setAlert(bool alert);
    bool alert() const { return m_alert; }
    // The segment's width for an available width: a third of it, from 80 to 115.2.
    static double segmentWidth(double available);
    QRectF segmentRect(int view) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void chosen(int view);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::array<QString, 3> m_labels;
    int m_selected = 0;
    bool m_alert = false;
};

}  // namespace kiv
