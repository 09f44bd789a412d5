#pragma once
// How many of a blueprint's cards are on the router: green with a cloud-done icon for synced
// cards, amber with a cloud-off icon for those still waiting ("1 card synced", "12 cards not
// synced").

#include <QWidget>

namespace kiv {

class LocaleProvider;

class SyncChip : public QWidget {
    Q_OBJECT
public:
    SyncChip(bool synced, QWidget* parent = nullptr);

    void setCount(qint64 count, const QString& text);
    QString text() const { return m_text; }
    bool isSynced() const { return m_synced; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour() const;

    bool m_synced;
    QString m_text;
};

}  // namespace kiv
