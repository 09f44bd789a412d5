/*
 * Lets router backup tests run real file transfers against a temporary folder that stands for the
 * router's flash. The fixture starts with ports nobody listens on; starting a server fills in its
 * port and hands the settings to the shared v6 adapter, so a server has to be started before the
 * transfer that needs it. Login and folder are the same for each server. Progress events are
 * recorded in order and compared as text.
 */
#pragma once
// What the router backup tests share: a router's flash folder served by OpenSSH's sshd (SFTP)
// and pyftpdlib (FTP) on loopback, the stores that pin their keys, and a recording sink.

#include "core/network/ssh_host_key_store.h"
#include "support/closed_port.h"
#include "core/network/tofu_certificate_store.h"
#include "core/security/secure_storage_service.h"
#include "core/network/mikrotik_backup/backup_progress.h"
#include "core/network/mikrotik_backup/mikrotik_backup_port.h"
#include "core/network/mikrotik_backup/mikrotik_v6_backup_adapter.h"
#include "support/ftp/ftp_peer.h"
#include "support/ssh/sshd_peer.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kiv::test {

// A linear congruential generator, so the same size and seed give the same bytes on each run. The
// top byte is used because the low bits of such a sequence repeat quickly. With seed 7 the first
// state is 1025555898, and shifting it by 24 gives the byte 61.
inline QByteArray randomBytes(qsizetype size, quint32 seed = 7)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = seed;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

// Events as their text forms, which name every field.
class RecordingSink {
public:
    // The returned function holds a pointer to this object, so the object must stay in place as
    // long as the function may be called.
    BackupProgressSink sink()
    {
        return [this](const BackupProgress& event) { m_events.push_back(event); };
    }
    const std::vector<BackupProgress>& events() const { return m_events; }
    QStringList texts() const
    {
        QStringList out;
        for (const BackupProgress& e : m_events)
            out << backupProgressText(e);
        return out;
    }
    void clear() { m_events.clear(); }

private:
    std::vector<BackupProgress> m_events;
};

// A derived fixture that overrides SetUp calls this one first and then checks IsSkipped itself.
class RouterFlashFixture : public ::testing::Test {
protected:
    static inline const QString kUser = QStringLiteral("kivtest");
    static inline const QString kPassword = QStringLiteral("s3cret-Pass");

    void SetUp() override
    {
        // Static, so the search for the tools runs once per process and not for each test.
        static const bool peersAvailable = SshdPeer::available() && FtpPeer::available();
        if (!peersAvailable)
            GTEST_SKIP() << "sshd, the cwrap wrappers or pyftpdlib are missing (scripts/setup installs them)";
        // A test that starts no server gets its connection refused at once instead of reaching
        // some service on the machine.
        transfer.sftpPort = closedPort();
        transfer.ftpPort = closedPort();
        applyTransfer();
    }

    QString flash() const { return flashDir.path(); }
    QString flashFile(const QString& name) const { return QDir(flash()).filePath(name); }
    void putFile(const QString& name, const QByteArray& bytes)
    {
        // A failed ASSERT leaves only this helper, and it needs a void return type for that.
        QFile file(flashFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray fileBytes(const QString& name) const
    {
        QFile file(flashFile(name));
        // A missing file and an empty one both read as empty bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void startSshd(const QStringList& extraConfig = {}, bool keyboardInteractive = false)
    {
        SshdPeer::Options options;
        options.keyboardInteractive = keyboardInteractive;
        options.user = kUser;
        options.password = kPassword;
        options.home = flash();
        options.extraConfig = extraConfig;
        // The port is known only once the server runs, so it is passed on after the start; a
        // failed start leaves the closed port in place.
        sshd = std::make_unique<SshdPeer>(options);
        ASSERT_TRUE(sshd->start()) << sshd->error().toStdString();
        transfer.sftpPort = sshd->port();
        applyTransfer();
    }
    void startFtp(FtpPeer::Options options = {})
    {
        // Root and login replace whatever the caller set; the other options are kept.
        options.root = flash();
        options.user = kUser;
        options.password = kPassword;
        ftp = std::make_unique<FtpPeer>(options);
        transfer.ftpPort = ftp->port();
        applyTransfer();
    }
    void applyTransfer()
    {
        MikrotikV6BackupAdapter::Timing timing = v6->timing();
        timing.transfer = transfer;
        v6->setTiming(timing);
    }

    RouterBackupTarget target(int port = 8728, const QString& password = kPassword) const
    {
        return {QStringLiteral("127.0.0.1"), port, kUser, password};
    }

    QTemporaryDir flashDir;
    // Members are built in this order, and each store or adapter needs the ones above it.
    // Destruction runs backwards, so the servers declared below end before the flash folder is
    // removed.
    std::shared_ptr<SecureStorageService> storage = std::make_shared<SecureStorageService>();
    std::shared_ptr<TofuCertificateStore> certificates = std::make_shared<TofuCertificateStore>(storage);
    std::shared_ptr<SshHostKeyStore> hostKeys = std::make_shared<SshHostKeyStore>(storage);
    std::shared_ptr<MikrotikV6BackupAdapter> v6 = std::make_shared<MikrotikV6BackupAdapter>(certificates, hostKeys);
    RouterTransferSettings transfer;
    std::unique_ptr<SshdPeer> sshd;
    std::unique_ptr<FtpPeer> ftp;
    RecordingSink progress;
};

}  // namespace kiv::test
