#pragma once
// A PC for the link strip and sheet: our LAN sync server on 127.0.0.1 over a seeded database,
// the key it wrote to its key file, and the settings of a phone client that finds only it.

#include "lan_sync/sync_seed.h"

#include "core/lan_sync/lan_sync_client.h"
#include "core/lan_sync/lan_sync_server.h"

#include <QFile>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace kiv::test {

inline quint16 freeLinkPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::AnyIPv4), 0);
    return probe.serverPort();
}

struct LinkPc {
    std::unique_ptr<LanSyncServer> server;
    QString key;  // as the key file's last line gives it
};

inline LinkPc startLinkPc(Device& pc, quint16 port)
{
    seedPc(pc);
    LanSyncServerSettings s;
    s.bindAddress = QHostAddress(QStringLiteral("127.0.0.1"));
    s.port = port;
    s.documentsFolder = pc.folder + QStringLiteral("/Documents");
    s.desktopFolder = pc.folder + QStringLiteral("/Desktop");
    s.changeCheckIntervalMs = 3'600'000;
    LinkPc link{std::make_unique<LanSyncServer>(s, pc.context), {}};
    sync(link.server->start());
    EXPECT_TRUE(link.server->isStarted());
    QFile keyFile(s.documentsFolder + QStringLiteral("/Kiv/lan_sync_key.txt"));
    if (keyFile.open(QIODevice::ReadOnly))
        link.key = QString::fromUtf8(keyFile.readAll()).trimmed().split(QLatin1Char('\n')).constLast().trimmed();
    EXPECT_FALSE(link.key.isEmpty());
    return link;
}

// A phone that tries only 127.0.0.1 when told to: the fallback address answers nothing, no
// broadcast, no scan.
inline LanSyncClientSettings linkClientSettings(quint16 port)
{
    LanSyncClientSettings c;
    c.port = port;
    c.fallbackHost = QStringLiteral("127.0.1.1");
    c.udpTargets = {};
    c.subnetPrefixes = QStringList{};
    return c;
}

}  // namespace kiv::test
