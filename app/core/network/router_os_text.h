#pragma once
// RouterOS text forms that both router clients and the session parser read or write: durations
// ("1w2d3h4m5s"), date-times ("2024-01-05 10:20:30", "jan/05/2024 10:20:30"), MAC addresses,
// query values and item ids ("*1A").

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace kiv {

class RouterOsText {
public:
    // The seconds of a duration: every run of ASCII digits directly followed by w, d, h, m or s
    // (lower case) counts, everything else is ignored: "1w2d3h4m5s" is 788,645, "00:05:10" is 0
    // and "250ms" is 15,000 (the s has no digits of its own). Throws std::overflow_error when a
    // number or the sum does not fit in 64 bits.
    static std::int64_t durationSeconds(const QString& text);

    // A router date-time: ISO 8601 ("2024-01-05 10:20:30", "/" read as "-", optional fraction and
    // zone; local time without a zone) or the month-name form "jan/05/2024 10:20:30" (local).
    // None for anything else, including dates that do not exist.
    static std::optional<QDateTime> tryParseDate(const QString& text);

    // MAC addresses are compared without regard to case and sent in upper case.
    static QString normalizeMac(const QString& mac);
    static bool sameMac(const QString& a, const QString& b);

    // A query value as a URI component: ASCII letters, digits and - _ . ! ~ * ' ( ) stay, every
    // other character becomes %XX escapes of its UTF-8 bytes.
    static QString uriComponent(const QString& text);

    // Whether a text is a router item id ("*" and hexadecimal digits), safe to put in a path or
    // a script.
    static bool isItemId(const QString& text);
};

}  // namespace kiv
