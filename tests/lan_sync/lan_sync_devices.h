#pragma once
// Two devices in one test, a PC and a phone: each with its own database, preference file,
// credential vault (over a memory store) and application-support folder, and the sync context
// over them.

#include "local_data/card_store_helpers.h"

#include "core/config/preferences.h"
#include "core/utils/compact_json_writer.h"
#include "core/lan_sync/lan_sync_format_error.h"
#include "core/lan_sync/lan_sync_protocol.h"
#include "core/lan_sync/sync_sql.h"
#include "core/security/credential_vault.h"
#include "core/security/memory_secure_store.h"
#include "core/utils/clock.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace kiv::test {

using Json = nlohmann::ordered_json;

// A memory vault that counts its reads.
class CountingSecureStore : public MemorySecureStore {
public:
    QCoro::Task<SecureRead> read(QString key) override
    {
        ++reads;
        return MemorySecureStore::read(std::move(key));
    }
    int reads = 0;
};

struct Device {
    explicit Device(const QString& name)
        : folder(PerTestEnvironment::home() + QLatin1Char('/') + name),
          db(std::make_unique<AppDatabase>(folder + QStringLiteral("/db"))),
          prefs(std::make_unique<Preferences>(folder + QStringLiteral("/prefs.json"))),
          context(LanSyncContext::of(*db, *prefs, &vault, folder + QStringLiteral("/support")))
    {
    }

    QString dbFile() const { return folder + QStringLiteral("/db/kiv_core.sqlite"); }

    // Statements without results, in one job.
    void exec(const QStringList& statements)
    {
        runJob(*db, [statements](DbSession& s) {
            for (const QString& sql : statements)
                s.customStatement(sql);
        });
    }
    void exec(const QString& sql) { exec(QStringList{sql}); }

    // Every row of a table, ordered, as compact JSON texts (5.0 and 5 stay apart).
    QStringList rows(const std::string& table, const std::string& orderBy = "rowid")
    {
        return runJob(*db, [table, orderBy](DbSession& s) {
            QStringList out;
            for (const Json& row : SyncSql::selectRows(s, "SELECT * FROM " + table + " ORDER BY " + orderBy))
                out << QString::fromStdString(CompactJsonWriter::text(row));
            return out;
        });
    }

    // The whole database as the sqlite3 program dumps it, and the preference file and vault.
    QString state()
    {
        runJob(*db, [](DbSession& s) { s.customStatement(QStringLiteral("PRAGMA wal_checkpoint(FULL)")); });
        QFile file(folder + QStringLiteral("/prefs.json"));
        const QByteArray prefsBytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        QStringList vaultLines;
        for (auto it = store.values().cbegin(); it != store.values().cend(); ++it)
            vaultLines << it.key() + QLatin1Char('=') + it.value();
        vaultLines.sort();
        return sqliteCli(dbFile(), QStringLiteral(".dump")).join(QLatin1Char('\n')) + QStringLiteral("\n--\n") +
               QString::fromUtf8(prefsBytes) + QStringLiteral("\n--\n") + vaultLines.join(QLatin1Char('\n'));
    }

    QString folder;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<Preferences> prefs;
    CountingSecureStore store;
    CredentialVault vault{store};
    LanSyncContext context;
};

// The JSON text a device would send, decoded again on the other side.
inline std::shared_ptr<const Json> overTheWire(const Json& value)
{
    return std::make_shared<const Json>(Json::parse(CompactJsonWriter::text(value)));
}

inline QString text(const Json& value)
{
    return QString::fromStdString(CompactJsonWriter::text(value));
}

// The message of a refusal, or "" when the call went through.
template <typename T>
QString refusal(QCoro::Task<T>&& task)
{
    try {
        sync(std::move(task));
    } catch (const LanSyncFormatError& e) {
        return e.message();
    }
    return {};
}

}  // namespace kiv::test
