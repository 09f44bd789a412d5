#pragma once
// A pill that switches a preview area: icon and label, filled burgundy with white ink when
// selected, grey ink without fill otherwise; the fill fades over 180 ms. A checkable button, so
// the host groups the pills and reads which one is selected.

#include <QAbstractButton>
#include <QVariantAnimation>

namespace kiv {

class PreviewTab : public QAbstractButton {
    Q_OBJECT
public:
    PreviewTab(QString icon, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Tests: the fill changes at once.
    static void setAnimationsEnabled(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void fadeTo(bool selected);

    QString m_icon;
    QVariantAnimation m_fade;
    double m_fill = 0;
};

}  // namespace kiv
