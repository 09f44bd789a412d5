// The router link on its own: what it tells the console around a connect. The loops of the old
// session must stop while the old gateway is still the session's (else they poll the new router
// with the old session's work), and `connected` names the path exactly once per good connect.

#include "core/services/router_connect_error.h"
#include "core/services/router_session.h"
#include "router_session/scripted_gateway.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace kiv::test {
namespace {

// One `connected` signal as its slot received it, kept so a test can check how many came and what
// they carried.
struct Connected {
    bool overSocketApi;
    QString log;
};

class RouterSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambdas read the member pointers when the session calls them, so assigning a new
        // gateway to `restApi` changes what a later connect gets. Pointers captured by value would
        // keep handing out the first gateway.
        session.setGatewayFactory({[this] { return restApi; }, [this] { return socketApi; }});
        QObject::connect(&session, &RouterSession::connectStarting, [this] {
            // The old gateway is still in place and not yet disconnected.
            startedWith.push_back(session.gateway());
            // Taken inside the slot, since the count has moved on by the time the connect returns.
            // -1 marks a start with no `previous` set, which keeps it apart from 0, a gateway set
            // but not yet disconnected.
            oldDisconnectsAtStart.push_back(previous ? previous->count(QStringLiteral("disconnect")) : -1);
        });
        QObject::connect(&session, &RouterSession::connected,
                         [this](const MikroTikConfig& c, bool overSocketApi, const QString& line) {
                             EXPECT_EQ(session.config(), c);  // a listener reads the new config
                             connects.push_back({overSocketApi, line});
                         });
        config.host = QStringLiteral("192.0.2.1");
        config.username = QStringLiteral("admin");
        config.password = QStringLiteral("pw");
    }

    // A thrown RouterConnectError counts as false, so callers check a single result; another kind
    // of exception escapes to the test.
    bool connect()
    {
        try {
            return sync(session.connectRouter(config));
        } catch (const RouterConnectError&) {
            return false;
        }
    }

    static std::function<QCoro::Task<EmptyResult>()> answer(EmptyResult result)
    {
        // The coroutine reads `result` through the lambda object, so the std::function holding it
        // must outlive the task. Here the task finishes without suspending.
        return [result]() -> QCoro::Task<EmptyResult> { co_return result; };
    }

    RouterSession session;
    std::shared_ptr<ScriptedGateway> restApi = std::make_shared<ScriptedGateway>();
    std::shared_ptr<ScriptedGateway> socketApi = std::make_shared<ScriptedGateway>();
    std::shared_ptr<ScriptedGateway> previous;
    std::vector<std::shared_ptr<RouterGateway>> startedWith;
    std::vector<int> oldDisconnectsAtStart;
    std::vector<Connected> connects;
    MikroTikConfig config;
};

TEST_F(RouterSessionTest, ConnectedNamesThePathOncePerGoodConnect)
{
    const EmptyResult notFound = EmptyResult::err(QStringLiteral("HTTP_404"), QStringLiteral("no REST"));
    const EmptyResult refused = EmptyResult::err(QStringLiteral("AUTH_FAILED"), QStringLiteral("bad login"));
    // An empty `rest` or `socket` means that gateway accepts; an empty `overSocketApi` means no
    // `connected` signal is expected.
    struct Case {
        const char* name;
        std::optional<EmptyResult> rest, socket;
        bool ok;
        std::optional<bool> overSocketApi;
        QString log;
    } cases[] = {
        {"rest", std::nullopt, std::nullopt, true, false, QString()},
        {"socket fallback", notFound, std::nullopt, true, true,
         QStringLiteral("Connected via RouterOS v6 Binary API at 192.0.2.1:8729 (ssl=true).")},
        {"both refused", notFound, refused, false, std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        connects.clear();
        // The same two gateways serve each case, so a null function clears an earlier script and
        // brings back the default success.
        restApi->onConnect = c.rest ? answer(*c.rest) : nullptr;
        socketApi->onConnect = c.socket ? answer(*c.socket) : nullptr;
        EXPECT_EQ(connect(), c.ok);
        // Fatal on a mismatch, because connects[0] is read below.
        ASSERT_EQ(connects.size(), c.overSocketApi ? 1u : 0u);
        if (c.overSocketApi) {
            EXPECT_EQ(connects[0].overSocketApi, *c.overSocketApi);
            EXPECT_EQ(connects[0].log, c.log);
            EXPECT_EQ(session.usedV6Fallback(), *c.overSocketApi);
        }
    }
}

TEST_F(RouterSessionTest, AConnectStartsWhileTheOldGatewayIsStillTheSessions)
{
    ASSERT_TRUE(connect());
    // Set only after the first connect, whose entries are cleared below. The second start then
    // finds a count of 0 on the old gateway, and 1 once the connect has returned.
    previous = restApi;
    restApi = std::make_shared<ScriptedGateway>();
    startedWith.clear();
    oldDisconnectsAtStart.clear();

    ASSERT_TRUE(connect());
    ASSERT_EQ(startedWith.size(), 1u);
    EXPECT_EQ(startedWith[0], previous);
    EXPECT_EQ(oldDisconnectsAtStart[0], 0);
    EXPECT_EQ(previous->count(QStringLiteral("disconnect")), 1);
    EXPECT_EQ(session.gateway(), restApi);
}

}  // namespace
}  // namespace kiv::test
