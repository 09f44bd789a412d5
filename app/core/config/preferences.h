#pragma once
// The preference store: a typed key/value file (int, double, string, bool, string list) written
// atomically and shared by the copies of the program that one user runs: a value written by
// another process is seen at the next read.

#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace kiv {

using PrefValue = std::variant<std::int64_t, double, QString, bool, QStringList>;

class Preferences {
public:
    explicit Preferences(QString filePath);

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

    // Writes go to disk before they return; a failed write throws std::runtime_error and
    // leaves the file as it was.
    void setInt(const QString& key, std::int64_t value) { set(key, value); }
    void setDouble(const QString& key, double value) { set(key, value); }
    void setString(const QString& key, const QString& value) { set(key, value); }
    void setBool(const QString& key, bool value) { set(key, value); }
    void setStringList(const QString& key, const QStringList& value) { set(key, value); }
    void set(const QString& key, const PrefValue& value);
    // Several keys in one write: readers see all of them or none.
    void setAll(const std::vector<std::pair<QString, PrefValue>>& entries);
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
    FileStamp stampOnDisk() const;
    void refreshIfChanged() const;
    void loadLocked() const;
    void writeLocked();
    template <typename F>
    void modify(F&& change);

    QString m_path;
    mutable QMutex m_mutex;
    mutable std::map<QString, PrefValue> m_values;
    mutable FileStamp m_stamp;
};

}  // namespace kiv
