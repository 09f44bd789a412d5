#pragma once
// The money holder over a database in the test's own folder, the locator's repositories, a frozen
// clock on 15 June 2026 at noon and the owner signed in. Records are written through the real
// repositories and read back through the holder's watched lists.

#include "local_data/shop_store_helpers.h"

#include "core/data/local/app_database.h"
#include "core/di/modules.h"
#include "core/di/service_locator.h"
#include "core/repositories/sql_clients_repository.h"
#include "core/repositories/sql_financial_repository.h"
#include "core/security/rbac_session.h"
#include "core/utils/clock.h"
#include "core/utils/clock_id_source.h"
#include "features/financial_center/data/financial_provider.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace kiv::test {

inline QDateTime at(int year, int month, int day, int hour = 12, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

inline SystemUser userWith(const QString& roleId, PermissionSet permissions = {})
{
    SystemUser user;
    user.id = QStringLiteral("u_") + roleId;
    user.displayName = roleId;
    user.role = roleId == SystemRole::kOwnerId ? SystemRole::owner() : SystemRole{roleId, roleId, 0, permissions, false};
    return user;
}

// A shop ledger entry in one line.
inline ShopTransaction sale(const QString& id, const QString& shop, const QDateTime& date, double total, double received,
                            TransactionType type = TransactionType::sale, double cost = 0.0)
{
    return ShopTransaction({.id = id,
                            .shopId = shop,
                            .cardCounts = {},
                            .totalAmount = total,
                            .amountReceived = received,
                            .costOfGoodsSold = cost,
                            .date = date,
                            .type = type});
}

class FinanceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_clock.setMs(at(2026, 6, 15).toMSecsSinceEpoch());
        setClock(&m_clock);
        ClockIdSource::instance().reset();
        DatabaseModule::registerIn(getIt());
        SecurityModule::registerIn(getIt());
        getIt().registerLazySingleton<AppDatabase>([] { return std::make_shared<AppDatabase>(dbFolder()); });
        RbacSession::setActiveUser(userWith(SystemRole::kOwnerId));
    }

    void TearDown() override
    {
        m_provider.reset();
        ClockIdSource::instance().reset();
    }

    AppDatabase& db() { return getIt().get<AppDatabase>(); }
    IFinancialRepository& finances() { return getIt().get<IFinancialRepository>(); }
    IClientsRepository& clients() { return getIt().get<IClientsRepository>(); }

    // The holder, created at the first call and loaded.
    FinancialProvider& provider()
    {
        if (!m_provider) {
            m_provider = std::make_unique<FinancialProvider>(getIt().getShared<IFinancialRepository>());
            EXPECT_TRUE(waitUntil([&] { return !m_provider->isLoading(); }));
        }
        return *m_provider;
    }

    void addSales(const std::vector<ShopTransaction>& entries)
    {
        const std::size_t before = provider().transactions()->size();
        QSet<QString> shops;
        for (const ShopTransaction& t : entries)
            if (!shops.contains(t.shopId) && countRows(db(), QStringLiteral("shops"), QStringLiteral("id = ?"), {t.shopId}) == 0) {
                shops.insert(t.shopId);
                addShop(db(), t.shopId);
            }
        for (const ShopTransaction& t : entries)
            sync(clients().saveTransaction(t));
        EXPECT_TRUE(waitUntil([&] { return provider().transactions()->size() == before + entries.size(); }));
    }

    void addExpenses(const std::vector<Expense>& entries)
    {
        const std::size_t before = provider().expenses()->size();
        for (const Expense& e : entries)
            sync(finances().saveExpense(e, QStringLiteral("SYSTEM_AUTO")));
        EXPECT_TRUE(waitUntil([&] { return provider().expenses()->size() == before + entries.size(); }));
    }

    // Lets every watched query that a write has set off deliver before a test counts
    // notifications: a query rerun queued behind a write finishes before a job queued after it,
    // and a query marked dirty while it ran reruns once more.
    void drainDeliveries()
    {
        for (int i = 0; i < 2; ++i) {
            runJob(db(), [](DbSession&) {});
            QCoreApplication::processEvents();
        }
    }

    void addIncomes(const std::vector<ManualIncome>& entries)
    {
        const std::size_t before = provider().manualIncomes()->size();
        for (const ManualIncome& i : entries)
            sync(finances().saveIncome(i, QStringLiteral("SYSTEM_AUTO")));
        EXPECT_TRUE(waitUntil([&] { return provider().manualIncomes()->size() == before + entries.size(); }));
    }

    // One small business: an opening balance of 1000 from 1 January 2026, shop sales received
    // and unpaid this year and last, incomes and expenses today and earlier.
    void seedSmallBusiness()
    {
        sync(provider().setInitialOpeningBalance(1000, at(2026, 1, 1, 0)));
        addSales({
            sale(QStringLiteral("t1"), QStringLiteral("S1"), at(2025, 11, 5), 400, 100),
            sale(QStringLiteral("t2"), QStringLiteral("S1"), at(2026, 3, 10), 500, 300),
            sale(QStringLiteral("t3"), QStringLiteral("S1"), at(2026, 6, 3), 150, 0),
            sale(QStringLiteral("t4"), QStringLiteral("S1"), at(2026, 6, 15, 10), 200, 200),
        });
        addIncomes({{QStringLiteral("i1"), at(2025, 12, 1), 70, QString(), std::nullopt},
                    {QStringLiteral("i2"), at(2026, 2, 1), 100, QString(), std::nullopt},
                    {QStringLiteral("i3"), at(2026, 6, 15, 9), 50, QString(), std::nullopt}});
        addExpenses({{QStringLiteral("e1"), at(2025, 12, 20), ExpenseType::rent, 40, std::nullopt},
                     {QStringLiteral("e2"), at(2026, 4, 1), ExpenseType::rent, 600, std::nullopt},
                     {QStringLiteral("e3"), at(2026, 6, 2), ExpenseType::other, 20, std::nullopt},
                     {QStringLiteral("e4"), at(2026, 6, 15, 8), ExpenseType::other, 30, std::nullopt}});
    }

    FakeClock m_clock;
    std::unique_ptr<FinancialProvider> m_provider;
};

}  // namespace kiv::test
