#pragma once
// The heading row of the risk dashboard's shop table, painted from the model's header roles:
// the heading fill, each title bold in its own colour, aligned as its column.

#include <QHeaderView>

namespace kiv {

class RiskTableHeader : public QHeaderView {
public:
    explicit RiskTableHeader(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

}  // namespace kiv
