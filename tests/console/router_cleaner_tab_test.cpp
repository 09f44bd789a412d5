// The router cleaner tab's state over a real database: when the delete is allowed, the date
// bound (also on the days of a clock change), the profile and batch lists, the debounced count,
// the 0-day retention answer; and the tab's typed words and width classes.

#include "support/zone_scope.h"
#include "router_cleaner_fixture.h"

#include "features/system_management/utils/router_cleaner_rules.h"

#include <ctime>

using namespace kiv;
using namespace kiv::test;

namespace {

// Qt::LocalTime reads the zone in force at the moment of the call, so a test with its own zone
// must call this while its ZoneScope is alive.
std::int64_t localSeconds(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime).toSecsSinceEpoch();
}

class RouterCleanerTab : public RouterCleanerFixture {
protected:
    // The count is debounced, so reading previewCount right after a filter change could give the
    // old number. EXPECT is used because the function returns a value, which ASSERT does not
    // allow.
    std::int64_t settledCount()
    {
        EXPECT_TRUE(waitUntil([&] { return !state->isCountPending(); }));
        return state->previewCount();
    }
};

}  // namespace

TEST_F(RouterCleanerTab, DeletingNeedsAFilterThatMatches)
{
    addEngineCards({{.username = QStringLiteral("a1")}, {.username = QStringLiteral("a2"), .profile = QStringLiteral("Silver")}});
    makeState();
    // The count covers every card, but with no filter the delete stays off.
    EXPECT_EQ(state->previewCount(), 2);
    EXPECT_FALSE(state->hasFilter());
    EXPECT_FALSE(state->canDelete());
    // A filter alone is not enough: with an unknown batch hasFilter is true, but the count of 0
    // keeps the delete off.
    state->selectBatch(QStringLiteral("NOPE"));
    EXPECT_EQ(settledCount(), 0);
    EXPECT_TRUE(state->hasFilter());
    EXPECT_FALSE(state->canDelete());
    state->selectBatch(QStringLiteral(""));  // an empty choice is no filter
    EXPECT_FALSE(state->hasFilter());
    state->selectProfile(QStringLiteral("Silver"));
    EXPECT_EQ(settledCount(), 1);
    EXPECT_TRUE(state->canDelete());
    state->clearFilters();
    // Clearing drops the count to 0 at once, before the new count of 2 arrives, so no number from
    // the old filter is shown meanwhile.
    EXPECT_EQ(state->previewCount(), 0);
    EXPECT_EQ(settledCount(), 2);
    EXPECT_FALSE(state->hasFilter());
}

TEST_F(RouterCleanerTab, APickedDayTakesEveryCardBeforeTheNextLocalMidnight)
{
    // In Berlin, 86,400 s after the midnight of 30 March 2025 is 01:00 on the 31st, which would
    // wrongly take the card of 00:10. On 26 October it is 23:00 of the same day, which would miss
    // the card of 23:50. UTC is the plain day for comparison.
    struct Case {
        const char* zone;
        QDate day;
    };
    const std::vector<Case> cases{
        {"UTC", QDate(2025, 3, 5)},
        // 23 and 25 hours: midnight + 86,400 s would be an hour off.
        {"Europe/Berlin", QDate(2025, 3, 30)},
        {"Europe/Berlin", QDate(2025, 10, 26)},
    };
    // One card of each day just before its end, one just after the next midnight.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.day.toString(Qt::ISODate).toStdString());
        // The zone must be set before localSeconds is called and stay until the bound is compared,
        // so that cards and bound are worked out in the same zone.
        const ZoneScope zone(c.zone);
        const QDate next = c.day.addDays(1);
        const QString batch = c.day.toString(Qt::ISODate);
        addEngineCards({{.username = batch + QStringLiteral("-in"), .batchId = batch,
                         .generatedAt = localSeconds(c.day.year(), c.day.month(), c.day.day(), 23, 50)},
                        {.username = batch + QStringLiteral("-out"), .batchId = batch,
                         .generatedAt = localSeconds(next.year(), next.month(), next.day(), 0, 10)}});
        // The state is made once, after the first pair of cards is stored, and kept for the later
        // cases.
        if (!state)
            makeState();
        // The batch list was loaded before the later cases added their cards, so it is read again
        // before the new batch is chosen.
        sync(state->loadBatchNames(std::nullopt));
        // The batch filter shuts out the cards of earlier cases, so the counts stay at 1 with the
        // day and 2 without it.
        state->selectBatch(batch);
        state->pickDay(c.day);
        EXPECT_EQ(settledCount(), 1);
        EXPECT_EQ(state->createdBefore(), QDateTime(next, QTime(0, 0), Qt::LocalTime));
        EXPECT_EQ(state->pickedDay()->toString(QStringLiteral("yyyy-MM-dd")), batch);
        // Clearing the day leaves the batch chosen: the last case counts its own 2 cards, not the
        // 6 stored by then.
        state->clearDay();
        EXPECT_FALSE(state->pickedDay());
        EXPECT_EQ(settledCount(), 2);
    }
}

TEST_F(RouterCleanerTab, AProfileNarrowsTheBatchesAndABurstCountsOnce)
{
    addEngineCards({{.username = QStringLiteral("g1"), .batchId = QStringLiteral("G-1")},
                    {.username = QStringLiteral("g2"), .batchId = QStringLiteral("G-2")},
                    {.username = QStringLiteral("s1"), .batchId = QStringLiteral("S-1"), .profile = QStringLiteral("Silver")},
                    {.username = QStringLiteral("p1"), .batchId = QStringLiteral("POOL"), .profile = QStringLiteral("Online"),
                     .shopId = QStringLiteral("SYS_ONLINE_HUB")}});
    makeState();
    // The online pool is left out of both lists.
    EXPECT_EQ(state->profileNames(), (QStringList{QStringLiteral("Gold"), QStringLiteral("Silver")}));
    EXPECT_EQ(state->batchNames(), (QStringList{QStringLiteral("G-1"), QStringLiteral("G-2"), QStringLiteral("S-1")}));

    // S-1 holds a Silver card, so choosing Gold must drop it. This is checked before the list has
    // reloaded, so the choice goes at once and cannot pair Gold with a foreign batch meanwhile.
    state->selectBatch(QStringLiteral("S-1"));
    state->selectProfile(QStringLiteral("Gold"));
    EXPECT_FALSE(state->selectedBatch());
    ASSERT_TRUE(waitUntil([&] { return !state->isLoading(); }));
    EXPECT_EQ(state->batchNames(), (QStringList{QStringLiteral("G-1"), QStringLiteral("G-2")}));
    state->selectProfile(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !state->isLoading(); }));
    EXPECT_EQ(state->batchNames().size(), 3);

    // The four choices follow each other without a turn of the event loop, so each one replaces
    // the pending count. One count starts, for the last choice G-1, and finds its single card.
    const int before = state->countsStarted();
    for (const char* b : {"G-1", "G-2", "S-1", "G-1"})
        state->selectBatch(QString::fromLatin1(b));
    EXPECT_EQ(settledCount(), 1);
    EXPECT_EQ(state->countsStarted(), before + 1);

    // A reload without the chosen profile clears the profile and the batch.
    state->selectProfile(QStringLiteral("Silver"));
    state->selectBatch(QStringLiteral("S-1"));
    // The rows are removed behind the state's back, so its choice goes stale until the profile
    // names are loaded again.
    runJob(*db, [](DbSession& s) { s.customStatement(QStringLiteral("DELETE FROM vouchers WHERE profile_name = 'Silver'")); });
    sync(state->loadProfileNames());
    EXPECT_FALSE(state->selectedProfile());
    EXPECT_FALSE(state->selectedBatch());
}

TEST_F(RouterCleanerTab, ASliderLeftAtZeroAsksAndFallsBackToItsDefault)
{
    makeState();
    for (const bool expired : {false, true}) {
        // The drag passes 45 before reaching 0, so a refusal that went back to the last positive
        // value would leave 45. The expected values are the defaults, 30 days for used cards and 7
        // for expired ones.
        state->dragRetention(45, expired);
        state->dragRetention(0, expired);
        zeroDayAnswer = false;
        sync(state->endRetentionDrag(0, expired));
        const AppSettings& s = settings->settings();
        EXPECT_EQ(expired ? s.purgeExpiredCardsDays : s.purgeUsedCardsDays, expired ? 7 : 30);
        state->dragRetention(0, expired);
        // With a yes the 0 is kept, so it is a value the settings accept once it is confirmed.
        zeroDayAnswer = true;
        sync(state->endRetentionDrag(0, expired));
        EXPECT_EQ(expired ? settings->settings().purgeExpiredCardsDays : settings->settings().purgeUsedCardsDays, 0);
    }
    // The prefix is stored as typed, outer blanks included, unlike the confirmation words, which
    // are trimmed.
    state->setUsernamePrefix(QStringLiteral(" ab "));
    EXPECT_EQ(settings->settings().usernamePrefix, QStringLiteral(" ab "));
}

TEST(RouterCleanerRulesTest, TypedWordsAndWidthClasses)
{
    using namespace RouterCleanerRules;
    // Outer blanks are forgiven, but the case and the whole word must match, so neither "delete"
    // nor "DELETE!" confirms anything.
    for (const auto& [typed, ok] : std::vector<std::pair<const char*, bool>>{
             {"DELETE", true}, {" DELETE ", true}, {"delete", false}, {"DELETE!", false}, {"", false}})
        EXPECT_EQ(typedWordMatches(QString::fromLatin1(typed), kDeleteWord), ok) << typed;
    EXPECT_TRUE(typedWordMatches(QStringLiteral("\tRESET "), kResetWord));
    EXPECT_FALSE(typedWordMatches(QStringLiteral("reset"), kResetWord));

    // Each edge belongs to the wider class: 479 gives one column and 480 two, 719 gives two and
    // 720 three.
    EXPECT_EQ(filterColumns(479), 1);
    EXPECT_EQ(filterColumns(480), 2);
    EXPECT_EQ(filterColumns(481), 2);
    EXPECT_EQ(filterColumns(719), 2);
    EXPECT_EQ(filterColumns(720), 3);
    EXPECT_EQ(filterColumns(721), 3);
    // 688 divided by 3 is cut to 229, so the three columns together cannot exceed the space left
    // for them.
    EXPECT_EQ(filterWidth(720, 3), (720 - 32) / 3);
    // The table holds pointers to the three predicates, which share one rule: false one pixel
    // below the edge, true at the edge and above it.
    for (const auto& [fn, edge] : std::vector<std::pair<bool (*)(int), int>>{
             {&bannerBesideButton, 760}, {&slidersSideBySide, 820}, {&routerCardsTwoByTwo, 820}}) {
        EXPECT_FALSE(fn(edge - 1)) << edge;
        EXPECT_TRUE(fn(edge)) << edge;
        EXPECT_TRUE(fn(edge + 1)) << edge;
    }
    EXPECT_EQ(wipeColumns(639), 1);
    EXPECT_EQ(wipeColumns(640), 2);
}

TEST(RouterCleanerRulesTest, GatewayAddresses)
{
    using namespace RouterCleanerRules;
    // A scheme and a plain path are stripped, while a query, a fragment or an inner blank refuses
    // the address. The control character case is split into two literals because a hex escape
    // would otherwise swallow the 0 that follows it.
    const std::vector<std::pair<const char*, std::optional<QString>>> cases{
        {"192.168.88.1", QStringLiteral("192.168.88.1")},
        {" http://10.0.0.1/login ", QStringLiteral("10.0.0.1")},
        {"https://10.0.0.1/", QStringLiteral("10.0.0.1")},
        {"hotspot.local", QStringLiteral("hotspot.local")},
        {"10.0.0.1 x", std::nullopt},
        {"10.0.0.1\t", QStringLiteral("10.0.0.1")},  // outer blanks are trimmed
        {"10.0.\x01" "0.1", std::nullopt},
        {"login.net?x=1", std::nullopt},
        {"10.0.0.1#top", std::nullopt},
    };
    for (const auto& [typed, accepted] : cases)
        EXPECT_EQ(acceptedGateway(QString::fromLatin1(typed)), accepted) << typed;
    // An ending must be a whole label: "router.community" starts its last label with "com" but is
    // not external. The plain private addresses and "hotspot.local" are not external either.
    for (const auto& [address, external] : std::vector<std::pair<const char*, bool>>{
             {"192.168.88.1", false}, {"10.5.50.1", false}, {"login.mynet.net", true}, {"a.co.uk", true},
             {"www.example", false}, {"go.www.", true}, {"hotspot.local", false}, {"router.community", false}})
        EXPECT_EQ(looksExternal(QString::fromLatin1(address)), external) << address;
}
