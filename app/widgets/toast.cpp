/*
 * Shows one message at a time over a host widget and keeps the others in a queue. showMessage()
 * replaces a message with the same key, on show or waiting, or else appends the new one;
 * showNext() moves the front of the queue into m_current, and present() fills the labels, places
 * the toast and starts the timer. The timer, a click on the toast and its action button all go
 * through dismiss(), which brings on the next message.
 */
#include "toast.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace kiv {

namespace {
bool g_timersEnabled = true;
constexpr int kSideMargin = 24;
constexpr int kBottomMargin = 20;
constexpr int kRadius = 10;
}  // namespace

Toast::Toast(QWidget* host) : QWidget(host), m_host(host)
{
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(20, 20);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("toast_text"));
    m_text->setProperty("role", QStringLiteral("toastText"));
    m_text->setWordWrap(true);
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("toast_action"));
    m_action->setProperty("variant", QStringLiteral("toastAction"));
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->hide();
    connect(m_action, &QPushButton::clicked, this, [this] {
        // Copied out first, because dismiss() resets m_current and may put the next message there.
        // The action runs last, so a message it shows queues behind those already waiting.
        std::function<void()> action = m_current ? m_current->action : std::function<void()>();
        dismiss();
        if (action)
            action();
    });
    row->addWidget(m_icon);
    row->addWidget(m_text, 1);
    row->addWidget(m_action);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Toast::dismiss);
    host->installEventFilter(this);
    hide();
}

Toast::~Toast() = default;

QColor Toast::successColor() { return AppColors::success; }
QColor Toast::errorColor() { return AppColors::danger; }
QColor Toast::warningColor() { return AppColors::warning; }

void Toast::setTimersEnabled(bool on) { g_timersEnabled = on; }

void Toast::showMessage(FloatingMessage message)
{
    // Messages without a key are not matched with each other: each one queues, even when the texts
    // are equal.
    if (!message.key.isEmpty()) {
        if (m_current && m_current->key == message.key) {
            m_current = std::move(message);
            // Messages waiting behind it keep their turn: its time runs on unless none waits.
            present(m_queue.empty());
            return;
        }
        for (FloatingMessage& waiting : m_queue)
            if (waiting.key == message.key) {
                // Replaced where it stands, so the newer text keeps the older one's place in the
                // queue.
                waiting = std::move(message);
                return;
            }
    }
    m_queue.push_back(std::move(message));
    if (!m_current)
        showNext();
}

void Toast::dismiss()
{
    // Stopped here so that a message clicked away leaves no timeout behind to cut the next one
    // short.
    m_timer.stop();
    m_current.reset();
    hide();
    showNext();
}

void Toast::showNext()
{
    if (m_queue.empty())
        return;
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    present(true);
}

// Needs m_current to be set. With `restartTimer` false a running timer keeps its remaining time,
// and the new duration is not used.
void Toast::present(bool restartTimer)
{
    m_text->setText(m_current->text);
    const bool hasAction = m_current->action && !m_current->actionText.isEmpty();
    m_action->setText(hasAction ? m_current->actionText : QString());
    m_action->setVisible(hasAction);
    m_icon->setVisible(!m_current->icon.isEmpty());
    if (!m_current->icon.isEmpty())
        m_icon->setPixmap(MaterialIcons::icon(m_current->icon, AppColors::onAccent).pixmap(20, 20));
    // Comes after the labels are filled, since the height depends on the wrapped text and on which
    // parts show.
    place();
    show();
    raise();
    update();
    if (g_timersEnabled && (restartTimer || !m_timer.isActive()))
        m_timer.start(m_current->duration);
}

void Toast::place()
{
    if (!m_host)
        return;
    const int width = std::max(0, m_host->width() - 2 * kSideMargin);
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    // In a host of 800 by 600, a toast 48 high gets x 24, y 532 and width 752.
    QRect at(kSideMargin, m_host->height() - kBottomMargin - height, width, height);
    // A message about a button's action (a failed save, a refused generate) must not cover that
    // button: the control that holds the focus shows, the message moves to the top instead.
    QWidget* focus = QApplication::focusWidget();
    const bool control = qobject_cast<QAbstractButton*>(focus) || qobject_cast<QLineEdit*>(focus);
    // The toast's own button is left out: holding the focus, it would make the toast move away
    // from itself.
    if (control && m_host->isAncestorOf(focus) && !isAncestorOf(focus) && focus->isVisible()) {
        const QRect where(focus->mapTo(m_host, QPoint(0, 0)), focus->size());
        if (where.intersects(at))
            at.moveTop(kBottomMargin);
    }
    setGeometry(at);
}

bool Toast::eventFilter(QObject* watched, QEvent* event)
{
    // A new host width can wrap the text differently, so the height is worked out again along with
    // the position.
    if (watched == m_host && event->type() == QEvent::Resize && m_current)
        place();
    return QWidget::eventFilter(watched, event);
}

void Toast::paintEvent(QPaintEvent*)
{
    if (!m_current)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(path, m_current->colour);
}

void Toast::mousePressEvent(QMouseEvent*) { dismiss(); }

QString Toast::currentText() const { return m_current ? m_current->text : QString(); }
QColor Toast::currentBackground() const { return m_current ? m_current->colour : QColor(); }
QString Toast::currentIcon() const { return m_current ? m_current->icon : QString(); }
QString Toast::currentKey() const { return m_current ? m_current->key : QString(); }

QStringList Toast::queuedTexts() const
{
    QStringList texts;
    for (const FloatingMessage& m : m_queue)
        texts << m.text;
    return texts;
}

}  // namespace kiv
