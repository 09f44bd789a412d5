/*
 * A derived test fills the database or the peer's model, calls makeState to build and start the
 * state, and then drives it. The state reaches the test through callbacks: the delete dialog and
 * the message sink record what they get and run an optional hook, so a test can change the
 * surroundings in the middle of a run. Cards stored before makeState are there for the state's
 * first load; later ones need a reload of the lists. connectRouter clears the peer's request log
 * last, so a test reads what came after it.
 */
#pragma once
// The router cleaner's surroundings: the router holder connected to the wire-level REST peer,
// a real database in the test's documents folder with its card repository, the card and
// settings holders, and the cleaner's state with its dialogs answered by the test and its
// messages recorded.

#include "router_connection_fixture.h"

#include "core/data/local/app_database.h"
#include "core/locale/locale_provider.h"
#include "core/repositories/local_data_repository.h"
#include "features/cards/data/voucher_provider.h"
#include "local_data/card_store_helpers.h"
#include "providers/router_cleaner_tab_state.h"
#include "providers/settings_provider.h"
#include "support/screen_helpers.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDialog>

namespace kiv::test {

// The defaults make an unpurged Gold card of batch B1 on the user manager with status 0, so a test
// names just the fields it is about. Designated initializers must follow the order of the fields
// here.
struct EngineCard {
    QString username;
    QString engine = QStringLiteral("usermanager");
    QString batchId = QStringLiteral("B1");
    QString profile = QStringLiteral("Gold");
    std::int64_t status = 0;
    bool purged = false;
    std::optional<QString> shopId;
    std::optional<std::int64_t> generatedAt;
};

class RouterCleanerFixture : public RouterConnectionFixture {
protected:
    using Tone = RouterCleanerTabState::Tone;

    void SetUp() override
    {
        RouterConnectionFixture::SetUp();
        // One database object is shared: it is registered for code that looks it up and handed to
        // the repository, so both see the same rows.
        db = std::make_shared<AppDatabase>(dbFolder());
        getIt().registerSingleton<AppDatabase>(db);
        repository = std::make_shared<LocalDataRepository>(db);
        settings = std::make_unique<SettingsProvider>();
        vouchers = std::make_unique<VoucherProvider>(repository);
        waitUntil([&] { return vouchers->startupFinished(); });
    }
    void TearDown() override
    {
        // The state was built over the holders, so it goes before them. The repository and the
        // database stay until the base class has torn down the router side.
        state.reset();
        vouchers.reset();
        settings.reset();
        drain();
        RouterConnectionFixture::TearDown();
        repository.reset();
        // The database is still null if the base SetUp threw, so closing is conditional.
        if (db)
            sync(db->close());
        db.reset();
    }

    RouterCleanerTabState& makeState()
    {
        RouterCleanerTabState::Ui ui;
        ui.confirmDelete = [this](int cards) -> QCoro::Task<bool> {
            // The count is recorded first, then the hook runs, and the answer is read last, so a
            // hook may still change confirmAnswer.
            asked.push_back(cards);
            if (onConfirm)
                onConfirm();
            co_return confirmAnswer;
        };
        ui.confirmZeroDay = [this]() -> QCoro::Task<bool> { co_return zeroDayAnswer; };
        ui.show = [this](const RouterCleanerTabState::Message& m) {
            messages.push_back(m);
            if (onShow)
                onShow();
        };
        state = std::make_unique<RouterCleanerTabState>(
            RouterCleanerTabState::Holders{*settings, *router, *vouchers, locale}, repository, ui);
        state->start();
        settleState();
        return *state;
    }
    void settleState()
    {
        // ASSERT_TRUE compiles only in a function returning void, which is why this wait stands
        // apart from makeState.
        ASSERT_TRUE(waitUntil([&] { return !state->isLoading(); }));
    }

    void connectRouter()
    {
        ASSERT_TRUE(sync(router->connectToRouter(routerConfig())));
        // The loops rest on their clocks, so what the run sends is all the peer gets.
        ASSERT_TRUE(waitUntil([&] {
            MikroTikApiService* s = router->apiService();
            // Before any loop has started both counts are zero and would compare equal, hence the
            // first condition.
            return s->runningLoops() > 0 && s->waitingLoops() == s->runningLoops();
        }));
        restPeer->clearRequests();
    }

    void addEngineCards(const std::vector<EngineCard>& cards)
    {
        std::vector<VouchersCompanion> rows;
        for (const EngineCard& c : cards) {
            VouchersCompanion row = cardRow({.username = c.username,
                                             .batchId = c.batchId,
                                             .profileName = c.profile,
                                             .status = c.status,
                                             .shopId = c.shopId,
                                             .purged = c.purged,
                                             .generatedAt = c.generatedAt});
            // cardRow is not given the engine, so it is set here; the delete run picks the router
            // menu by it.
            row.provisioningEngine = c.engine;
            rows.push_back(row);
        }
        runJob(*db, [rows](DbSession& s) { s.insertAll(rows); });
    }
    void addRouterUsers(const std::string& menu, const QStringList& names)
    {
        for (const QString& n : names)
            model->add(menu, RouterModel::Row{{"name", n.toStdString()}});
    }
    QStringList routerNames(const std::string& menu) const
    {
        // The names come sorted, so tests can compare whole lists whatever order the rows were
        // added in.
        QStringList out;
        for (const auto& row : model->rows(menu))
            out << QString::fromStdString(row.value("name", std::string()));
        out.sort();
        return out;
    }
    QStringList storedUsernames()
    {
        return rowTexts(*db, QStringLiteral("SELECT username FROM vouchers ORDER BY username"));
    }
    QStringList requestPaths() const
    {
        // Each entry reads like "POST /rest/ip/hotspot/user/remove", so tests can match on the
        // method as well as on the path.
        QStringList out;
        for (const PeerRequest& r : restPeer->requests())
            out << QString::fromLatin1(r.method + ' ' + r.path());
        return out;
    }
    // The visible top-level dialog of that name, once it shows.
    template <typename D = QDialog>
    D* dialogNamed(const QString& name)
    {
        // Stays null when the wait times out or the widget of that name is not a D, so callers
        // must check the result.
        D* found = nullptr;
        waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == name && w->isVisible())
                    found = qobject_cast<D*>(w);
            return found != nullptr;
        });
        return found;
    }
    QString lastMessage() const { return messages.empty() ? QString() : messages.back().text; }

    // Filters on a day after every card's, so that the run takes them all.
    void runOverEveryCard()
    {
        // Picking tomorrow sets the bound at the midnight after it. It also counts as a filter,
        // without which deleting is off.
        state->pickDay(QDate::currentDate().addDays(1));
        ASSERT_TRUE(waitUntil([&] { return !state->isCountPending(); }));
        sync(state->executeDelete());
    }

    LocaleProvider locale;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<LocalDataRepository> repository;
    std::unique_ptr<SettingsProvider> settings;
    std::unique_ptr<VoucherProvider> vouchers;
    // Declared after the holders, so it is destroyed before them even without TearDown.
    std::unique_ptr<RouterCleanerTabState> state;
    std::vector<int> asked;
    std::vector<RouterCleanerTabState::Message> messages;
    bool confirmAnswer = true;
    bool zeroDayAnswer = false;
    std::function<void()> onConfirm;
    std::function<void()> onShow;
};

}  // namespace kiv::test
