// The state signature and the phone's baseline file.

#include "sync_seed.h"

#include <QCryptographicHash>

using namespace kiv;
using namespace kiv::test;

// Tests two outputs of the sync: the state signature, one text of four parts joined by '|', and
// the baseline saved on the phone. The signature tests seed a PC, change the database, the
// preferences or the vault, and compare signatures before and after. A fake clock and the store's
// read counter show when the vault is really read. The baseline tests save through a device's
// context and check the folder, the file's exact bytes and the logged failure.
TEST(StateSignature, ReadsTheVaultAtMostEveryThreeSeconds)
{
    FakeClock fake(1'710'000'000'000);
    setClock(&fake);
    Device pc(QStringLiteral("pc"));
    seedPc(pc);
    const int keys = int(LanSyncProtocol::vaultKeys().size());

    const QString first = sync(LanSyncProtocol::computeLocalStateSignature(pc.context));
    EXPECT_EQ(pc.store.reads, keys);
    const QStringList parts = first.split(QLatin1Char('|'));
    ASSERT_EQ(parts.size(), 4);
    EXPECT_TRUE(parts[1].startsWith(QStringLiteral("{\"tc\":"))) << parts[1].toStdString();
    EXPECT_TRUE(parts[1].endsWith(QStringLiteral(",\"al_max\":1,\"ss_cnt\":1,\"ss_len\":3,\"ap_cnt\":1}")));
    EXPECT_EQ(parts[2], text(LanSyncProtocol::readSyncedPrefs(*pc.prefs)));
    // The last part is the SHA-256 of the vault's compact JSON, so the signature shows a change
    // without showing a credential. This call reads the store as well, hence the counter reset
    // below.
    const QByteArray vaultText = CompactJsonWriter::text(sync(LanSyncProtocol::readVaultMap(pc.context))).c_str();
    EXPECT_EQ(parts[3], QString::fromLatin1(QCryptographicHash::hash(vaultText, QCryptographicHash::Sha256).toHex()));

    pc.store.reads = 0;
    // One millisecond short of the limit. The host is put straight into the store, past the sync,
    // so the kept vault part is used again: same signature, zero reads.
    fake.advanceMs(2'999);
    pc.store.values().insert(QStringLiteral("router_host"), QStringLiteral("10.0.0.9"));  // not seen yet
    EXPECT_EQ(sync(LanSyncProtocol::computeLocalStateSignature(pc.context)), first);
    EXPECT_EQ(pc.store.reads, 0);

    // A vault write through the sync makes the next signature read it again.
    sync(LanSyncProtocol::writeVaultMap(pc.context, Json::parse(R"({"router_port":"8729"})")));
    pc.store.reads = 0;  // the write reads what it may have to put back
    const QString afterWrite = sync(LanSyncProtocol::computeLocalStateSignature(pc.context));
    // The clock has not moved since the check above, so these reads come from the write and not
    // from age.
    EXPECT_EQ(pc.store.reads, keys);
    EXPECT_NE(afterWrite, first);

    // Exactly 3,000 ms after the last read is already too old. The counter was not reset, so a
    // second full read brings it to twice the keys.
    fake.advanceMs(3'000);
    sync(LanSyncProtocol::computeLocalStateSignature(pc.context));
    EXPECT_EQ(pc.store.reads, 2 * keys);
}

TEST(StateSignature, ChangesWithAnyWrite)
{
    Device pc(QStringLiteral("pc"));
    seedPc(pc);
    const QString before = sync(LanSyncProtocol::computeLocalStateSignature(pc.context));
    EXPECT_EQ(sync(LanSyncProtocol::computeLocalStateSignature(pc.context)), before);

    // A write that leaves every value as it was still counts.
    pc.exec(QStringLiteral("UPDATE shops SET name = name WHERE id = 'S1'"));
    const QString afterWrite = sync(LanSyncProtocol::computeLocalStateSignature(pc.context));
    EXPECT_NE(afterWrite, before);

    pc.prefs->setInt(QStringLiteral("cfg_purge_used_days"), 31);
    // Compared with the signature after the table write, so that the earlier change cannot satisfy
    // this check.
    EXPECT_NE(sync(LanSyncProtocol::computeLocalStateSignature(pc.context)), afterWrite);
}

TEST(BaselineFile, HoldsNoSecretAndReplacesTheLastOne)
{
    Device phone(QStringLiteral("phone"));
    LanSyncBaseline baseline;
    baseline.tableRowJsonByPk["shops"]["S1"] = "{\"id\":\"S1\",\"name\":\"A \\\"q\\\"\"}";
    // Naming the table creates an empty map, which the file must keep as {} instead of leaving the
    // table out.
    baseline.tableRowJsonByPk["tenants"];
    // Added as 10, then 2, but the file lists 2 first: ids are ordered as numbers, where text
    // order would start with "10".
    baseline.voucherStateById[10] = {0, std::nullopt, 1, 0};
    baseline.voucherStateById[2] = {1, std::string("S1"), 0, 1};
    baseline.prefsByKey = Json::parse(R"({"kiv_sys_users":"[]","cfg_telegram_bot_token":"123:bot",
                                          "cfg_purge_used_days":30,"financial_opening_balance_v1":5.0,"hotspot_dns":null})");
    // Neither the vault map nor the bot token above may reach the file. The other preferences do,
    // the null one included.
    baseline.vaultByKey = Json::parse(R"({"router_password":"pw"})");
    baseline.maxAuditLogId = 7;

    const QString folder = phone.context.appSupportFolder;
    // Saves an empty baseline first, so the second save has a file to replace.
    sync(LanSyncProtocol::saveBaselineToDisk(std::make_shared<const LanSyncBaseline>(LanSyncBaseline{}), 41,
                                             phone.context));
    sync(LanSyncProtocol::saveBaselineToDisk(std::make_shared<const LanSyncBaseline>(baseline), 42, phone.context));

    // Hidden files are listed too, so a leftover temporary file would fail this check.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"lan_sync_baseline_v1.json"});
    QFile file(folder + QStringLiteral("/lan_sync_baseline_v1.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(),
              "{\"version\":1,\"syncedRevision\":42,\"maxAuditLogId\":7,"
              "\"tableRowJsonByPk\":{\"tenants\":{},\"shops\":{\"S1\":\"{\\\"id\\\":\\\"S1\\\",\\\"name\\\":"
              "\\\"A \\\\\\\"q\\\\\\\"\\\"}\"}},"
              "\"voucherStateById\":{\"2\":[1,\"S1\",0,1],\"10\":[0,null,1,0]},"
              "\"prefsByKey\":{\"kiv_sys_users\":\"[]\",\"cfg_purge_used_days\":30,"
              "\"financial_opening_balance_v1\":5.0,\"hotspot_dns\":null}}");
}

TEST(BaselineFile, AFailureIsLoggedNotThrown)
{
    Device phone(QStringLiteral("phone"));
    QFile blocker(phone.folder + QStringLiteral("/not-a-folder"));
    // Opening a file for writing does not create its folder, so the folder has to exist first.
    QDir().mkpath(phone.folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LanSyncContext context = phone.context;
    // A plain file stands where the folder should be, so nothing can be created beneath it.
    context.appSupportFolder = blocker.fileName();
    LogCapture log;
    sync(LanSyncProtocol::saveBaselineToDisk(std::make_shared<const LanSyncBaseline>(), 1, context));
    EXPECT_TRUE(log.contains(QStringLiteral("[LanSyncProtocol] saveBaselineToDisk failed: ")));
}
