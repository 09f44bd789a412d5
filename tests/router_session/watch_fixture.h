#pragma once
// The quota watchdog and the MAC-clone radar over a real database and a session connected to the
// wire-level REST peer, under a fake clock: live sessions are rows of the peer's active list,
// cards are rows of the database.

#include "core/data/local/app_database.h"
#include "core/models/active_session.h"
#include "core/repositories/local_data_repository.h"
#include "local_data/card_store_helpers.h"
#include "router_session/card_peers_fixture.h"

#include <string>

namespace kiv::test {

class WatchFixture : public CardPeersFixture {
protected:
    void SetUp() override
    {
        CardPeersFixture::SetUp();
        setClock(&fake);
        db = std::make_shared<AppDatabase>(dbFolder());
        repository = std::make_shared<LocalDataRepository>(db);
        getIt().registerSingleton<AppDatabase>(db);
        getIt().registerSingleton<LocalDataRepository>(repository);
        sessionOver(PeerKind::rest);
    }

    void TearDown() override
    {
        CardPeersFixture::TearDown();
        getIt().unregister<LocalDataRepository>();
        getIt().unregister<AppDatabase>();
        repository.reset();
        db.reset();
    }

    // A live session on the peer; answers its router id. `loginSecond` orders sessions by login.
    QString addActive(const QString& user, const QString& mac, int loginSecond = 0)
    {
        RouterModel::Row row{{"user", user.toStdString()}, {"address", "10.5.50.2"},
                             {"login-time", "jan/05/2026 10:00:" + QStringLiteral("%1").arg(loginSecond, 2, 10, QLatin1Char('0')).toStdString()},
                             {"uptime", "5m"}};
        if (!mac.isEmpty())
            row["mac-address"] = mac.toStdString();
        return QString::fromStdString(model->add("ip/hotspot/active", row).id);
    }
    QStringList activeIds() const
    {
        QStringList ids;
        for (const RouterModel::Row& r : model->rows("ip/hotspot/active"))
            ids << QString::fromStdString(r.value(".id", std::string()));
        return ids;
    }
    // The active list as the session's gateway reads it.
    std::vector<ActiveSession> peerSessions()
    {
        const RowsResult read = sync(service->gateway()->getActiveSessions());
        EXPECT_TRUE(read.ok);
        std::vector<ActiveSession> out;
        for (const RouterRow& row : read.data.value_or(RouterRows{}))
            out.push_back(ActiveSession::fromJson(row));
        return out;
    }
    void addCard(const QString& user, std::int64_t status = 1)
    {
        CardSpec c;
        c.username = user;
        c.status = status;
        addCards(*db, {c});
    }
    QString cardState(const QString& user)
    {
        return rowTexts(*db, QStringLiteral("SELECT status, purged_from_router FROM vouchers WHERE username = ?"), {user})
            .value(0);
    }
    int requestsTo(const QByteArray& method, const QByteArray& pathPart) const
    {
        int n = 0;
        for (const PeerRequest& r : restPeer->requests())
            n += r.method == method && r.path().contains(pathPart);
        return n;
    }

    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<LocalDataRepository> repository;
};

}  // namespace kiv::test
