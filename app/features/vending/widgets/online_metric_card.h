#pragma once
// One card of the online vending metrics row: a tinted icon tile, the title in small grey
// capitals, the value large and bold on one line and the subtitle small and grey, each cut with
// an ellipsis.

#include <QColor>
#include <QWidget>

class QLabel;

namespace kiv {

class ElidedLabel;
class OnlineCardFrame;

class OnlineMetricCard : public QWidget {
    Q_OBJECT
public:
    explicit OnlineMetricCard(const QString& key, QWidget* parent = nullptr);

    void setLook(const QString& icon, const QColor& tint);
    void setTexts(const QString& title, const QString& value, const QString& subtitle);
    QString value() const;
    QColor tint() const { return m_tint; }

private:
    QLabel* m_tile;
    QLabel* m_title;
    ElidedLabel* m_value;
    ElidedLabel* m_subtitle;
    QColor m_tint;
    QString m_icon;
};

}  // namespace kiv
