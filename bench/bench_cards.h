/*
 * Builds voucher rows in memory; a given count yields the same rows on each run, since the
 * generator's seed is fixed and the rest follows from the row index.
 */
#pragma once
// The cards of the benchmarks' databases.

#include "core/data/local/tables/vouchers_table.h"

#include <QString>

#include <optional>
#include <random>
#include <vector>

namespace kiv::bench {

// Cards as a running business has them: PBKDF2 records, batches of 1,000, statuses spread.
inline std::vector<VouchersCompanion> benchCards(int count)
{
    std::mt19937_64 random(42);
    // Each draw gives 8 bytes as 16 zero-padded digits, so hex(32) takes four draws and returns 64
    // digits.
    auto hex = [&](int bytes) {
        QString out;
        for (int i = 0; i < bytes; i += 8)
            out += QString::number(random(), 16).rightJustified(16, QLatin1Char('0'));
        return out.left(bytes * 2);
    };
    std::vector<VouchersCompanion> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int batch = i / 1000;
        // The random part always has eight digits, so the index appended to it keeps usernames
        // unique even when two draws match.
        VouchersCompanion row = VouchersCompanion::insert(
            QStringLiteral("BTCH_P%1_20240101_120000_%2").arg(batch % 20).arg(batch, 8, 16, QLatin1Char('0')),
            QString::number(10'000'000 + std::int64_t(random() % 89'999'999)) + QString::number(i),
            QStringLiteral("pbkdf2$10000$") + hex(16) + QLatin1Char('$') + hex(32), QStringLiteral("P%1").arg(batch % 20));
        row.sequenceNumber = std::int64_t(i % 1000 + 1);
        row.price = 5.0;
        const int kind = i % 10;
        if (kind >= 4 && kind < 7) {
            row.status = std::int64_t(1);
            row.assignedShopId = std::optional<QString>(QStringLiteral("S%1").arg(i % 40));
        } else if (kind >= 7) {
            // Kinds 7, 8 and 9 become statuses 2, 3 and 4; kinds 0 to 3 keep the status insert()
            // left.
            row.status = std::int64_t(kind - 5);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace kiv::bench
