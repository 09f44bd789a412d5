/*
 * Keeps typed settings in one JSON file and mirrors them in memory, each entry as a decoded value
 * beside its raw JSON text. A read takes the mutex, compares the file's stamp with the remembered
 * one and loads again if they differ. Writes go through modify(), which also takes a lock file,
 * reloads, changes the map and replaces the whole file if anything changed. Loading cuts the raw
 * texts out with RawJson and writing puts them back, so only changed entries are encoded anew. The
 * private load and write helpers expect m_mutex to be held already.
 */
#include "preferences.h"

#include "core/observability/debug_log.h"
#include "core/utils/process_file_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>

namespace kiv {

using json = nlohmann::ordered_json;

namespace {
const QString kTag = QStringLiteral("Preferences");

// The store sits behind a pointer so that resetInstance() can swap it; the swap destroys the old
// one, so a reference taken earlier from instance() must not be used afterwards.
std::unique_ptr<Preferences>& globalInstance()
{
    static std::unique_ptr<Preferences> instance;
    return instance;
}

// The type is stored beside the value because a bare JSON 5 cannot tell an int from a double: the
// int 5 becomes {"t":"int","v":5}.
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

// The value of an entry, or none when this build does not understand it.
std::optional<PrefValue> fromJson(const json& entry)
{
    if (!entry.is_object() || !entry.contains("t") || !entry.contains("v"))
        return std::nullopt;
    const std::string type = entry["t"].is_string() ? entry["t"].get<std::string>() : "";
    const json& v = entry["v"];
    if (type == "int" && v.is_number_integer()) {
        // The parser keeps large positive numbers unsigned. 9223372036854775808 is one past the
        // int64 range, so it reads as missing instead of wrapping to a negative value.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return PrefValue(v.get<std::int64_t>());
    }
    if (type == "double" && v.is_number())
        return PrefValue(v.get<double>());
    if (type == "string" && v.is_string())
        return PrefValue(QString::fromStdString(v.get<std::string>()));
    if (type == "bool" && v.is_boolean())
        return PrefValue(v.get<bool>());
    if (type == "stringList" && v.is_array()) {
        QStringList list;
        for (const json& s : v) {
            if (!s.is_string())
                return std::nullopt;
            list << QString::fromStdString(s.get<std::string>());
        }
        return PrefValue(list);
    }
    return std::nullopt;
}

// An entry as the file writes it, indented for its place inside "values".
std::string entryText(const PrefValue& value)
{
    std::string text = toJson(value).dump(1);
    std::string out;
    out.reserve(text.size() + 16);
    // dump() escapes line breaks inside strings, so a '\n' seen here is layout; the two extra
    // blanks line the entry up with its key, which writeLocked() indents by two.
    for (char c : text) {
        out += c;
        if (c == '\n')
            out += "  ";
    }
    return out;
}

// A scanner over JSON text that has already been checked: it finds where each member of an
// object starts and ends, so that a member can be kept exactly as it stands.
class RawJson {
public:
    struct Member {
        std::string key;
        std::string text;
    };

    explicit RawJson(std::string_view text) : m_s(text) {}

    // The members of the object at the current position (after blanks).
    std::vector<Member> members()
    {
        std::vector<Member> out;
        skipSpace();
        ++m_i;  // '{'
        skipSpace();
        if (peek() == '}') {
            ++m_i;
            return out;
        }
        for (;;) {
            skipSpace();
            const std::size_t keyStart = m_i;
            skipString();
            Member member;
            member.key = json::parse(m_s.substr(keyStart, m_i - keyStart)).get<std::string>();
            skipSpace();
            ++m_i;  // ':'
            skipSpace();
            const std::size_t valueStart = m_i;
            skipValue();
            member.text = std::string(m_s.substr(valueStart, m_i - valueStart));
            out.push_back(std::move(member));
            skipSpace();
            if (peek() != ',') {
                ++m_i;  // '}'
                return out;
            }
            ++m_i;
        }
    }

private:
    char peek() const { return m_i < m_s.size() ? m_s[m_i] : '\0'; }
    void skipSpace()
    {
        // strchr also matches the terminator of its list, so a NUL byte needs its own test or it
        // would count as a blank.
        while (m_i < m_s.size() && std::strchr(" \t\r\n", m_s[m_i]) && m_s[m_i] != '\0')
            ++m_i;
    }
    // A backslash moves the position on by two, so an escaped quote does not end the string: in
    // "a\"b" it goes 0, 1, 2, 4, 5 and ends at 6, past the closing quote.
    void skipString()
    {
        ++m_i;  // '"'
        while (m_i < m_s.size() && m_s[m_i] != '"')
            m_i += m_s[m_i] == '\\' ? 2 : 1;
        ++m_i;
    }
    // Leaves m_i just past the value. Both kinds of bracket share one depth count, which is enough
    // for checked text, and strings are stepped over whole so that the inner bracket of ["]"] is
    // not counted.
    void skipValue()
    {
        const char c = peek();
        if (c == '"') {
            skipString();
        } else if (c == '{' || c == '[') {
            int depth = 0;
            while (m_i < m_s.size()) {
                const char d = m_s[m_i];
                if (d == '"') {
                    skipString();
                    continue;
                }
                ++m_i;
                if (d == '{' || d == '[')
                    ++depth;
                else if ((d == '}' || d == ']') && --depth == 0)
                    return;
            }
        } else {
            while (m_i < m_s.size() && !std::strchr(",}] \t\r\n", m_s[m_i]))
                ++m_i;
        }
    }

    std::string_view m_s;
    std::size_t m_i = 0;
};

// True for empty text as well. A NUL byte is not blank, so a file filled with zeros is reported as
// invalid JSON and not taken for an empty one.
bool isBlank(std::string_view text)
{
    for (char c : text)
        if (!std::strchr(" \t\r\n", c) || c == '\0')
            return false;
    return true;
}

// The setters run this before modify(), so a refused number touches neither lock nor file. The
// JSON library would write NaN as null, which fromJson() does not accept as a double.
void requireStorable(const QString& key, const PrefValue& value)
{
    if (const double* d = std::get_if<double>(&value); d && !std::isfinite(*d))
        throw std::invalid_argument("Preferences: " + key.toStdString() + " cannot hold " +
                                    (std::isnan(*d) ? "NaN" : "an infinite number") +
                                    ": only finite numbers can be stored");
}
}  // namespace

Preferences::Preferences(QString filePath, std::chrono::milliseconds lockWait)
    : m_path(std::move(filePath)), m_lockWait(lockWait)
{
}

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

// Inode, size and time together reveal a replaced file even when its size is the same. If stat
// fails all three stay -1, the initial m_stamp, so a missing file is not loaded again at each
// read.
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
    // An unreadable file is loaded again at each read, so the last reason is kept to log it once
    // and not every time.
    const QString reportedBefore = m_unreadable;
    m_entries.clear();
    m_otherMembers.clear();
    m_unreadable.clear();
    // Taken before the bytes are read: if the file is replaced in between, the stamp is the older
    // one and the next read loads again.
    m_stamp = stampOnDisk();
    m_state = FileState::Missing;
    const auto unreadable = [&](const QString& reason) {
        m_state = FileState::Unreadable;
        m_unreadable = reason;
        if (reason != reportedBefore)
            logLine(kTag, QStringLiteral("the preference file %1 cannot be read (%2): settings read as their defaults "
                                         "and nothing is written to it until it is repaired or removed")
                              .arg(m_path, reason));
    };

    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        return unreadable(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return unreadable(file.errorString());
    std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    // RawJson takes the first character after blanks for '{', so a byte order mark has to go;
    // writing does not restore it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    m_state = FileState::Readable;
    if (isBlank(text))
        return;  // nothing in it to keep
    const json root = json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded())
        return unreadable(QStringLiteral("it is not valid JSON"));
    if (!root.is_object() || !root.contains("values") || !root["values"].is_object())
        return unreadable(QStringLiteral("it holds no preference values"));

    // The parsed tree serves only as a check. Entries taken from it would lose their spelling (1e2
    // would be written back as 100.0), so the text is scanned a second time.
    for (RawJson::Member& member : RawJson(text).members()) {
        if (member.key != "values") {
            m_otherMembers.emplace_back(std::move(member.key), std::move(member.text));
            continue;
        }
        for (RawJson::Member& entry : RawJson(member.text).members()) {
            Entry& slot = m_entries[QString::fromStdString(entry.key)];
            // Decoded before the next line moves the text away; an entry that yields no value
            // still keeps its text for writing back.
            slot.value = fromJson(json::parse(entry.text));
            slot.text = std::move(entry.text);
        }
    }
}

void Preferences::refreshIfChanged() const
{
    // An unreadable file is looked at again on every read: it may have been repaired.
    if (m_state == FileState::Unreadable || stampOnDisk() != m_stamp)
        loadLocked();
}

void Preferences::reload() const
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
}

void Preferences::writeLocked()
{
    // Written by hand so that every entry and member this build did not change keeps its text.
    std::string values = "{";
    bool firstEntry = true;
    for (const auto& [key, entry] : m_entries) {
        values += firstEntry ? "\n  " : ",\n  ";
        firstEntry = false;
        values += json(key.toStdString()).dump() + ": " + entry.text;
    }
    values += m_entries.empty() ? "}" : "\n }";

    std::string text = "{\n \"version\": ";
    // The version text found in the file is kept, so a file marked 3 stays at 3; a new or blank
    // file starts at 1.
    auto version = std::find_if(m_otherMembers.begin(), m_otherMembers.end(),
                                [](const auto& member) { return member.first == "version"; });
    text += version == m_otherMembers.end() ? std::string("1") : version->second;
    text += ",\n \"values\": " + values;
    for (const auto& [key, member] : m_otherMembers)
        if (key != "version")
            text += ",\n " + json(key).dump() + ": " + member;
    text += "\n}";

    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // The old file stays in place until commit() swaps in the new one; a short write never reaches
    // commit().
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.commit())
        throw std::runtime_error("Preferences: could not write " + m_path.toStdString() + ": " +
                                 file.errorString().toStdString());
    m_stamp = stampOnDisk();
    m_state = FileState::Readable;
}

// Takes the mutex first and the lock file second. `change` runs with the mutex held, so it may
// touch only the map it is given; calling a getter from it would deadlock.
template <typename F>
void Preferences::modify(F&& change)
{
    QMutexLocker lock(&m_mutex);
    // Another copy of the program may write the same file: merge under a lock file.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // The lock is on a neighbouring file because each write replaces the preference file itself.
    ProcessFileLock fileLock(m_path + QStringLiteral(".lock"));
    if (!fileLock.tryLock(m_lockWait))
        throw std::runtime_error("Preferences: the preference file is locked: " + m_path.toStdString());
    // Loads even when the stamp matches, so that a key another process has just written is in the
    // map before the whole file is rewritten.
    loadLocked();
    if (m_state == FileState::Unreadable)
        throw PreferencesUnreadableError(
            QStringLiteral("The preference file %1 cannot be read (%2); it is kept as it is and nothing is written "
                           "to it until it is repaired or removed")
                .arg(m_path, m_unreadable)
                .toStdString());
    // The copy serves twice: an equal map afterwards means no write, so clear() on a missing file
    // creates none, and a failed write rolls memory back to it.
    const Entries before = m_entries;
    change(m_entries);
    if (m_entries == before)
        return;
    try {
        writeLocked();
    } catch (...) {
        m_entries = before;
        throw;
    }
}

namespace {
template <typename Map>
void put(Map& entries, const QString& key, const PrefValue& value)
{
    auto it = entries.find(key);
    // The comparison includes the type, so int 5 over double 5.0 is rewritten. An entry that could
    // not be decoded equals no value and is replaced.
    if (it != entries.end() && it->second.value == value)
        return;  // unchanged: its text stays as it is
    auto& entry = entries[key];
    entry.value = value;
    entry.text = entryText(value);
}
}  // namespace

void Preferences::set(const QString& key, const PrefValue& value)
{
    requireStorable(key, value);
    modify([&](Entries& entries) { put(entries, key, value); });
}

// All values are checked before the file is touched, so one NaN stops the whole batch. A key
// listed twice ends with its last value.
void Preferences::setAll(const std::vector<std::pair<QString, PrefValue>>& entries)
{
    for (const auto& [key, value] : entries)
        requireStorable(key, value);
    modify([&](Entries& all) {
        for (const auto& [key, value] : entries)
            put(all, key, value);
    });
}

// Changes apply in the order given: key k set to 1 and then listed with none ends up removed.
void Preferences::update(const std::vector<std::pair<QString, std::optional<PrefValue>>>& changes)
{
    for (const auto& [key, value] : changes)
        if (value)
            requireStorable(key, *value);
    modify([&](Entries& entries) {
        for (const auto& [key, value] : changes) {
            if (value)
                put(entries, key, *value);
            else
                entries.erase(key);
        }
    });
}

void Preferences::remove(const QString& key)
{
    modify([&](Entries& entries) { entries.erase(key); });
}

void Preferences::removeAll(const QStringList& keys)
{
    modify([&](auto& values) {
        for (const QString& key : keys)
            values.erase(key);
    });
}

// Drops the entries that could not be decoded too; the members beside "values" stay.
void Preferences::clear()
{
    modify([](Entries& entries) { entries.clear(); });
}

std::optional<PrefValue> Preferences::get(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    refreshIfChanged();
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    return it->second.value;
}

Preferences::FileState Preferences::fileState() const
{
    QMutexLocker lock(&m_mutex);
    refreshIfChanged();
    return m_state;
}

QString Preferences::unreadableReason() const
{
    QMutexLocker lock(&m_mutex);
    refreshIfChanged();
    return m_unreadable;
}

template <typename T>
static std::optional<T> pick(const std::optional<PrefValue>& value)
{
    if (value && std::holds_alternative<T>(*value))
        return std::get<T>(*value);
    return std::nullopt;
}

std::optional<std::int64_t> Preferences::getInt(const QString& key) const { return pick<std::int64_t>(get(key)); }

// The widening goes one way, as getInt() does not read a double. Beyond 2^53 it may round:
// 9007199254740993 becomes 9007199254740992.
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

// False for an entry that is in the file but could not be decoded, in step with keys().
bool Preferences::containsKey(const QString& key) const { return get(key).has_value(); }

QStringList Preferences::keys() const
{
    QMutexLocker lock(&m_mutex);
    refreshIfChanged();
    QStringList out;
    for (const auto& [key, entry] : m_entries)
        if (entry.value)
            out << key;
    return out;
}

}  // namespace kiv
