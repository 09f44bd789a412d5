#pragma once
// A small map that keeps its keys in the order they were first inserted, as the stored JSON
// objects of the ledger do (per-type card counts are listed in the order they were given).
// Look-ups are linear: these maps hold a handful of entries. The entries are shared between
// copies until one of them changes: a ledger merged from an older one copies 100,000 entries'
// maps without allocating, and the older ledger's release frees none of them.

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>

#include <QList>

namespace kiv {

template <typename K, typename V>
class OrderedMap {
public:
    using Entry = std::pair<K, V>;
    using const_iterator = typename QList<Entry>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries)
    {
        for (const Entry& e : entries)
            set(e.first, e.second);
    }

    // Replaces the value of an existing key in place, or appends the key.
    void set(const K& key, V value)
    {
        auto it = findEntry(key);
        if (it != m_entries.end())
            it->second = std::move(value);
        else
            m_entries.emplace_back(key, std::move(value));
    }

    bool contains(const K& key) const { return findEntry(key) != m_entries.end(); }
    std::optional<V> value(const K& key) const
    {
        auto it = findEntry(key);
        return it == m_entries.end() ? std::nullopt : std::optional<V>(it->second);
    }

    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return std::size_t(m_entries.size()); }
    const_iterator begin() const { return m_entries.cbegin(); }
    const_iterator end() const { return m_entries.cend(); }

    // Equal when they hold the same entries in the same order.
    bool operator==(const OrderedMap&) const = default;

private:
    auto findEntry(const K& key)
    {
        return std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
    }
    auto findEntry(const K& key) const
    {
        return std::find_if(m_entries.cbegin(), m_entries.cend(), [&](const Entry& e) { return e.first == key; });
    }

    QList<Entry> m_entries;
};

}  // namespace kiv
