// Inserting a batch of cards in one transaction: through the typed insert path of the database
// thread, against a bare prepared-statement loop on SQLite's C API over the same schema, in the
// same run. While the typed insert runs, a 1 ms timer on the UI thread measures the longest gap
// between two of its ticks (the longest stall of the event loop).
//
// Prints one line per size: rows=<n> kiv_ms=<t> bare_ms=<t> ratio=<kiv/bare> max_ui_stall_ms=<t>

#include "bench_figures.h"
#include "stall_meter.h"
#include "core/data/local/app_database.h"
#include "core/data/local/tables/vouchers_table.h"
#include "core/utils/dart_format.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kiv;
using namespace kiv::bench;

namespace {

// Each size runs in rounds of one typed insert followed by one bare insert, so both sides meet the
// same state of the machine. Every run gets its own new folder and its schema before the clock
// starts, which leaves only the insert transaction inside the timed part. Both sides read the same
// prepared cards; times are reduced to medians, while the stall is kept as the worst value of a
// size.
constexpr int kRepeats = 3;

// Text is held as UTF-8 bytes so that the bare loop can bind it without converting anything while
// it is timed.
struct CardText {
    std::string batchId, username, hashedPin, profileName, engine;
    double price;
    std::int64_t sequence;
};

std::vector<CardText> makeCards(int count)
{
    std::vector<CardText> cards;
    cards.reserve(count);
    // Every card gets its own username, pin text and sequence: i = 255 gives username 100000255,
    // 62 zeros followed by "ff", and sequence 256.
    for (int i = 0; i < count; ++i)
        cards.push_back({"BATCH-2024-001", std::to_string(100000000 + i),
                         QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0')).toStdString(), "1GB-Daily",
                         "usermanager", 5.0, i + 1});
    return cards;
}

// Fills the same eight columns that the bare INSERT names, so both sides store equal rows. It runs
// before the clock starts, which keeps the QString conversions out of the typed time.
std::vector<VouchersCompanion> toCompanions(const std::vector<CardText>& cards)
{
    std::vector<VouchersCompanion> rows;
    rows.reserve(cards.size());
    for (const CardText& c : cards) {
        auto row = VouchersCompanion::insert(QString::fromStdString(c.batchId), QString::fromStdString(c.username),
                                             QString::fromStdString(c.hashedPin), QString::fromStdString(c.profileName));
        row.price = c.price;
        row.sequenceNumber = c.sequence;
        row.syncPending = false;
        row.provisioningEngine = QString::fromStdString(c.engine);
        rows.push_back(std::move(row));
    }
    return rows;
}

// stallMs is carried in and out: a run can raise it but not lower it, so the caller ends with the
// worst stall of all its rounds.
double runKiv(const QString& folder, const std::vector<CardText>& cards, double& stallMs)
{
    AppDatabase db(folder);
    QCoro::waitFor(db.run([](DbSession&) {}));  // opening and creating the schema are not measured
    std::vector<VouchersCompanion> rows = toCompanions(cards);
    StallMeter meter;
    meter.start();
    QElapsedTimer elapsed;
    elapsed.start();
    // waitFor runs an event loop on this thread until the transaction is done, which lets the
    // meter's timer tick meanwhile. The rows are moved into the lambda, so capturing them copies
    // no batch.
    QCoro::waitFor(db.transaction([rows = std::move(rows)](DbSession& s) {
        for (const VouchersCompanion& row : rows)
            s.insert(row);
    }));
    const double ms = double(elapsed.nsecsElapsed()) / 1e6;
    stallMs = std::max(stallMs, meter.stopMs());
    return ms;
}

// OK, DONE and ROW all count as success because open, exec, prepare and step share this check; a
// finished INSERT step answers DONE.
void check(sqlite3* db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

double runBare(const QString& folder, const std::vector<CardText>& cards)
{
    {
        // The inner scope destroys this AppDatabase before the bare connection opens the file it
        // created.
        AppDatabase schema(folder);
        QCoro::waitFor(schema.run([](DbSession&) {}));
    }
    const std::string path = QDir(folder).filePath(AppDatabase::fileName()).toStdString();
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE the open fails if the file does not exist, so the schema block
    // has to come first.
    check(db, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr));
    // These must run before BEGIN: SQLite ignores a change of foreign_keys inside a transaction.
    check(db, sqlite3_exec(db,
                           "PRAGMA busy_timeout=5000; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                           "PRAGMA foreign_keys = ON;",
                           nullptr, nullptr, nullptr));
    QElapsedTimer elapsed;
    elapsed.start();
    sqlite3_stmt* insert = nullptr;
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    check(db, sqlite3_prepare_v2(db,
                                 "INSERT INTO vouchers (batch_id, username, hashed_pin, profile_name, price, "
                                 "sequence_number, sync_pending, provisioning_engine) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                                 -1, &insert, nullptr));
    for (const CardText& c : cards) {
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the cards must stay
        // unchanged until the step is done; parameters count from 1.
        sqlite3_bind_text(insert, 1, c.batchId.data(), int(c.batchId.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, c.username.data(), int(c.username.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, c.hashedPin.data(), int(c.hashedPin.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, c.profileName.data(), int(c.profileName.size()), SQLITE_STATIC);
        sqlite3_bind_double(insert, 5, c.price);
        sqlite3_bind_int64(insert, 6, c.sequence);
        sqlite3_bind_int(insert, 7, 0);
        sqlite3_bind_text(insert, 8, c.engine.data(), int(c.engine.size()), SQLITE_STATIC);
        check(db, sqlite3_step(insert));
        // A stepped statement refuses new bindings until it is reset.
        sqlite3_reset(insert);
    }
    // An unfinalized statement would make sqlite3_close fail with SQLITE_BUSY.
    sqlite3_finalize(insert);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    const double ms = double(elapsed.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    int run = 0;
    for (int rows : {10'000, 100'000}) {
        const std::vector<CardText> cards = makeCards(rows);
        std::vector<double> kiv;
        std::vector<double> bare;
        double stallMs = 0;
        for (int i = 0; i < kRepeats; ++i) {
            // The counter goes on across sizes: the first size uses kiv1, bare2 up to bare6, the
            // second starts at kiv7, so no folder is used twice.
            kiv.push_back(runKiv(root.filePath(QStringLiteral("kiv%1").arg(++run)), cards, stallMs));
            bare.push_back(runBare(root.filePath(QStringLiteral("bare%1").arg(++run)), cards));
        }
        const double kivMs = median(kiv);
        const double bareMs = median(bare);
        std::printf("rows=%d kiv_ms=%s bare_ms=%s ratio=%s max_ui_stall_ms=%s\n", rows, qPrintable(fixed(kivMs)),
                    qPrintable(fixed(bareMs)), qPrintable(DartFormat::toStringAsFixed(kivMs / bareMs, 3)),
                    qPrintable(fixed(stallMs)));
        std::fflush(stdout);
    }
    return 0;
}
