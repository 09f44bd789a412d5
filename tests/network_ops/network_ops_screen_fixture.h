/*
 * Runs the activity view against real holders and gives its tests their repeated steps. SetUp
 * stores the templates and cards before it builds the voucher holder and waits for that holder's
 * start. A test then usually adds sessions, connects the router, opens the view and moves the
 * clock until the sessions arrive. Messages the view shows land in one list that tests read and
 * clear. TearDown takes things down from the view inwards, because the view keeps references to
 * nearly everything else here.
 */
#pragma once
// The users activity tab on real holders: the router holder on the REST peer, a card holder over
// a database in the test's folder (Gold and Day templates, cards with serials), the fleet, the
// jump target and the floating messages it shows.

#include "network_ops_fixture.h"

#include "local_data/card_store_helpers.h"
#include "support/card_template_fixture.h"

#include "core/data/local/app_database.h"
#include "core/data/local/database_reader.h"
#include "core/locale/locale_provider.h"
#include "core/repositories/local_data_repository.h"
#include "core/config/preferences.h"
#include "features/cards/data/voucher_provider.h"
#include "features/system_management/models/network_ops_session_model.h"
#include "features/system_management/screens/network_operations_body.h"
#include "features/system_management/widgets/network_ops_delegates.h"
#include "providers/network_ops_jump_target.h"
#include "widgets/confirm_dialog.h"
#include "widgets/floating_message.h"

#include <QTableView>

namespace kiv::test {

class NetworkOpsScreenFixture : public NetworkOpsFixture {
protected:
    void SetUp() override
    {
        NetworkOpsFixture::SetUp();
        // The presenter keeps `this`, so TearDown has to replace it before the fixture is
        // destroyed.
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages.push_back(m); });
        db = std::make_shared<AppDatabase>(dbFolder());
        repository = std::make_shared<LocalDataRepository>(db);
        CardTemplate gold = goldCardTemplate(QStringLiteral("Gold"), QStringLiteral("t-gold"));
        CardTemplate day = goldCardTemplate(QStringLiteral("Day"), QStringLiteral("t-day"));
        day.dataLimit = 500;
        day.dataUnit = QStringLiteral("MB");
        day.activePeriod = 1;
        day.activePeriodUnit = QStringLiteral("Days");
        day.totalValidity = 0;
        nlohmann::ordered_json list = nlohmann::ordered_json::array({gold.toJson(), day.toJson()});
        Preferences::instance().setString(CardTemplate::kPreferenceKey, QString::fromStdString(list.dump()));
        // Nine Gold cards and no Day card: tests expect 48001 to have serial 1 and Day to be out
        // of stock.
        addCards(*db, cardRun(QStringLiteral("4800"), 9, {.profileName = QStringLiteral("Gold")}));
        vouchers = std::make_unique<VoucherProvider>(repository);
        // A fatal failure here skips the test body but not TearDown.
        ASSERT_TRUE(QTest::qWaitFor([&] { return vouchers->startupFinished(); }, 10000));
    }
    void TearDown() override
    {
        // The view goes first: it was built with references to the router and vouchers and plain
        // pointers to the jump target and database.
        body.reset();
        settle();
        stopRouter();
        // Settling after each wait delivers what a finished read posted, which may start another
        // read. `db` is null when SetUp stopped early.
        for (int i = 0; i < 3 && db; ++i) {
            DatabaseReader::of(*db).waitForRunningReads();
            settle();
        }
        vouchers.reset();
        FloatingMessages::setPresenter({});
        NetworkOpsFixture::TearDown();
        // The repository shares ownership of the database, so it lets go before the last reset.
        repository.reset();
        db.reset();
    }

    // The fixture owns the returned view; a second call replaces it. Pass false to test a view
    // that was never shown.
    NetworkOperationsBody* open(bool show = true)
    {
        body = std::make_unique<NetworkOperationsBody>(NetworkOperationsBody::Services{
            *router, watchdog(), *vouchers, locale, ModemFleetService::instance(), &jumpTarget, db.get()});
        body->resize(1280, 900);
        if (show) {
            body->show();
            settle();
        }
        return body.get();
    }
    // The view over three live sessions: cards 48001 and 48002, and guest7 without a card.
    bool openOnTwoCardsAndAGuest()
    {
        addSession("48001", "AA:BB:CC:00:00:01");
        addSession("48002", "AA:BB:CC:00:00:02");
        addSession("guest7", "AA:BB:CC:00:00:03", "default");
        connectRouter();
        open();
        return advanceUntil([&] { return body->sessions().size() == 3; });
    }
    // Moves the clock a second at a time until `done`.
    bool advanceUntil(const std::function<bool()>& done, int seconds = 60)
    {
        // Each step is one second of test time and at most 100 ms of real time, so 60 steps take
        // about six real seconds at worst.
        for (int i = 0; i < seconds && !done(); ++i) {
            clock.advanceMs(1000);
            (void)QTest::qWaitFor(done, 100);
        }
        return done();
    }
    // The confirmation the view opened, answered; false when none opened.
    bool answer(bool confirm)
    {
        ConfirmDialog* dialog = nullptr;
        if (!QTest::qWaitFor([&] { return (dialog = body->findChild<ConfirmDialog*>()) && dialog->isVisible(); }, 3000))
            return false;
        QTest::mouseClick(confirm ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return !body->findChild<ConfirmDialog*>(); }, 3000);
        return true;
    }
    // Points into the view's own list, so use it at once and look it up again after the event loop
    // has run.
    const NetworkOpsSession* row(const QString& user) const
    {
        for (const NetworkOpsSession& s : body->sessions())
            if (s.username == user)
                return &s;
        return nullptr;
    }
    QStringList messageTexts() const
    {
        QStringList out;
        for (const FloatingMessage& m : messages)
            out << m.text;
        return out;
    }
    // Clicks the action button of a kind in a row of the session table.
    bool clickAction(int modelRow, CellAction::Kind kind)
    {
        // Asks the delegate for the button rectangles, in viewport coordinates, so the click
        // follows the real layout. False when the row offers no such action.
        QTableView* table = body->sessionTable();
        const QModelIndex index = table->model()->index(modelRow, NetworkOpsSessionModel::action);
        auto* delegate = qobject_cast<SessionRowDelegate*>(table->itemDelegate());
        for (const CellAction& a : delegate->actionsOf(index, table->visualRect(index)))
            if (a.kind == kind) {
                QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, a.rect.center());
                return true;
            }
        return false;
    }

    // Members are destroyed in reverse order, so `body` stays declared after what it refers to.
    LocaleProvider locale;
    NetworkOpsJumpTarget jumpTarget;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<LocalDataRepository> repository;
    std::unique_ptr<VoucherProvider> vouchers;
    std::unique_ptr<NetworkOperationsBody> body;
    std::vector<FloatingMessage> messages;
};

}  // namespace kiv::test
