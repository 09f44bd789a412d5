#pragma once
// The device frame of the preview copy (--device=): the root view's content laid out at the
// device's screen size inside a bezel, scaled to fit the window or zoomed, with a toolbar to
// switch device, rotate and zoom. It runs the preview copy's polls of the PC copy and shows an
// outside change by a green sync icon for 4 s.
//
// The page lives in a QGraphicsProxyWidget, so it is a window of its own: it sees the device's
// screen as its size, and its widgets are found from content(), not from the frame.

#include "core/preview/preview_frame_state.h"
#include "core/preview/preview_sync_poller.h"

#include <QTimer>
#include <QWidget>

class QGraphicsPathItem;
class QGraphicsProxyWidget;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QPushButton;
class QToolButton;

namespace kiv {

class ElidedLabel;
class KivPreviewScrollBehavior;

class DevicePreviewShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToolbarHeight = 40;
    static constexpr int kChangeShownMs = 4000;

    explicit DevicePreviewShell(QWidget* content, QWidget* parent = nullptr);
    DevicePreviewShell(QWidget* content, PreviewSyncSettings settings, QWidget* parent = nullptr);
    ~DevicePreviewShell() override;

    const PreviewFrameState& state() const { return m_state; }
    PreviewSyncPoller& poller() { return *m_poller; }
    QWidget* content() const { return m_content; }
    QGraphicsView* view() const { return m_view; }
    // The device's on-screen size at the scale in use.
    QSizeF scaledDeviceSize() const;
    bool isSyncIconGreen() const { return m_syncGreen; }

    void zoomIn();
    void zoomOut();
    void fit();
    void actualSize();
    void rotate();
    void nextDevice();
    // The sync icon: a data check now, forced.
    void refreshData();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* toolButton(const QString& key, const QString& accessibleName);
    void buildToolbar();
    void addShortcuts();
    // Lays the device out again: screen size, bezel, scale, scrollbars, toolbar.
    void relayout();
    void updateToolbar();
    bool opensOnThePage(const QWidget* window) const;
    void fitIntoScreen(QWidget* dialog);
    void keepPopupOnScreen(QWidget* popup);
    static constexpr int kDialogMargin = 8;

    PreviewFrameState m_state;
    PreviewSyncPoller* m_poller;
    QWidget* m_content;
    QGraphicsScene* m_scene = nullptr;
    QGraphicsView* m_view = nullptr;
    QGraphicsPathItem* m_bezel = nullptr;
    QGraphicsPathItem* m_screen = nullptr;
    QGraphicsProxyWidget* m_proxy = nullptr;
    bool m_fitPending = false;
    KivPreviewScrollBehavior* m_scrollBehavior = nullptr;

    QWidget* m_toolbar = nullptr;
    QPushButton* m_deviceButton = nullptr;
    QLabel* m_deviceIcon = nullptr;
    ElidedLabel* m_deviceText = nullptr;
    QLabel* m_deviceSize = nullptr;
    QToolButton* m_rotateButton = nullptr;
    QToolButton* m_zoomOutButton = nullptr;
    QToolButton* m_zoomTextButton = nullptr;
    QToolButton* m_zoomInButton = nullptr;
    QToolButton* m_actualSizeButton = nullptr;
    QToolButton* m_syncButton = nullptr;
    bool m_syncGreen = false;
    QTimer m_greyAgain;
    bool m_started = false;
};

}  // namespace kiv
