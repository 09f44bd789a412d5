#pragma once
// What the monthly performance matrix card shows of a matrix: the heading texts, four rows of
// fourteen cells (twelve months, the total, the monthly average) with their texts, colours and
// highlights, and the columns' widths. The rows are known by their kind, never by their label.

#include "core/domain/finance/monthly_performance_matrix.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace kiv {

enum class MatrixRowKind { sales, collected, balance, rate };

struct MatrixCell {
    QString text;
    std::optional<QColor> color;  // none: the body's ink
    bool highlighted = false;

    bool operator==(const MatrixCell&) const = default;
};

struct MatrixRow {
    MatrixRowKind kind = MatrixRowKind::sales;
    QString label;
    std::array<MatrixCell, 14> cells;  // January … December, total, average

    bool operator==(const MatrixRow&) const = default;
};

struct MatrixLabels {
    QString metric, total, average;
    QString sales, collected, balance, rate;
};

struct MatrixTable {
    QStringList heading;  // 15 texts: metric, "JAN" … "DEC", total, average
    std::vector<MatrixRow> rows;

    bool operator==(const MatrixTable&) const = default;
};

class MonthlyMatrixTable {
public:
    static constexpr double kNaturalWidth = 1116;

    static MatrixTable build(const MonthlyPerformanceMatrix& matrix, const MatrixLabels& labels);
    // 100, 12 × 70, 88, 88; all scaled by available / 1,116 when the room is wider.
    static std::array<double, 15> columnWidths(double available);
    // The rate's colour: from 90 good, from 60 fair, else poor.
    static QColor rateColor(double rate);
};

}  // namespace kiv
