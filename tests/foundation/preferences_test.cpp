#include "core/config/preferences.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

using kiv::Preferences;

TEST(Preferences, ValuesKeepTheirTypesAcrossAReload)
{
    Preferences& p = Preferences::instance();
    p.setInt("i", 3);
    p.setDouble("d", 1500.0);
    p.setString("s", "30");
    p.setBool("b", false);
    p.setStringList("l", {"a", "b"});

    Preferences again(p.filePath());
    EXPECT_EQ(again.getInt("i"), 3);
    EXPECT_EQ(again.getDouble("d"), 1500.0);
    EXPECT_FALSE(again.getInt("d").has_value());  // a double never reads as an int
    EXPECT_EQ(again.getString("s"), QStringLiteral("30"));
    EXPECT_FALSE(again.getInt("s").has_value());
    EXPECT_EQ(again.getBool("b"), false);
    EXPECT_EQ(again.getStringList("l"), (QStringList{"a", "b"}));
    EXPECT_EQ(again.getDouble("i"), 3.0);

    again.remove("s");
    EXPECT_FALSE(p.containsKey("s"));  // seen through the other instance at the next read
}

// Run by the next test in a second process.
TEST(PreferencesChild, WriteOnce)
{
    const QString file = qEnvironmentVariable("KIV_PREF_CHILD_FILE");
    if (file.isEmpty())
        GTEST_SKIP() << "only run as the second process";
    Preferences(file).setInt("from_child", 42);
}

TEST(Preferences, SeesAWriteFromASecondProcess)
{
    Preferences& p = Preferences::instance();
    p.setString("mine", "kept");
    EXPECT_FALSE(p.getInt("from_child").has_value());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KIV_PREF_CHILD_FILE", p.filePath());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PreferencesChild.WriteOnce"});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();

    EXPECT_EQ(p.getInt("from_child"), 42);
    EXPECT_EQ(p.getString("mine"), QStringLiteral("kept"));
}
