#pragma once
// The header fields of an HTTP message, in the order they were added. Names compare without
// regard to ASCII case; values are bytes as sent.

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>
#include <vector>

namespace kiv {

class HttpHeaderFields {
public:
    using Entry = std::pair<QByteArray, QByteArray>;

    void add(QByteArray name, QByteArray value);
    // Replaces every field of that name by one, at the place of the first (or at the end).
    void set(const QByteArray& name, QByteArray value);
    void remove(const QByteArray& name);

    bool contains(const QByteArray& name) const;
    // The first value of that name.
    std::optional<QByteArray> value(const QByteArray& name) const;
    QList<QByteArray> values(const QByteArray& name) const;
    // Whether a comma-separated field of that name lists `token` (ASCII case ignored):
    // "Connection: keep-alive, Upgrade" has "upgrade".
    bool hasToken(const QByteArray& name, const QByteArray& token) const;

    const std::vector<Entry>& entries() const { return m_entries; }
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

private:
    std::vector<Entry> m_entries;
};

}  // namespace kiv
