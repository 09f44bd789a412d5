#pragma once
// A tab of the network analytics screen that is not built yet: its name in the middle of the
// tab. It follows the screen's active signal like the built tabs.

#include <QWidget>

namespace kiv {

class AnalyticsStandInBody : public QWidget {
    Q_OBJECT
public:
    explicit AnalyticsStandInBody(const QString& name, QWidget* parent = nullptr);
    bool isActive() const { return m_active; }

public slots:
    void setActive(bool active) { m_active = active; }

private:
    bool m_active = true;
};

}  // namespace kiv
