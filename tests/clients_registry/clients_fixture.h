/*
 * Gives tests a registry holder that is created only when first asked for, and helpers that write
 * shops and ledger entries and then look them up. Writes made before the holder exists need no
 * wait, since it loads them when it is created. Writes made afterwards wait until its lists show
 * them, so a test can read the result at once. The finders create the holder themselves when there
 * is none yet. Tear-down drops the registry before the voucher holder and the base fixture,
 * because it works with plain pointers to its partners.
 */
#pragma once
// The registry holder over the money fixture's database (15 June 2026 at noon, the owner signed
// in) with a preference file of its own; shops and entries are written through the real
// repository and read back through the holder's watched lists.

#include "financial_center/finance_fixture.h"

#include "core/config/preferences.h"
#include "features/cards/data/voucher_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "support/test_environment.h"

#include <QDir>

namespace kiv::test {

class ClientsFixture : public FinanceFixture {
protected:
    void SetUp() override
    {
        FinanceFixture::SetUp();
        // The folder is made first so that the preference file has a place to be written.
        QDir().mkpath(prefsFolder());
        m_prefs = std::make_unique<Preferences>(prefsPath());
    }

    void TearDown() override
    {
        // The registry was given plain pointers to the voucher holder and the preferences, so it
        // must go before either of them.
        m_registry.reset();
        m_vouchers.reset();
        FinanceFixture::TearDown();
    }

    static QString prefsFolder() { return PerTestEnvironment::home() + QStringLiteral("/registry"); }
    static QString prefsPath() { return prefsFolder() + QStringLiteral("/preferences.json"); }
    Preferences& prefs() { return *m_prefs; }

    // The holder, created at the first call, with both lists delivered.
    ClientsProvider& registry()
    {
        if (!m_registry) {
            m_registry = std::make_unique<ClientsProvider>(getIt().getShared<IClientsRepository>(), m_prefs.get());
            QSignalSpy delivered(m_registry.get(), &ClientsProvider::changed);
            // Shops and transactions arrive as separate notices. Waiting for two keeps late
            // deliveries out of the signal counts of a test that attaches its spy afterwards.
            EXPECT_TRUE(waitUntil([&] { return delivered.count() >= 2; }));
        }
        return *m_registry;
    }

    // The voucher holder, with these card templates (name, sale price), handed to the registry.
    void useTemplates(const std::vector<std::pair<QString, std::optional<double>>>& templates)
    {
        m_vouchers = std::make_unique<VoucherProvider>();
        // Templates are added only after the holder's own startup has ended.
        EXPECT_TRUE(waitUntil([&] { return m_vouchers->startupFinished(); }));
        int n = 0;
        for (const auto& [name, price] : templates) {
            CardTemplate t;
            // Ids follow the order given: tpl1, tpl2 and so on.
            t.id = QStringLiteral("tpl%1").arg(++n);
            t.cardName = name;
            t.salePrice = price;
            m_vouchers->addCardTemplate(t);
        }
        registry().setVoucherProvider(m_vouchers.get());
    }

    void saveShop(const QString& id, double openingBalance = 0.0, const QString& name = {})
    {
        sync(clients().saveShop(Shop({.id = id,
                                      .name = name.isEmpty() ? QStringLiteral("Shop ") + id : name,
                                      .address = QStringLiteral("Main St"),
                                      .location = QStringLiteral("North"),
                                      .ownerName = QStringLiteral("Owner"),
                                      .ownerPhone = QStringLiteral("0555"),
                                      .openingBalance = openingBalance})));
        // Asking m_registry directly avoids creating the holder just to wait for it.
        if (m_registry)
            EXPECT_TRUE(waitUntil([&] { return findShop(id).has_value(); }));
    }

    // Writes the entries and waits until the holder lists them.
    void save(const std::vector<ShopTransaction>& entries)
    {
        for (const ShopTransaction& t : entries) {
            // Entries may name a shop the test never saved; a missing one is added once, an
            // existing one is left as it is.
            if (countRows(db(), QStringLiteral("shops"), QStringLiteral("id = ?"), {t.shopId}) == 0)
                addShop(db(), t.shopId);
            sync(clients().saveTransaction(t));
        }
        if (m_registry)
            EXPECT_TRUE(waitUntil([&] {
                for (const ShopTransaction& t : entries) {
                    const std::optional<ShopTransaction> listed = findEntry(t.id);
                    // Status and total are compared too, so saving an entry again under the same
                    // id waits for the new values and does not stop at the old ones.
                    if (!listed || listed->adjustmentStatus != t.adjustmentStatus || listed->totalAmount != t.totalAmount)
                        return false;
                }
                return true;
            }));
    }

    std::optional<Shop> findShop(const QString& id)
    {
        // The shop is returned as a copy, so a later delivery of the list does not change what the
        // test holds.
        for (const Shop& shop : *registry().shops())
            if (shop.id == id)
                return shop;
        return std::nullopt;
    }

    std::optional<ShopTransaction> findEntry(const QString& id)
    {
        for (const ShopTransaction& t : *registry().transactions())
            if (t.id == id)
                return t;
        return std::nullopt;
    }

    // Declared before the registry, so it is destroyed after it if tear-down did not run.
    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<ClientsProvider> m_registry;
    std::unique_ptr<VoucherProvider> m_vouchers;
};

// A sale with per-type counts.
inline ShopTransaction typedSale(const QString& id, const QString& shop, const QDateTime& date, double total,
                                 double received, KivCounts kivCounts, CardCounts cardCounts = {})
{
    // The type stays a sale whatever the sign of the total; a return is written with a negative
    // total and negative counts.
    return ShopTransaction({.id = id,
                            .shopId = shop,
                            .cardCounts = std::move(cardCounts),
                            .totalAmount = total,
                            .amountReceived = received,
                            .date = date,
                            .type = TransactionType::sale,
                            .kivCounts = std::move(kivCounts)});
}

}  // namespace kiv::test
