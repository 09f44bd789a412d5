#pragma once
// A point in time as the console stores it in JSON: microseconds since the epoch and whether it
// is a UTC or a local time. Its text form is ISO 8601 with milliseconds, microseconds only when
// they are not zero, and "Z" for UTC ("2025-01-01T12:00:00.000", "2025-01-01T10:00:00.123456Z").

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace kiv {

class DartDateTime {
public:
    DartDateTime() = default;
    DartDateTime(std::int64_t microsecondsSinceEpoch, bool isUtc)
        : m_us(microsecondsSinceEpoch), m_utc(isUtc) {}

    // Local time, now, from the process clock.
    static DartDateTime now();
    static DartDateTime fromQDateTime(const QDateTime& value);

    // Reads the ISO 8601 forms: a date ("2025-01-01" or "20250101"), optionally a time after "T"
    // or a blank ("12:00", "12:00:00", "12:00:00.123456", separators optional), optionally "Z" or
    // an offset ("+02:00", "-0530", "+02"). With a zone the result is UTC, without it local.
    static std::optional<DartDateTime> parse(const QString& text);

    QString toIso8601String() const;
    QDateTime toQDateTime() const;

    std::int64_t microsecondsSinceEpoch() const { return m_us; }
    bool isUtc() const { return m_utc; }

    bool operator==(const DartDateTime&) const = default;

private:
    std::int64_t m_us = 0;
    bool m_utc = false;
};

}  // namespace kiv
