#pragma once
// The element layout as the card designer edits it: element key to LayoutField in the stored
// order. Reading it always yields the eight printed elements (missing ones take their defaults,
// appended in the printing order); other stored keys are carried along and written back as they
// were. A text that is not a JSON object of element objects counts as "{}".

#include "core/domain/cards/layout_field.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kiv {

class CardDesignLayout {
public:
    // The eight printed elements in the order they are drawn.
    static const QStringList& elementKeys();
    static LayoutField defaultField(const QString& key);

    static CardDesignLayout parse(const QString& layoutJson);
    // Every entry in its order, as one JSON object.
    QString toJsonText() const;

    std::optional<LayoutField> field(const QString& key) const;
    bool contains(const QString& key) const { return indexOf(key) >= 0; }
    // Replaces the field of a present key; does nothing for a missing one.
    void update(const QString& key, const LayoutField& field);
    QStringList keys() const;

    bool operator==(const CardDesignLayout&) const = default;

private:
    struct Entry {
        QString key;
        LayoutField field;
        // The stored object of a key the designer does not draw, written back as it came.
        std::optional<nlohmann::ordered_json> carried;
        bool operator==(const Entry&) const = default;
    };
    int indexOf(const QString& key) const;

    std::vector<Entry> m_entries;
};

}  // namespace kiv
