#pragma once
// How many cards fit on an A4 page and how large each cell is. The sheet preview and the PDF
// engine both lay pages out with it, so that what is shown is what is printed.

namespace kiv {

struct A4GridLayout {
    static constexpr double kPageWidthPt = 595.2755905511812;   // 210 mm
    static constexpr double kPageHeightPt = 841.8897637795276;  // 297 mm
    static constexpr double kHeaderBandPt = 21;                 // 18 pt header + 3 pt gap
    static constexpr double kFitTolerancePt = 0.01;

    int gridCols = 1;
    int gridRows = 1;
    double marginPt = 0;
    double spacingPt = 0;
    double cellWidthPt = 0;
    double cellHeightPt = 0;
    bool showHeader = true;

    // Fixed card size (manual mode with a positive width and height): columns and rows are only
    // ever reduced to what fits, and the header band is given up before rows are. Otherwise the
    // cells fill the page under the header. Any input is taken as given.
    static A4GridLayout compute(double cardHeightPt, double cardWidthPt, int gridCols, int gridRows,
                                bool manualMode, double marginPt, double spacingPt);

    // From the top edge of the page to the top of the first row.
    double gridTop() const { return showHeader ? marginPt + kHeaderBandPt : marginPt; }
    int pageCapacity() const { return gridCols * gridRows; }
};

}  // namespace kiv
