/*
 * Checks the preference store both through its getters and through the raw bytes of its JSON file.
 * Values are written with one Preferences object and read with another on the same path, or
 * written by a second process, so they have to pass through the file to be seen. Damaged or partly
 * unknown files are put in place byte by byte, and the bytes are compared again after the store
 * has refused or made a write.
 */
#include "core/config/preferences.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cmath>
#include <stdexcept>

using kiv::Preferences;

TEST(Preferences, ValuesKeepTheirTypesAcrossAReload)
{
    Preferences& p = Preferences::instance();
    p.setInt("i", 3);
    // A whole number on purpose: written as a bare 1500 it would look like an int, so only a
    // stored type can keep the two apart.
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
    // Widening goes one way: the int 3 reads as 3.0, while the double 1500.0 above gives no int.
    EXPECT_EQ(again.getDouble("i"), 3.0);

    again.remove("s");
    EXPECT_FALSE(p.containsKey("s"));  // seen through the other instance at the next read
}

// Run by the next test in a second process.
TEST(PreferencesChild, WriteOnce)
{
    // The parent passes the path in this variable. In an ordinary run of the whole suite it is
    // unset, and the test skips instead of writing anywhere.
    const QString file = qEnvironmentVariable("KIV_PREF_CHILD_FILE");
    if (file.isEmpty())
        GTEST_SKIP() << "only run as the second process";
    Preferences(file).setInt("from_child", 42);
}

TEST(Preferences, SeesAWriteFromASecondProcess)
{
    Preferences& p = Preferences::instance();
    p.setString("mine", "kept");
    // Reading before the child runs makes p look at the file once, so a stale copy kept in memory
    // would show up in the reads after it.
    EXPECT_FALSE(p.getInt("from_child").has_value());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KIV_PREF_CHILD_FILE", p.filePath());
    child.setProcessEnvironment(env);
    // The test program starts itself, filtered to the one helper test. A skipped test also exits
    // with 0, so it is the value read below that proves the write.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PreferencesChild.WriteOnce"});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();

    EXPECT_EQ(p.getInt("from_child"), 42);
    EXPECT_EQ(p.getString("mine"), QStringLiteral("kept"));
}

namespace {
// A file that cannot be opened gives the same empty array as an empty file.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE returns from this helper only, so after a failed open the calling test is marked
// failed but runs on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}
}  // namespace

TEST(Preferences, AFileThatCannotBeReadIsNeverWrittenOver)
{
    const QString path = Preferences::instance().filePath();
    Preferences p(path);
    EXPECT_EQ(p.fileState(), Preferences::FileState::Missing);

    const QByteArray good = R"({"version": 1, "values": {"a": {"t": "int", "v": 1}, "b": {"t": "string", "v": "x"}}})";
    const QByteArray damaged[] = {
        R"({"version": 1, "values": {"a": {"t": "int", "v": 1}, "b": {"t": "string", "v": "x"},}})",  // trailing comma
        good.left(good.size() / 2),                                                                     // a torn copy
        R"(["not", "the", "store"])",
    };
    kiv::test::LogCapture log;
    // One Preferences object meets every damaged file in turn, so its state has to follow what the
    // file holds now, not what it found earlier.
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.toStdString());
        writeBytes(path, bytes);
        EXPECT_EQ(p.fileState(), Preferences::FileState::Unreadable);
        EXPECT_FALSE(p.getInt("a").has_value());
        EXPECT_THROW(p.setInt("c", 3), kiv::PreferencesUnreadableError);
        EXPECT_THROW(p.setAll({{"c", std::int64_t(3)}}), kiv::PreferencesUnreadableError);
        EXPECT_THROW(p.remove("a"), kiv::PreferencesUnreadableError);
        EXPECT_EQ(bytesOf(path), bytes);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("[Preferences] the preference file ") + path + " cannot be read"));

    // Repaired, it is read and written again.
    writeBytes(path, good);
    EXPECT_EQ(p.fileState(), Preferences::FileState::Readable);
    EXPECT_EQ(p.getInt("a"), 1);
    p.setInt("c", 3);
    EXPECT_EQ(Preferences(path).getString("b"), QStringLiteral("x"));
    // An empty file holds nothing to keep.
    writeBytes(path, "");
    p.setInt("c", 4);
    EXPECT_EQ(p.getInt("c"), 4);
}

TEST(Preferences, EntriesThisBuildCannotReadAreWrittenBackAsTheyStand)
{
    // A newer build's file: a type this build lacks, values that do not fit their type, and a
    // member of its own beside the values.
    const QString path = Preferences::instance().filePath();
    const QByteArray unknown[] = {
        R"("ids": {"t": "intList", "v": [1, 2, 3]})",
        R"("half": {"t":"int","v":1.5})",
        R"("mixed": {"t": "stringList", "v": ["a", 1]})",
        R"("huge": {"t": "int", "v": 18446744073709551615})",
        R"("lost": {"t": "double", "v": null})",
        R"("accent": {"t": "future", "v": "caf\u00e9", "extra": 1e5})",
    };
    QByteArray file = "{\"version\": 2, \"values\": {\"known\": {\"t\": \"string\", \"v\": \"x\"}";
    for (const QByteArray& entry : unknown)
        file += ", " + entry;
    file += R"(}, "layout": {"columns": [2, 3]}})";
    writeBytes(path, file);

    Preferences p(path);
    EXPECT_EQ(p.fileState(), Preferences::FileState::Readable);
    EXPECT_EQ(p.getString("known"), QStringLiteral("x"));
    for (const char* key : {"ids", "half", "mixed", "huge", "lost", "accent"})
        EXPECT_FALSE(p.get(key).has_value()) << key;
    EXPECT_EQ(p.keys(), QStringList{"known"});

    // Setting an unrelated key rewrites the file, which is when unreadable entries could get lost
    // or reformatted.
    p.setInt("mine", 7);
    const QByteArray after = bytesOf(path);
    for (const QByteArray& entry : unknown)
        EXPECT_TRUE(after.contains(entry)) << entry.toStdString();
    EXPECT_TRUE(after.contains(R"("version": 2)"));
    EXPECT_TRUE(after.contains(R"("layout": {"columns": [2, 3]})"));
    EXPECT_EQ(Preferences(path).getInt("mine"), 7);
    EXPECT_EQ(Preferences(path).getString("known"), QStringLiteral("x"));

    // This build may still remove or replace them on purpose.
    p.remove("ids");
    p.setDouble("half", 1.5);
    EXPECT_FALSE(bytesOf(path).contains("intList"));
    EXPECT_EQ(Preferences(path).getDouble("half"), 1.5);
}

TEST(Preferences, NumbersThatAreNotFiniteAreRefused)
{
    Preferences& p = Preferences::instance();
    p.setDouble("rate", 2.5);
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        EXPECT_THROW(p.setDouble("rate", bad), std::invalid_argument) << bad;
        // The valid entry stands beside the bad number to show that a batch is refused whole:
        // "other" must not be stored either.
        EXPECT_THROW(p.setAll({{"other", std::int64_t(1)}, {"rate", bad}}), std::invalid_argument) << bad;
        EXPECT_THROW(p.update({{"other", std::int64_t(1)}, {"rate", bad}}), std::invalid_argument) << bad;
    }
    Preferences again(p.filePath());
    EXPECT_EQ(again.getDouble("rate"), 2.5);
    EXPECT_FALSE(again.containsKey("other"));
    // JSON has no form for NaN or infinity, and Qt's JSON classes turn them into null, so that
    // word would betray a bad number that got through.
    EXPECT_FALSE(bytesOf(p.filePath()).contains("null"));
}
