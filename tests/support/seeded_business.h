#pragma once
// A small resale business for the tests and pictures of the shops registry and its reports,
// written through the real repository as seen on `today`:
//  - three zones (North, South, East) in the preference store, and eight shops: five in the
//    zones, one in no zone; one with an empty address;
//  - fourteen months of sales (this month back to the same month of last year and one more),
//    collections and a return, in four card types ("T-500", "T-1000", "Card 2000" and the older
//    per-value count 250), free cards to two shops, a credit sale;
//  - shops last seen 1, 8, 15 and 25 days ago, one that paid more than it bought, one that
//    never traded;
//  - about 600 cards of five profiles on the shelf, some with the shops and some used, one
//    profile nearly out (low stock).
// Deterministic: no random numbers, every figure follows from `today`.

#include "core/domain/shops/shop.h"
#include "core/domain/shops/shop_transaction.h"

#include <QDateTime>
#include <QStringList>

#include <vector>

namespace kiv {
class AppDatabase;
class IClientsRepository;
class IFinancialRepository;
class Preferences;
}  // namespace kiv

namespace kiv::test {

struct SeededBusiness {
    static inline const QStringList kZones{QStringLiteral("North"), QStringLiteral("South"), QStringLiteral("East")};
    static inline const QStringList kProfiles{QStringLiteral("T-500"), QStringLiteral("T-1000"),
                                              QStringLiteral("Card 2000"), QStringLiteral("Gold 5GB"),
                                              QStringLiteral("Weekly")};
    // The shops by what they show.
    static inline const QString kSteady = QStringLiteral("shop-steady");      // active, pays nearly all
    static inline const QString kWeek = QStringLiteral("shop-week");          // 8 days, empty address
    static inline const QString kTwoWeeks = QStringLiteral("shop-two-weeks"); // 15 days
    static inline const QString kThreeWeeks = QStringLiteral("shop-three-weeks");  // 25 days
    static inline const QString kBehind = QStringLiteral("shop-behind");      // pays half, a return
    static inline const QString kOverpaid = QStringLiteral("shop-overpaid");  // paid more than bought
    static inline const QString kNever = QStringLiteral("shop-never");        // no zone, never traded
    static inline const QString kCredit = QStringLiteral("shop-credit");      // free cards, a credit sale

    QDateTime today;
    std::vector<Shop> shops;
    std::vector<ShopTransaction> entries;
    int cards = 0;
};

SeededBusiness seedBusiness(AppDatabase& db, IClientsRepository& clients, Preferences& preferences,
                            const QDateTime& today);

// The operator's own money over the same year, written through the real repository as seen on
// `today`: rent, salaries, internet and electricity each month, a few other categories now and
// then, two manual incomes a month and one of each today. Answers the records written
// (expenses, incomes). Deterministic.
std::pair<int, int> seedFinances(IFinancialRepository& finances, const QDateTime& today);

}  // namespace kiv::test
