/*
 * Keeps the designer's element positions as an ordered list between two JSON texts. parse() reads
 * the stored entries and then fills in missing printed elements; update() changes one entry and
 * toJsonText() writes them all. Each lookup goes through indexOf(), and the list's order is the
 * order of the written object.
 */
#include "card_design_layout.h"

#include "core/isolates/card_layout.h"

namespace kiv {

const QStringList& CardDesignLayout::elementKeys()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const QStringList keys = [] {
        QStringList k;
        for (CardElement e : kAllCardElements)
            k << CardLayout::elementName(e);
        return k;
    }();
    return keys;
}

LayoutField CardDesignLayout::defaultField(const QString& key)
{
    for (CardElement e : kAllCardElements) {
        if (CardLayout::elementName(e) == key) {
            const CardElementPlacement p = CardLayout::defaultPlacement(e);
            return {p.x, p.y, p.fontSize, p.color};
        }
    }
    // A key that names no printed element gets a default-constructed field.
    return {};
}

CardDesignLayout CardDesignLayout::parse(const QString& layoutJson)
{
    using Json = nlohmann::ordered_json;
    CardDesignLayout layout;
    // The false argument turns off parse exceptions: malformed text comes back as a discarded
    // value, tested on the next line.
    const Json root = Json::parse(layoutJson.toStdString(), nullptr, false);
    if (!root.is_discarded() && root.is_object()) {
        try {
            for (auto it = root.begin(); it != root.end(); ++it) {
                Entry entry{QString::fromStdString(it.key()), LayoutField::fromJson(it.value()), std::nullopt};
                // The raw JSON is kept for keys that are not drawn, since a LayoutField holds only
                // what fromJson() read from it.
                if (!elementKeys().contains(entry.key))
                    entry.carried = it.value();
                layout.m_entries.push_back(std::move(entry));
            }
        } catch (const std::exception&) {
            // One unreadable entry discards the stored positions as a whole.
            layout.m_entries.clear();
        }
    }
    // Runs after a failed read too: with the entries empty, it supplies defaults for the whole
    // set. Stored entries keep their places and missing ones follow them.
    for (const QString& key : elementKeys()) {
        if (!layout.contains(key))
            layout.m_entries.push_back({key, defaultField(key), std::nullopt});
    }
    return layout;
}

QString CardDesignLayout::toJsonText() const
{
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    // The carried JSON wins over the field, so update() has to drop it for a change to be written.
    for (const Entry& e : m_entries)
        root[e.key.toStdString()] = e.carried ? *e.carried : e.field.toJson();
    return QString::fromStdString(root.dump());
}

std::optional<LayoutField> CardDesignLayout::field(const QString& key) const
{
    const int i = indexOf(key);
    if (i < 0)
        return std::nullopt;
    return m_entries[std::size_t(i)].field;
}

void CardDesignLayout::update(const QString& key, const LayoutField& field)
{
    const int i = indexOf(key);
    if (i < 0)
        return;
    Entry& e = m_entries[std::size_t(i)];
    // An equal field leaves early, which keeps the carried JSON of an entry that did not really
    // change.
    if (e.field == field)
        return;
    e.field = field;
    e.carried.reset();
}

QStringList CardDesignLayout::keys() const
{
    QStringList out;
    for (const Entry& e : m_entries)
        out << e.key;
    return out;
}

int CardDesignLayout::indexOf(const QString& key) const
{
    // A linear search that returns the first match; -1 means absent, so callers must test it
    // before indexing.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].key == key)
            return int(i);
    }
    return -1;
}

}  // namespace kiv
