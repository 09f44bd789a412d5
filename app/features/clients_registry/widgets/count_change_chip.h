#pragma once
// The change chip of a count row: the signed difference on a tinted pill whose colours pass to
// the new tone over 200 ms.

#include "features/clients_registry/utils/adjustment_request_text.h"

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace kiv {

class CountChangeChip : public QWidget {
    Q_OBJECT
public:
    explicit CountChangeChip(QWidget* parent = nullptr);

    void setChange(const ToneText& change);
    QString text() const { return m_change.text; }
    AdjustmentTone tone() const { return m_change.tone; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToneText m_change;
    QColor m_fill;
    QColor m_ink;
    QVariantAnimation* m_fade;
};

}  // namespace kiv
