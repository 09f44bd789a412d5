// The delegated accounts page's list model: badges and lines per account, and a refresh applied
// as a diff by account id under QAbstractItemModelTester, with no reset.

#include "features/accounts/models/delegated_accounts_model.h"
#include "support/row_views.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace kiv;
using namespace kiv::test;

namespace {
// Builds a record straight from its parts, without a password or keys, since the model is tested
// without a provider. The name follows the id: "p" gives "user p".
DelegatedAccount account(const char* id, PillarAccess access, const char* email = "a@kiv.test")
{
    DelegatedAccount a;
    a.id = QString::fromLatin1(id);
    a.username = QStringLiteral("user ") + a.id;
    a.email = QString::fromLatin1(email);
    a.pillarAccess = std::move(access);
    return a;
}
}  // namespace

TEST(DelegatedAccountsModel, RowsShowBadgesAndLinesAndFollowTheLanguage)
{
    DelegatedAccountsModel model;
    // The empty address makes it a legacy account, and the flag below adds the pending badge, so
    // one row covers both cases.
    DelegatedAccount pending = account("p", {{Pillar::system, AccountType::editor}}, "");
    pending.mustChangePassword = true;
    model.setAccounts({pending, account("m", {{Pillar::system, AccountType::editor}, {Pillar::finance, AccountType::viewer}})});
    auto at = [&](int row, int role) { return model.index(row, 0).data(role); };
    EXPECT_EQ(at(0, Qt::DisplayRole).toString(), QStringLiteral("user p"));
    // With a single pillar, the pillar and the type are separate badges. Together with the pending
    // one that makes three, and there has to be a colour for each.
    EXPECT_EQ(at(0, DelegatedAccountsModel::BadgeTextsRole).toStringList(),
              (QStringList{"System Management", "Editor", "Pending first sign-in"}));
    EXPECT_EQ(at(0, DelegatedAccountsModel::BadgeColoursRole).toList().size(), 3);
    EXPECT_FALSE(at(0, DelegatedAccountsModel::HasEmailRole).toBool());
    EXPECT_EQ(at(0, DelegatedAccountsModel::EmailRole).toString(), QStringLiteral("No email - legacy account (cannot sign in)"));
    // With two pillars each badge joins a pillar to its own type, since one type badge could not
    // tell which pillar it belongs to.
    EXPECT_EQ(at(1, DelegatedAccountsModel::BadgeTextsRole).toStringList(),
              (QStringList{"System Management · Editor", "Financial Center · Viewer"}));
    EXPECT_EQ(at(1, DelegatedAccountsModel::EmailRole).toString(), QStringLiteral("a@kiv.test"));
    // An account with more than one pillar has no single icon of its own and takes the one for all
    // pillars.
    EXPECT_EQ(at(1, DelegatedAccountsModel::PillarIconRole).toString(), pillarIcon(Pillar::all));

    // Set up after the first fill, so it counts just what the language change does. The texts have
    // to change in place, because a reset would cost a view its selection and scroll position.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setStrings(AppStrings::forCode(QStringLiteral("ar")));
    EXPECT_NE(at(0, DelegatedAccountsModel::EmailRole).toString(), QStringLiteral("No email - legacy account (cannot sign in)"));
    EXPECT_EQ(resets.count(), 0);
}

TEST(DelegatedAccountsModel, ARefreshIsADiffByAccountId)
{
    DelegatedAccountsModel model;
    model.setAccounts({account("a", {{Pillar::system, AccountType::editor}}), account("b", {{Pillar::clients, AccountType::viewer}}),
                       account("c", {{Pillar::finance, AccountType::viewer}})});
    // Created after the first fill, so changes are counted from the refresh alone.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // b is deleted, c's authority is adjusted, d is created.
    expectDiffedUpdate(
        &model,
        [&] {
            model.setAccounts({account("a", {{Pillar::system, AccountType::editor}}),
                               account("c", {{Pillar::finance, AccountType::editor}}),
                               account("d", {{Pillar::system, AccountType::viewer}})});
        },
        {"a", "c", "d"});
    // Only c differs among the accounts that stay, so a single change is reported and a stays
    // silent. Its row is 1 and no longer 2, because the removal of b has already moved it up.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 1);
}
