/*
 * Stamps each line once and uses that stamp for both the kept line and the debug line, so the two
 * can be matched.
 */
#include "vending_diagnostic_log.h"

#include "core/observability/debug_log.h"
#include "core/utils/clock.h"

namespace kiv {

namespace {
QString twoDigits(int v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}
}  // namespace

void VendingDiagnosticLog::add(const QString& text, const QString& debugText)
{
    // Local time is worked out once a second: the API logs every request.
    const std::int64_t second = clock().nowMs() / 1000;
    if (second != m_stampSecond) {
        const QTime t = QDateTime::fromMSecsSinceEpoch(second * 1000).time();
        m_stamp = QLatin1Char('[') + twoDigits(t.hour()) + QLatin1Char(':') + twoDigits(t.minute()) + QLatin1Char(':') +
                  twoDigits(t.second()) + QStringLiteral("] ");
        m_stampSecond = second;
    }
    m_lines.push_front(m_stamp + text);
    // Drops from the oldest end; with capacity 0 even the new line goes, though it is still
    // printed below.
    while (int(m_lines.size()) > m_capacity)
        m_lines.pop_back();
    // An empty debugText counts as none, so hiding a line's text takes a non-empty replacement.
    debugPrint(m_tag + m_stamp + (debugText.isEmpty() ? text : debugText));
}

QStringList VendingDiagnosticLog::lines() const
{
    return QStringList(m_lines.begin(), m_lines.end());
}

}  // namespace kiv
