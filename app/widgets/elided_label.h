#pragma once
// One line of plain text cut with an ellipsis at its end when the width is short; the whole
// text stays in the tooltip.

#include <QLabel>

namespace kiv {

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QString text = {}, const char* role = nullptr, QWidget* parent = nullptr);

    void setFullText(QString text);
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    void alignToStart();

    QString m_full;
};

}  // namespace kiv
