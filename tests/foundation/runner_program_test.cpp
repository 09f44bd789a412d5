/*
 * Copies the built program alone into an empty folder, runs it there, and checks that without its
 * app library it ends with code 1 and a message on standard error.
 */
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {
QProcessEnvironment offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform needs no display, so the run does not depend on a desktop session.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}
}  // namespace

TEST(RunnerProgram, WithoutTheAppLibraryItPrintsTheFailureAndExitsWithOne)
{
    // A copy of the program in a folder without data/app.so.
    const QString folder = kiv::test::PerTestEnvironment::home() + QStringLiteral("/bin");
    QDir().mkpath(folder);
    const QString program = folder + QStringLiteral("/kiv");
    ASSERT_TRUE(QFile::copy(QStringLiteral(KIV_BUILD_DIR "/kiv"), program));

    QProcess kiv;
    kiv.setProcessEnvironment(offscreen());
    kiv.start(program, {QStringLiteral("--device=phone")});
    ASSERT_TRUE(kiv.waitForFinished(60000));
    EXPECT_EQ(kiv.exitCode(), 1);
    EXPECT_TRUE(kiv.readAllStandardError().contains("Failed to create view controller.\n"));
}
