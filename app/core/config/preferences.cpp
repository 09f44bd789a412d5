#include "preferences.h"

#include "core/observability/debug_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <sys/stat.h>

namespace kiv {

using json = nlohmann::ordered_json;

namespace {
std::unique_ptr<Preferences>& globalInstance()
{
    static std::unique_ptr<Preferences> instance;
    return instance;
}

json toJson(const PrefValue& value)
{
    json entry = json::object();
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::int64_t>) {
                entry["t"] = "int";
                entry["v"] = v;
            } else if constexpr (std::is_same_v<V, double>) {
                entry["t"] = "double";
                entry["v"] = v;
            } else if constexpr (std::is_same_v<V, QString>) {
                entry["t"] = "string";
                entry["v"] = v.toStdString();
            } else if constexpr (std::is_same_v<V, bool>) {
                entry["t"] = "bool";
                entry["v"] = v;
            } else {
                entry["t"] = "stringList";
                json list = json::array();
                for (const QString& s : v)
                    list.push_back(s.toStdString());
                entry["v"] = list;
            }
        },
        value);
    return entry;
}

std::optional<PrefValue> fromJson(const json& entry)
{
    if (!entry.is_object() || !entry.contains("t") || !entry.contains("v"))
        return std::nullopt;
    const std::string type = entry["t"].is_string() ? entry["t"].get<std::string>() : "";
    const json& v = entry["v"];
    if (type == "int" && v.is_number_integer())
        return PrefValue(v.get<std::int64_t>());
    if (type == "double" && v.is_number())
        return PrefValue(v.get<double>());
    if (type == "string" && v.is_string())
        return PrefValue(QString::fromStdString(v.get<std::string>()));
    if (type == "bool" && v.is_boolean())
        return PrefValue(v.get<bool>());
    if (type == "stringList" && v.is_array()) {
        QStringList list;
        for (const json& s : v)
            if (s.is_string())
                list << QString::fromStdString(s.get<std::string>());
        return PrefValue(list);
    }
    return std::nullopt;
}
}  // namespace

Preferences::Preferences(QString filePath) : m_path(std::move(filePath)) {}

QString Preferences::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Kiv/preferences.json");
}

Preferences& Preferences::instance()
{
    auto& instance = globalInstance();
    if (!instance)
        instance = std::make_unique<Preferences>(defaultFilePath());
    return *instance;
}

void Preferences::resetInstance(const QString& filePath)
{
    globalInstance() = std::make_unique<Preferences>(filePath.isEmpty() ? defaultFilePath() : filePath);
}

Preferences::FileStamp Preferences::stampOnDisk() const
{
    struct stat st {};
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return {};
    return {std::int64_t(st.st_ino), std::int64_t(st.st_size),
            std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

void Preferences::loadLocked() const
{
    m_values.clear();
    m_stamp = stampOnDisk();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    json root = json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (root.is_discarded() || !root.is_object() || !root.contains("values") || !root["values"].is_object()) {
        logLine(QStringLiteral("Preferences"), QStringLiteral("unreadable preference file ignored: ") + m_path);
        return;
    }
    for (auto it = root["values"].begin(); it != root["values"].end(); ++it) {
        if (auto value = fromJson(it.value()))
            m_values[QString::fromStdString(it.key())] = *value;
    }
}

void Preferences::refreshIfChanged() const
{
    if (stampOnDisk() != m_stamp)
        loadLocked();
}

void Preferences::reload() const
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
}

void Preferences::writeLocked()
{
    json values = json::object();
    for (const auto& [key, value] : m_values)
        values[key.toStdString()] = toJson(value);
    json root = json::object();
    root["version"] = 1;
    root["values"] = values;
    const std::string text = root.dump(1);

    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.commit())
        throw std::runtime_error("Preferences: could not write " + m_path.toStdString() + ": " +
                                 file.errorString().toStdString());
    m_stamp = stampOnDisk();
}

template <typename F>
void Preferences::modify(F&& change)
{
    QMutexLocker lock(&m_mutex);
    // Another copy of the program may write the same file: merge under a lock file.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QLockFile fileLock(m_path + QStringLiteral(".lock"));
    fileLock.setStaleLockTime(10'000);
    if (!fileLock.tryLock(5'000))
        throw std::runtime_error("Preferences: the preference file is locked: " + m_path.toStdString());
    loadLocked();
    const auto before = m_values;
    change(m_values);
    if (m_values == before)
        return;
    try {
        writeLocked();
    } catch (...) {
        m_values = before;
        throw;
    }
}

void Preferences::set(const QString& key, const PrefValue& value)
{
    modify([&](auto& values) { values[key] = value; });
}

void Preferences::setAll(const std::vector<std::pair<QString, PrefValue>>& entries)
{
    modify([&](auto& values) {
        for (const auto& [key, value] : entries)
            values[key] = value;
    });
}

void Preferences::remove(const QString& key)
{
    modify([&](auto& values) { values.erase(key); });
}

void Preferences::removeAll(const QStringList& keys)
{
    modify([&](auto& values) {
        for (const QString& key : keys)
            values.erase(key);
    });
}

void Preferences::clear()
{
    modify([](auto& values) { values.clear(); });
}

std::optional<PrefValue> Preferences::get(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    refreshIfChanged();
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

template <typename T>
static std::optional<T> pick(const std::optional<PrefValue>& value)
{
    if (value && std::holds_alternative<T>(*value))
        return std::get<T>(*value);
    return std::nullopt;
}

std::optional<std::int64_t> Preferences::getInt(const QString& key) const { return pick<std::int64_t>(get(key)); }

std::optional<double> Preferences::getDouble(const QString& key) const
{
    const auto value = get(key);
    if (value && std::holds_alternative<std::int64_t>(*value))
        return double(std::get<std::int64_t>(*value));
    return pick<double>(value);
}

std::optional<QString> Preferences::getString(const QString& key) const { return pick<QString>(get(key)); }
std::optional<bool> Preferences::getBool(const QString& key) const { return pick<bool>(get(key)); }
std::optional<QStringList> Preferences::getStringList(const QString& key) const { return pick<QStringList>(get(key)); }

bool Preferences::containsKey(const QString& key) const { return get(key).has_value(); }

QStringList Preferences::keys() const
{
    QMutexLocker lock(&m_mutex);
    refreshIfChanged();
    QStringList out;
    for (const auto& [key, value] : m_values)
        out << key;
    return out;
}

}  // namespace kiv
