#pragma once
// The ratios matrix drawn as one table: the dark header row, each quarter's three months and its
// bold quarter row tinted in the quarter's colour with a strip on the period's start edge, and
// the dark annual row. Columns share the width by their weights; the compact form uses smaller
// type, a wider period column and a narrower strip.

#include "features/financial_center/utils/ratios_matrix.h"

#include <QStringList>
#include <QWidget>

#include <vector>

namespace kiv {

class RatiosMatrixView : public QWidget {
    Q_OBJECT
public:
    explicit RatiosMatrixView(QWidget* parent = nullptr);

    // `headers`: the period's and the six figures' column titles.
    void setRows(std::vector<RatioRow> rows, QStringList headers);
    void setCompact(bool compact);
    const std::vector<RatioRow>& rows() const { return m_rows; }
    bool isCompact() const { return m_compact; }
    QSize sizeHint() const override;

    static QColor inkOf(RatioTone tone);
    // A month or quarter row's tint over white: 18/255, 33/255 for the middle month, 71/255.
    static QColor backgroundOf(const RatioRow& row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int rowHeight(const RatioRow* row) const;

    std::vector<RatioRow> m_rows;
    QStringList m_headers;
    bool m_compact = false;
};

}  // namespace kiv
