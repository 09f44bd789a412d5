#pragma once
// Brings a freshly opened file to the current schema: creates a new one, or upgrades an older
// one step by step. The whole creation or upgrade, with the write of the new version, is one
// transaction, and every added column is added only when missing, so an upgrade that stopped
// half-way (here or in an older build that committed step by step) is redone cleanly.

namespace kiv {

class DbSession;

class SchemaMigration {
public:
    // Reads the stored version, creates or upgrades, stores the current version, then switches
    // foreign keys on (which SQLite ignores inside a transaction).
    static void migrate(DbSession& session);

    static void create(DbSession& session);
    static void upgrade(DbSession& session, int from);
    static void createManualIndexes(DbSession& session);
    static int storedVersion(DbSession& session);
};

}  // namespace kiv
