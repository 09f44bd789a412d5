/*
 * Maps each router row to a session summary and keeps those that identify a client. Short lists
 * are parsed directly and long ones in a worker job, both through parseSessionsInIsolate(), so the
 * results are the same. Text fields are strict and throw, while counters fall back to 0.
 */
#include "analytics_parser_isolate.h"

#include "core/network/router_os_text.h"
#include "core/utils/worker_job.h"

#include <stdexcept>

namespace kiv {

namespace {
// A text field: absent (or null) is empty; anything but text fails the parse.
QString textField(const RouterRow& row, const char* key)
{
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw std::invalid_argument(std::string("session field \"") + key + "\" is not a text: " + it->dump());
    return QString::fromStdString(it->get_ref<const std::string&>());
}

// A counter: the value's text read as a decimal integer; 0 when absent or not an integer.
std::int64_t counterField(const RouterRow& row, const char* key)
{
    bool ok = false;
    // "1500" gives 1500; "1.5k" or a number beyond 64 bits gives 0.
    const std::int64_t value = rowText(row, key).toLongLong(&ok, 10);
    return ok ? value : 0;
}
}  // namespace

std::int64_t parseUptime(const QString& text) { return RouterOsText::durationSeconds(text); }

SessionSummary mapToSession(const RouterRow& row)
{
    SessionSummary s;
    s.id = textField(row, ".id");
    const auto user = row.find("user");
    // `name` is used only when `user` is absent or null. An empty `user` is kept as it is, and the
    // row is then left out of the result.
    s.username = user != row.end() && !user->is_null() ? textField(row, "user") : textField(row, "name");
    s.address = textField(row, "address");
    s.macAddress = textField(row, "mac-address");
    s.uptimeSeconds = parseUptime(rowText(row, "uptime"));
    // The directions are crossed: a row with bytes-in 10 and bytes-out 500 gives bytesIn 500 and
    // bytesOut 10.
    s.bytesIn = counterField(row, "bytes-out");
    s.bytesOut = counterField(row, "bytes-in");
    s.server = textField(row, "server");
    s.nasPortId = textField(row, "nas-port-id");
    s.profile = textField(row, "profile");
    return s;
}

ParsedAnalyticsResult parseSessionsInIsolate(const RouterRows& rows)
{
    ParsedAnalyticsResult result;
    result.sessions.reserve(rows.size());
    for (const RouterRow& row : rows) {
        // Mapping comes before the filter, so a malformed field fails the whole parse even in a
        // row that would have been left out.
        SessionSummary session = mapToSession(row);
        if (!session.address.isEmpty() && !session.macAddress.isEmpty() && !session.username.isEmpty())
            result.sessions.push_back(std::move(session));
    }
    return result;
}

QCoro::Task<ParsedAnalyticsResult> AnalyticsParserIsolate::parseSessions(RouterRows rows)
{
    if (rows.size() < kWorkerThreshold)
        co_return parseSessionsInIsolate(rows);
    // Counted before the job starts, so a parse that throws is included.
    ++s_workerParses;
    auto job = [rows = std::move(rows)]() { return parseSessionsInIsolate(rows); };
    co_return co_await runWorkerJob(std::move(job));
}

}  // namespace kiv
