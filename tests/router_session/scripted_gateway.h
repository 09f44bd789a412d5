/*
 * Each scripted request first appends its name and time to `calls`, then returns what the matching
 * std::function yields. Tests replace those functions between requests and read the log through
 * `count()` and `times()`, which match the short names the overrides pass to `note()`. `connected`
 * is shared: connect and disconnect write it, and a test can clear it directly to lose the router
 * without a recorded disconnect.
 */
#pragma once
// A gateway whose answers a test scripts, for what the wire-level peers can't show (a connect
// that never ends, a TLS handshake failure of the API port) and for the loops under a fake
// clock. Every answer is ready at once unless a script waits; every call is recorded with the
// process clock's time.

#include "core/demo/mock_router_gateway.h"
#include "core/utils/clock.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace kiv::test {

class ScriptedGateway : public MockRouterGateway {
public:
    struct Call {
        QString name;
        std::int64_t atMs;
    };

    // Connect: success unless scripted.
    std::function<QCoro::Task<EmptyResult>()> onConnect;
    std::function<RowResult()> resources = [] {
        return RowResult::success(RouterRow{{"cpu-load", "5"}, {"free-memory", "800"}, {"total-memory", "1000"},
                                            {"uptime", "1h"}});
    };
    std::function<RowsResult()> sessions = [] { return RowsResult::success(RouterRows{}); };
    std::function<RowsResult()> servers = [] { return RowsResult::success(RouterRows{}); };
    std::function<RowsResult()> arp = [] { return RowsResult::success(RouterRows{}); };
    std::function<RowsResult()> interfaces = [] { return RowsResult::success(RouterRows{}); };
    std::function<RowsResult()> wireless = [] { return RowsResult::success(RouterRows{}); };
    std::function<RowsResult()> broadcast = [] { return RowsResult::success(RouterRows{}); };
    // Unset by default, which answers with no rows. It returns a task, unlike the row functions
    // above, so a script can hold the reply back.
    std::function<QCoro::Task<RowsResult>()> userManagerSessions;

    bool connected = false;
    std::vector<Call> calls;
    // Port and TLS flag of the latest connect, stored before its script runs, so they can be read
    // while that connect is still waiting or after it failed.
    int connectPort = 0;
    bool connectTls = false;

    // A name that was never recorded gives 0, so a misspelt one makes a check for no calls pass.
    int count(const QString& name) const
    {
        int n = 0;
        for (const Call& c : calls)
            n += c.name == name;
        return n;
    }
    std::vector<std::int64_t> times(const QString& name) const
    {
        std::vector<std::int64_t> out;
        for (const Call& c : calls)
            if (c.name == name)
                out.push_back(c.atMs);
        return out;
    }

    QCoro::Task<EmptyResult> connect(QString, int port, QString, QString, bool useSSL) override
    {
        note("connect");
        connectPort = port;
        connectTls = useSSL;
        // While a script waits here the call is already in the log, but `connected` keeps its
        // earlier value until the answer arrives. A failed answer then sets it to false.
        EmptyResult r = onConnect ? co_await onConnect() : EmptyResult::success();
        connected = r.ok;
        co_return r;
    }
    QCoro::Task<void> disconnect() override
    {
        note("disconnect");
        connected = false;
        co_return;
    }
    // Leaves no entry in `calls`, so a loop may ask freely without changing the counts.
    bool isConnected() const override { return connected; }
    // The comma operator runs `note()` before the script, so a script that reads `calls` finds its
    // own request there.
    QCoro::Task<RowResult> getSystemResources() override { co_return note("resources"), resources(); }
    QCoro::Task<RowsResult> getActiveSessions() override { co_return note("sessions"), sessions(); }
    QCoro::Task<RowsResult> getHotspotServers() override { co_return note("servers"), servers(); }
    QCoro::Task<RowsResult> getArpTable() override { co_return note("arp"), arp(); }
    QCoro::Task<RowsResult> getInterfaceDetails() override { co_return note("interfaces"), interfaces(); }
    QCoro::Task<RowsResult> getWirelessClients() override { co_return note("wireless"), wireless(); }
    QCoro::Task<RowsResult> getInterfaceBroadcastStats(QString) override { co_return note("broadcast"), broadcast(); }
    QCoro::Task<RowsResult> getActiveUserManagerSessions() override
    {
        note("userManager");
        if (userManagerSessions)
            co_return co_await userManagerSessions();
        co_return RowsResult::success(RouterRows{});
    }

private:
    void note(const char* name) { calls.push_back({QString::fromLatin1(name), clock().nowMs()}); }
};

}  // namespace kiv::test
