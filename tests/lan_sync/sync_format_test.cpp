// The pieces every sync text is made of: the sync key comparison, the compact JSON writer, row
// keys, and how synced preferences and vault entries are read and written.

#include "lan_sync_devices.h"

#include "core/lan_sync/sync_key.h"
#include "core/utils/state_error.h"

using namespace kiv;
using namespace kiv::test;

// Fixes the small rules on which the larger sync texts depend: how keys compare, how values become
// JSON text, how a row's key is built, and which preference and vault values are accepted. Most
// tests feed a table of inputs or one JSON object and compare exact text or stored values. Across
// preferences and vault, null or an empty text can remove an entry, while a missing member keeps
// it. The texts must be exact because signatures and baselines compare them.
TEST(SyncKey, MatchesTheNormalFormInConstantShape)
{
    // Upper-cases the letters and drops everything but ASCII letters and digits: hyphen, space,
    // underscore and the accented letter all go.
    EXPECT_EQ(normalizeSyncKey(QStringLiteral("ab-12 cd_é9")), QStringLiteral("AB12CD9"));
    struct Case {
        QString expected, presented;
        bool match;
    };
    // Both sides are normalised first, so separators and case do not matter on either. "--"
    // normalises to nothing and therefore counts as an empty stored key, which must refuse even an
    // empty presented one; otherwise a device without a key would accept anybody.
    const Case cases[] = {
        {QStringLiteral("ABCD-EFGH-1234"), QStringLiteral("abcd efgh 1234"), true},
        {QStringLiteral("ABCDEFGH1234"), QStringLiteral("abcd-efgh-1234"), true},
        {QStringLiteral("ABCDEFGH1234"), QStringLiteral("ABCDEFGH1235"), false},  // last character
        {QStringLiteral("ABCDEFGH1234"), QStringLiteral("XBCDEFGH1234"), false},  // first character
        {QStringLiteral("ABCDEFGH1234"), QStringLiteral("ABCDEFGH123"), false},   // shorter
        {QStringLiteral("ABCDEFGH1234"), QStringLiteral("ABCDEFGH12345"), false},
        {QString(), QString(), false},  // an empty stored key matches nothing
        {QStringLiteral("--"), QString(), false},
        {QString(), QStringLiteral("ABCD"), false},
        {QStringLiteral("ABCD"), QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(syncKeyMatches(c.expected, c.presented), c.match) << c.expected.toStdString() << " / "
                                                                     << c.presented.toStdString();
}

TEST(CompactJsonWriter, WritesAsThePhonesEncoder)
{
    struct Case {
        Json value;
        std::string text;
    };
    // Whole reals keep ".0" so they are not read back as integers. Exponents start below 0.000001
    // and from 1e21. An unsigned value that fits a signed 64-bit integer is written exactly; 2^64
    // - 1 does not fit, rounds to 2^64 as a double and prints as 18446744073709552000.0.
    const Case cases[] = {
        {Json(5.0), "5.0"},
        {Json(1e-7), "1e-7"},
        {Json(0.000001), "0.000001"},
        {Json(1e21), "1e+21"},
        {Json(1e20), "100000000000000000000.0"},
        {Json(-0.0), "-0.0"},
        {Json(2.5), "2.5"},
        {Json(std::int64_t(9007199254740993)), "9007199254740993"},
        {Json(std::int64_t(-9223372036854775807 - 1)), "-9223372036854775808"},
        {Json(std::uint64_t(9223372036854775807ull)), "9223372036854775807"},
        {Json(std::uint64_t(18446744073709551615ull)), "18446744073709552000.0"},  // a double on the phone
        {Json("007"), "\"007\""},
        {Json("a\x01" "b\n\t\r\b\f\x1f\"\\/\x7f"), "\"a\\u0001b\\n\\t\\r\\b\\f\\u001f\\\"\\\\/\x7f\""},
        {Json("مرحبا ✓"), "\"مرحبا ✓\""},
        {Json(), "null"},
        {Json(true), "true"},
        {Json::parse(R"({"b":1,"a":[1,2.5,null,false,{}],"c":{"z":[],"y":"x"}})"),
         R"({"b":1,"a":[1,2.5,null,false,{}],"c":{"z":[],"y":"x"}})"},
        {Json(std::numeric_limits<double>::infinity()), "null"},
    };
    for (const Case& c : cases) {
        // The standard string and the Qt form must hold the same text, since callers use either.
        EXPECT_EQ(CompactJsonWriter::text(c.value), c.text);
        EXPECT_EQ(CompactJsonWriter::write(c.value).toStdString(), c.text);
    }
    // A string gives its bare characters without quotes; other values give their JSON text, so
    // null becomes "null" and 3.0 keeps its fraction.
    EXPECT_EQ(LanSyncProtocol::textForm(Json("007")), "007");
    EXPECT_EQ(LanSyncProtocol::textForm(Json()), "null");
    EXPECT_EQ(LanSyncProtocol::textForm(Json(3.0)), "3.0");
}

TEST(SyncRows, KeyTextJoinsTheKeyColumns)
{
    const SyncTableSpec& users = *LanSyncProtocol::tableSpec("daily_unique_users");
    EXPECT_EQ(LanSyncProtocol::pkKeyForRow(users, Json::parse(R"({"date":"2024-05-01","username":"bob"})")),
              "2024-05-01|bob");
    // A null key column still takes its place as the word "null", so the number of parts in the
    // key stays the same.
    EXPECT_EQ(LanSyncProtocol::pkKeyForRow(users, Json::parse(R"({"date":null,"username":"bob"})")), "null|bob");
    EXPECT_EQ(LanSyncProtocol::pkKeyForRow(*LanSyncProtocol::tableSpec("vouchers"), Json::parse(R"({"id":42})")), "42");

    // Fixed counts, so adding or removing a synced entry fails here until the change is made on
    // purpose.
    EXPECT_EQ(LanSyncProtocol::syncedTables().size(), 19u);
    EXPECT_EQ(LanSyncProtocol::syncedPrefs().size(), 22u);
    EXPECT_EQ(LanSyncProtocol::vaultKeys().size(), 10u);
    EXPECT_EQ(LanSyncProtocol::asSqliteBoolInt(Json(true)), 1);
    // Any non-zero number counts as 1, so 2.5 is not cut to 2. A text gives 0 even when it reads
    // "1".
    EXPECT_EQ(LanSyncProtocol::asSqliteBoolInt(Json(2.5)), 1);
    EXPECT_EQ(LanSyncProtocol::asSqliteBoolInt(Json(0)), 0);
    EXPECT_EQ(LanSyncProtocol::asSqliteBoolInt(Json("1")), 0);
}

TEST(SyncPrefs, WritesOnlyValuesOfTheirKindAndReadsStrictly)
{
    Device phone(QStringLiteral("phone"));
    Preferences& prefs = *phone.prefs;
    prefs.setInt(QStringLiteral("cfg_purge_used_days"), 30);
    prefs.setString(QStringLiteral("cfg_username_prefix"), QStringLiteral("NET"));
    prefs.setString(QStringLiteral("kiv_locale"), QStringLiteral("en"));

    // One value for each way a kind can differ. Reals given for integers are cut towards zero: 9.9
    // becomes 9 and -3.7 becomes -3, not -4. List items are turned into text one by one, so 2.0
    // becomes "2.0" and null becomes "null".
    LanSyncProtocol::writePrefValues(prefs, Json::parse(R"({
        "cfg_purge_used_days": "45",
        "cfg_purge_expired_days": 9.9,
        "cfg_low_stock_percent": -3.7,
        "financial_opening_balance_v1": 7,
        "financial_opening_balance_date_v1": 1700000000123,
        "kiv_custom_locations": ["North", 5, 2.0, null, true],
        "retention_auto_enabled": 1,
        "hotspot_dns": ["x"],
        "cfg_username_prefix": null,
        "kiv_locale": "ar"
    })"));

    EXPECT_EQ(prefs.getInt(QStringLiteral("cfg_purge_used_days")), 30);  // a text for an integer: kept
    EXPECT_EQ(prefs.getInt(QStringLiteral("cfg_purge_expired_days")), 9);
    EXPECT_EQ(prefs.getInt(QStringLiteral("cfg_low_stock_percent")), -3);
    // The incoming 7 is an integer, but the preference is a real, so it must be stored as one for
    // the strict read to accept it.
    EXPECT_TRUE(std::holds_alternative<double>(*prefs.get(QStringLiteral("financial_opening_balance_v1"))));
    EXPECT_EQ(prefs.getInt(QStringLiteral("financial_opening_balance_date_v1")), 1700000000123);
    EXPECT_EQ(prefs.getStringList(QStringLiteral("kiv_custom_locations")),
              (QStringList{QStringLiteral("North"), QStringLiteral("5"), QStringLiteral("2.0"),
                           QStringLiteral("null"), QStringLiteral("true")}));
    // The number 1 is not taken for true, and nothing was stored before, so the preference stays
    // absent.
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("retention_auto_enabled")));
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("hotspot_dns")));
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("cfg_username_prefix")));  // null removes
    EXPECT_EQ(prefs.getString(QStringLiteral("kiv_locale")), QStringLiteral("en"));  // not synced

    // A real the store cannot hold is ignored too.
    LanSyncProtocol::writePrefValues(prefs, Json{{"financial_opening_balance_v1", std::numeric_limits<double>::infinity()}});
    const Json read = LanSyncProtocol::readSyncedPrefs(prefs);
    // Still the 7 written earlier: the infinity neither replaced nor removed it.
    EXPECT_EQ(text(read["financial_opening_balance_v1"]), "7.0");
    EXPECT_TRUE(read["hotspot_dns"].is_null());

    // A stored value of another kind fails the read instead of reading as absent.
    prefs.setString(QStringLiteral("cfg_backup_frequency"), QStringLiteral("1"));
    // Reading it as absent would send null, and null makes the receiver remove its own value.
    EXPECT_THROW(LanSyncProtocol::readSyncedPrefs(prefs), StateError);
}

TEST(SyncVault, WritesNamedKeysAndLeavesOutFailedReads)
{
    Device phone(QStringLiteral("phone"));
    // A reference to the store's own map, so the checks below see each write directly.
    auto& values = phone.store.values();
    values.insert(QStringLiteral("router_host"), QStringLiteral("10.0.0.1"));
    values.insert(QStringLiteral("router_password"), QStringLiteral("secret"));
    values.insert(QStringLiteral("net.kiv.telegram_bot_token"), QStringLiteral("bot"));

    // An empty text deletes, a missing key keeps, a foreign key is ignored.
    sync(LanSyncProtocol::writeVaultMap(phone.context, Json::parse(R"({"router_password":"","router_port":"8728",
        "router_username":null,"net.kiv.telegram_bot_token":"x"})")));
    EXPECT_FALSE(values.contains(QStringLiteral("router_password")));
    EXPECT_EQ(values.value(QStringLiteral("router_host")), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(values.value(QStringLiteral("router_port")), QStringLiteral("8728"));
    EXPECT_EQ(values.value(QStringLiteral("net.kiv.telegram_bot_token")), QStringLiteral("bot"));

    phone.store.failReads(true, QStringLiteral("router_host"));
    LogCapture log;
    // The failed key is missing altogether, while unset keys appear as null. Sent as null, a read
    // error here would delete the other device's router host.
    EXPECT_EQ(text(sync(LanSyncProtocol::readVaultMap(phone.context))),
              "{\"router_port\":\"8728\",\"router_username\":null,\"router_password\":null,\"router_use_ssl\":null,"
              "\"router_pending_host\":null,\"router_pending_port\":null,\"router_pending_username\":null,"
              "\"router_pending_password\":null,\"router_pending_use_ssl\":null}");
    EXPECT_TRUE(log.contains(QStringLiteral("[LanSyncProtocol] vault read failed for router_host")));

    // The entries go as one unit: a failed write is logged and leaves all of them as they were.
    phone.store.failWrites(true, QStringLiteral("router_port"));
    sync(LanSyncProtocol::writeVaultMap(phone.context, Json::parse(R"({"router_port":"1","router_use_ssl":"true"})")));
    // One log entry names both keys, although only the port's write was set to fail.
    EXPECT_TRUE(log.contains(QStringLiteral("[LanSyncProtocol] vault write failed for router_port, router_use_ssl: ")));
    EXPECT_EQ(values.value(QStringLiteral("router_port")), QStringLiteral("8728"));
    EXPECT_FALSE(values.contains(QStringLiteral("router_use_ssl")));
    phone.store.failWrites(false, QStringLiteral("router_port"));
    // The same entry goes through once the store works again. It also leaves the "true" that the
    // last check relies on.
    sync(LanSyncProtocol::writeVaultMap(phone.context, Json::parse(R"({"router_use_ssl":"true"})")));

    // Without a vault: reads as empty, writes nothing.
    LanSyncContext none = phone.context;
    // Only this copy of the context loses its vault, so the phone's store can still be checked
    // afterwards.
    none.vault = nullptr;
    EXPECT_EQ(text(sync(LanSyncProtocol::readVaultMap(none))), "{}");
    sync(LanSyncProtocol::writeVaultMap(none, Json::parse(R"({"router_use_ssl":"false"})")));
    // Still "true", so the "false" sent without a vault reached nothing.
    EXPECT_EQ(values.value(QStringLiteral("router_use_ssl")), QStringLiteral("true"));
}
