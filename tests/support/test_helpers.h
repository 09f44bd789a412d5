#pragma once
// Small helpers shared by the tests.

#include "core/observability/debug_log.h"

#include <QCoro/QCoroTask>
#include <QMutex>
#include <QStringList>

namespace kiv::test {

// Runs a coroutine to its end on a nested event loop and returns its value (or rethrows).
template <typename T>
T sync(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// Captures the debug log lines while it lives.
class LogCapture {
public:
    LogCapture()
    {
        m_previous = setDebugSink([this](const QString& line) {
            QMutexLocker lock(&m_mutex);
            m_lines << line;
        });
    }
    ~LogCapture() { setDebugSink(std::move(m_previous)); }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    bool contains(const QString& text) const
    {
        const QStringList all = lines();
        for (const QString& l : all)
            if (l.contains(text))
                return true;
        return false;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
    DebugSink m_previous;
};

}  // namespace kiv::test
