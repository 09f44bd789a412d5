#pragma once
// Lays its tiles out in lines whose number of columns follows its width (FinancialTileRowLayout):
// equal shares with a gap between, every tile of a line as tall as the tallest, lines stacked.

#include <QWidget>

#include <vector>

namespace kiv {

class FinancialTileRow : public QWidget {
    Q_OBJECT
public:
    // `maxCols`: the most columns on a wide area (at least 1).
    explicit FinancialTileRow(int maxCols, QWidget* parent = nullptr);

    // The row takes the tiles as its children, in order.
    void setTiles(const std::vector<QWidget*>& tiles);
    const std::vector<QWidget*>& tiles() const { return m_tiles; }
    int maxCols() const { return m_maxCols; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<int> lineHeights(int width) const;
    void place();

    int m_maxCols;
    std::vector<QWidget*> m_tiles;
};

}  // namespace kiv
