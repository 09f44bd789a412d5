#pragma once
// One key figure of the financial centre: its caption (two lines at most) with an icon in a
// tinted circle at its end, the figure shrunk to fit its width, an optional muted line and, in
// alert mode, a red badge after the figure; the tile is tinted in its accent (red in alert mode)
// with a solid stripe along its start edge. Painted; it shows exactly what it is given.

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QStringList>
#include <QString>
#include <QWidget>

#include <optional>

namespace kiv {

struct FinancialKpiTileData {
    QString label;
    QString value;
    QString icon;  // a Material Symbols name
    QColor accent;
    std::optional<QString> subtitle;
    std::optional<QString> alertText;
    std::optional<QString> tooltip;
    bool prominent = false;
    double scale = 1.0;
    bool compact = false;
    bool operator==(const FinancialKpiTileData&) const = default;
};

class FinancialKpiTile : public QWidget {
    Q_OBJECT
public:
    explicit FinancialKpiTile(QWidget* parent = nullptr);

    // Repaints in place; the height follows when the caption's lines, the subtitle or the sizes
    // change.
    void setData(FinancialKpiTileData data);
    const FinancialKpiTileData& data() const { return m_data; }
    // The colour the tile is drawn in: red in alert mode, else the accent.
    QColor effectiveAccent() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Metrics;
    Metrics metrics() const;
    int labelLines(int width) const;

    // What a paint reuses until the data, the width or the direction change: the icon drawn from
    // its font, and the caption's lines.
    QPixmap iconPixmap(const QString& name, const QColor& colour, int size) const;
    mutable QHash<QString, QPixmap> m_icons;
    mutable QStringList m_captionLines;
    mutable int m_captionWidth = -1;

    FinancialKpiTileData m_data;
};

}  // namespace kiv
