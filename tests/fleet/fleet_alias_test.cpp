// The operator's access-point aliases: the stored JSON, its load, and saves made while it loads.

#include "fleet_fixture.h"

#include "core/data/local/analytics_database.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// Checks how the fleet's in-memory aliases and their one stored JSON text stay in step. A test
// seeds the text with store() or reads it back with stored(), while init() starts a load and
// updateAlias() a save, both as background jobs. A test therefore calls waitForJobs() before it
// looks at a result, and leaves that call out where the overlap of load and save is the point.
void store(AppDatabase& db, const QString& json) { sync(AnalyticsDatabase(db).saveApAliases(json)); }

std::optional<QString> stored(AppDatabase& db) { return sync(AnalyticsDatabase(db).loadApAliasesJson()); }

// Keeps the iteration order of aliases(), so comparing with a list checks the order as well as the
// keys.
QStringList aliasKeys(const ModemFleetService& fleet)
{
    QStringList keys;
    for (const auto& [key, alias] : fleet.aliases())
        keys << key;
    return keys;
}

}  // namespace

TEST_F(FleetTest, AliasJsonIsWrittenInOrderOfFirstAddition)
{
    // Kept in memory only. init() does not write it either, but it holds the first place, so the
    // next save puts ether2 ahead of the MAC key.
    fleet().updateAlias(QStringLiteral("ether2"), QStringLiteral("before init"), QString(), QString());
    fleet().init(db());
    ASSERT_TRUE(waitForJobs());
    EXPECT_EQ(stored(db()), std::nullopt);  // nothing is written before a database is attached

    fleet().updateAlias(QStringLiteral("AA:BB:CC:DD:EE:FF"), QStringLiteral("Roof \"north\""),
                        QStringLiteral("المدخل"), QStringLiteral("Block 4\n2nd floor"));
    fleet().updateAlias(QStringLiteral("ether2"), QStringLiteral("Lobby"), QStringLiteral("Lobby"),
                        QStringLiteral("Ground floor"));  // replaced in place
    ASSERT_TRUE(waitForJobs());
    // The literals are raw, so \" and \n here are JSON escapes in the stored text, while the
    // Arabic zone is stored unescaped.
    EXPECT_EQ(stored(db()),
              QStringLiteral(R"({"ether2":{"friendlyName":"Lobby","zone":"Lobby","detailedAddress":"Ground floor"},)"
                             R"("AA:BB:CC:DD:EE:FF":{"friendlyName":"Roof \"north\"","zone":"المدخل",)"
                             R"("detailedAddress":"Block 4\n2nd floor"}})"));
}

TEST_F(FleetTest, StoredAliasesLoadMemberByMember)
{
    // Four entries, two of them usable: the empty key and the value that is a string are dropped
    // without harming their neighbours.
    store(db(), QStringLiteral(R"({"ether2":{"friendlyName":"","zone":"Lobby"},"":{"friendlyName":"x"},)"
                               R"("wlan1":"not an object","wlan2":{"friendlyName":"Garden","detailedAddress":"Gate"}})"));
    fleet().init(db());
    ASSERT_TRUE(waitForJobs());
    EXPECT_EQ(aliasKeys(fleet()), (QStringList{QStringLiteral("ether2"), QStringLiteral("wlan2")}));
    // The lookup ignores case, the empty friendlyName falls back to the key as stored, and the
    // missing detailedAddress reads as empty.
    EXPECT_EQ(fleet().lookupAlias(QStringLiteral("ETHER2")),
              (ModemAlias{QStringLiteral("ether2"), QStringLiteral("Lobby"), QString()}));
    EXPECT_EQ(fleet().lookupAlias(QStringLiteral("wlan2")),
              (ModemAlias{QStringLiteral("Garden"), QString(), QStringLiteral("Gate")}));
}

TEST_F(FleetTest, StoredAliasTextsThatAreNotAnObjectLoadNothing)
{
    for (const char* json : {R"([{"ether2":{"friendlyName":"A"}}])", "", "\"text\"", "{broken"}) {
        // The service is a single instance, so each text needs a fresh one, or state from the
        // round before would carry over.
        ModemFleetService::resetForTests();
        store(db(), QString::fromUtf8(json));
        LogCapture log;
        fleet().init(db());
        ASSERT_TRUE(waitForJobs());
        EXPECT_TRUE(fleet().aliases().empty()) << json;
        // Only malformed JSON counts as a failure. An array, an empty text and a bare JSON string
        // load nothing and log nothing.
        EXPECT_EQ(log.contains(QStringLiteral("[ModemFleetService] _loadAliasesFromDb failed: ")),
                  QByteArray(json) == "{broken")
            << json;
    }
}

TEST_F(FleetTest, AliasSavedWhileTheStoredOnesLoadKeepsThemAll)
{
    store(db(), QStringLiteral(R"({"ether2":{"friendlyName":"A","zone":"","detailedAddress":""},)"
                               R"("ether3":{"friendlyName":"B","zone":"","detailedAddress":""}})"));
    fleet().init(db());
    // In the same turn, before the load has answered: the new alias wins over the stored one and
    // the save waits for the load.
    fleet().updateAlias(QStringLiteral("ether3"), QStringLiteral("B2"), QString(), QString());
    // A save sent at once would hold just ether3 and wlan1 and overwrite the row, losing ether2.
    fleet().updateAlias(QStringLiteral("wlan1"), QStringLiteral("C"), QString(), QString());
    ASSERT_TRUE(waitForJobs());
    // Aliases set in memory come first, then the stored ones that were missing: ether2 moves to
    // the end and the stored "B" is discarded.
    EXPECT_EQ(stored(db()), QStringLiteral(R"({"ether3":{"friendlyName":"B2","zone":"","detailedAddress":""},)"
                                           R"("wlan1":{"friendlyName":"C","zone":"","detailedAddress":""},)"
                                           R"("ether2":{"friendlyName":"A","zone":"","detailedAddress":""}})"));
    EXPECT_EQ(fleet().lookupAlias(QStringLiteral("ether3"))->friendlyName, QStringLiteral("B2"));
}

TEST_F(FleetTest, ClearedAliasesStayClearedWhenALoadAnswersLate)
{
    store(db(), QStringLiteral(R"({"ether2":{"friendlyName":"A","zone":"","detailedAddress":""}})"));
    fleet().init(db());
    fleet().clearAliases();  // the caller deleted the stored row; the load in flight read it before
    ASSERT_TRUE(waitForJobs());
    EXPECT_TRUE(fleet().aliases().empty());
    // This save writes the whole map, so an ether2 brought back by the late load would show up in
    // the stored text.
    fleet().updateAlias(QStringLiteral("wlan1"), QStringLiteral("C"), QString(), QString());
    ASSERT_TRUE(waitForJobs());
    EXPECT_EQ(stored(db()), QStringLiteral(R"({"wlan1":{"friendlyName":"C","zone":"","detailedAddress":""}})"));
}
