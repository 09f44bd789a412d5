#pragma once
// The white card the sections of the online vending page stand on (rounded 16, a light border,
// a soft shadow), with the given inset inside it.

#include <QWidget>

class QVBoxLayout;

namespace kiv {

class OnlineCardFrame : public QWidget {
    Q_OBJECT
public:
    explicit OnlineCardFrame(int inset, QWidget* parent = nullptr);
    // `host` wholly covered by such a card; answers the card's column, `spacing` apart.
    static QVBoxLayout* fill(QWidget* host, int inset, int spacing);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A small square tile with an icon in `colour` on the colour at `opacity` (0 … 1).
QWidget* onlineIconTile(const QString& icon, const QColor& colour, double opacity, int size, int radius);

// A colour at an opacity as a stylesheet value ("#AARRGGBB").
QString onlineRgba(QColor colour, double opacity);

}  // namespace kiv
