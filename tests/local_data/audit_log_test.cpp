// The audit log: the general writer and the 500 most recent rows of the tenant.

#include "card_store_helpers.h"

#include "core/data/local/vouchers_database.h"

#include <QDateTime>

using namespace kiv;
using namespace kiv::test;

// Writes audit rows and reads them back through getRecentAuditLogs, covering the writer's defaults
// as well as the reader's tenant filter, order and cap. The first test goes through
// insertAuditLog; the second inserts rows directly, because it has to choose tenant and time
// itself.
TEST(AuditLog, ARowIsWrittenForTheTenantAtTheDatabaseTime)
{
    AppDatabase db(dbFolder());
    // Clock readings on both sides of the write bound the stored time in whole seconds; the checks
    // are inclusive, so all three may be equal.
    const std::int64_t before = QDateTime::currentSecsSinceEpoch();
    sync(VouchersDatabase(db).insertAuditLog(QStringLiteral("OPENING_BALANCE_SET"), QStringLiteral("{\"amount\":5.0}"),
                                            QStringLiteral("operator")));
    const std::int64_t after = QDateTime::currentSecsSinceEpoch();
    const std::vector<AuditLogRecord> rows = sync(VouchersDatabase(db).getRecentAuditLogs());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].tenantId, QStringLiteral("PWHOPE_482"));
    EXPECT_EQ(rows[0].action, QStringLiteral("OPENING_BALANCE_SET"));
    EXPECT_EQ(rows[0].performedBy, QStringLiteral("operator"));
    EXPECT_EQ(rows[0].details, QStringLiteral("{\"amount\":5.0}"));
    EXPECT_FALSE(rows[0].lastSyncedAt.has_value());
    EXPECT_GE(rows[0].timestamp.toSecsSinceEpoch(), before);
    EXPECT_LE(rows[0].timestamp.toSecsSinceEpoch(), after);
}

TEST(AuditLog, RecentRowsAreTheTenantsFiveHundredNewestNewestFirst)
{
    AppDatabase db(dbFolder());
    runJob(db, [](DbSession& s) {
        s.transaction([](DbSession& t) {
            // 600 rows of the tenant, written in shuffled time order, and newer rows of another tenant.
            for (int i = 0; i < 600; ++i) {
                // 7 and 600 share no factor, so (i * 7) % 600 takes each value from 0 to 599 once:
                // i = 1 gives 7, i = 86 gives 2.
                AuditLogsCompanion row = AuditLogsCompanion::insert(QStringLiteral("E%1").arg((i * 7) % 600), QStringLiteral("x"));
                row.timestamp = fromEpochSeconds(1'000'000 + (i * 7) % 600);
                t.insert(row);
            }
            for (int i = 0; i < 5; ++i) {
                AuditLogsCompanion row = AuditLogsCompanion::insert(QStringLiteral("OTHER"), QStringLiteral("x"));
                row.tenantId = QStringLiteral("T2");
                // Later than the tenant's newest time, 1'000'599, so without the tenant filter
                // these rows would come first.
                row.timestamp = fromEpochSeconds(2'000'000);
                t.insert(row);
            }
        });
    });
    const std::vector<AuditLogRecord> rows = sync(VouchersDatabase(db).getRecentAuditLogs());
    ASSERT_EQ(rows.size(), 500u);
    // Row 0 must be E599 and row 499 E100; E0 to E99 fall past the cap.
    for (std::size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i].action, QStringLiteral("E%1").arg(599 - i)) << i;
}
