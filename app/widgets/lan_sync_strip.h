#pragma once
// The phone's thin link strip: an icon and one white line on the state's colour, which fades to
// the next colour in 200 ms. A click (or Enter/Space when focused) asks for the link sheet.

#include <QColor>
#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace kiv {

class ElidedLabel;
class LanSyncClient;

class LanSyncStrip : public QWidget {
    Q_OBJECT
public:
    explicit LanSyncStrip(LanSyncClient& client, QWidget* parent = nullptr);

    QString text() const;
    QColor colour() const { return m_colour; }
    // Tests and pictures take the end colour at once.
    static void setFadeEnabled(bool enabled);

signals:
    void activated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void redraw();

    LanSyncClient& m_client;
    QLabel* m_icon;
    ElidedLabel* m_text;
    QColor m_colour;
    QVariantAnimation* m_fade;
};

}  // namespace kiv
