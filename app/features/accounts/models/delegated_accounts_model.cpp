/*
 * Keeps the accounts themselves beside the rows derived from them, because the rows hold text in
 * the current language. Both setters store their input and call apply, which derives the whole
 * list again through rowFor and passes it to setRows. data answers from the stored rows; the note
 * for a missing e-mail is looked up at that moment.
 */
#include "delegated_accounts_model.h"

#include "core/theme/app_colors.h"
#include "features/accounts/utils/delegate_authority_rules.h"

namespace kiv {

// English stands in until setStrings is called, so accounts set before that still get texts.
DelegatedAccountsModel::DelegatedAccountsModel(QObject* parent)
    : KeyedListModel(parent), m_strings(AppStrings::forCode(QStringLiteral("en")))
{
}

void DelegatedAccountsModel::setStrings(const AppStrings& strings)
{
    m_strings = strings;
    apply();
}

void DelegatedAccountsModel::setAccounts(std::vector<DelegatedAccount> accounts)
{
    m_accounts = std::move(accounts);
    apply();
}

DelegatedAccountRow DelegatedAccountsModel::rowFor(const DelegatedAccount& account) const
{
    const AppStrings& s = m_strings;
    DelegatedAccountRow row;
    row.id = account.id;
    row.username = account.username;
    row.email = account.email;
    const Pillar pillar = account.pillar();
    row.pillarColour = pillarColor(pillar);
    row.pillarIcon = pillarIcon(pillar);
    // Up to one pillar entry gives two badges, the pillar and the type, each in its own colour.
    // With two entries there are two badges as well, but each joins pillar and type and takes the
    // pillar's colour.
    if (account.pillarAccess.size() <= 1) {
        row.badges.push_back({s.uadPillar(account.pillarLabel()), pillarColor(pillar)});
        row.badges.push_back({s.uadType(account.typeLabel()), accountTypeColor(account.accountType())});
    } else {
        for (const auto& [p, type] : account.pillarAccess)
            row.badges.push_back(
                {s.uadPillar(pillarLabel(p)) + QStringLiteral(" · ") + s.uadType(accountTypeLabel(type)), pillarColor(p)});
    }
    if (account.mustChangePassword)
        row.badges.push_back({s.uadPending(), AppColors::offline.rgba()});
    // The custom kind alone carries numbers, the granted and total counts; the others are fixed
    // phrases.
    const AuthoritySummary a = authoritySummaryOf(account);
    switch (a.kind) {
    case AuthoritySummary::Kind::custom: row.summary = s.uadAuthCustom(a.granted, a.total); break;
    case AuthoritySummary::Kind::fullEdit: row.summary = s.uadAuthFullEdit(); break;
    case AuthoritySummary::Kind::fullView: row.summary = s.uadAuthFullView(); break;
    case AuthoritySummary::Kind::fullMixed: row.summary = s.uadAuthFullMixed(); break;
    }
    return row;
}

void DelegatedAccountsModel::apply()
{
    std::vector<DelegatedAccountRow> rows;
    rows.reserve(m_accounts.size());
    for (const DelegatedAccount& a : m_accounts)
        rows.push_back(rowFor(a));
    setRows(std::move(rows));
}

QVariant DelegatedAccountsModel::data(const QModelIndex& index, int role) const
{
    const DelegatedAccountRow* found = rowAt(index);
    if (!found)
        return {};
    const DelegatedAccountRow& row = *found;
    switch (role) {
    case Qt::DisplayRole: return row.username;
    case KeyRole: return row.id;
    // The row keeps the address empty, which lets HasEmailRole tell a real address from the note.
    case EmailRole: return row.email.isEmpty() ? m_strings.uadNoEmail() : row.email;
    case HasEmailRole: return !row.email.isEmpty();
    case PillarColourRole: return QVariant::fromValue(row.pillarColour);
    case PillarIconRole: return row.pillarIcon;
    case BadgeTextsRole: {
        QStringList texts;
        for (const auto& b : row.badges)
            texts << b.text;
        return texts;
    }
    // Built in the same order as BadgeTextsRole, so colour i belongs to text i.
    case BadgeColoursRole: {
        QVariantList colours;
        for (const auto& b : row.badges)
            colours << QVariant::fromValue(b.colour);
        return colours;
    }
    case SummaryRole: return row.summary;
    default: return {};
    }
}

}  // namespace kiv
