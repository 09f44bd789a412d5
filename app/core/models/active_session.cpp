/*
 * Turns one row of session data into a session value and formats its traffic, speed and uptime for
 * display. Rows may use the router's key names or the console's own, and the lookup helpers try
 * them in that order. Absent fields get defaults, while a text field of another type throws out of
 * fromJson. Speeds are not read from the row; withSpeeds adds them to a copy.
 */
#include "active_session.h"

#include "core/network/router_os_text.h"
#include "core/utils/clock.h"
#include "core/utils/dart_format.h"
#include "core/utils/kiv_formatters.h"

#include <stdexcept>

namespace kiv {

namespace {

// The value under the router's key, else under the console's key; null when neither is there.
const RouterRow* field(const RouterRow& row, const char* routerKey, const char* ownKey = nullptr)
{
    // A JSON null counts as absent, so the second key still gets its turn.
    if (auto it = row.find(routerKey); it != row.end() && !it->is_null())
        return &*it;
    if (ownKey)
        if (auto it = row.find(ownKey); it != row.end() && !it->is_null())
            return &*it;
    return nullptr;
}

std::optional<QString> text(const RouterRow& row, const char* routerKey, const char* ownKey = nullptr)
{
    const RouterRow* value = field(row, routerKey, ownKey);
    if (!value)
        return std::nullopt;
    // A number under a text key is an error here, unlike a missing one; the message names the
    // router's key even when the value came from the other.
    if (!value->is_string())
        throw std::invalid_argument(std::string("session field ") + routerKey + " is not text");
    return QString::fromStdString(value->get<std::string>());
}

}  // namespace

std::int64_t ActiveSession::byteCount(const RouterRow& value)
{
    // Counters may come as numbers or as text with separators: "1,234 567" gives 1234567. Text
    // that does not parse or exceeds 64 bits gives 0, as does a real number or any other type.
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (!value.is_string())
        return 0;
    QString digits = QString::fromStdString(value.get<std::string>());
    digits.remove(QLatin1Char(',')).remove(QLatin1Char(' '));
    bool ok = false;
    const qlonglong n = digits.toLongLong(&ok);
    return ok ? n : 0;
}

std::optional<QDateTime> ActiveSession::parseLoginTime(const QString& text)
{
    return RouterOsText::tryParseDate(text);
}

ActiveSession ActiveSession::fromJson(const RouterRow& row)
{
    ActiveSession s;
    s.id = text(row, ".id", "id").value_or(QString());
    s.username = text(row, "user", "username").value_or(QStringLiteral("Unknown"));
    s.ipAddress = text(row, "address", "ipAddress").value_or(QStringLiteral("0.0.0.0"));
    s.macAddress = text(row, "mac-address", "macAddress");
    const QString login = text(row, "login-time").value_or(QString());
    // A login time that yields no date becomes the current time of the clock.
    s.loginTime = parseLoginTime(login).value_or(clock().now());
    s.uptime = KivFormatters::parseUptimeDuration(text(row, "uptime").value_or(QStringLiteral("0s")));
    // The directions cross on purpose: what the router sends out is what the client downloads, and
    // formattedDownload shows bytesIn. The console's own keys are already named from the client's
    // side, so they do not cross.
    if (const RouterRow* v = field(row, "bytes-out", "bytesIn"))
        s.bytesIn = byteCount(*v);
    if (const RouterRow* v = field(row, "bytes-in", "bytesOut"))
        s.bytesOut = byteCount(*v);
    s.profile = text(row, "profile");
    s.server = text(row, "server");
    s.nasPortId = text(row, "nas-port-id", "nasPortId");
    return s;
}

ActiveSession ActiveSession::withSpeeds(double download, double upload) const
{
    ActiveSession copy = *this;
    copy.downloadSpeed = download;
    copy.uploadSpeed = upload;
    return copy;
}

QString ActiveSession::formatBps(double x)
{
    // Written as a negation so that NaN is caught along with zero and negative speeds.
    if (!(x > 0))
        return QStringLiteral("0 bps");
    // Speeds use decimal steps, chosen before rounding: 1,500,000 gives "1.5 Mbps", while 999,999
    // still takes the next branch and reads "1000 Kbps".
    if (x >= 1'000'000)
        return DartFormat::toStringAsFixed(x / 1'000'000, 1) + QStringLiteral(" Mbps");
    if (x >= 1'000)
        return DartFormat::toStringAsFixed(x / 1'000, 0) + QStringLiteral(" Kbps");
    return DartFormat::toStringAsFixed(x, 0) + QStringLiteral(" bps");
}

QString ActiveSession::formattedDownloadSpeed() const
{
    // A dash stands for no measured speed, where formatBps alone would answer "0 bps".
    if (!(downloadSpeed > 0))
        return QStringLiteral("—");
    return formatBps(downloadSpeed);
}

QString ActiveSession::formatBytes(std::int64_t n)
{
    // Sizes use binary steps, unlike speeds: 1536 bytes read "1.50 KB". Negative counts end in the
    // plain bytes branch.
    if (n >= 1'073'741'824)
        return DartFormat::toStringAsFixed(double(n) / 1'073'741'824.0, 2) + QStringLiteral(" GB");
    if (n >= 1'048'576)
        return DartFormat::toStringAsFixed(double(n) / 1'048'576.0, 2) + QStringLiteral(" MB");
    if (n < 1024)
        return QString::number(n) + QStringLiteral(" B");
    return DartFormat::toStringAsFixed(double(n) / 1024.0, 2) + QStringLiteral(" KB");
}

QString ActiveSession::formattedDownload() const { return formatBytes(bytesIn); }

QString ActiveSession::formattedUptime() const
{
    // Shows the two largest units and drops the rest: 3725 seconds give 1 hour and 62 % 60 = 2
    // minutes, "1h 2m"; 125 give "2m 5s"; 45 give "45s". Hours are not split into days.
    const std::int64_t total = uptime.count();
    const std::int64_t h = total / 3600;
    const std::int64_t m = (total / 60) % 60;
    const std::int64_t s = total % 60;
    if (h > 0)
        return QStringLiteral("%1h %2m").arg(h).arg(m);
    if (m < 1)
        return QStringLiteral("%1s").arg(s);
    return QStringLiteral("%1m %2s").arg(m).arg(s);
}

}  // namespace kiv
