#pragma once
// The preference store: a typed key/value file (int, double, string, bool, string list) written
// atomically and shared by the copies of the program that one user runs: a value written by
// another process is seen at the next read.
//
// A file that cannot be read (not JSON, cut short, unreadable) is never written over: it reads
// as holding nothing, and every write fails with PreferencesUnreadableError until the file is
// repaired or removed; fileState() tells it from a file that is merely missing. Entries this
// build does not understand (a newer build's type, a value that does not fit its type) read as
// missing and are written back exactly as they stood, as are the file's other members.

#include <QMutex>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kiv {

using PrefValue = std::variant<std::int64_t, double, QString, bool, QStringList>;

class PreferencesUnreadableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Preferences {
public:
    enum class FileState { Missing, Readable, Unreadable };

    // `lockWait`: how long a write waits for another process that holds the file.
    explicit Preferences(QString filePath, std::chrono::milliseconds lockWait = std::chrono::seconds(5));

    // The store of the current user (<config>/Kiv/preferences.json).
    static Preferences& instance();
    // Points the process-wide store at another file (tests give each test its own).
    static void resetInstance(const QString& filePath = QString());
    static QString defaultFilePath();

    // Each getter yields nothing when the key is missing or holds another type.
    std::optional<std::int64_t> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;  // an int reads as a double too
    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    std::optional<PrefValue> get(const QString& key) const;

    bool containsKey(const QString& key) const;
    QStringList keys() const;

    // Whether the file is there and readable. Readers that must fail closed ask this before
    // taking a missing key for "never set".
    FileState fileState() const;
    // Why the file cannot be read (empty unless it is unreadable).
    QString unreadableReason() const;

    // Writes go to disk before they return; a failed write throws std::runtime_error
    // (PreferencesUnreadableError when the file cannot be read) and leaves the file as it was.
    // A double that is not finite is refused with std::invalid_argument: the file cannot hold it.
    void setInt(const QString& key, std::int64_t value) { set(key, value); }
    void setDouble(const QString& key, double value) { set(key, value); }
    void setString(const QString& key, const QString& value) { set(key, value); }
    void setBool(const QString& key, bool value) { set(key, value); }
    void setStringList(const QString& key, const QStringList& value) { set(key, value); }
    void set(const QString& key, const PrefValue& value);
    // Several keys in one write: readers see all of them or none.
    void setAll(const std::vector<std::pair<QString, PrefValue>>& entries);
    // Sets (a value) and removals (none) in one write: readers see all of them or none.
    void update(const std::vector<std::pair<QString, std::optional<PrefValue>>>& changes);
    void remove(const QString& key);
    // Several keys in one write, like setAll.
    void removeAll(const QStringList& keys);
    void clear();

    // Reads the file again now (reads already do so when the file has changed).
    void reload() const;

    QString filePath() const { return m_path; }

private:
    struct FileStamp {
        std::int64_t inode = -1, size = -1, mtimeNs = -1;
        bool operator==(const FileStamp&) const = default;
    };
    // One entry: its value when this build understands it, and its JSON text as it stands.
    struct Entry {
        std::optional<PrefValue> value;
        std::string text;
        bool operator==(const Entry&) const = default;
    };
    using Entries = std::map<QString, Entry>;

    FileStamp stampOnDisk() const;
    void refreshIfChanged() const;
    void loadLocked() const;
    void writeLocked();
    template <typename F>
    void modify(F&& change);

    QString m_path;
    std::chrono::milliseconds m_lockWait;
    mutable QMutex m_mutex;
    mutable Entries m_entries;
    // The file's members beside "values", in their order, as they stand.
    mutable std::vector<std::pair<std::string, std::string>> m_otherMembers;
    mutable FileState m_state = FileState::Missing;
    mutable QString m_unreadable;
    mutable FileStamp m_stamp;
};

}  // namespace kiv
