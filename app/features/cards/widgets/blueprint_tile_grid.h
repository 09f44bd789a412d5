#pragma once
// A wrapping row of small square tiles that the blueprint editor picks from: the identity colours
// and the preset slots. A tile is filled with its colour or outlined with its label; a used tile
// is greyed, shows a lock and ignores taps; the selected one is ringed. Each tile carries its
// tooltip, which is also the name assistive tools read for it: they see one button per tile,
// disabled while used, checked while selected, pressed like a click. Mirrors right to left.

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace kiv {

class BlueprintTileGrid : public QWidget {
    Q_OBJECT
public:
    enum class Look { swatch, slot };
    struct Tile {
        QColor colour;  // swatch: the fill; slot: the accent of the selected tile
        QString label;  // slot only
        QString tooltip;
        bool used = false;
        bool selected = false;
    };

    static constexpr int kTileSize = 40;
    static constexpr int kSpacing = 10;

    explicit BlueprintTileGrid(Look look, QWidget* parent = nullptr);

    void setTiles(std::vector<Tile> tiles);
    const std::vector<Tile>& tiles() const { return m_tiles; }
    QRect tileRect(int index) const;
    int tileAt(const QPoint& point) const;
    // What a click on the tile does: a used tile ignores it.
    void tap(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A tile that is not used was tapped.
    void tileTapped(int index);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The press is taken, so that the release (the tap) comes back here also through the
    // phone preview's scene, which hands a release only to the item that took the press.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int columnsFor(int width) const;

    Look m_look;
    std::vector<Tile> m_tiles;
};

}  // namespace kiv
