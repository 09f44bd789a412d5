#pragma once
// Values bound into "IN (...)" conditions: one "?" per value, at most 900 values per statement
// (SQLite builds limit the number of bound parameters).

#include "sql_value.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <span>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace kiv {

inline constexpr std::size_t kMaxSqlInValues = 900;

// "?,?,?" for `count` values.
QString sqlPlaceholders(std::size_t count);

// Calls `fn(chunk)` for consecutive chunks of at most kMaxSqlInValues values, in order; nothing
// for an empty list. `values` is any container with contiguous data() and size() (std::vector,
// QList, QStringList).
template <typename Container, typename Fn>
void forEachSqlChunk(const Container& values, Fn&& fn, std::size_t chunkSize = kMaxSqlInValues)
{
    using T = std::remove_cvref_t<decltype(*values.data())>;
    const std::size_t total = std::size_t(values.size());
    for (std::size_t offset = 0; offset < total; offset += chunkSize) {
        const std::size_t size = std::min(chunkSize, total - offset);
        fn(std::span<const T>(values.data() + offset, size));
    }
}

// The chunk's values as arguments, after `leading` ones.
template <typename T>
SqlArgs sqlInArgs(std::span<const T> values, SqlArgs leading = {})
{
    leading.reserve(leading.size() + values.size());
    for (const T& value : values)
        leading.emplace_back(value);
    return leading;
}

// The values in their first order, each once (a card list that names a card twice moves it once).
template <typename T>
std::vector<T> distinctInOrder(const std::vector<T>& values)
{
    std::vector<T> distinct;
    std::unordered_set<T> seen;
    for (const T& value : values)
        if (seen.insert(value).second)
            distinct.push_back(value);
    return distinct;
}

}  // namespace kiv
