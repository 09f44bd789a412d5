#pragma once
// Painting pieces shared by the card designer and the A4 sheet preview: texts made of runs
// (a lighter label, then the value) at fractional pixel sizes in the card's font family, and
// QR and Code 128 symbols on white.

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace kiv {

struct CardTextRun {
    QString text;
    QFont font;
    double opacity = 1;
    double pixelSize = 0;
};

// The background image behind every card: its file is looked for at each call (it may come or
// go while the path stays set) and read again only when the path changes.
class CardBackgroundImage {
public:
    // The image when a file is at the path now; a null image otherwise.
    const QImage& at(const std::optional<QString>& path);

private:
    QString m_path;
    QImage m_image;
};

class CardFacePainting {
public:
    static constexpr double kLabelledLineHeight = 1.1;

    // `base` in the family the sheet prints with, when it is one the font facility offers and
    // it loads; otherwise `base` unchanged.
    static QFont familyFont(QFont base, const QString& fontFamily);
    // Fractional pixel sizes: Qt keeps point sizes as reals, so the size goes in points at the
    // device's resolution.
    static QFont sized(QFont font, double pixelSize, int weight, int dpi);
    // Widths added; the height is the tallest run's, or its size times the line height factor.
    static QSizeF runsSize(const std::vector<CardTextRun>& runs, double lineHeightFactor);
    // The runs on one baseline, centred down the box, from its left edge.
    static void drawRuns(QPainter& p, const QRectF& box, const std::vector<CardTextRun>& runs, const QColor& colour);
    // A white box with the symbol inside `border` pixels of it, modules kept sharp.
    static void drawSymbol(QPainter& p, const QRectF& box, const QImage& symbol, double border);
    // A null image when the data cannot be encoded.
    static QImage encoded(bool qr, const QString& data);
};

}  // namespace kiv
