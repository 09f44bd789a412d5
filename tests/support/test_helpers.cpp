/*
 * Swaps in a debug sink that collects lines under a mutex and puts the previous sink back on
 * destruction, so nested captures must end in reverse order.
 */
#include "test_helpers.h"

#include "core/observability/debug_log.h"

namespace kiv::test {

LogCapture::LogCapture()
{
    m_previous = setDebugSink([this](const QString& line) {
        QMutexLocker lock(&m_mutex);
        m_lines << line;
    });
}

LogCapture::~LogCapture()
{
    setDebugSink(std::move(m_previous));
}

}  // namespace kiv::test
