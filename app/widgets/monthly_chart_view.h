#pragma once
// The common part of the twelve-month line charts (Qt Charts): the lines and their series, which
// a new set of lines replaces in place (the same number of lines keeps its series and only moves
// their points), and the value axis, fitted to the lines' values (below 0 too, for a month of
// returns). Drawn opaque on the surface colour of the card that holds it. A form adds its own
// axes' labels, area fill and tooltip text. Until the view is first shown its chart is neither
// laid out nor measured: a page that reveals its cards in turns builds its charts hidden, and
// their layout would be done again at show anyway.

#include <QChartView>
#include <QColor>
#include <QPointF>
#include <QStringList>
#include <QTimer>

#include <vector>

class QAreaSeries;
class QCategoryAxis;
class QLineSeries;

namespace kiv {

struct NiceScale;

// One series: buildLine(colour, points).
struct ChartLine {
    QColor color;
    std::vector<QPointF> points;
};

class MonthlyChartView : public QChartView {
    Q_OBJECT
public:
    static ChartLine buildLine(const QColor& color, std::vector<QPointF> points) { return {color, std::move(points)}; }

    void setLines(std::vector<ChartLine> lines);
    double axisTop() const { return m_top; }
    double axisBottom() const { return m_bottom; }
    // The value axis' step between two labels.
    double valueStep() const { return m_interval; }
    int lineCount() const { return int(m_series.size()); }
    // The points of line i as drawn, and the value axis' labels bottom up (tests).
    std::vector<QPointF> linePoints(int i) const;
    QStringList valueAxisLabels() const;

protected:
    // `fillArea`: each line's area below it is filled lightly.
    MonthlyChartView(bool fillArea, QWidget* parent);
    // Sets the month axis and the value axis; call from the form's constructor, then setLines.
    void attachAxes(QCategoryAxis* monthAxis, QCategoryAxis* valueAxis);
    QCategoryAxis* valueAxis() const { return m_valueAxis; }
    // On, a change of lines on a visible chart moves (the chart's series animation). The
    // animation is on only while a change moves: left on, the chart would also move its lines
    // again each time it is shown, every frame a paint of the chart.
    void setChangesMove(bool on);
    // The value axis' labels for a new scale.
    virtual void labelValueAxis(const NiceScale& scale) = 0;
    virtual QString tooltipText(double value) const = 0;
    // Labels of one category axis must differ: a repeated one ("1k" for 1,000 and 1,250) is
    // told apart by invisible marks.
    static void appendLabel(QCategoryAxis* axis, QString label, double value);

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Series {
        QLineSeries* outline = nullptr;
        QLineSeries* upper = nullptr;
        QAreaSeries* area = nullptr;
    };
    void addSeries(const ChartLine& line);
    void styleSeries(const Series& s, const QColor& color);

    bool m_fillArea;
    bool m_changesMove = false;
    QTimer m_moveEnd;
    QCategoryAxis* m_monthAxis = nullptr;
    QCategoryAxis* m_valueAxis = nullptr;
    std::vector<Series> m_series;
    std::vector<QColor> m_colors;
    double m_top = 4;
    double m_bottom = 0;
    double m_interval = 1;
    bool m_labelled = false;
    bool m_neverShown = true;
    bool m_layoutHeld = false;
};

}  // namespace kiv
