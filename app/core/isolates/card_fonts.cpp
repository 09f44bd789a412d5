/*
 * Maps a font choice to candidate files and registers the first loadable file for the regular and
 * the bold face. resolve() registers the Arabic fonts first, then tries the chosen family and
 * after it "Default". Registered paths are kept in a table under a mutex, so repeated calls reuse
 * the family names instead of loading the files again.
 */
#include "card_fonts.h"

#include "core/observability/debug_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>

#include <stdexcept>

namespace kiv {

namespace {

struct FaceFiles {
    QStringList regular;  // candidate paths, first that loads wins
    QStringList bold;
};

// A system font: first next to the program (fonts/<file>), then Debian's folders.
QStringList systemFile(const QString& file, const QStringList& folders)
{
    QStringList paths;
    // applicationDirPath() needs an application object; without one only the system folders are
    // searched.
    if (QCoreApplication::instance())
        paths << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fonts/") + file);
    for (const QString& folder : folders)
        paths << folder + QLatin1Char('/') + file;
    return paths;
}

QStringList bundled(const QString& family, const QString& weight)
{
    // For "oswald" and "700" this gives ":/fonts/oswald/oswald-latin-700-normal.woff".
    return {QStringLiteral(":/fonts/%1/%1-latin-%2-normal.woff").arg(family, weight)};
}

FaceFiles filesFor(const QString& choice)
{
    const QStringList roboto = {QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF"),
                                QStringLiteral("/usr/share/fonts/truetype/roboto/hinted"),
                                QStringLiteral("/usr/share/fonts/truetype/roboto")};
    if (choice == QLatin1String("Roboto"))
        return {systemFile(QStringLiteral("Roboto-Regular.ttf"), roboto),
                systemFile(QStringLiteral("Roboto-Bold.ttf"), roboto)};
    for (const char* name : {"Montserrat", "Oswald", "Raleway"}) {
        if (choice == QLatin1String(name)) {
            const QString folder = QString::fromLatin1(name).toLower();
            return {bundled(folder, QStringLiteral("400")), bundled(folder, QStringLiteral("700"))};
        }
    }
    // Reached for "Default" and for any unknown name, so an unknown choice gets Liberation Sans
    // here, without the log line in resolve().
    const QStringList liberation = {QStringLiteral("/usr/share/fonts/truetype/liberation2"),
                                    QStringLiteral("/usr/share/fonts/truetype/liberation")};
    return {systemFile(QStringLiteral("LiberationSans-Regular.ttf"), liberation),
            systemFile(QStringLiteral("LiberationSans-Bold.ttf"), liberation)};
}

// Guards g_familyByPath and is held through the whole search, so two callers cannot register the
// same file twice.
QMutex g_mutex;
QHash<QString, QString> g_familyByPath;  // registered files

// The family name of the first candidate that loads, or an empty text.
QString registerFirst(const QStringList& candidates)
{
    QMutexLocker lock(&g_mutex);
    for (const QString& path : candidates) {
        // Only successes are remembered. A file that was absent or failed to load is tried again
        // on the next call.
        if (const auto it = g_familyByPath.constFind(path); it != g_familyByPath.cend())
            return *it;
        if (!QFile::exists(path))
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        // A negative id means the font database refused the file; the search then goes on with the
        // next candidate.
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            continue;
        g_familyByPath.insert(path, families.first());
        return families.first();
    }
    return {};
}

std::optional<CardFontFaces> load(const QString& choice)
{
    const FaceFiles files = filesFor(choice);
    CardFontFaces faces{registerFirst(files.regular), registerFirst(files.bold)};
    // Both faces are required: a family with a regular but no bold file counts as unavailable, so
    // the two are not mixed from different choices.
    if (faces.regularFamily.isEmpty() || faces.boldFamily.isEmpty())
        return std::nullopt;
    return faces;
}

}  // namespace

QStringList CardFonts::choices()
{
    return {QStringLiteral("Default"), QStringLiteral("Roboto"), QStringLiteral("Montserrat"),
            QStringLiteral("Oswald"), QStringLiteral("Raleway")};
}

CardFontFaces CardFonts::resolve(const QString& fontFamily)
{
    const QStringList arabic = {QStringLiteral("/usr/share/fonts/truetype/noto")};
    // The results are ignored on purpose: without these files the sheet still prints, and only the
    // Arabic fallback is lacking.
    registerFirst(systemFile(QStringLiteral("NotoSansArabic-Regular.ttf"), arabic));
    registerFirst(systemFile(QStringLiteral("NotoSansArabic-Bold.ttf"), arabic));

    if (auto faces = load(fontFamily))
        return *faces;
    logLine(QStringLiteral("PDF_ENGINE"), QStringLiteral("Font \"%1\" unavailable; using Default").arg(fontFamily));
    if (auto faces = load(QStringLiteral("Default")))
        return *faces;
    throw std::runtime_error("The card font files could not be loaded (Liberation Sans is missing)");
}

QStringList CardFonts::fallbackFamilies()
{
    return {QStringLiteral("Noto Sans Arabic")};
}

}  // namespace kiv
