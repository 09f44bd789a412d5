#pragma once
// The instant and the local calendar fields of a date-time, read once per record so that the
// passes of the money figures over long lists compare integers. Reading them from a QDateTime
// on every pass costs microseconds per entry: converting a local time to its instant asks the
// C library's zone each time.

#include <QDateTime>

#include <cstdint>

namespace kiv {

struct LocalStamp {
    std::int64_t epochMs = 0;
    std::int32_t year = 0;
    std::int8_t month = 0;  // 1 to 12
    std::int8_t day = 0;
    std::int8_t hour = 0;
    std::int8_t minute = 0;

    // The fields as the value holds them (a local time's own fields; a null value is all 0).
    static LocalStamp of(const QDateTime& value);

    // Milliseconds since the epoch of a local time: the zone's offset is looked up for the
    // instant itself, and near a change of offset (where a wall time can be missing or twice)
    // the answer is Qt's own.
    static std::int64_t epochMsOf(const QDateTime& value);
};

}  // namespace kiv
