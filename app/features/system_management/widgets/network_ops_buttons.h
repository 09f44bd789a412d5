#pragma once
// The painted buttons of the network operations view: the status pill (a dot, the label and a
// count badge always shown, 0 included; the watchdog's event filter uses it without a count) and
// the inner tab button (a blue underline when selected, a count badge only above 0). Checked is
// selected; Space and Enter press them like any button. A change of selection fades in (the
// pill over 150 ms, the tab over 180 ms).

#include "widgets/selection_fade.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPixmap>

#include <optional>

namespace kiv {

class StatusPill : public QAbstractButton {
    Q_OBJECT
public:
    StatusPill(QColor color, QWidget* parent = nullptr);

    void setCount(std::optional<int> count);
    std::optional<int> count() const { return m_count; }
    // How far the pill looks selected, 0 to 1 (between the two while it fades).
    double selectedness() const { return m_fade.selectedness(1); }
    QSize sizeHint() const override;

    static constexpr int kFadeMs = 150;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Its owner selects it from the filter it stands for: a click alone changes nothing (a
    // selected pill clicked again would fade out and back in).
    void nextCheckState() override {}

private:
    // Its shapes (fill, outline, focus ring, dot, count badge), or its two texts over them.
    void draw(QPainter& p, bool shapes);

    // What the picture of its shapes shows: a page laid out again repaints its pills unchanged,
    // and their antialiased outline and fill are each handed to Qt's thread pool and waited for.
    struct Look {
        QSize size;
        qreal ratio = 0;
        double selectedness = 0;
        QString text;
        std::optional<int> count;
        bool focus = false;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QFont font;
        QColor color;
        bool operator==(const Look&) const = default;
    };
    QColor m_color;
    std::optional<int> m_count;
    SelectionFade m_fade{this, 0, kFadeMs};
    Look m_look;
    QPixmap m_picture;
};

class InnerTabBtn : public QAbstractButton {
    Q_OBJECT
public:
    InnerTabBtn(QString icon, QWidget* parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    // Whether the count badge is drawn (a count above 0).
    bool showsBadge() const { return m_count > 0; }
    void setCompact(bool compact);
    double selectedness() const { return m_fade.selectedness(1); }
    QSize sizeHint() const override;

    static constexpr int kFadeMs = 180;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    int m_count = 0;
    bool m_compact = false;
    SelectionFade m_fade{this, 0, kFadeMs};
};

}  // namespace kiv
