// The router backup port's values, the factory that picks an adapter, and where backups are kept.

#include "core/network/gateway_exception.h"
#include "core/network/mikrotik_backup/backup_progress.h"
#include "core/network/mikrotik_backup/mikrotik_backup_adapter_factory.h"
#include "core/network/mikrotik_backup/mikrotik_v6_backup_adapter.h"
#include "core/network/mikrotik_backup/mikrotik_v7_backup_adapter.h"
#include "core/network/mikrotik_backup/router_backup_paths.h"
#include "core/network/ssh_host_key_store.h"
#include "core/network/tofu_certificate_store.h"
#include "core/security/secure_storage_service.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kiv;

namespace {

// Both stores and the factory share one storage object, so what one of them saves is visible to
// the others.
MikrotikBackupAdapterFactory makeFactory()
{
    auto storage = std::make_shared<SecureStorageService>();
    return MikrotikBackupAdapterFactory(std::make_shared<TofuCertificateStore>(storage), storage,
                                        std::make_shared<SshHostKeyStore>(storage));
}

// A result with fixed address, name and size; only the capture time and the hash are worked out by
// capture.
RouterBackupResult sampleResult()
{
    return RouterBackupResult::capture(QStringLiteral("10.0.0.1"), BackupFileType::binary, QByteArray(1500, 'x'),
                                       QStringLiteral("AP_auto.backup"), 6);
}

}  // namespace

TEST(MikrotikBackupAdapterFactoryTest, PicksTheAdapterByMajorVersionAndRefusesOlderOnes)
{
    const MikrotikBackupAdapterFactory factory = makeFactory();
    // Five lies just below the lowest supported version. FAIL reports the case in which resolve
    // returns instead of throwing, and the message has to name the version that was asked for.
    for (const int version : {0, 5}) {
        try {
            factory.resolve(version);
            FAIL() << "version " << version << " was accepted";
        } catch (const GatewayException& e) {
            EXPECT_EQ(e.code(), QStringLiteral("UNSUPPORTED_VERSION"));
            EXPECT_EQ(e.message(), QStringLiteral("RouterOS v%1 is not supported for remote backup. Only RouterOS v6 and "
                                                  "v7+ are supported.")
                                       .arg(version));
        }
    }
    const auto v6 = factory.resolve(6);
    // The cast on the plain pointer gives null for any other adapter type, which is how the choice
    // is checked.
    EXPECT_NE(dynamic_cast<MikrotikV6BackupAdapter*>(v6.get()), nullptr);
    // Version 8 gets the v7 adapter, so the choice is not a match on exactly 7.
    const auto v8 = factory.resolve(8);
    auto* v7 = dynamic_cast<MikrotikV7BackupAdapter*>(v8.get());
    ASSERT_NE(v7, nullptr);
    // The v7 adapter moves files through another object, and the factory has to supply it.
    EXPECT_NE(v7->transfers(), nullptr);
    // Nothing cached: every call makes a new adapter.
    EXPECT_NE(factory.resolve(6).get(), factory.resolve(6).get());
    // Both adapters live until the end of the statement, so the second cannot reuse the first
    // one's address and the comparison is meaningful.
    EXPECT_NE(factory.resolve(7).get(), factory.resolve(7).get());
}

TEST(BackupProgressTest, TextForms)
{
    const RouterBackupResult result = sampleResult();
    // SHA-256 gives 32 bytes, written as 64 hexadecimal digits; the text form below shows only the
    // first 16 and an ellipsis.
    EXPECT_EQ(result.sha256.size(), 64);
    EXPECT_EQ(result.sha256, RouterBackupResult::sha256Hex(QByteArray(1500, 'x')));
    EXPECT_EQ(result.capturedAt.timeSpec(), Qt::UTC);
    const QString resultText = QStringLiteral("RouterBackupResult(router=10.0.0.1, type=BackupFileType.binary, "
                                              "size=1500 bytes, file=AP_auto.backup, sha256=") +
                               result.sha256.left(16) + QStringLiteral("\u2026)");
    EXPECT_EQ(result.toString(), resultText);

    // A download may not know its total size, and then shows a question mark: 0/? as against
    // 1024/2048. The completed event contains the whole text of its result.
    const struct {
        BackupProgress event;
        QString text;
    } cases[] = {
        {BackupProgressTriggered{QStringLiteral("r")}, QStringLiteral("BackupProgressTriggered(router=r)")},
        {BackupProgressDownloading{QStringLiteral("r"), 0, std::nullopt},
         QStringLiteral("BackupProgressDownloading(router=r, 0/? B)")},
        {BackupProgressDownloading{QStringLiteral("r"), 1024, 2048},
         QStringLiteral("BackupProgressDownloading(router=r, 1024/2048 B)")},
        {BackupProgressUploading{QStringLiteral("r"), 0, 10}, QStringLiteral("BackupProgressUploading(router=r, 0/10 B)")},
        {BackupProgressRestoreApplied{QStringLiteral("r")}, QStringLiteral("BackupProgressRestoreApplied(router=r)")},
        {BackupProgressComplete{result}, QStringLiteral("BackupProgressComplete(result=") + resultText + QLatin1Char(')')},
        {BackupProgressFailed{QStringLiteral("r"), QStringLiteral("X"), QStringLiteral("m")},
         QStringLiteral("BackupProgressFailed(router=r, code=X, msg=m)")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(backupProgressText(c.event), c.text);
    EXPECT_EQ(backupFileTypeText(BackupFileType::script), QStringLiteral("BackupFileType.script"));
    EXPECT_EQ(backupFileTypeFromName(QStringLiteral("script")), BackupFileType::script);
    // Names are matched with their exact case, and an unknown one gives no value instead of a
    // default.
    EXPECT_FALSE(backupFileTypeFromName(QStringLiteral("Binary")).has_value());
}

TEST(RouterBackupPathsTest, RouterAddressesAndFileNamesStayInsideTheRouterFolder)
{
    // Separators, colons and control characters each become one underscore, so the two colons in
    // fe80::1 give two. Dots are replaced only when they make up the whole name: inside a_.._b
    // they no longer form a path step and stay. An empty address becomes an underscore, because an
    // empty folder name would put the files straight into the common folder.
    const struct {
        QString address;
        QString safe;
    } addresses[] = {
        {QStringLiteral("192.168.88.1"), QStringLiteral("192.168.88.1")},
        {QStringLiteral("fe80::1"), QStringLiteral("fe80__1")},
        {QStringLiteral("a/../b"), QStringLiteral("a_.._b")},
        {QStringLiteral("c:\\x"), QStringLiteral("c__x")},
        {QStringLiteral(".."), QStringLiteral("__")},
        {QStringLiteral("."), QStringLiteral("_")},
        {QString(), QStringLiteral("_")},
        {QStringLiteral("r\n1\t"), QStringLiteral("r_1_")},
    };
    for (const auto& a : addresses)
        EXPECT_EQ(RouterBackupPaths::safeIp(a.address), a.safe) << a.address.toStdString();

    // The path is cleaned first, so a doubled or trailing slash in the temporary path cannot make
    // the expected text differ.
    const QString docs = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/docs"));
    const QString folder = docs + QStringLiteral("/mikrotik_backups/");
    EXPECT_EQ(RouterBackupPaths::localFilePath(docs, QStringLiteral("10.0.0.1"), QStringLiteral("a.backup")),
              folder + QStringLiteral("10.0.0.1/a.backup"));
    // Only the last part of the file name is kept: ../../x.rsc becomes x.rsc. Backslashes separate
    // parts too, on each platform, so C:\Users\me\b.backup becomes b.backup.
    EXPECT_EQ(RouterBackupPaths::localFilePath(docs, QStringLiteral(".."), QStringLiteral("../../x.rsc")),
              folder + QStringLiteral("__/x.rsc"));
    EXPECT_EQ(RouterBackupPaths::localFilePath(docs, QStringLiteral("fe80::1"), QStringLiteral("C:\\Users\\me\\b.backup")),
              folder + QStringLiteral("fe80__1/b.backup"));
    // Here no usable name remains: x/.. ends in a step upwards. A name with line breaks is
    // refused, not rewritten as in an address.
    for (const QString& refused : {QString(), QStringLiteral(".."), QStringLiteral("x/.."), QStringLiteral("a\r\nb")})
        EXPECT_FALSE(RouterBackupPaths::localFilePath(docs, QStringLiteral("r"), refused).has_value())
            << refused.toStdString();

    // This check is stricter than localFilePath: a separator refuses the name instead of being cut
    // away. A line break matters because FTP commands end with one, so the rest of such a name,
    // here DELE x, would be read as a command of its own.
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                                QStringLiteral("a\\b"), QStringLiteral("a\r\nDELE x"), QStringLiteral("tab\t")})
        EXPECT_FALSE(RouterBackupPaths::isSafeRouterFileName(name)) << name.toStdString();
    EXPECT_TRUE(RouterBackupPaths::isSafeRouterFileName(QStringLiteral("AP-10-0-0-1_auto_20250304-0506.backup")));
    // A space is allowed, unlike the tab above.
    EXPECT_TRUE(RouterBackupPaths::isSafeRouterFileName(QStringLiteral("Config Backup.rsc")));
}
