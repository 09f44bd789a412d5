// The language holder: start in English, the saved language read once, switches that notify
// once and are saved, and the application turned right to left with Qt's own Arabic texts.

#include "core/config/preferences.h"
#include "core/utils/process_file_lock.h"
#include "core/locale/app_strings.h"
#include "core/locale/language_switch.h"
#include "core/locale/locale_provider.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>

using namespace kiv;

namespace {

// Checks the life of the language choice: read from the preferences, switched, announced, saved,
// and applied to the application. A new LocaleProvider answers English until the event loop has
// run once, so tests call settle() before they count signals or switch. A switch changes the code
// and notifies at once, while the write finishes later, so tests wait with saved() before they
// read the store. The Preferences instance is shared by the whole process, and a test that needs
// another store replaces it before it makes a holder.
const QString kKey = QString::fromLatin1(LocaleProvider::kPreferenceKey);

// One turn of the event loop is enough for a new holder to read the saved language.
void settle() { QCoreApplication::processEvents(); }

// Waits for the pending write to end, not for it to succeed: a failed save also ends the wait with
// true. The result is false if qWaitFor's default of five seconds runs out.
bool saved(const LocaleProvider& locale)
{
    return QTest::qWaitFor([&] { return !locale.isSaving(); });
}

// A store whose writes fail even for root: its folder is a regular file.
QString unwritableStorePath()
{
    const QString blocker = test::PerTestEnvironment::home() + QStringLiteral("/not-a-folder");
    QFile f(blocker);
    // Opening for writing creates the empty file, and a path that continues below a regular file
    // can never be opened.
    f.open(QIODevice::WriteOnly);
    return blocker + QStringLiteral("/preferences.json");
}

}  // namespace

TEST(LocaleProvider, ReadsTheSavedLanguageAfterStartingInEnglish)
{
    Preferences::instance().setString(kKey, QStringLiteral("ar"));
    LocaleProvider locale;
    // Attached before settle(), so the notification from the delayed read is counted.
    QSignalSpy changed(&locale, &LocaleProvider::changed);
    EXPECT_EQ(locale.languageCode(), QStringLiteral("en"));  // the first frames are English
    EXPECT_FALSE(locale.isRTL());
    settle();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(locale.languageCode(), QStringLiteral("ar"));
    EXPECT_TRUE(locale.isRTL());
    EXPECT_TRUE(AppStrings::of(locale).isArabic());
}

TEST(LocaleProvider, NothingOrEnglishSavedMeansNoNotificationAndNoWrite)
{
    {
        LocaleProvider locale;
        QSignalSpy changed(&locale, &LocaleProvider::changed);
        settle();
        EXPECT_EQ(changed.count(), 0);
        // Starting in the default language must not create the preferences file.
        EXPECT_FALSE(QFile::exists(Preferences::instance().filePath()));
    }
    Preferences::instance().setString(kKey, QStringLiteral("en"));
    LocaleProvider locale;
    QSignalSpy changed(&locale, &LocaleProvider::changed);
    settle();
    EXPECT_EQ(changed.count(), 0);
}

TEST(LocaleProvider, AnUnknownSavedCodeIsKeptAndReadsAsEnglishLeftToRight)
{
    Preferences::instance().setString(kKey, QStringLiteral("fr"));
    LocaleProvider locale;
    settle();
    // The code stays as saved and is not replaced by "en". Only the texts and the direction fall
    // back.
    EXPECT_EQ(locale.languageCode(), QStringLiteral("fr"));
    EXPECT_FALSE(locale.isRTL());
    EXPECT_EQ(AppStrings::of(locale).cancel(), QStringLiteral("Cancel"));
}

TEST(LocaleProvider, SwitchingNotifiesOnceAndSavesButTheSameLanguageDoesNothing)
{
    LocaleProvider locale;
    settle();
    QSignalSpy changed(&locale, &LocaleProvider::changed);
    QString codeSeenByListener;
    // Starts with a value so that the check for an empty one below also fails if the listener
    // never runs.
    std::optional<QString> savedWhenNotified = QStringLiteral("not notified");
    QObject::connect(&locale, &LocaleProvider::changed, [&] {
        codeSeenByListener = locale.languageCode();
        savedWhenNotified = Preferences::instance().getString(kKey);
    });

    // The holder is already in English, so this must neither notify nor write.
    locale.setLocale(QStringLiteral("en"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(QFile::exists(Preferences::instance().filePath()));

    locale.setLocale(QStringLiteral("ar"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(codeSeenByListener, QStringLiteral("ar"));
    EXPECT_FALSE(savedWhenNotified.has_value());  // listeners run before the choice is written
    ASSERT_TRUE(saved(locale));
    EXPECT_EQ(Preferences::instance().getString(kKey), QStringLiteral("ar"));
    EXPECT_EQ(locale.isRTL(), AppStrings::of(locale).isArabic());

    // Repeats the current language after a real switch, so the count stays at 1.
    locale.setLocale(QStringLiteral("ar"));
    EXPECT_EQ(changed.count(), 1);

    // A string object made for a code keeps it whatever the holder does afterwards.
    const AppStrings frozen = AppStrings::forCode(QStringLiteral("ar"));
    locale.setLocale(QStringLiteral("en"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(frozen.isArabic());
    EXPECT_EQ(locale.isRTL(), AppStrings::of(locale).isArabic());
}

TEST(LocaleProvider, AFailedSaveKeepsTheSwitchForThisRunOnly)
{
    // The path is kept because replacing the instance below would lose it.
    const QString goodStore = Preferences::instance().filePath();
    Preferences::instance().setString(kKey, QStringLiteral("en"));

    Preferences::resetInstance(unwritableStorePath());
    LocaleProvider locale;
    settle();
    QSignalSpy changed(&locale, &LocaleProvider::changed);
    QElapsedTimer timer;
    // Started just before the switch, so the limit covers both the call itself and the wait for
    // the failing save.
    timer.start();
    locale.setLocale(QStringLiteral("ar"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(locale.isRTL());
    ASSERT_TRUE(saved(locale));
    EXPECT_LT(timer.elapsed(), 30'000);

    // The next start reads the store as it was before.
    Preferences::resetInstance(goodStore);
    // The first holder is still alive and in Arabic, but this one knows only what the store says.
    LocaleProvider restarted;
    settle();
    EXPECT_EQ(restarted.languageCode(), QStringLiteral("en"));
}

TEST(LocaleProvider, ASwitchDoesNotWaitForTheStoreAndTheLastChoiceIsKept)
{
    LocaleProvider locale;
    settle();
    QSignalSpy changed(&locale, &LocaleProvider::changed);
    // Another copy of the program holds the file: every write has to wait for it.
    auto held = std::make_unique<ProcessFileLock>(Preferences::instance().filePath() + QStringLiteral(".lock"));
    // The folder may not exist before the first save, and the lock file needs it.
    QDir().mkpath(QFileInfo(Preferences::instance().filePath()).absolutePath());
    ASSERT_TRUE(held->tryLock(std::chrono::milliseconds(0)));
    // Starting from English, each code differs from the one before, so all five switches notify
    // and the last leaves Arabic.
    for (const char* code : {"ar", "en", "ar", "en", "ar"})
        locale.setLocale(QString::fromLatin1(code));
    EXPECT_EQ(changed.count(), 5);
    EXPECT_TRUE(locale.isRTL());
    EXPECT_TRUE(locale.isSaving());
    // No file yet means that none of the five choices got past the lock.
    EXPECT_FALSE(QFile::exists(Preferences::instance().filePath()));

    // Destroying the lock releases it, and the waiting save can go on.
    held.reset();
    ASSERT_TRUE(saved(locale));
    EXPECT_EQ(Preferences::instance().getString(kKey), QStringLiteral("ar"));
}

TEST(LocaleProvider, TheLastChoiceIsWrittenWhenTheHolderGoes)
{
    {
        LocaleProvider locale;
        settle();
        for (const char* code : {"ar", "en", "ar"})
            locale.setLocale(QString::fromLatin1(code));
    }
    // Nothing waited for the save inside the block, so the holder's destructor has to finish it
    // before this read.
    EXPECT_EQ(Preferences::instance().getString(kKey), QStringLiteral("ar"));
}

TEST(LanguageSwitch, ArabicTurnsTheApplicationRightToLeftWithQtArabicTexts)
{
    // Taken before any LanguageSwitch exists, as the text to compare with during Arabic and after
    // the return to English.
    const QString cancelBefore = QCoreApplication::translate("QPlatformTheme", "Cancel");
    LocaleProvider locale;
    settle();
    LanguageSwitch languageSwitch(locale);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(languageSwitch.qtTranslationsLoaded());

    locale.setLocale(QStringLiteral("ar"));
    // Checked with no event processing in between: the direction changes within the setLocale
    // call.
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    // The checks on the Arabic text below mean nothing without the translation, so the test stops
    // here if it is missing.
    ASSERT_TRUE(languageSwitch.qtTranslationsLoaded()) << "qtbase_ar.qm missing (package qt6-translations-l10n)";
    const QString cancelArabic = QCoreApplication::translate("QPlatformTheme", "Cancel");
    EXPECT_NE(cancelArabic, cancelBefore);
    EXPECT_TRUE(cancelArabic.front().script() == QChar::Script_Arabic) << cancelArabic.toStdString();

    locale.setLocale(QStringLiteral("en"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(languageSwitch.qtTranslationsLoaded());
    // The original text is back, so the Arabic translator was removed from the application and not
    // just marked as unloaded.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancelBefore);
}
