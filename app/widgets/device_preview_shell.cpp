/*
 * Shows a page inside a drawn device frame and keeps frame, scale and toolbar in step with one
 * PreviewFrameState. A button or shortcut changes that state and then calls relayout(), which
 * sizes the page, works out the scale, stores it back and refreshes the toolbar. The page sits in
 * a graphics proxy, so an application-wide event filter watches for the dialogs and popups it
 * opens and moves them onto the device's screen. The poller starts with the first show and reports
 * outside changes, which colour the sync icon for a while.
 */
#include "device_preview_shell.h"

#include "core/layout/popup_placement.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "widgets/elided_label.h"
#include "widgets/kiv_preview_scroll_behavior.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QGraphicsPathItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

constexpr QColor kSyncGreen = AppColors::deviceSynced;
constexpr QColor kSyncGrey = AppColors::onSurfaceSubtle;
constexpr QColor kBezel = AppColors::deviceBezel;
constexpr int kIconPixels = 18;

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

}  // namespace

DevicePreviewShell::DevicePreviewShell(QWidget* content, QWidget* parent)
    : DevicePreviewShell(content, PreviewSyncSettings{}, parent)
{
}

DevicePreviewShell::DevicePreviewShell(QWidget* content, PreviewSyncSettings settings, QWidget* parent)
    : QWidget(parent), m_poller(new PreviewSyncPoller(settings, this)), m_content(content)
{
    setObjectName(QStringLiteral("device_preview_shell"));
    setFocusPolicy(Qt::StrongFocus);

    m_scene = new QGraphicsScene(this);
    m_bezel = m_scene->addPath(QPainterPath(), Qt::NoPen, kBezel);
    // The items are nested: the screen is a child of the bezel and the page's proxy a child of the
    // screen. Children are painted above their parent, and the clip set on the screen therefore
    // cuts the page too.
    m_screen = new QGraphicsPathItem(m_bezel);
    m_screen->setPen(Qt::NoPen);
    m_screen->setBrush(kBezel);
    // The page's corners follow the screen's.
    m_screen->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    m_proxy = new QGraphicsProxyWidget(m_screen);
    m_proxy->setWidget(content);
    // The same offset relayout() gives the screen's path, so that page and rounded screen
    // coincide.
    m_proxy->setPos(PreviewFrameState::kBezel, PreviewFrameState::kBezel);
    m_scrollBehavior = new KivPreviewScrollBehavior(content, this);

    m_view = new QGraphicsView(m_scene);
    m_view->setObjectName(QStringLiteral("device_preview_viewport"));
    m_view->setProperty("role", QStringLiteral("previewStage"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setDragMode(QGraphicsView::NoDrag);
    m_view->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // A resize of the view has to lead to a new fit; see eventFilter().
    m_view->installEventFilter(this);
    // Dialogs of the pages open in the scene as windows of their own: watched to fit the screen.
    qApp->installEventFilter(this);

    buildToolbar();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_toolbar);
    column->addWidget(m_view, 1);

    addShortcuts();
    // Starting a running single-shot timer restarts it, so a second change within the period
    // counts the time anew from itself.
    m_greyAgain.setSingleShot(true);
    connect(&m_greyAgain, &QTimer::timeout, this, &DevicePreviewShell::updateToolbar);
    connect(m_poller, &PreviewSyncPoller::outsideChange, this, [this] {
        m_greyAgain.start(kChangeShownMs);
        updateToolbar();
    });
    // Last, because it touches the view, the scene items and the toolbar's labels, all of which
    // must exist by now.
    relayout();
}

// The order matters. The poller stops first, so it cannot call into a half-destroyed frame. A view
// does not own its scene, so both are deleted here; the scene takes its items along, and the proxy
// takes the embedded page with it.
DevicePreviewShell::~DevicePreviewShell()
{
    m_poller->stop();
    // The page goes before the frame's pieces: it may still reach holders through them.
    delete m_scrollBehavior;
    m_scrollBehavior = nullptr;
    delete m_view;
    delete m_scene;
}

// Needs m_toolbar as the parent, so buildToolbar() creates that first. The buttons refuse focus,
// so a click on one leaves the keyboard with the page.
QToolButton* DevicePreviewShell::toolButton(const QString& key, const QString& accessibleName)
{
    auto* button = new QToolButton(m_toolbar);
    button->setObjectName(key);
    button->setProperty("role", QStringLiteral("previewTool"));
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(kIconPixels, kIconPixels));
    return button;
}

// Creates the widgets once and wires each to its action. Whatever depends on the device, the
// orientation, the zoom or the last change is left blank here and filled in by updateToolbar().
void DevicePreviewShell::buildToolbar()
{
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("device_preview_toolbar"));
    m_toolbar->setProperty("role", QStringLiteral("previewToolbar"));
    m_toolbar->setAttribute(Qt::WA_StyledBackground);
    m_toolbar->setFixedHeight(kToolbarHeight);
    auto* row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(2);

    m_deviceButton = new QPushButton(m_toolbar);
    m_deviceButton->setObjectName(QStringLiteral("preview_device_button"));
    m_deviceButton->setProperty("role", QStringLiteral("previewDevice"));
    m_deviceButton->setAccessibleName(QStringLiteral("Switch device"));
    m_deviceButton->setToolTip(QStringLiteral("Switch device"));
    m_deviceButton->setFlat(true);
    m_deviceButton->setFocusPolicy(Qt::NoFocus);
    m_deviceButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* inner = new QHBoxLayout(m_deviceButton);
    inner->setContentsMargins(6, 0, 6, 0);
    inner->setSpacing(6);
    m_deviceIcon = new QLabel(m_deviceButton);
    m_deviceText = new ElidedLabel(QString(), "previewText", m_deviceButton);
    m_deviceText->setObjectName(QStringLiteral("preview_device_text"));
    m_deviceText->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_deviceSize = new QLabel(m_deviceButton);
    m_deviceSize->setObjectName(QStringLiteral("preview_device_size"));
    m_deviceSize->setProperty("role", QStringLiteral("previewText"));
    auto* chevron = new QLabel(m_deviceButton);
    chevron->setPixmap(MaterialIcons::icon(QStringLiteral("unfold_more"), kSyncGrey).pixmap(14, 14));
    // The labels lie on top of the button; without this they could take the mouse events meant for
    // it.
    for (QLabel* label : {m_deviceIcon, static_cast<QLabel*>(m_deviceText), m_deviceSize, chevron})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(m_deviceIcon);
    inner->addWidget(m_deviceText, 1);
    inner->addWidget(m_deviceSize);
    inner->addWidget(chevron);
    inner->addStretch();
    connect(m_deviceButton, &QPushButton::clicked, this, &DevicePreviewShell::nextDevice);

    // No name yet: updateToolbar() sets "Portrait" or "Landscape", whichever a press would lead
    // to.
    m_rotateButton = toolButton(QStringLiteral("preview_rotate_button"), QString());
    m_zoomOutButton = toolButton(QStringLiteral("preview_zoom_out"), QStringLiteral("Zoom out"));
    m_zoomOutButton->setIcon(MaterialIcons::icon(QStringLiteral("zoom_out"), AppColors::onAccent));
    m_zoomTextButton = toolButton(QStringLiteral("preview_zoom_text"), QStringLiteral("Fit to window"));
    m_zoomTextButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_zoomInButton = toolButton(QStringLiteral("preview_zoom_in"), QStringLiteral("Zoom in"));
    m_zoomInButton->setIcon(MaterialIcons::icon(QStringLiteral("zoom_in"), AppColors::onAccent));
    m_actualSizeButton = toolButton(QStringLiteral("preview_actual_size"), QStringLiteral("Actual size"));
    m_actualSizeButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_actualSizeButton->setText(QStringLiteral("1:1"));
    m_syncButton = toolButton(QStringLiteral("preview_sync_button"), QStringLiteral("Refresh data"));

    connect(m_rotateButton, &QToolButton::clicked, this, &DevicePreviewShell::rotate);
    connect(m_zoomOutButton, &QToolButton::clicked, this, &DevicePreviewShell::zoomOut);
    connect(m_zoomTextButton, &QToolButton::clicked, this, &DevicePreviewShell::fit);
    connect(m_zoomInButton, &QToolButton::clicked, this, &DevicePreviewShell::zoomIn);
    connect(m_actualSizeButton, &QToolButton::clicked, this, &DevicePreviewShell::actualSize);
    connect(m_syncButton, &QToolButton::clicked, this, &DevicePreviewShell::refreshData);

    // The device button alone stretches, so it takes the spare width and gives way first when the
    // window narrows.
    row->addWidget(m_deviceButton, 1);
    for (QToolButton* button :
         {m_rotateButton, m_zoomOutButton, m_zoomTextButton, m_zoomInButton, m_actualSizeButton, m_syncButton})
        row->addWidget(button);
}

void DevicePreviewShell::addShortcuts()
{
    // The context limits a shortcut to times when the shell or one of its child widgets has the
    // focus, so other windows keep these keys.
    const auto bind = [this](QKeyCombination keys, void (DevicePreviewShell::*action)()) {
        auto* shortcut = new QShortcut(QKeySequence(keys), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    // "=" rather than "+", since on many keyboards plus is the shifted "=" and Ctrl with the bare
    // key should zoom. Qt marks number pad keys with their own modifier, hence the separate keypad
    // bindings.
    bind(Qt::ControlModifier | Qt::Key_Equal, &DevicePreviewShell::zoomIn);
    bind(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus, &DevicePreviewShell::zoomIn);
    bind(Qt::ControlModifier | Qt::Key_Minus, &DevicePreviewShell::zoomOut);
    bind(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus, &DevicePreviewShell::zoomOut);
    bind(Qt::ControlModifier | Qt::Key_0, &DevicePreviewShell::fit);
    bind(Qt::ControlModifier | Qt::Key_1, &DevicePreviewShell::actualSize);
    bind(Qt::ControlModifier | Qt::Key_R, &DevicePreviewShell::rotate);
}

// Includes the bezel, and uses the scale that the last relayout() stored in the state.
QSizeF DevicePreviewShell::scaledDeviceSize() const
{
    return QSizeF(m_state.framedSize()) * m_state.appliedScale();
}

void DevicePreviewShell::zoomIn()
{
    m_state.zoomIn();
    relayout();
}

void DevicePreviewShell::zoomOut()
{
    m_state.zoomOut();
    relayout();
}

void DevicePreviewShell::fit()
{
    m_state.fit();
    relayout();
}

void DevicePreviewShell::actualSize()
{
    m_state.actualSize();
    relayout();
}

void DevicePreviewShell::rotate()
{
    m_state.rotate();
    relayout();
}

void DevicePreviewShell::nextDevice()
{
    m_state.nextDevice();
    relayout();
}

// Detached, so the click handler returns without waiting for the check to finish.
void DevicePreviewShell::refreshData()
{
    detach(m_poller->pollExternalChanges(true));
}

// The one place where the state becomes visible, to be called after each change to it and after
// each resize of the view. The shapes and the page are set in unscaled device units; only the
// view's transform scales them, so zooming does not alter the size the page is laid out at.
void DevicePreviewShell::relayout()
{
    const QSize screen = m_state.screenSize();
    const QSize framed = m_state.framedSize();
    m_bezel->setPath(roundedRect(QRectF(QPointF(0, 0), framed), PreviewFrameState::kOuterRadius));
    m_screen->setPath(roundedRect(QRectF(QPointF(PreviewFrameState::kBezel, PreviewFrameState::kBezel), screen),
                                  PreviewFrameState::kInnerRadius));
    m_proxy->resize(screen);

    // The whole area under the toolbar, scrollbars or not, so that showing them changes nothing.
    const QSizeF available = m_view->size();
    const double scale = m_state.effectiveScale(available);
    // Stored back before updateToolbar() and scaledDeviceSize() read the state, so both speak of
    // the scale really in use.
    m_state.applyScale(scale);
    // The scene is scaled as a whole, so the margin is divided first to keep its size on screen: a
    // margin of 10 at scale 0.5 becomes 20 scene units, which show as 10 pixels.
    const double margin = PreviewFrameState::kMargin / scale;
    m_view->setSceneRect(QRectF(-margin, -margin, framed.width() + 2 * margin, framed.height() + 2 * margin));
    m_view->setTransform(QTransform::fromScale(scale, scale));
    const QSizeF needed = QSizeF(framed) * scale + QSizeF(2 * PreviewFrameState::kMargin, 2 * PreviewFrameState::kMargin);
    // Half a pixel of tolerance keeps rounding in a fitted scale from counting as overflow: 800.3
    // needed in 800 shows no scrollbars, 801 does. Too much in one direction turns on both bars.
    const bool overflows = needed.width() > available.width() + 0.5 || needed.height() > available.height() + 0.5;
    const Qt::ScrollBarPolicy policy = overflows ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    m_view->setHorizontalScrollBarPolicy(policy);
    m_view->setVerticalScrollBarPolicy(policy);
    updateToolbar();
}

// Derives everything from the state and the poller, so it can run at any moment: after a layout, a
// font change, an outside change or when the timer fires.
void DevicePreviewShell::updateToolbar()
{
    const PreviewDevice& device = m_state.device();
    m_deviceIcon->setPixmap(MaterialIcons::icon(device.tablet ? QStringLiteral("tablet_android") : QStringLiteral("smartphone"),
                                                AppColors::onAccent)
                                .pixmap(kIconPixels, kIconPixels));
    // A short toolbar shortens the device's name, never its size ("412x915", not "412x91").
    const QString text = m_state.deviceText();
    // The last double space parts name and size: "Phone  412x915" gives "Phone" and "412x915", the
    // 2 skipping the spaces. Without one, the whole text is the name and the size is cleared.
    const qsizetype gap = text.lastIndexOf(QLatin1String("  "));
    m_deviceText->setFullText(gap < 0 ? text : text.left(gap));
    m_deviceSize->setText(gap < 0 ? QString() : text.mid(gap + 2));
    // The size text plus 80 pixels with the left margin of 6: 6 + 18 + 6 for the icon, 6 + 14 + 6
    // for the chevron and 24 more. It is computed again here because the size text changes with
    // device and font.
    m_deviceButton->setMinimumWidth(m_deviceButton->layout()->contentsMargins().left() + kIconPixels + 6 +
                                    m_deviceSize->sizeHint().width() + 6 + 14 + 6 + 24);

    const bool landscape = m_state.isLandscape();
    const QString rotateLabel = landscape ? QStringLiteral("Portrait") : QStringLiteral("Landscape");
    m_rotateButton->setIcon(MaterialIcons::icon(landscape ? QStringLiteral("crop_portrait") : QStringLiteral("crop_landscape"),
                                                AppColors::onAccent));
    m_rotateButton->setAccessibleName(rotateLabel);
    m_rotateButton->setToolTip(rotateLabel);
    m_zoomTextButton->setText(m_state.zoomText());

    const auto changedAt = m_poller->lastOutsideChangeMs();
    // Worked out from the age of the last change, not from the timer: 1500 ms ago is green,
    // exactly 4000 ms is grey again, and no change so far is grey.
    m_syncGreen = changedAt && clock().nowMs() - *changedAt < kChangeShownMs;
    m_syncButton->setIcon(MaterialIcons::icon(QStringLiteral("sync"), m_syncGreen ? kSyncGreen : kSyncGrey));
    m_syncButton->setProperty("active", m_syncGreen);
}

// Qt sends a show event each time the widget reappears; m_started makes sure that focus is set and
// polling started on the first one only.
void DevicePreviewShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    m_view->setFocus();
    m_poller->start();
}

void DevicePreviewShell::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The page is a window of its own inside the scene: hand it what the root view sets here.
    switch (event->type()) {
    case QEvent::LayoutDirectionChange:
        m_proxy->setLayoutDirection(layoutDirection());
        break;
    case QEvent::FontChange:
        m_proxy->setFont(font());
        // The device button's minimum width depends on the size text's width in the new font.
        updateToolbar();
        break;
    default:
        break;
    }
}

// Climbs through window boundaries, so a menu opened from a dialog of the page counts as well. The
// walk starts at the parent: the page itself does not match, nor does a window without a parent.
bool DevicePreviewShell::opensOnThePage(const QWidget* window) const
{
    for (const QWidget* p = window->parentWidget(); p; p = p->parentWidget())
        if (p == m_content)
            return true;
    return false;
}

void DevicePreviewShell::keepPopupOnScreen(QWidget* popup)
{
    // A menu or list placed for the desktop may run past the device's edge: moved back onto it.
    QGraphicsProxyWidget* sub = popup->graphicsProxyWidget();
    // No proxy means the popup is an ordinary desktop window outside the scene, and its position
    // is not ours to change.
    if (!sub)
        return;
    const QRect placed(sub->pos().toPoint(), popup->size());
    sub->setPos(keepInside(placed, QRect(QPoint(0, 0), m_content->size())).topLeft());
}

// Example with a 412x915 screen: the room is 396x899, so a dialog asking for 500x300 becomes
// 396x300 and is placed at 8, 307.5.
void DevicePreviewShell::fitIntoScreen(QWidget* dialog)
{
    QGraphicsProxyWidget* sub = dialog->graphicsProxyWidget();
    if (!sub)
        return;
    // As large as the dialog asks (or made itself), within the device's screen, centred on it,
    // without a desktop title bar.
    const QSize screen = m_content->size();
    // A screen of 16 pixels or less in a direction would leave nothing or a negative size; 1 is
    // the floor.
    const QSize room = (screen - QSize(2 * kDialogMargin, 2 * kDialogMargin)).expandedTo(QSize(1, 1));
    // The largest of the current size and both hints, with the room applied last so that it wins
    // over them.
    const QSize size = dialog->size().expandedTo(dialog->sizeHint()).expandedTo(dialog->minimumSizeHint()).boundedTo(room);
    sub->setWindowFlags(sub->windowFlags() | Qt::FramelessWindowHint);
    dialog->resize(size);
    sub->setPos((screen.width() - size.width()) / 2.0, (screen.height() - size.height()) / 2.0);
}

// Sees the events of the whole application, so each branch first narrows down the type or the
// receiver. It only observes: the base class returns false and every event goes on to its
// receiver.
bool DevicePreviewShell::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        const bool dialog = qobject_cast<QDialog*>(window) != nullptr;
        const bool popup = window->windowType() == Qt::Popup;
        if (window->isWindow() && (dialog || popup) && opensOnThePage(window))
            QTimer::singleShot(0, this, [this, dialog, shown = QPointer<QWidget>(window)] {
                if (!shown)
                    return;
                if (dialog)
                    fitIntoScreen(shown);
                else
                    keepPopupOnScreen(shown);
            });
    }
    if (watched == m_view && event->type() == QEvent::Resize)
        relayout();
    // A page that asked for more room for a moment (laid out once for a wider window before it
    // took its phone form) grows the proxy, which never gives it back: the page stays wider than
    // the screen and its end is cut off. Back to the screen's size, as far as its minimum lets.
    if (watched == m_content && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) &&
        !m_fitPending && m_content->size() != m_state.screenSize()) {
        // One correction at a time: a burst of resize and layout events queues a single call.
        m_fitPending = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the resize, so that events caused by it can ask for another pass. The
            // screen size is read only now, so a rotation in the meantime is respected.
            m_fitPending = false;
            m_proxy->resize(m_state.screenSize());
        });
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kiv
