/*
 * Shows console lines in a read-only text view without blocking the window. appendLines() only
 * queues them; a zero-interval timer then calls drainSlice(), which inserts for a limited time and
 * starts the timer again while lines remain. The view follows the end only if it was there before
 * the insert, and drained is emitted once the queue is empty.
 */
#include "ssh_output_pane.h"

#include "core/theme/app_colors.h"

#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace kiv {

namespace {
// Lines joined per insert: one insert of a block of lines costs little more than one line.
constexpr int kLinesPerInsert = 64;
}  // namespace

SshOutputPane::SshOutputPane(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("ssh_output"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLayoutDirection(Qt::LeftToRight);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setUndoRedoEnabled(false);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    // The point size is -1 when a font is sized in pixels; 10 stands in then.
    mono.setPointSizeF(mono.pointSizeF() > 0 ? mono.pointSizeF() : 10);
    setFont(mono);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none; padding: 8px;"
                                 " selection-background-color: %3; }")
                      .arg(AppColors::terminalBackground.name(), AppColors::terminalText.name(),
                           AppColors::primary.name()));
    m_slice.setSingleShot(true);
    m_slice.setInterval(0);
    connect(&m_slice, &QTimer::timeout, this, &SshOutputPane::drainSlice);
    m_scroll = new QPropertyAnimation(verticalScrollBar(), "value", this);
    m_scroll->setDuration(200);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
}

void SshOutputPane::appendLines(const QStringList& lines)
{
    for (const QString& line : lines)
        m_pending.push_back(line);
    if (!m_slice.isActive())
        m_slice.start();
}

void SshOutputPane::clearLines()
{
    // Queue and timer go first, so that no line queued earlier appears after the clearing.
    m_pending.clear();
    m_slice.stop();
    m_scroll->stop();
    clear();
    m_empty = true;
}

// A cleared document still has one empty block, so the block count alone would report 1 line.
int SshOutputPane::shownLines() const { return m_empty ? 0 : document()->blockCount(); }

void SshOutputPane::drainSlice()
{
    QElapsedTimer clock;
    clock.start();
    QScrollBar* bar = verticalScrollBar();
    // Read before the insert, which moves the maximum. A running animation counts as being at the
    // end, because its value still lags behind.
    const bool atEnd = bar->value() >= bar->maximum() - 4 || m_scroll->state() == QAbstractAnimation::Running;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    while (!m_pending.empty() && clock.elapsed() < kSliceBudget.count()) {
        QString text;
        for (int n = 0; n < kLinesPerInsert && !m_pending.empty(); ++n) {
            // A separator goes before each line except the document's first; m_empty stays true
            // during the first batch, so n tells its later lines apart.
            if (!m_empty || n > 0)
                text += QChar::ParagraphSeparator;
            text += m_pending.front();
            m_pending.pop_front();
        }
        cursor.insertText(text);
        m_empty = false;
    }
    cursor.endEditBlock();
    if (!m_pending.empty())
        m_slice.start();
    if (atEnd)
        scrollToEnd();
    if (m_pending.empty())
        emit drained();
}

void SshOutputPane::scrollToEnd()
{
    QScrollBar* bar = verticalScrollBar();
    // A hidden pane jumps straight to the end; an animation would run unseen.
    if (!isVisible()) {
        bar->setValue(bar->maximum());
        return;
    }
    m_scroll->stop();
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(bar->maximum());
    m_scroll->start();
}

}  // namespace kiv
