#pragma once
// The router backup holder over real peers: a RouterOS 7 router (the wire-level REST peer) and a
// RouterOS 6 router (the socket API peer) whose flash is served by sshd (SFTP) and pyftpdlib
// (FTP) on loopback, a temporary database and documents folder, the Drive peer as the process's
// Drive (not configured until a test says so) and a fake clock at the real time.

#include "backups/backup_test_helpers.h"
#include "backups/router_backup_test_support.h"

#include "core/data/local/local_router_backups_dao.h"
#include "core/network/mikrotik_backup/mikrotik_backup_adapter_factory.h"
#include "core/network/mikrotik_backup/router_backup_paths.h"
#include "core/utils/clock.h"
#include "features/backups/data/mikrotik_backup_provider.h"
#include "support/routeros/api_peer.h"
#include "support/routeros/rest_peer.h"

#include <QDateTime>
#include <QTest>

#include <memory>

namespace kiv::test {

class RouterBackupFixture : public RouterFlashFixture {
protected:
    void SetUp() override
    {
        RouterFlashFixture::SetUp();
        if (IsSkipped())
            return;
        setClock(&clock);
        rest.model().setLogin(kUser, kPassword);
        rest.model().setFlashFolder(flash());
        api.model().setVersion("6.49.10 (long-term)");
        api.model().setLogin(kUser, kPassword);
        api.model().setFlashFolder(flash());
        factory = std::make_shared<MikrotikBackupAdapterFactory>(certificates, storage, hostKeys);
        applyTimings();
        drive = std::make_unique<DriveSetup>();
        provider = std::make_unique<MikrotikBackupProvider>(
            factory, dao, MikrotikBackupProvider::Options{documents.path(), drive->service, nullptr});
    }
    void TearDown() override
    {
        provider.reset();
        drive.reset();
    }

    // The transfers on the fixture's peers, short pauses.
    void applyTimings()
    {
        using namespace std::chrono_literals;
        MikrotikBackupAdapterFactory::Timings timings;
        timings.v6.beforeDownload = 10ms;
        timings.v6.session.read = 2s;
        timings.v6.loadExchange = 500ms;
        timings.v6.transfer = transfer;
        timings.v7.beforeLookup = 10ms;
        timings.v7.load = 500ms;
        timings.v7.import = 500ms;
        factory->setTimings(timings);
    }
    void startSshd() { RouterFlashFixture::startSshd(); applyTimings(); }
    void startFtp() { RouterFlashFixture::startFtp(); applyTimings(); }

    RouterBackupConnection v7() const { return {QStringLiteral("127.0.0.1"), rest.tlsPort(), kUser, kPassword, 7}; }
    RouterBackupConnection v6() const { return {QStringLiteral("127.0.0.1"), api.plainPort(), kUser, kPassword, 6}; }

    QString routerFolder(const QString& ip = QStringLiteral("127.0.0.1")) const
    {
        return QDir(documents.path()).filePath(QStringLiteral("mikrotik_backups/") + RouterBackupPaths::safeIp(ip));
    }
    std::vector<RouterBackupRecord> rows(const QString& ip = QStringLiteral("127.0.0.1"))
    {
        return sync(dao->getBackupsForRouter(ip));
    }
    // A stored backup with its file, as a finished backup leaves it.
    RouterBackupRecord storeBackup(const QString& name, const QByteArray& bytes, qint64 capturedSecs = 1'750'000'000,
                                   const QString& ip = QStringLiteral("127.0.0.1"))
    {
        const QString path = QDir(routerFolder(ip)).filePath(name);
        writeBytes(path, bytes);
        const std::int64_t id = sync(dao->insertBackup(LocalRouterBackupsCompanion::insert(
            ip, name, path, name.endsWith(QLatin1String(".rsc")) ? QStringLiteral("script") : QStringLiteral("binary"),
            QDateTime::fromSecsSinceEpoch(capturedSecs, Qt::UTC), 7)));
        return *sync(dao->getBackupById(id));
    }
    QString routerDriveFolder(const QString& ip = QStringLiteral("127.0.0.1"))
    {
        const QString mt = drive->peer->addFolder(GoogleDriveBackupService::kRouterFolderName, drive->rootId);
        return drive->peer->addFolder(RouterBackupPaths::safeIp(ip), mt);
    }
    void waitIdle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !provider->isBusy(); }, 60'000));
    }

    FakeClock clock{QDateTime::currentMSecsSinceEpoch()};
    RouterOsRestPeer rest;
    RouterOsApiPeer api;
    QTemporaryDir documents;
    QTemporaryDir dataDir;
    std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dataDir.path());
    std::shared_ptr<LocalRouterBackupsDao> dao = std::make_shared<LocalRouterBackupsDao>(db);
    std::shared_ptr<MikrotikBackupAdapterFactory> factory;
    std::unique_ptr<DriveSetup> drive;
    std::unique_ptr<MikrotikBackupProvider> provider;
};

}  // namespace kiv::test
