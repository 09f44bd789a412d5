/*
 * Backs the "file" menu with a folder on disk and registers the commands that write, load, import
 * and delete files in it. The folder is the source of truth: syncFlash rebuilds the rows from what
 * the disk holds, and the old rows serve just to carry ids over. setFlashFolder must run first,
 * since it creates the menu and the commands. The commands get the model as an argument and reach
 * files through flashPath, so a folder set later applies to them as well.
 */
#include "router_model.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace kiv::test {

namespace {
// The suffix match is case-sensitive and looks at the end alone: "a.backup.rsc" is a "script",
// while "a.BACKUP" is a plain "file".
std::string fileType(const QString& name)
{
    if (name.endsWith(QLatin1String(".backup")))
        return "backup";
    if (name.endsWith(QLatin1String(".rsc")))
        return "script";
    return "file";
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncate replaces a file of the same name, and a write that takes fewer bytes than given
    // counts as a failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A flash file name as the router takes it: no folders.
bool plainName(const std::string& name)
{
    // Both separators are refused because the name is joined to the flash folder, and "." and ".."
    // because they name folders. Dots inside a name are fine, as in "a..b".
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}
}  // namespace

void RouterModel::setFlashFolder(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    QDir().mkpath(path);
    m_flashFolder = path;
    // Setting another folder keeps the present rows, so a file name found in both folders keeps
    // its id at the next syncFlash.
    if (!m_menus.count(kFileMenu))
        m_menus[kFileMenu] = Menu{false, "name", {}};
    addFlashCommands();
}

QString RouterModel::flashFolder() const
{
    QMutexLocker lock(&m_mutex);
    return m_flashFolder;
}

QString RouterModel::flashPath(const QString& fileName) const
{
    QMutexLocker lock(&m_mutex);
    // Joins the names without looking at the disk; callers that need the file check that it
    // exists.
    return QDir(m_flashFolder).filePath(fileName);
}

std::vector<std::string> RouterModel::loadedBackups() const
{
    QMutexLocker lock(&m_mutex);
    return m_loadedBackups;
}

std::vector<std::string> RouterModel::importedScripts() const
{
    QMutexLocker lock(&m_mutex);
    return m_importedScripts;
}

bool RouterModel::hasCommand(const std::string& menu, const std::string& name) const
{
    QMutexLocker lock(&m_mutex);
    return m_commands.count({menu, name}) > 0;
}

// Takes no lock itself although it rewrites the menu, so the caller must hold m_mutex.
void RouterModel::syncFlash()
{
    Menu& menu = m_menus[kFileMenu];
    // Folders are left out, dot files are listed too, and rows come in name order, whatever order
    // the files were written in.
    const QFileInfoList files = QDir(m_flashFolder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    Rows rows;
    for (const QFileInfo& info : files) {
        const std::string name = info.fileName().toStdString();
        const auto known = std::find_if(menu.rows.begin(), menu.rows.end(),
                                        [&](const Row& row) { return row.value("name", std::string()) == name; });
        // A known row is copied whole, and nextId() runs for a new name alone. A file deleted and
        // written again between two syncs keeps its id; if a sync saw it missing, it gets a new
        // one.
        Row row = known != menu.rows.end() ? *known : Row{{".id", nextId()}, {"name", name}};
        row["type"] = fileType(info.fileName());
        row["size"] = std::to_string(info.size());
        // Taken from the disk, not from m_clockSeconds, so moving the model's clock does not
        // change it.
        row["creation-time"] = info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        rows.push_back(std::move(row));
    }
    // Replacing the whole list is what drops the rows of files that are gone.
    menu.rows = std::move(rows);
}

void RouterModel::addFlashCommands()
{
    setCommand("system/backup", "save", [](RouterModel& model, const Row& arguments) {
        const std::string name = arguments.value("name", std::string());
        if (!plainName(name))
            return Outcome::failure("failure: invalid file name");
        QByteArray bytes = "KIVTEST-ROUTEROS-BACKUP\n";
        bytes += QByteArray::fromStdString(model.singleton("system/identity").dump()) + '\n';
        bytes += QByteArray::fromStdString(model.singleton("system/resource").dump()) + '\n';
        if (!writeFile(model.flashPath(QString::fromStdString(name + ".backup")), bytes))
            return Outcome::failure("failure: could not write backup");
        return Outcome{};
    });
    setCommand("", "export", [](RouterModel& model, const Row& arguments) {
        const std::string name = arguments.value("file", std::string());
        if (!plainName(name))
            return Outcome::failure("failure: invalid file name");
        const std::string identity = model.singleton("system/identity").value("name", std::string("MikroTik"));
        const QByteArray script = QByteArray("# kiv test router export\n/system identity\nset name=") +
                                  QByteArray::fromStdString(identity) + '\n';
        if (!writeFile(model.flashPath(QString::fromStdString(name + ".rsc")), script))
            return Outcome::failure("failure: could not write export");
        return Outcome{};
    });
    // Unlike "save", this adds no suffix: a backup saved as "daily" is loaded as "daily.backup".
    setCommand("system/backup", "load", [](RouterModel& model, const Row& arguments) {
        const std::string name = arguments.value("name", std::string());
        if (!plainName(name) || !QFileInfo::exists(model.flashPath(QString::fromStdString(name))))
            return Outcome::failure("no such file");
        QMutexLocker lock(&model.m_mutex);
        model.m_loadedBackups.push_back(name);
        return Outcome{};
    });
    setCommand("", "import", [](RouterModel& model, const Row& arguments) {
        const std::string name = arguments.value("file-name", std::string());
        if (!plainName(name) || !QFileInfo::exists(model.flashPath(QString::fromStdString(name))))
            return Outcome::failure("no such file");
        QMutexLocker lock(&model.m_mutex);
        model.m_importedScripts.push_back(name);
        return Outcome{};
    });
    setCommand(kFileMenu, "remove", [](RouterModel& model, const Row& arguments) {
        std::string ids;
        // "numbers" is read last, so it wins when both keys hold text; values that are not strings
        // are passed over.
        for (const char* key : {".id", "numbers"})
            if (arguments.contains(key) && arguments[key].is_string())
                ids = arguments[key].get<std::string>();
        if (ids.empty())
            return Outcome::failure("no such item");
        for (const std::string& id : splitList(ids)) {
            const std::optional<Row> row = model.find(kFileMenu, id);
            if (!row)
                return Outcome::failure("no such item (" + id + ")", true);
            // The file name comes from the row found, so an item can be given by id as well as by
            // name. The row itself stays until syncFlash next reads the folder.
            QFile::remove(model.flashPath(QString::fromStdString(row->value("name", std::string()))));
        }
        return Outcome{};
    });
}

}  // namespace kiv::test
