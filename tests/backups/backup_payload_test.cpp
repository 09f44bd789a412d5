// JSON backup payloads: the checksum's compact text, reading a payload and restoring its rows.

#include "backup_test_helpers.h"

#include "core/utils/compact_json_writer.h"
#include "core/utils/json_fields.h"
#include "features/backups/services/backup_engine.h"
#include "features/backups/services/kiv_backup_payload.h"

#include <QProcess>

using namespace kiv;
using namespace kiv::test;

namespace {

using Json = nlohmann::ordered_json;

// Follows a JSON backup from its text to the database rows. The helpers build a payload whose
// checksum comes from an outside program run over hand-written compact text, so the writer under
// test does not confirm itself. fromJson returns nothing for a payload it does not accept and
// throws for fields of the wrong type. The restore tests seed a database, hand the parsed payload
// to the engine and compare row counts, either with the payload or, after a failure, with the
// seed.
QString sha256sum(const QByteArray& text)
{
    QProcess process;
    process.start(QStringLiteral("sha256sum"), {});
    process.write(text);
    // Without arguments sha256sum reads its standard input until the end, so it would print
    // nothing before this channel is closed.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(10'000));
    // The line printed is the digest, then blanks and a dash for standard input; 32 bytes in hex
    // are the first 64 characters.
    return QString::fromLatin1(process.readAllStandardOutput().left(64));
}

// A payload file whose checksum is computed by sha256sum over `compactTables`, the tables as
// written by hand without whitespace; `tablesInFile` is how the file writes them.
Json payloadFile(const QByteArray& tablesInFile, const QByteArray& compactTables)
{
    // The checksum covers the tables alone and stands beside them, so tests can change other
    // fields without making it invalid.
    const QByteArray text = "{\"kiv_backup\": {\"format_version\": 1, \"schema_version\": 20, \"created_at\": "
                            "\"2025-01-01T10:00:00\", \"record_counts\": {\"shops\": 2.9}, \"tables\": " +
                            tablesInFile + ", \"checksum\": \"" + sha256sum(compactTables).toLatin1() + "\"}}";
    // ordered_json keeps keys in the order of the text. The checksum depends on that order, so a
    // sorting JSON type would give other compact text.
    return Json::parse(text.constData(), text.constData() + text.size());
}

// Takes tables that are already in compact form. With blanks between the tokens the checksum would
// cover other text than the one fromJson works out, and the result would be empty.
std::optional<KivBackupPayload> payloadOf(const QByteArray& compactTables)
{
    return KivBackupPayload::fromJson(payloadFile(compactTables, compactTables));
}

std::int64_t rowsIn(AppDatabase& db, const QString& table)
{
    // A table name cannot be a bound parameter, so it goes into the statement as a quoted
    // identifier.
    return runJob(db, [table](DbSession& s) {
        return s.selectValue(QStringLiteral("SELECT count(*) FROM \"") + table + QLatin1Char('"')).toInt();
    });
}

}  // namespace

TEST(BackupPayload, ChecksumCoversTheCompactTextWithTheConsoleNumberForms)
{
    // As a file might write it, and the same by hand in the compact form the checksum covers.
    const QByteArray inFile = "{ \"shops\" : [ {\"a\": 1, \"b\": -5, \"c\": 100.0, \"d\": 0.5, \"e\": 1e-7, "
                              "\"f\": 1.5e+21, \"g\": 1e20, \"h\": 1E5, \"i\": 123456789012, \"j\": 0.000001, "
                              "\"k\": \"tab\\there \\u0001 \\u001f \\\"q\\\" back\\\\slash /\", "
                              "\"l\": \"\u0645\u0631\u062d\u0628\u0627 \u00e9 \\u00e9 \U0001F600\", \"m\": true, "
                              "\"n\": null, \"o\": [], \"p\": {}} ], \"extra\": [] }";
    const QByteArray compact = "{\"shops\":[{\"a\":1,\"b\":-5,\"c\":100.0,\"d\":0.5,\"e\":1e-7,\"f\":1.5e+21,"
                               "\"g\":100000000000000000000.0,\"h\":100000.0,\"i\":123456789012,\"j\":0.000001,"
                               "\"k\":\"tab\\there \\u0001 \\u001f \\\"q\\\" back\\\\slash /\","
                               "\"l\":\"\u0645\u0631\u062d\u0628\u0627 \u00e9 \u00e9 \U0001F600\",\"m\":true,"
                               "\"n\":null,\"o\":[],\"p\":{}}],\"extra\":[]}";
    const Json file = payloadFile(inFile, compact);
    // Compared as text first, so that a difference shows where it lies; a failed checksum would
    // only give an empty result.
    EXPECT_EQ(CompactJsonWriter::write(file["kiv_backup"]["tables"]), compact);
    const auto payload = KivBackupPayload::fromJson(file);
    ASSERT_TRUE(payload);
    // The count 2.9 is cut to 2. The table holds one row, so the stated counts are not checked
    // against the rows.
    EXPECT_EQ(payload->recordCounts, (std::vector<std::pair<QString, std::int64_t>>{{QStringLiteral("shops"), 2}}));
    EXPECT_EQ(payload->rowsOf("shops").size(), 1u);

    // A checksum over the same tables written with blanks or line breaks does not match.
    EXPECT_FALSE(KivBackupPayload::fromJson(payloadFile(inFile, inFile)));
    // The opposite case: well-formed compact tables with the checksum of different ones.
    EXPECT_FALSE(KivBackupPayload::fromJson(payloadFile(compact, "{\"shops\":[]}")));
}

TEST(BackupPayload, ShapeOfThePayload)
{
    // A missing or wrongly typed envelope gives an empty result, not an exception.
    EXPECT_FALSE(KivBackupPayload::fromJson(Json::parse("{\"tables\": {}}")));
    EXPECT_FALSE(KivBackupPayload::fromJson(Json::parse("{\"kiv_backup\": []}")));
    EXPECT_FALSE(KivBackupPayload::fromJson(Json::parse("{\"kiv_backup\": {\"tables\": []}}")));
    // No checksum counts as an empty one and never matches.
    EXPECT_FALSE(KivBackupPayload::fromJson(Json::parse("{\"kiv_backup\": {\"tables\": {}}}")));
    // These have no checksum either, yet they throw, so the shape of the rows is examined before
    // the checksum is compared.
    for (const char* wrong : {"{\"kiv_backup\": {\"tables\": {\"shops\": {}}}}",
                              "{\"kiv_backup\": {\"tables\": {\"shops\": [1]}}}"})
        EXPECT_THROW(KivBackupPayload::fromJson(Json::parse(wrong)), JsonFormatError) << wrong;
    const QByteArray tables = "{}";
    Json file = payloadFile(tables, tables);
    // The checksum is still right here, which leaves the text in place of a number as the only
    // reason to throw.
    file["kiv_backup"]["schema_version"] = "20";
    EXPECT_THROW(KivBackupPayload::fromJson(file), JsonFormatError);
    // Built afresh so that record_counts is the single wrong field.
    file = payloadFile(tables, tables);
    file["kiv_backup"]["record_counts"] = Json::parse("{\"shops\": \"2\"}");
    EXPECT_THROW(KivBackupPayload::fromJson(file), JsonFormatError);
}

TEST(BackupPayload, RestoreReplacesTheNineTablesInOneTransaction)
{
    auto db = registerSeededDatabase(3);
    // Seeding leaves the ledger empty, so without this row the later check that it was cleared
    // would prove nothing.
    runJob(*db, [](DbSession& s) {
        s.customUpdate(QStringLiteral("INSERT INTO ledger_entries (id, type, category, amount, date) VALUES ('L1', 'income', 'x', 5.0, 0)"), {},
                       {QStringLiteral("ledger_entries")});
    });
    BackupEngine engine(*db);
    // The rows differ in key order and in the columns they name, and the table unknown_key has no
    // counterpart in the database and is ignored.
    const auto payload = payloadOf("{\"shops\":[{\"id\":\"S9\",\"name\":\"Nine\",\"opening_balance\":12.5},{},"
                                   "{\"name\":\"Ten\",\"id\":\"S10\",\"is_archived\":true}],\"unknown_key\":[{\"x\":1}]}");
    ASSERT_TRUE(payload);
    EXPECT_EQ(sync(engine.restoreFromPayload(*payload)), 2);  // the empty row is skipped
    // Columns left out take their defaults, 0.0 and 0, and true is stored as 1. Ids sort as text,
    // which puts S10 before S9.
    EXPECT_EQ(runJob(*db, [](DbSession& s) {
                  return s.selectValue(QStringLiteral("SELECT group_concat(id || '/' || name || '/' || opening_balance || "
                                                      "'/' || is_archived, ' ') FROM (SELECT * FROM shops ORDER BY id)"))
                      .toText();
              }),
              QStringLiteral("S10/Ten/0.0/1 S9/Nine/12.5/0"));
    // Tables that the payload does not mention are emptied as well, not left as they were.
    for (const char* table : {"vouchers", "audit_logs", "ledger_entries", "tenants", "clients"})
        EXPECT_EQ(rowsIn(*db, QString::fromLatin1(table)), 0) << table;
}

TEST(BackupPayload, ARowThatCannotBeWrittenChangesNothing)
{
    auto db = registerSeededDatabase(3);
    BackupEngine engine(*db);
    // The first case has a valid shop ahead of a voucher with an unknown column, so rows already
    // written must be undone. The others use a key that is no column name, a list as a value, and
    // a row lacking required columns.
    for (const char* tables : {
             "{\"shops\":[{\"id\":\"S9\",\"name\":\"Nine\"}],\"vouchers\":[{\"username\":\"u\",\"colour\":\"red\"}]}",
             "{\"shops\":[{\"id\":\"S9\",\"name\\\") VALUES ('x','y'); DROP TABLE shops; --\":\"Nine\"}]}",
             "{\"shops\":[{\"id\":\"S9\",\"name\":[\"a list\"]}]}",
             "{\"vouchers\":[{\"username\":\"u\"}]}",  // NOT NULL columns missing
         }) {
        const auto payload = payloadOf(tables);
        // The payload itself is accepted, so the exception below comes from the restore.
        ASSERT_TRUE(payload) << tables;
        EXPECT_ANY_THROW(sync(engine.restoreFromPayload(*payload))) << tables;
        // These are the seed's own numbers, 3 cards, 2 shops and 1 audit row. As nothing changes,
        // the next case can use the same database.
        EXPECT_EQ(cardCount(*db), 3) << tables;
        EXPECT_EQ(rowsIn(*db, QStringLiteral("shops")), 2) << tables;
        EXPECT_EQ(rowsIn(*db, QStringLiteral("audit_logs")), 1) << tables;
    }
}

TEST(BackupPayload, CreditLimitsMustStillFindTheirShopsAtTheCommit)
{
    auto db = registerSeededDatabase(3);
    // The credit limits are not part of the payload and survive a restore. While the shops are
    // being replaced this row points at a shop that is gone for a moment, so the reference can be
    // judged only at the end.
    runJob(*db, [](DbSession& s) {
        s.customUpdate(QStringLiteral("INSERT INTO shop_credit_limits (shop_id, credit_limit) VALUES ('S1', 100.0)"), {},
                       {QStringLiteral("shop_credit_limits")});
    });
    BackupEngine engine(*db);

    // The payload drops shop S1, which a credit limit points at: refused whole.
    const auto without = payloadOf("{\"shops\":[{\"id\":\"S2\",\"name\":\"Souq\"}]}");
    ASSERT_TRUE(without);
    EXPECT_ANY_THROW(sync(engine.restoreFromPayload(*without)));
    EXPECT_EQ(rowsIn(*db, QStringLiteral("shops")), 2);
    // The cards are back too, although the payload has no vouchers: the refusal undoes the whole
    // transaction.
    EXPECT_EQ(cardCount(*db), 3);

    // With S1 in the payload the limit finds its shop again.
    const auto with = payloadOf("{\"shops\":[{\"id\":\"S1\",\"name\":\"Corner again\"}],\"vouchers\":[{\"batch_id\":\"B\","
                                "\"username\":\"n1\",\"hashed_pin\":\"h\",\"profile_name\":\"P\"}]}");
    ASSERT_TRUE(with);
    // One shop and one voucher make 2.
    EXPECT_EQ(sync(engine.restoreFromPayload(*with)), 2);
    EXPECT_EQ(rowsIn(*db, QStringLiteral("shops")), 1);
    EXPECT_EQ(cardCount(*db), 1);
    // The limit was neither deleted along with the old S1 nor written twice.
    EXPECT_EQ(rowsIn(*db, QStringLiteral("shop_credit_limits")), 1);
}
