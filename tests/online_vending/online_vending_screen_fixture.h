/*
 * Supplies the shared world in which the screen tests run. `SetUp` freezes the clock and fills the
 * service locator, then signs the owner in, so that holders built later find the database, the
 * user and the time already in place. A test then calls `startHolders` with its blueprints and
 * `open` to show the page, in that order, because the screen borrows the holders by reference. The
 * helpers below drive the page and read it back, either through its models or straight from the
 * database. `TearDown` takes everything apart from the screen inwards and restores the global
 * state.
 */
#pragma once
// The online vending screen over real holders (cards, money, users, language, router session),
// a database in the test's folder, its own fulfilment engine and a vending API on a free
// loopback port, the clock frozen on a weekday at noon and the owner signed in. Floating
// messages are collected. `Base`: plain, or the wire-level router peers.

#include "local_data/card_store_helpers.h"
#include "shell/shell_fixture.h"
#include "support/screen_helpers.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/di/modules.h"
#include "core/di/service_locator.h"
#include "core/domain/cards/card_template.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_preview.h"
#include "core/repositories/local_data_repository.h"
#include "core/repositories/sql_financial_repository.h"
#include "core/services/mikrotik_api_service.h"
#include "core/utils/detach.h"
#include "core/security/rbac_session.h"
#include "core/utils/clock.h"
#include "core/utils/clock_id_source.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/cards/data/voucher_provider.h"
#include "features/financial_center/data/financial_provider.h"
#include "features/vending/models/online_inventory_model.h"
#include "features/vending/models/online_sales_feed_model.h"
#include "features/vending/screens/online_vending_screen.h"
#include "features/vending/screens/online_vending_tab.h"
#include "features/vending/services/online_fulfillment_engine.h"
#include "features/vending/services/vending_api_daemon.h"
#include "features/vending/widgets/online_income_strip.h"
#include "features/vending/widgets/online_inventory_section.h"
#include "features/vending/widgets/online_metric_card.h"
#include "features/vending/widgets/online_sales_feed.h"
#include "features/vending/widgets/online_sms_sandbox.h"
#include "providers/router_config_provider.h"
#include "widgets/floating_message.h"
#include "widgets/navigator.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

namespace kiv::test {

// Without a sale price the blueprint still appears on the page, but its price reads 0 until a
// package is saved. Name and data limit also make up the generation dialog's label, for example
// "Gold (5GB)".
inline CardTemplate onlineBlueprint(const QString& id, const QString& name, std::optional<double> salePrice = std::nullopt)
{
    CardTemplate t;
    t.id = id;
    t.cardName = name;
    t.cardType = 1;
    t.networkName = QStringLiteral("Tessaro ISP");
    t.salePrice = salePrice;
    t.passwordType = QStringLiteral("numbers");
    t.passwordLength = 8;
    t.dataLimit = 5;
    t.dataUnit = QStringLiteral("GB");
    t.totalValidity = 3;
    t.validityUnit = QStringLiteral("Days");
    t.activePeriod = 3;
    t.activePeriodUnit = QStringLiteral("Days");
    t.cardColor = 0xFF1E3A5F;
    return t;
}

template <typename Base = ::testing::Test>
class OnlineVendingScreenFixture : public Base {
protected:
    // A weekday at noon, local time.
    static QDateTime noon() { return QDateTime(QDate(2026, 6, 17), QTime(12, 0)); }

    // The order matters: the clock comes before anything that may read the time, and the user is
    // stored and signed in before `RbacProvider` is built and waited for.
    void SetUp() override
    {
        Base::SetUp();
        m_clock.setMs(noon().toMSecsSinceEpoch());
        setClock(&m_clock);
        ClockIdSource::instance().reset();
        DatabaseModule::registerIn(getIt());
        SecurityModule::registerIn(getIt());
        // The database is registered lazily and fetched at once, so the fixture and everything
        // resolved through the locator share one instance.
        getIt().registerLazySingleton<AppDatabase>([] { return std::make_shared<AppDatabase>(dbFolder()); });
        db = getIt().getShared<AppDatabase>();
        repository = std::make_shared<LocalDataRepository>(db);
        getIt().registerSingleton<LocalDataRepository>(repository);
        storeUsers({ownerUser()});
        RbacSession::setActiveUser(ownerUser());
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages.push_back(m); });
        rbac = std::make_unique<RbacProvider>();
        EXPECT_TRUE(waitUntil([&] { return !rbac->isLoading(); }));
    }

    // The screen goes first because it holds references to the holders, the engine and the API.
    // The globals are reset only after the objects using them are gone.
    void TearDown() override
    {
        screen.reset();
        daemon.reset();
        engine.reset();
        finances.reset();
        vouchers.reset();
        router.reset();
        rbac.reset();
        navigator.reset();
        // The presenter captures `this`, so it must be replaced before the fixture is destroyed.
        FloatingMessages::setPresenter({});
        DevicePreview::resetForTests();
        RbacSession::resetForTests();
        // Pending events run while the locator still has its services.
        settle();
        getIt().reset();
        ClockIdSource::instance().reset();
        setClock(nullptr);
        Base::TearDown();
    }

    // The holders with these blueprints, the engine and a started API (none: not started).
    void startHolders(const std::vector<CardTemplate>& templates, bool startDaemon = true)
    {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const CardTemplate& t : templates)
            list.push_back(t.toJson());
        // The blueprints go into the preferences before `VoucherProvider` is created, since it
        // takes its templates from there while starting up.
        Preferences::instance().setString(CardTemplate::kPreferenceKey, QString::fromStdString(list.dump()));
        vouchers = std::make_unique<VoucherProvider>(repository);
        ASSERT_TRUE(waitUntil([&] { return vouchers->startupFinished(); }, 10000));
        finances = std::make_unique<FinancialProvider>(getIt().getShared<IFinancialRepository>());
        ASSERT_TRUE(waitUntil([&] { return !finances->isLoading(); }));
        // A derived fixture may already have put a connected router here; replacing it would lose
        // that session.
        if (!router)
            router = std::make_unique<RouterConfigProvider>();
        engine = std::make_unique<OnlineFulfillmentEngine>(db);
        // Port 0 lets the system pick a free port; tests read the real one from `daemon->port()`.
        daemon = std::make_unique<VendingApiDaemon>(db, QHostAddress(QHostAddress::LocalHost), 0);
        if (startDaemon)
            sync(daemon->start());
        navigator = std::make_unique<Navigator>();
    }

    // Needs `startHolders` first. It may be called again in one test, and the new screen then uses
    // whatever the holder pointers refer to at that moment.
    OnlineVendingScreen& open(int width = 1280, int height = 900)
    {
        screen = std::make_unique<OnlineVendingScreen>(OnlineVendingScreen::Services{
            *vouchers, *finances, router.get(), *rbac, locale, repository, *engine, *daemon, *navigator});
        screen->resize(width, height);
        screen->show();
        // The first figures: both watched queries and the stock have landed.
        EXPECT_TRUE(waitUntil([&] { return tab().inventory().rowCount() == int(vouchers->cardTemplates().size()); }));
        settle();
        return *screen;
    }

    OnlineVendingTab& tab() const { return *screen->tab(); }
    OnlineSmsSandbox& sandbox() const { return *tab().sandbox(); }
    QString metric(int index) const { return tab().metricCard(index)->value(); }
    // The id must belong to a row on the page, as its position is used directly as an index.
    const OnlineInventoryRow& row(const QString& templateId) const
    {
        return tab().inventory().rows()[std::size_t(tab().inventory().rowOf(templateId))];
    }

    // Types the message and presses the button; waits until the test has ended.
    void runSandbox(const QString& text)
    {
        // The count is taken before the click, so a message left by an earlier step cannot end the
        // wait.
        const std::size_t before = messages.size();
        sandbox().field()->setPlainText(text);
        QTest::mouseClick(sandbox().executeButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return messages.size() > before && !tab().state().simulating(); }, 10000));
        settle();
    }
    // Empty when nothing has been shown yet, so a comparison fails cleanly instead of reading past
    // the list.
    QString lastMessage() const { return messages.empty() ? QString() : messages.back().text; }
    QColor lastColour() const { return messages.empty() ? QColor() : messages.back().colour; }

    std::int64_t count(const QString& table, const QString& where = {}) const { return countRows(*db, table, where); }
    QStringList texts(const QString& sql) const { return rowTexts(*db, sql); }

    FakeClock m_clock;
    LocaleProvider locale;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<LocalDataRepository> repository;
    std::unique_ptr<RbacProvider> rbac;
    std::unique_ptr<RouterConfigProvider> router;
    std::unique_ptr<VoucherProvider> vouchers;
    std::unique_ptr<FinancialProvider> finances;
    std::unique_ptr<OnlineFulfillmentEngine> engine;
    std::unique_ptr<VendingApiDaemon> daemon;
    std::unique_ptr<Navigator> navigator;
    std::unique_ptr<OnlineVendingScreen> screen;
    std::vector<FloatingMessage> messages;
};

}  // namespace kiv::test
