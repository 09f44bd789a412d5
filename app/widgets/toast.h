#pragma once
// The floating messages of the root window: one at a time at the bottom, the others queued in
// order. A message stays for its duration (or until clicked away), then the next one shows.
// The root view owns it and hands it to what shows messages; tests switch the timers off and
// read what is shown and queued.

#include "widgets/floating_message.h"

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>

class QLabel;
class QPushButton;

namespace kiv {

class Toast : public QWidget {
    Q_OBJECT
public:
    // Floats over `host` (the root view), which it follows in size.
    explicit Toast(QWidget* host);
    ~Toast() override;

    void showMessage(FloatingMessage message);
    // Green, red and orange, as the screens use them.
    void success(const QString& text) { showMessage({text, successColor(), kDuration, QStringLiteral("check_circle")}); }
    void error(const QString& text) { showMessage({text, errorColor(), kDuration, QStringLiteral("error")}); }
    void warning(const QString& text) { showMessage({text, warningColor(), kDuration, QStringLiteral("warning")}); }
    static constexpr std::chrono::milliseconds kDuration{4000};
    static QColor successColor();
    static QColor errorColor();
    static QColor warningColor();

    // Ends the message on show; the next queued one follows.
    void dismiss();

    QString currentText() const;
    QColor currentBackground() const;
    QString currentIcon() const;
    QString currentKey() const;
    // The message's button, shown when it has an action.
    QPushButton* actionButton() const { return m_action; }
    QStringList queuedTexts() const;

    // Tests: messages stay until dismissed.
    static void setTimersEnabled(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showNext();
    void present(bool restartTimer);
    void place();

    QPointer<QWidget> m_host;
    QLabel* m_icon;
    QLabel* m_text;
    QPushButton* m_action;
    QTimer m_timer;
    std::optional<FloatingMessage> m_current;
    std::deque<FloatingMessage> m_queue;
};

}  // namespace kiv
