/*
 * Builds a fixed resale business and a year of operator finances, and stores both through the
 * repositories and database it is handed. seedBusiness() expands the plan table into dated ledger
 * entries, adds a few special entries by hand, saves shops and then entries, and finally inserts
 * the cards in one batch. The returned SeededBusiness holds the same shops and entries that were
 * saved, so a test can work out expected figures from it. seedFinances() is independent of it and
 * shares no state. Both derive every date from the caller's today.
 */
#include "seeded_business.h"

#include "support/test_helpers.h"

#include "core/config/preferences.h"
#include "core/data/local/app_database.h"
#include "core/data/local/tables/vouchers_table.h"
#include "core/repositories/i_clients_repository.h"
#include "core/repositories/i_financial_repository.h"
#include "features/clients_registry/data/clients_provider.h"

#include <cmath>

namespace kiv::test {

namespace {

// One row of the plan table. The rows are filled by position, so the order of the fields must
// match the table.
struct ShopPlan {
    QString id;
    QString name;
    QString zone;
    QString address;
    int lastSeenDaysAgo;  // -1: never traded
    double collected;     // the share of each sale paid at once
    // The base number n; visits add 0, 2, 4, 6 or 8 to it in turn.
    int cardsPerSale;
    int offsetDays;       // where its round of visits starts
};

const std::vector<ShopPlan>& plans()
{
    // Built at the first call, so the table does not depend on the order in which the static
    // strings it copies from other classes are initialised.
    static const std::vector<ShopPlan> shops{
        {SeededBusiness::kSteady, QStringLiteral("Al Noor Market"), QStringLiteral("North"), QStringLiteral("12 Palm Street"), 1, 0.98, 24, 0},
        {SeededBusiness::kWeek, QStringLiteral("Blue Sky Phones"), QStringLiteral("North"), QString(), 8, 0.92, 14, 2},
        {SeededBusiness::kTwoWeeks, QStringLiteral("City Corner"), QStringLiteral("South"), QStringLiteral("Souq Road 4"), 15, 0.85, 12, 4},
        {SeededBusiness::kThreeWeeks, QStringLiteral("Desert Rose"), QStringLiteral("South"), QStringLiteral("Old Town Square"), 25, 0.75, 10, 1},
        {SeededBusiness::kBehind, QStringLiteral("East Gate Cafe"), QStringLiteral("East"), QStringLiteral("Gate 3, East Mall"), 2, 0.50, 18, 3},
        {SeededBusiness::kOverpaid, QStringLiteral("Falcon Net"), QStringLiteral("East"), QStringLiteral("Airport Road 9"), 4, 1.08, 8, 5},
        {SeededBusiness::kNever, QStringLiteral("Green Valley"), ClientsProvider::kNoLocation, QStringLiteral("Valley Road"), -1, 0, 0, 0},
        {SeededBusiness::kCredit, QStringLiteral("Harbor Kiosk"), QStringLiteral("North"), QStringLiteral("Pier 2"), 3, 0.88, 16, 6},
    };
    return shops;
}

// Packs one ledger row. The amounts are taken as given and not checked against the counts, so a
// caller that changes a count must change total or cost with it. Rows with older counts pass them
// as legacy and leave kiv unset.
ShopTransaction ledgerEntry(const QString& id, const QString& shop, const QDateTime& date, double total, double received,
                            TransactionType type, double cost, std::optional<KivCounts> kiv, CardCounts legacy = {})
{
    return ShopTransaction({.id = id,
                            .shopId = shop,
                            .cardCounts = std::move(legacy),
                            .totalAmount = total,
                            .amountReceived = received,
                            .costOfGoodsSold = cost,
                            .date = date,
                            .type = type,
                            .kivCounts = std::move(kiv)});
}

}  // namespace

// Expects stores without these ids, since shop, entry and card ids come out the same on each run.
SeededBusiness seedBusiness(AppDatabase& db, IClientsRepository& clients, Preferences& preferences, const QDateTime& today)
{
    SeededBusiness business;
    business.today = today;
    preferences.setStringList(ClientsProvider::kLocationsKey, SeededBusiness::kZones);

    // Fourteen months: this one back to the month before the same month of last year.
    const QDate first = QDate(today.date().year(), today.date().month(), 1).addMonths(-13);
    int serial = 0;
    // The serial runs on across all shops and is never reset, which keeps the ids unique: the
    // first is shop-steady-e0001, and the next shop continues where the previous one stopped.
    const auto nextId = [&](const QString& shop) { return shop + QStringLiteral("-e%1").arg(++serial, 4, 10, QLatin1Char('0')); };
    for (const ShopPlan& plan : plans()) {
        std::optional<QDateTime> last;
        if (plan.lastSeenDaysAgo >= 0) {
            const QDateTime end = QDateTime(today.date().addDays(-plan.lastSeenDaysAgo), QTime(10, 0));
            std::vector<QDateTime> visits;
            // A visit every nine days, strictly before the last one. The last visit is appended
            // separately, so it falls exactly lastSeenDaysAgo days back and is not doubled when
            // the nine-day step lands on it.
            for (QDate d = first.addDays(plan.offsetDays); QDateTime(d, QTime(10, 0)) < end; d = d.addDays(9))
                visits.push_back(QDateTime(d, QTime(10, 0)));
            visits.push_back(end);
            for (std::size_t v = 0; v < visits.size(); ++v) {
                // For the steady shop n cycles through 24, 26, 28, 30 and 32, so its sales differ
                // without random numbers.
                const int n = plan.cardsPerSale + int(v % 5) * 2;
                double total = 0;
                std::optional<KivCounts> kiv;
                CardCounts legacy;
                // An entry carries either the older counts or the named card counts, never both.
                // With n = 24 the older form totals 250 × 24 + 500 × 12 = 12000.
                if (visits[v].date() < first.addMonths(3)) {
                    // The first months were booked with the older per-value counts.
                    legacy = CardCounts{{250, n}, {500, n / 2}};
                    total = 250.0 * n + 500.0 * (n / 2);
                } else {
                    kiv = KivCounts{{QStringLiteral("T-500"), n}, {QStringLiteral("T-1000"), n / 3}};
                    total = 500.0 * n + 1000.0 * (n / 3);
                    // Every fourth visit adds two cards at 2000. For the steady shop's visit 20, n
                    // is 24, so the total is 12000 + 8000 + 4000 = 24000.
                    if (v % 4 == 0) {
                        kiv->set(QStringLiteral("Card 2000"), 2);
                        total += 4000;
                    }
                }
                // Rounded to a whole amount: 24000 at 0.98 gives 23520. A share above 1 makes the
                // shop pay more than it bought.
                const double received = std::round(total * plan.collected);
                business.entries.push_back(ledgerEntry(nextId(plan.id), plan.id, visits[v], total, received,
                                                       TransactionType::sale, 0, kiv, legacy));
            }
            // Stays unset for a shop that never traded, which also gets no entries from this loop.
            last = visits.back();
        }
        // The phone number uses the size before this insertion, so the first shop gets 777 000
        // 001.
        business.shops.push_back(Shop({.id = plan.id,
                                       .name = plan.name,
                                       .address = plan.address,
                                       .location = plan.zone,
                                       .ownerName = QStringLiteral("Owner of ") + plan.name,
                                       .ownerPhone = QStringLiteral("777 000 %1").arg(business.shops.size() + 1, 3, 10, QLatin1Char('0')),
                                       .lastTransactionDate = last}));
    }

    // A return of cards, a collection of an old balance, free cards and a credit sale.
    const QDateTime recent = QDateTime(today.date().addDays(-5), QTime(16, 30));
    // Four cards at 500 come back, hence a total of -2000. This and the entries below are older
    // than their shop's last regular visit, so lastTransactionDate already set above remains the
    // latest date; an entry moved closer to today could break that.
    business.entries.push_back(ledgerEntry(nextId(SeededBusiness::kBehind), SeededBusiness::kBehind, recent, -2000, 0,
                                           TransactionType::sale, 0, KivCounts{{QStringLiteral("T-500"), -4}}));
    // Nothing is sold here, only 6000 received, so the counts are present but empty, unlike the
    // unset counts of the older entries.
    business.entries.push_back(ledgerEntry(nextId(SeededBusiness::kBehind), SeededBusiness::kBehind,
                                           recent.addDays(-20), 0, 6000, TransactionType::sale, 0, KivCounts{}));
    // Free cards have no total and nothing received; their value goes into the cost, here 5 × 500
    // = 2500.
    business.entries.push_back(ledgerEntry(nextId(SeededBusiness::kCredit), SeededBusiness::kCredit,
                                           recent.addDays(-30), 0, 0, TransactionType::promotion, 2500,
                                           KivCounts{{QStringLiteral("T-500"), 5}}));
    business.entries.push_back(ledgerEntry(nextId(SeededBusiness::kSteady), SeededBusiness::kSteady,
                                           recent.addDays(-60), 0, 0, TransactionType::promotion, 3000,
                                           KivCounts{{QStringLiteral("T-1000"), 2}, {QStringLiteral("T-500"), 2}}));
    // Five cards at 1000 with nothing received, so the whole 5000 stays owed.
    business.entries.push_back(ledgerEntry(nextId(SeededBusiness::kCredit), SeededBusiness::kCredit,
                                           recent.addDays(-3), 5000, 0, TransactionType::creditSale, 0,
                                           KivCounts{{QStringLiteral("T-1000"), 5}}));

    // Shops go first, so each entry refers to a shop that is already stored.
    for (const Shop& shop : business.shops)
        sync(clients.saveShop(shop));
    for (const ShopTransaction& entry : business.entries)
        sync(clients.saveTransaction(entry));

    // The shelf: five profiles, one nearly out.
    const int counts[] = {200, 180, 6, 120, 100};
    std::vector<VouchersCompanion> cards;
    // The counts are matched to kProfiles by index, so a new profile needs a number here and in
    // usedCounts, or the loops read past the arrays. Shelf codes start with the profile number 1
    // to 5, as in 1000001; held cards start with 9 and used ones with 8, so the three groups
    // cannot collide.
    for (int p = 0; p < SeededBusiness::kProfiles.size(); ++p)
        for (int i = 1; i <= counts[p]; ++i)
            cards.push_back(VouchersCompanion::insert(QStringLiteral("seed-%1").arg(p),
                                                      QStringLiteral("%1%2").arg(p + 1).arg(i, 6, 10, QLatin1Char('0')),
                                                      QStringLiteral("hash"), SeededBusiness::kProfiles[p]));
    // Cards the shops hold (status 1) and cards used (status 2): the shops' pills, and the low
    // profile, whose few shelf cards are a small share of all it made.
    const struct {
        QString shop;
        int profile;
        int count;
    } held[] = {{SeededBusiness::kSteady, 0, 12},  {SeededBusiness::kSteady, 1, 6},  {SeededBusiness::kSteady, 2, 2},
                {SeededBusiness::kSteady, 3, 4},   {SeededBusiness::kWeek, 4, 3},    {SeededBusiness::kTwoWeeks, 0, 5},
                {SeededBusiness::kBehind, 0, 8},   {SeededBusiness::kBehind, 2, 12}, {SeededBusiness::kCredit, 1, 4},
                {SeededBusiness::kOverpaid, 3, 0}};
    // Runs on from the held cards into the used ones: 56 held cards end at 9000056, and the first
    // used card is 8000057.
    int cardNo = 0;
    for (const auto& h : held)
        for (int i = 0; i < h.count; ++i) {
            VouchersCompanion c = VouchersCompanion::insert(QStringLiteral("seed-held"), QStringLiteral("9%1").arg(++cardNo, 6, 10, QLatin1Char('0')),
                                                            QStringLiteral("hash"), SeededBusiness::kProfiles[h.profile]);
            c.status = 1;
            c.assignedShopId = h.shop;
            cards.push_back(c);
        }
    // The third profile ends with 6 cards on the shelf, 14 held and 30 used, so 12 percent of its
    // 50 cards are left.
    const int usedCounts[] = {30, 12, 30, 8, 5};
    for (int p = 0; p < SeededBusiness::kProfiles.size(); ++p)
        for (int i = 0; i < usedCounts[p]; ++i) {
            VouchersCompanion c = VouchersCompanion::insert(QStringLiteral("seed-used"), QStringLiteral("8%1").arg(++cardNo, 6, 10, QLatin1Char('0')),
                                                            QStringLiteral("hash"), SeededBusiness::kProfiles[p]);
            c.status = 2;
            cards.push_back(c);
        }
    // Counts shelf, held and used cards together: 606 + 56 + 85 = 747.
    business.cards = int(cards.size());
    sync(db.run([cards](DbSession& s) { s.insertAll(cards); }));
    return business;
}

// Returns the number of saves made, which depends on the day of the month. With today at noon on
// the 30th, it is 58 expenses and 25 incomes.
std::pair<int, int> seedFinances(IFinancialRepository& finances, const QDateTime& today)
{
    const QString hash = QStringLiteral("SYSTEM_AUTO");
    int expenses = 0, incomes = 0;
    // The counter supplies both the record id and the returned total. An empty note is stored as
    // no note at all.
    auto expense = [&](const QDateTime& at, ExpenseType type, double amount, const QString& note) {
        sync(finances.saveExpense({QStringLiteral("seed-exp-%1").arg(++expenses), at, type, amount,
                                   note.isEmpty() ? std::nullopt : std::optional<QString>(note)},
                                  hash));
    };
    auto income = [&](const QDateTime& at, double amount, const QString& note) {
        sync(finances.saveIncome({QStringLiteral("seed-inc-%1").arg(++incomes), at, amount, note, std::nullopt}, hash));
    };
    const QDate first(today.date().year(), today.date().month(), 1);
    // Twelve months, oldest first; back is the distance from the current month and also varies the
    // amounts and the occasional costs.
    for (int back = 11; back >= 0; --back) {
        const QDate month = first.addMonths(-back);
        // Clamps to the month's length, so a day such as 31 would still give a valid date in
        // February.
        auto day = [&](int d, int hour = 10) {
            return QDateTime(QDate(month.year(), month.month(), std::min(d, month.daysInMonth())), QTime(hour, 0));
        };
        // Only the current month can be cut short. Each later record has its own check, so nothing
        // is dated after today; before 10:00 on the 1st the whole month is skipped.
        if (day(1) > today)
            continue;
        expense(day(1), ExpenseType::rent, 4500, QStringLiteral("Office rent"));
        if (day(5) <= today)
            expense(day(5), ExpenseType::internet, 1200 + 25 * (back % 3), QStringLiteral("Uplink"));
        if (day(10) <= today)
            expense(day(10), ExpenseType::electricity, 800 + 40 * (back % 4), QString());
        if (day(25) <= today)
            expense(day(25), ExpenseType::salaries, 6000, QStringLiteral("Two technicians"));
        // Falls in months 0, 3, 6 and 9 back. The two costs below use other remainders: 1, 5 and 9
        // back for printing, 2 and 7 back for hardware.
        if (back % 3 == 0 && day(14) <= today)
            expense(day(14), ExpenseType::maintenance, 650, QStringLiteral("Tower repair"));
        if (back % 4 == 1 && day(18) <= today)
            expense(day(18), ExpenseType::cardProduction, 900, QStringLiteral("Printing run"));
        if (back % 5 == 2 && day(20) <= today)
            expense(day(20), ExpenseType::hardware, 2400, QStringLiteral("Two access points"));
        if (day(8) <= today)
            income(day(8), 1500 + 100 * (back % 3), QStringLiteral("Installation fees"));
        if (day(22) <= today)
            income(day(22), 700, QStringLiteral("Router rental"));
    }
    // Counted back from today itself, so these two exist whatever the day of the month and are
    // never in the future.
    expense(today.addSecs(-3600), ExpenseType::operational, 150, QStringLiteral("Fuel"));
    income(today.addSecs(-7200), 350, QStringLiteral("Walk-in sales"));
    return {expenses, incomes};
}

}  // namespace kiv::test
