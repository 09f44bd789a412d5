#pragma once
// A map from text to value that keeps its keys in the order they were first inserted and finds
// them through a hash: exactly, or ignoring letter case (the first key in insertion order that
// matches). For maps that are read per row or per session, where OrderedMap's linear look-ups
// would cost too much.

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

namespace kiv {

template <typename V>
class IndexedMap {
public:
    using Entry = std::pair<QString, V>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    // Replaces the value of an existing key in place, or appends the key.
    void set(const QString& key, V value) { slot(key) = std::move(value); }

    // The value under the key, inserted as V{} at the end when absent.
    V& slot(const QString& key)
    {
        const auto it = m_index.constFind(key);
        if (it != m_index.cend())
            return m_entries[*it].second;
        const qsizetype position = static_cast<qsizetype>(m_entries.size());
        m_entries.emplace_back(key, V{});
        m_index.insert(key, position);
        if (m_lowerValid) {
            const QString lower = key.toLower();
            if (!m_lowerIndex.contains(lower))
                m_lowerIndex.insert(lower, position);
        }
        return m_entries.back().second;
    }

    const V* find(const QString& key) const
    {
        const auto it = m_index.constFind(key);
        return it == m_index.cend() ? nullptr : &m_entries[*it].second;
    }

    // Exactly, else the first key (in insertion order) equal to it ignoring case.
    const V* findCi(const QString& key) const
    {
        if (const V* exact = find(key))
            return exact;
        if (m_entries.empty())
            return nullptr;
        if (!m_lowerValid) {
            m_lowerIndex.clear();
            m_lowerIndex.reserve(static_cast<qsizetype>(m_entries.size()));
            for (qsizetype i = 0; i < static_cast<qsizetype>(m_entries.size()); ++i) {
                const QString lower = m_entries[i].first.toLower();
                if (!m_lowerIndex.contains(lower))
                    m_lowerIndex.insert(lower, i);
            }
            m_lowerValid = true;
        }
        const auto it = m_lowerIndex.constFind(key.toLower());
        return it == m_lowerIndex.cend() ? nullptr : &m_entries[*it].second;
    }

    V value(const QString& key, const V& fallback = V{}) const
    {
        const V* v = find(key);
        return v ? *v : fallback;
    }
    V valueCi(const QString& key, const V& fallback = V{}) const
    {
        const V* v = findCi(key);
        return v ? *v : fallback;
    }

    bool contains(const QString& key) const { return m_index.contains(key); }
    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

    void clear()
    {
        m_entries.clear();
        m_index.clear();
        m_lowerIndex.clear();
        m_lowerValid = false;
    }

private:
    std::vector<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
    mutable QHash<QString, qsizetype> m_lowerIndex;
    mutable bool m_lowerValid = false;
};

}  // namespace kiv
