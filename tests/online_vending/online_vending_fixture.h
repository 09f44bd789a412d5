#pragma once
// A temporary database with online packages and a pool of cards, for the engine and API tests.

#include "local_data/card_store_helpers.h"

#include "core/data/local/system_database.h"
#include "core/utils/clock.h"

#include <memory>

namespace kiv::test {

inline const QString kHub = QStringLiteral("SYS_ONLINE_HUB");

inline void addPackage(AppDatabase& db, const QString& templateId, const QString& profile, double price, bool enabled = true,
                       std::int64_t lowStockThreshold = 10)
{
    OnlinePackageConfigsCompanion row = OnlinePackageConfigsCompanion::insert(templateId, profile);
    row.posPrice = price + 5.0;
    row.onlinePrice = price;
    row.lowStockThreshold = lowStockThreshold;
    row.isOnlineEnabled = enabled;
    sync(SystemDatabase(db).upsertOnlinePackageConfig(row));
}

// Pool cards of one profile with the given user names (their PINs).
inline void addPoolCards(AppDatabase& db, const QString& profile, const QStringList& pins)
{
    std::vector<CardSpec> cards;
    for (const QString& pin : pins)
        cards.push_back({.username = pin, .profileName = profile, .shopId = kHub});
    addCards(db, cards);
}

class OnlineVendingFixture : public ::testing::Test {
protected:
    void SetUp() override { setClock(&m_clock); }
    void TearDown() override { setClock(nullptr); }

    FakeClock m_clock;  // 1,700,000,000,000 ms
    std::shared_ptr<AppDatabase> m_db = std::make_shared<AppDatabase>(dbFolder());
};

}  // namespace kiv::test
