#pragma once
// Millisecond stamps for ids built from the clock ("batch_sync_<batch>_<ms>", "OVS_<ms>", …).
// Two ids asked for within one millisecond must still differ, so the source hands out the
// current milliseconds since the epoch (kiv::clock()), or one more than the last value it
// handed out when the clock has not moved past that value (or went back). Microsecond stamps
// (ledger entry ids) follow the same rule on their own counter. Safe from any thread.

#include <QString>

#include <cstdint>
#include <mutex>

namespace kiv {

class ClockIdSource {
public:
    // The one source of the process, shared by every id built from the clock.
    static ClockIdSource& instance();

    std::int64_t nextMs();
    // Microseconds since the epoch, strictly increasing within the process like nextMs().
    std::int64_t nextUs();
    // `prefix` followed by nextMs() in decimal ("OVS_1700000000123").
    QString nextId(const QString& prefix);

    // Forgets the last value (tests that move the clock backwards).
    void reset();

private:
    std::mutex m_mutex;
    std::int64_t m_last = 0;
    std::int64_t m_lastUs = 0;
};

}  // namespace kiv
