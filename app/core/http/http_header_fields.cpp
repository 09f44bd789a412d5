/*
 * Keeps the fields in one vector in the order of arrival and finds them by a linear scan that
 * ignores ASCII case. add() lets a name repeat; value() then gives the first match, values() all
 * of them, and hasToken() searches the comma-separated parts of all. set() brings a name back to a
 * single entry.
 */
#include "http_header_fields.h"

namespace kiv {

namespace {
bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
}  // namespace

void HttpHeaderFields::add(QByteArray name, QByteArray value)
{
    m_entries.emplace_back(std::move(name), std::move(value));
}

void HttpHeaderFields::set(const QByteArray& name, QByteArray value)
{
    auto first = m_entries.end();
    // The first match is overwritten in place and later ones are erased: setting A in [A, B, a]
    // leaves [A, B]. The kept entry retains its old spelling of the name.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!sameName(it->first, name)) {
            ++it;
        } else if (first == m_entries.end()) {
            it->second = std::move(value);
            first = it++;
        } else {
            // Erasing invalidates only iterators from this point on, so `first`, which lies
            // earlier, stays usable.
            it = m_entries.erase(it);
        }
    }
    if (first == m_entries.end())
        m_entries.emplace_back(name, std::move(value));
}

void HttpHeaderFields::remove(const QByteArray& name)
{
    std::erase_if(m_entries, [&](const Entry& e) { return sameName(e.first, name); });
}

bool HttpHeaderFields::contains(const QByteArray& name) const
{
    return value(name).has_value();
}

std::optional<QByteArray> HttpHeaderFields::value(const QByteArray& name) const
{
    for (const Entry& e : m_entries)
        if (sameName(e.first, name))
            return e.second;
    return std::nullopt;
}

QList<QByteArray> HttpHeaderFields::values(const QByteArray& name) const
{
    QList<QByteArray> found;
    for (const Entry& e : m_entries)
        if (sameName(e.first, name))
            found << e.second;
    return found;
}

bool HttpHeaderFields::hasToken(const QByteArray& name, const QByteArray& token) const
{
    for (const Entry& e : m_entries) {
        if (!sameName(e.first, name))
            continue;
        for (const QByteArray& part : e.second.split(','))
            if (sameName(part.trimmed(), token))
                return true;
    }
    return false;
}

}  // namespace kiv
