#pragma once
// Per-client request times of the vending API, pruned every 600 s for the life of the process.
// The payment routes that would consult it refuse every request while no API key is set, so in
// this console its buckets stay empty; the clean-up runs all the same.

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <vector>

namespace kiv {

class VendingRateLimiter : public QObject {
    Q_OBJECT
public:
    static constexpr int kGcIntervalMs = 600'000;
    static constexpr std::int64_t kWindowMs = 600'000;

    explicit VendingRateLimiter(QObject* parent = nullptr);

    // Notes a request of `clientKey` now.
    void record(const QString& clientKey);
    // Drops the times older than the window, then the buckets left empty.
    void gc();

    int bucketCount() const { return int(m_buckets.size()); }
    int requestCount(const QString& clientKey) const;

private:
    struct RateBucket {
        std::vector<std::int64_t> timesMs;
    };
    QHash<QString, RateBucket> m_buckets;
    QTimer m_gcTimer;
};

}  // namespace kiv
