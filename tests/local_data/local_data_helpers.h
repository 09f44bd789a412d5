#pragma once
// Helpers of the database tests: a database in the test's own documents folder, a way to run
// a job to its end, and the sqlite3 program to look at a file from outside.

#include "core/data/local/app_database.h"
#include "support/test_environment.h"
#include "support/test_helpers.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace kiv::test {

inline QString dbFolder()
{
    return PerTestEnvironment::home() + QStringLiteral("/Documents/Kiv");
}

inline QString dbPath()
{
    return dbFolder() + QStringLiteral("/kiv_core.sqlite");
}

// Runs a job on the database and waits for it.
template <typename F>
auto runJob(AppDatabase& db, F job)
{
    return sync(db.run(std::move(job)));
}

// The lines that the sqlite3 program prints for `sql` on the file at `path`.
inline QStringList sqliteCli(const QString& path, const QString& sql)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, sql});
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The exception text of a job that must fail.
template <typename F>
QString jobError(AppDatabase& db, F job)
{
    try {
        runJob(db, std::move(job));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    ADD_FAILURE() << "the job did not fail";
    return {};
}

}  // namespace kiv::test
