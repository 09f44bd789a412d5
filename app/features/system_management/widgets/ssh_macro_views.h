#pragma once
// The SSH console's eight macros in two forms: a strip 52 px high of chips in one horizontally
// scrolling row (phones), and a column 210 px wide headed "Macros" whose labels are cut with an
// ellipsis (wider layouts). Each macro shows its icon and label on a tint of its colour and its
// command as tooltip; while connected a press hands the command on, otherwise the labels are
// grey and a press does nothing.

#include <QScrollArea>
#include <QWidget>

#include <vector>

class QPushButton;

namespace kiv {

class MacroStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit MacroStrip(QWidget* parent = nullptr);
    void setConnected(bool connected);
    const std::vector<QPushButton*>& buttons() const { return m_buttons; }

Q_SIGNALS:
    void run(const QString& command);

private:
    std::vector<QPushButton*> m_buttons;
    bool m_connected = false;
};

class MacroSidebar : public QWidget {
    Q_OBJECT
public:
    explicit MacroSidebar(QWidget* parent = nullptr);
    void setConnected(bool connected);
    const std::vector<QPushButton*>& buttons() const { return m_buttons; }

Q_SIGNALS:
    void run(const QString& command);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    std::vector<QPushButton*> m_buttons;
    bool m_connected = false;
};

}  // namespace kiv
