#pragma once
// The SSH console's output: one read-only, left-to-right, monospaced text pane. Lines wait in a
// queue and are appended in slices of a few milliseconds each, so a long answer never holds the
// event loop for a frame; after a slice the pane follows the end (an animated scroll of 200 ms,
// ease-out) unless the user scrolled up.

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <deque>

class QPropertyAnimation;

namespace kiv {

class SshOutputPane : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSliceBudget{4};

    explicit SshOutputPane(QWidget* parent = nullptr);

    void appendLines(const QStringList& lines);
    void clearLines();
    // Lines still waiting for a slice.
    qsizetype pendingLines() const { return qsizetype(m_pending.size()); }
    // Lines the pane shows.
    int shownLines() const;
    void scrollToEnd();

Q_SIGNALS:
    // Every waiting line is shown.
    void drained();

private:
    void drainSlice();

    std::deque<QString> m_pending;
    QTimer m_slice;
    QPropertyAnimation* m_scroll;
    bool m_empty = true;
};

}  // namespace kiv
