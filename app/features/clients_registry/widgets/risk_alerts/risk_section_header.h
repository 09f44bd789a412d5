#pragma once
// A section title of the risk dashboard: a small filled dot and the title, both in the
// section's colour and bold, on at most two lines (the second cut with an ellipsis).

#include <QColor>
#include <QWidget>

namespace kiv {

class RiskSectionHeader : public QWidget {
public:
    explicit RiskSectionHeader(QColor color, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The title's lines at that text width, the last one elided.
    QStringList lines(int textWidth) const;

    QColor m_color;
    QString m_title;
};

}  // namespace kiv
