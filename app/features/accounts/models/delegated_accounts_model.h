#pragma once
// The delegated accounts as a list for the accounts page: per account its name, e-mail (or the
// legacy account's note), the colour and icon of its pillar, its badges (pillar and type, one per
// pillar when it holds several, and the pending first sign-in) and its authority in one line.
// The key role holds the account's id. New lists (and a new language) are applied as a diff by
// id, never a reset.

#include "core/domain/accounts/delegated_account.h"
#include "core/locale/app_strings.h"
#include "core/models/keyed_rows_model.h"

#include <cstdint>
#include <vector>

namespace kiv {

// What one account's card shows.
struct DelegatedAccountRow {
    struct Badge {
        QString text;
        std::uint32_t colour = 0;
        bool operator==(const Badge&) const = default;
    };
    QString id;
    QString username;
    QString email;  // empty for a legacy account
    std::uint32_t pillarColour = 0;
    QString pillarIcon;
    std::vector<Badge> badges;
    QString summary;

    bool operator==(const DelegatedAccountRow&) const = default;
};

class DelegatedAccountsModel : public KeyedListModel<DelegatedAccountRow> {
    Q_OBJECT
public:
    enum Role {
        // The address, or the note of an account without one.
        EmailRole = Qt::UserRole + 10,
        HasEmailRole,
        PillarColourRole,  // 0xAARRGGBB
        PillarIconRole,    // a Material Symbols name
        BadgeTextsRole,    // QStringList
        BadgeColoursRole,  // QVariantList of 0xAARRGGBB
        SummaryRole,
    };

    explicit DelegatedAccountsModel(QObject* parent = nullptr);

    void setStrings(const AppStrings& strings);
    void setAccounts(std::vector<DelegatedAccount> accounts);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    DelegatedAccountRow rowFor(const DelegatedAccount& account) const;
    void apply();

    AppStrings m_strings;
    std::vector<DelegatedAccount> m_accounts;
};

}  // namespace kiv
