/*
 * Turns card templates into rows of finished, translated text and hands them to the keyed list
 * base. Both setters store their input and then rebuild all rows through apply(). The templates
 * are kept beside the rows because a change of language has to format them again. data() formats
 * nothing and only picks fields from a stored row.
 */
#include "blueprint_vault_model.h"

#include "core/utils/dart_format.h"

namespace kiv {

BlueprintVaultModel::BlueprintVaultModel(QObject* parent)
    : KeyedListModel(parent), m_strings(AppStrings::forCode(QStringLiteral("en")))
{
}

void BlueprintVaultModel::setStrings(const AppStrings& strings)
{
    m_strings = strings;
    apply();
}

void BlueprintVaultModel::setBlueprints(std::vector<CardTemplate> blueprints)
{
    m_blueprints = std::move(blueprints);
    apply();
}

BlueprintVaultRow BlueprintVaultModel::rowFor(const CardTemplate& b) const
{
    const AppStrings& s = m_strings;
    auto number = [](std::int64_t value) { return QString::number(value); };
    BlueprintVaultRow row;
    row.id = b.id;
    row.title = b.displayName();
    row.dataLine = s.cbVaultDataRow(number(b.dataLimit), b.dataUnit, number(b.activePeriod), b.activePeriodUnit,
                                    number(b.totalValidity), b.validityUnit);
    // A template without a sale price shows "0.00", the same as one priced at zero.
    row.pinLine = s.cbVaultPinRow(b.passwordType, b.passwordLength, DartFormat::toStringAsFixed(b.salePrice.value_or(0.0), 2));
    row.network = b.networkName;
    // Left unset without an image path, so that data() answers a null value instead of an empty
    // text.
    if (b.backgroundImagePath)
        row.background = s.cbCustomBg(b.backgroundFileName());
    row.colour = b.cardColor;
    row.customized = b.kivTemplateId.has_value();
    return row;
}

void BlueprintVaultModel::apply()
{
    std::vector<BlueprintVaultRow> rows;
    rows.reserve(m_blueprints.size());
    for (const CardTemplate& b : m_blueprints)
        rows.push_back(rowFor(b));
    setRows(std::move(rows));
}

QVariant BlueprintVaultModel::data(const QModelIndex& index, int role) const
{
    // No row is found for an index outside the list, and the view then gets an empty value.
    const BlueprintVaultRow* found = rowAt(index);
    if (!found)
        return {};
    const BlueprintVaultRow& row = *found;
    switch (role) {
    case Qt::DisplayRole: return row.title;
    case KeyRole: return row.id;
    case DataLineRole: return row.dataLine;
    case PinLineRole: return row.pinLine;
    case NetworkRole: return row.network;
    case BackgroundRole: return row.background ? QVariant(*row.background) : QVariant();
    case ColourRole: return QVariant::fromValue(row.colour);
    case CustomizedRole: return row.customized;
    default: return {};
    }
}

}  // namespace kiv
