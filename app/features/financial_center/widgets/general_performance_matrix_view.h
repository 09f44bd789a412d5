#pragma once
// The general performance matrix drawn as one grid: the group header band, the column labels,
// the twelve month rows striped and divided, the bar after December and the totals and averages
// rows, at the column widths it is given. In its frozen form it draws only the month column, laid
// over the start edge of the scrolling grid on a phone.

#include "features/financial_center/utils/general_performance_matrix.h"

#include <QFont>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace kiv {

class GeneralPerformanceMatrixView : public QWidget {
    Q_OBJECT
public:
    struct Headers {
        QString month;
        QString incomeGroup, duesGroup, expensesGroup, netGroup;
        QStringList labels;  // one per column after the month's
    };
    explicit GeneralPerformanceMatrixView(bool frozen = false, QWidget* parent = nullptr);

    void setMatrix(const GeneralPerformanceMatrix& matrix, Headers headers);
    void setColumnWidths(std::vector<double> widths);
    const GeneralPerformanceMatrix& matrix() const { return m_matrix; }
    const std::vector<double>& columnWidths() const { return m_widths; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // A summary row's label as drawn: on one line, or broken at a space onto two when one line
    // would have to shrink much; the font shrunk only as far as the lines need to fit `box`.
    struct LabelFit {
        QStringList lines;
        QFont font;
    };
    static LabelFit fitLabel(const QString& text, QFont font, QSizeF box);
    // The label of the totals (0) or the averages (1) row at this view's month column.
    LabelFit sumLabelFit(int row) const;

    // The background of a cell of that tone (none: the row's) and its ink.
    static QColor backgroundOf(MatrixTone tone, int column, bool averages);
    static QColor inkOf(MatrixTone tone, int column);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double totalWidth() const;
    int totalHeight() const;

    bool m_frozen;
    GeneralPerformanceMatrix m_matrix;
    Headers m_headers;
    std::vector<double> m_widths;
};

}  // namespace kiv
