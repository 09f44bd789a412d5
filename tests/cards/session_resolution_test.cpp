// Session-to-template resolution and the online sales figures: tables of cases.

#include "features/cards/utils/session_template_resolver.h"
#include "features/vending/utils/sales_calculator.h"

#include <gtest/gtest.h>

#include <time.h>

using namespace kiv;

namespace {

// Checks how an active session is matched to a card template, how a template's limits become
// megabytes and seconds, and how online sales add up per profile and period. The small builders
// here make the inputs, with a template's id falling back to its name. For the session tests,
// templates and stored cards are first indexed by buildTemplateByName and buildVoucherByUsername,
// and resolveSessionTemplate works on those indexes. The sales test fixes the time zone before it
// makes any date.
CardTemplate named(const QString& name, const QString& id = {})
{
    CardTemplate t;
    t.id = id.isEmpty() ? name : id;
    t.cardName = name;
    return t;
}

// A profile of nullopt stands for a session that names none, which is a different case from an
// empty or unknown name.
ActiveSession session(const QString& user, std::optional<QString> profile)
{
    ActiveSession s;
    s.username = user;
    s.profile = std::move(profile);
    return s;
}

// Fills the fields that the resolver carries over into a voucher. The sequence number is left
// unset on purpose, and a check below relies on it.
VoucherRecord storedCard(const QString& user, const QString& profile)
{
    VoucherRecord r;
    r.id = 42;
    r.username = user;
    r.hashedPin = QStringLiteral("pbkdf2$10000$salt$key");
    r.profileName = profile;
    r.batchId = QStringLiteral("B1");
    r.price = 300;
    r.provisioningEngine = QStringLiteral("hotspot");
    return r;
}

// Changes the time zone of the whole process for one scope. The destructor also runs when a fatal
// assertion leaves the test early, so later tests get their old zone back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) : m_previous(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps the zone it has read, so it must be told to read TZ again.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // A variable that was unset and one set to nothing both read as empty, so the flag decides
        // whether to restore or remove it.
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_had;
};

}  // namespace

TEST(SessionTemplateResolver, MatchesExactlyThenByTheStoredCardThenLoosely)
{
    // The order matters: when the loose match fits several templates, the first one wins.
    const std::vector<CardTemplate> list = {named(QStringLiteral("Gold Plan"), QStringLiteral("g")), named(QStringLiteral("Silver")),
                                            named(QStringLiteral("Def"))};
    const TemplateByName templates = buildTemplateByName(list);
    const VoucherByUsername cards = buildVoucherByUsername({storedCard(QStringLiteral("1234"), QStringLiteral("Silver"))});

    struct Case {
        QString user;
        std::optional<QString> profile;
        QString expected;  // empty: no template
    };
    // An exact name comes first. For user 1234, "default" has no exact match, so the stored card's
    // Silver wins over the loose "Def"; user x has no card and gets "Def", which "default"
    // contains. Without its separators "gold-plan-new" contains "Gold Plan". "- _" shrinks to
    // nothing, which fits every name, so the first template is taken. No profile, or one that fits
    // nowhere, gives no template.
    const std::vector<Case> table = {
        {QStringLiteral("x"), QStringLiteral("Gold Plan"), QStringLiteral("Gold Plan")},
        {QStringLiteral("x"), QStringLiteral("gold-plan-new"), QStringLiteral("Gold Plan")},
        {QStringLiteral("1234"), QStringLiteral("default"), QStringLiteral("Silver")},
        {QStringLiteral("x"), QStringLiteral("default"), QStringLiteral("Def")},
        {QStringLiteral("x"), std::nullopt, QString()},
        {QStringLiteral("x"), QStringLiteral("- _"), QStringLiteral("Gold Plan")},
        {QStringLiteral("x"), QStringLiteral("bronze"), QString()},
    };
    for (const Case& c : table) {
        const auto r = resolveSessionTemplate(session(c.user, c.profile), templates, cards);
        EXPECT_EQ(r.cardTemplate ? r.cardTemplate->cardName : QString(), c.expected)
            << c.user.toStdString() << " " << c.profile.value_or(QStringLiteral("<none>")).toStdString();
    }

    const auto r = resolveSessionTemplate(session(QStringLiteral("1234"), QStringLiteral("default")), templates, cards);
    ASSERT_TRUE(r.voucher);
    // The voucher's password field holds the stored hash here, not the PIN, so it must not be
    // shown or sent as one.
    EXPECT_EQ(r.voucher->password, QStringLiteral("pbkdf2$10000$salt$key"));
    EXPECT_EQ(r.voucher->id, QStringLiteral("42"));
    EXPECT_EQ(r.voucher->batchName, QStringLiteral("B1"));
    // The record had no sequence number, and the voucher leaves it empty instead of making one up.
    EXPECT_FALSE(r.voucher->sequenceNumber);

    // A template whose reduced name is empty matches every profile that reaches the loose match.
    const TemplateByName blank = buildTemplateByName({named(QStringLiteral("--"))});
    EXPECT_TRUE(resolveSessionTemplate(session(QStringLiteral("x"), QStringLiteral("anything")), blank, {}).cardTemplate);
}

TEST(SessionTemplateResolver, ALaterTemplateOfTheSameNameWinsAtTheFirstPosition)
{
    // Keys are lower-cased names, so "GOLD" replaces the content of "Gold" but keeps its place
    // before Silver. That place counts, because the loose match goes by order.
    const TemplateByName templates =
        buildTemplateByName({named(QStringLiteral("Gold"), QStringLiteral("1")), named(QStringLiteral("Silver")),
                             named(QStringLiteral("GOLD"), QStringLiteral("2"))});
    ASSERT_EQ(templates.size(), 2u);
    EXPECT_EQ(templates.begin()->first, QStringLiteral("gold"));
    EXPECT_EQ(templates.begin()->second.id, QStringLiteral("2"));
}

TEST(SessionTemplateResolver, LimitsInMegabytesAndSeconds)
{
    struct Case {
        std::int64_t data;
        QString dataUnit;
        std::int64_t period;
        QString periodUnit;
        std::int64_t validity;
        QString validityUnit;
        TemplateLimits expected;
    };
    // 500 KB is 500 / 1024 = 0.48828125 MB, and 1 TB is 1024² MB. A month is 30 × 86,400 =
    // 2,592,000 s. An unknown unit counts as hours, so 5 fortnights give 5 × 3,600 = 18,000 s.
    // Zero means unlimited and stays 0 in the figures, while the label spells it out. Labels keep
    // the units as they were written.
    const std::vector<Case> table = {
        {500, QStringLiteral("KB"), 1, QStringLiteral("Months"), 3, QStringLiteral("Hours"),
         {QStringLiteral("T · 500KB / 1Months · valid 3Hours"), 0.48828125, 2'592'000, 10'800}},
        {2, QStringLiteral("gb"), 2, QStringLiteral("weeks"), 1, QStringLiteral("Days"),
         {QStringLiteral("T · 2gb / 2weeks · valid 1Days"), 2048, 1'209'600, 86'400}},
        {1, QStringLiteral("TB"), 5, QStringLiteral("fortnights"), 90, QStringLiteral("minutes"),
         {QStringLiteral("T · 1TB / 5fortnights · valid 90minutes"), 1'048'576, 18'000, 5'400}},
        {7, QStringLiteral("MB"), 0, QStringLiteral("open"), 0, QStringLiteral("Hours"),
         {QStringLiteral("T · 7MB / Unlimited Time · valid Unlimited"), 7, 0, 0}},
        {0, QStringLiteral("GB"), 0, QStringLiteral("Days"), 0, QStringLiteral("Hours"),
         {QStringLiteral("T · Unlimited Data / Unlimited Time · valid Unlimited"), 0, 0, 0}},
    };
    for (const Case& c : table) {
        CardTemplate t = named(QStringLiteral("T"));
        t.dataLimit = c.data;
        t.dataUnit = c.dataUnit;
        t.activePeriod = c.period;
        t.activePeriodUnit = c.periodUnit;
        t.totalValidity = c.validity;
        t.validityUnit = c.validityUnit;
        EXPECT_EQ(computeLimitsFromTemplate(t), c.expected) << c.expected.label.toStdString();
    }
}

TEST(SalesCalculator, PeriodsStartAtLocalMidnight)
{
    // Aden has no daylight saving time, so local midnight is the same whatever zone the machine is
    // in. This has to stand before the first QDateTime below.
    ScopedTimeZone zone("Asia/Aden");
    auto sale = [](std::optional<QString> profile, double amount, QDateTime at) {
        OnlineVendingSaleRecord r;
        r.profileName = std::move(profile);
        r.amountPaid = amount;
        r.createdAt = at;
        return r;
    };
    // No sales give no rows at all, not a row of zeros.
    EXPECT_TRUE(SalesCalculator::computeSalesBreakdown({}).empty());

    struct Case {
        QDate today;
        QDateTime at;
        ProfileSalesBreakdown expected;
    };
    const QDate mid(2026, 5, 14);
    // Each pair is count and amount, for the day, the month, the year and all time. One second
    // before midnight drops a sale out of the day; on 1 May it also leaves the month, and on 1
    // January the year as well, so only the total keeps it. The last case lies three days ahead
    // and still counts everywhere: the periods have a start but no end.
    const std::vector<Case> table = {
        {mid, QDateTime(mid, QTime(0, 0)), {1, 10, 1, 10, 1, 10, 1, 10}},
        {mid, QDateTime(mid, QTime(0, 0)).addSecs(-1), {0, 0, 1, 10, 1, 10, 1, 10}},
        {QDate(2026, 5, 1), QDateTime(QDate(2026, 5, 1), QTime(0, 0)).addSecs(-1), {0, 0, 0, 0, 1, 10, 1, 10}},
        {QDate(2026, 1, 1), QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(-1), {0, 0, 0, 0, 0, 0, 1, 10}},
        {mid, QDateTime(mid.addDays(3), QTime(9, 0)), {1, 10, 1, 10, 1, 10, 1, 10}},
    };
    for (const Case& c : table) {
        // The clock stands at 15:30, so a sale at 00:00 counts as today's only if the day begins
        // at midnight and not at the current time.
        const auto figures = SalesCalculator::computeSalesBreakdown({sale(QStringLiteral("Gold"), 10, c.at)},
                                                                    QDateTime(c.today, QTime(15, 30)));
        ASSERT_EQ(figures.size(), 1u);
        EXPECT_EQ(figures[0].second, c.expected) << c.at.toString(Qt::ISODate).toStdString();
    }

    const auto figures = SalesCalculator::computeSalesBreakdown(
        {sale(QStringLiteral("Gold"), 500, QDateTime(mid, QTime(8, 0))), sale(std::nullopt, 7, QDateTime(mid, QTime(9, 0))),
         sale(QStringLiteral("Gold"), 300, QDateTime(QDate(2025, 12, 31), QTime(23, 0)))},
        QDateTime(mid, QTime(12, 0)));
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(figures[0].first, QStringLiteral("Gold"));
    // The sale of 31 December 2025 adds to the total only: 500 + 300 = 800. The two Gold sales are
    // grouped although another one stands between them.
    EXPECT_EQ(figures[0].second, (ProfileSalesBreakdown{1, 500, 1, 500, 1, 500, 2, 800}));
    // A sale without a profile is not dropped but collected under this name.
    EXPECT_EQ(figures[1].first, QStringLiteral("Unknown"));
    EXPECT_EQ(figures[1].second.totalAmount, 7);
}
