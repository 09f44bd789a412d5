// The one main of every test program: an offscreen application and, for each test, its own
// HOME (documents, data and preference folders), an in-memory secure store and a fresh locator.

#include "support/test_environment.h"

#include "host_application.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Each test gets its own runtime folder; this one only serves the start of the program.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    kiv::HostApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kiv"));
    QCoreApplication::setOrganizationName(QStringLiteral("Kiv"));
    ::testing::UnitTest::GetInstance()->listeners().Append(new kiv::test::PerTestEnvironment);
    return RUN_ALL_TESTS();
}
