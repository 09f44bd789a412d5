#pragma once
// The owner's bell on the home page: the count of requests waiting for the owner (approvals, shop
// transaction adjustments and shop-information changes together) as a red badge ("99+" from
// 100), an orange ringing bell while any wait and a grey quiet one otherwise.

#include <QToolButton>

namespace kiv {

class ApprovalBellButton : public QToolButton {
    Q_OBJECT
public:
    explicit ApprovalBellButton(bool compact, QWidget* parent = nullptr);

    // Sets the count and the tooltip (the title, and " (n)" when n > 0).
    void setCount(int count, const QString& title);
    int count() const { return m_count; }
    // The badge's text; empty without a badge.
    QString badgeText() const;
    static QString badgeTextFor(int count);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_compact;
    int m_count = 0;
};

}  // namespace kiv
