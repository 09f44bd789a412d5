#pragma once
// The ways back that every page shares besides the rail's Back button: Escape (while no dialog or
// pop-up is open), Alt+Left (Alt+Right right to left, as the arrows mirror) and the mouse's back
// button. Each pops the navigator's top page; on the root page nothing happens. Watches the
// events of the navigator's window only.

#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;

namespace kiv {

class Navigator;

class BackShortcuts : public QObject {
    Q_OBJECT
public:
    // `rightToLeft` answers whether the interface reads right to left now.
    BackShortcuts(Navigator& navigator, std::function<bool()> rightToLeft, QObject* parent = nullptr);
    ~BackShortcuts() override;

    // Whether the key goes back: Escape, or Alt with the arrow that points backwards.
    static bool isBackKey(const QKeyEvent& event, bool rightToLeft);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool goesToNavigatorWindow(QObject* watched) const;

    QPointer<Navigator> m_navigator;
    std::function<bool()> m_rightToLeft;
};

}  // namespace kiv
