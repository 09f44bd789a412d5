#pragma once
// The blueprints of one column of the blueprint vault (the operator's own, or those made from a
// preset slot), as a list whose rows hold what a vault card shows: the name, the data, time and
// PIN line, the network, the custom background, and the card's colour. The key role holds the
// blueprint's id. New lists (and a new language) are applied as a diff by id, never a reset.

#include "core/locale/app_strings.h"
#include "core/models/keyed_rows_model.h"
#include "core/domain/cards/card_template.h"

#include <optional>
#include <vector>

namespace kiv {

// What one vault card shows of its blueprint.
struct BlueprintVaultRow {
    QString id;
    QString title;
    QString dataLine;
    QString pinLine;
    QString network;
    std::optional<QString> background;
    std::uint32_t colour = 0;
    bool customized = false;

    bool operator==(const BlueprintVaultRow&) const = default;
};

class BlueprintVaultModel : public KeyedListModel<BlueprintVaultRow> {
    Q_OBJECT
public:
    enum Role {
        DataLineRole = Qt::UserRole + 10,
        PinLineRole,
        NetworkRole,
        // "Custom BG: <file>", null without a background image.
        BackgroundRole,
        // The card's colour as 0xAARRGGBB.
        ColourRole,
        // Made from a preset slot: a light card with a stripe of its colour.
        CustomizedRole,
    };

    explicit BlueprintVaultModel(QObject* parent = nullptr);

    void setStrings(const AppStrings& strings);
    void setBlueprints(std::vector<CardTemplate> blueprints);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    BlueprintVaultRow rowFor(const CardTemplate& blueprint) const;
    void apply();

    AppStrings m_strings;
    std::vector<CardTemplate> m_blueprints;
};

}  // namespace kiv
