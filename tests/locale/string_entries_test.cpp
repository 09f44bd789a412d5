// The entries whose form depends on a count, a flag, a missing value or the language: plurals,
// Arabic count forms, isolated values and left-to-right marks, translators, amounts and composed
// texts. Where only the words matter, Arabic texts are compared as shown (without the isolates).

#include "core/domain/router_session/router_auto_connect_result.h"
#include "core/locale/app_strings.h"
#include "support/screen_helpers.h"

#include <gtest/gtest.h>

using kiv::AppStrings;
using kiv::RouterAutoConnectResult;
using kiv::test::shown;

namespace {
// Both objects are built at namespace scope, before the tests run, so forCode must work during
// static initialisation without relying on globals of another source file. The tests share them
// and can't change them, as they are const.
const AppStrings en = AppStrings::forCode(QStringLiteral("en"));
const AppStrings ar = AppStrings::forCode(QStringLiteral("ar"));
// U+200E is kept as a string, so it can be joined to texts and counted in them.
const QString lrm(QChar(0x200E));

// A value as the getters place it: numbers and amounts left to right, anything else in the
// direction of its first letter.
QString ltr(const QString& v) { return QChar(0x2066) + v + QChar(0x2069); }
// U+2068 lets the value's first strong letter set the direction, while ltr's U+2066 fixes it. Both
// close with U+2069, so the helpers nest, as in ltr(ltr("5") + " " + fsi("GB")).
QString fsi(const QString& v) { return QChar(0x2068) + v + QChar(0x2069); }

// Arabic letters and signs such as • take several bytes in UTF-8. QLatin1String would turn each
// byte into a character of its own, so it is kept for plain ASCII in these tests.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

// The language code is matched whole and by case: "AR" and "ar-SA" both fall back to English, as
// does an empty code.
TEST(StringEntries, LookupIsArabicOnlyForExactlyAr)
{
    // Each code is checked through the flag, the two-text chooser and a named getter, so one of
    // them can't switch language without the others. The streamed code tells which pass failed.
    for (const char* code : {"en", "", "AR", "fr", "ar-SA"}) {
        const AppStrings s = AppStrings::forCode(QLatin1String(code));
        EXPECT_FALSE(s.isArabic()) << code;
        // The chooser takes the English text first and the Arabic second. Swapping the two at a
        // call would show the wrong language without any compile error.
        EXPECT_EQ(s.s(QStringLiteral("Yes"), u("نعم")), QStringLiteral("Yes")) << code;
        EXPECT_EQ(s.cancel(), QStringLiteral("Cancel")) << code;
    }
    EXPECT_TRUE(ar.isArabic());
    EXPECT_EQ(ar.s(QStringLiteral("Yes"), u("نعم")), u("نعم"));
}

// Zero takes the plural in English, so the cases try 0 as well as 1 and larger counts. A rule
// written as "n > 1" would pass for 1 and 2 and fail for 0.
TEST(StringEntries, EnglishPluralsTakeTheSingularOnlyForOne)
{
    // The getters run while this array is filled, before the loop below. Some rows join several
    // entries, because the screen text is made of pieces whose spaces and full stops must fit
    // together.
    const struct {
        QString got;
        const char* want;
    } cases[] = {
        {en.susLockedMsg(1), "Too many failed attempts. Try again in 1 minute."},
        {en.susLockedMsg(0), "Too many failed attempts. Try again in 0 minutes."},
        {en.susLockedMsg(5), "Too many failed attempts. Try again in 5 minutes."},
        {en.cfgCDeleteN(1), "Delete 1 Card Permanently"},
        {en.cfgCDeleteN(0), "Delete 0 Cards Permanently"},
        {en.cfgCDeleteN(2), "Delete 2 Cards Permanently"},
        {en.cfgCCardsCount(1) + en.cfgCMatch(), "1 card match your filters."},
        {en.cfgCCardsCount(12) + en.cfgCMatch() + en.cfgCPermanent(), "12 cards match your filters. Deletion is permanent."},
        {en.cfgCDelPre() + en.cfgCDelCards(3) + en.cfgCDelPost() + en.cfgCCannotUndo() + en.cfgCFinNotAffected(),
         "You are about to permanently delete 3 cards from the local vault.\n\nThis action CANNOT be undone. "
         "Financial records are not affected."},
        {en.nopsAttempts(1), "1 attempt"},
        {en.nopsAttempts(0), "0 attempts"},
        {en.nopsWdRanKicked(1), "⚡  Watchdog ran — kicked 1 user for exceeding quota."},
        {en.nopsWdRanOk(3), "✅  Watchdog ran — 3 sessions checked, all quotas OK."},
        {en.nopsFaAttemptsLine(1), "1 failed login attempt in the last 24 hours"},
        {en.rptViewUsersTip(1), "View 1 connected user"},
        {en.rptViewUsersTip(4), "View 4 connected users"},
        {en.ciSyncChip(1, true), "1 card synced"},
        {en.ciSyncChip(0, false), "0 cards not synced"},
        {en.ciSyncChip(2, true), "2 cards synced"},
        {en.bkmRecovered(1), "✓ Recovered 1 backup from Google Drive."},
        {en.bkmRecovered(0), "✓ Recovered 0 backups from Google Drive."},
        {en.bkmRecovered(3), "✓ Recovered 3 backups from Google Drive."},
        // Entries without a plural rule keep their noun for every count.
        {en.nopsCardsCount(1), "1 Cards"},
        {en.nopsWdEventsShown(1), "1 events shown"},
        {en.cgGenOk(1), "Successfully generated 1 cards! PDF saved."},
        {en.crdScanCardsCount(1), "1 cards"},
        {en.rptExportedSheets(QStringLiteral("a.xlsx"), 1, QStringLiteral("2025")), "Exported: a.xlsx (1 yearly sheets: 2025)"},
        {en.cfgCRemoved(5, en.cfgCRouterSynced()), "5 card(s) removed locally & router synced."},
        {en.uadSlotsRemaining(2), "2 slot(s) remaining"},
    };
    // shown() is applied to the getter's text only; the wanted text is written without isolates.
    for (const auto& c : cases)
        EXPECT_EQ(shown(c.got), u(c.want));
}

// An ordinary Arabic entry keeps its noun and its digit for every count tried, even 1. Only the
// connected users count changes its wording with the number.
TEST(StringEntries, ArabicTakesOneFormExceptTheConnectedUsersCount)
{
    // The wanted text is built from the same number: for n = 7, %1 becomes "7" in Western digits,
    // which the Arabic texts use too.
    for (const qint64 n : {0, 1, 2, 7})
        EXPECT_EQ(shown(ar.cfgCDeleteN(n)), u("حذف %1 بطاقة نهائياً").arg(n)) << n;
    EXPECT_EQ(shown(ar.susLockedMsg(1)), u("محاولات فاشلة كثيرة. أعد المحاولة بعد 1 دقيقة."));
    // The trailing space belongs to the entry, as another piece is joined after it. Trimming it
    // would run the words together.
    EXPECT_EQ(shown(ar.cfgCCardsCount(1)), u("1 بطاقة "));
    EXPECT_EQ(shown(ar.ciSyncChip(1, false)), u("1 بطاقة غير متزامنة"));
    EXPECT_EQ(shown(ar.rptViewUsersTip(4)), u("عرض المستخدمين المتصلين (4)"));

    // One and two are named in words without a digit, 3 to 10 take the second noun form, and 0 and
    // 11 upwards the third. 103 pins down that the whole number decides: a rule on the last two
    // digits would see 3 and choose the form of 3 to 10.
    const struct {
        qint64 n;
        const char* want;
    } counts[] = {
        {1, "مستخدم واحد متصل"},  {2, "مستخدمان متصلان"},     {3, "3 مستخدمين متصلين"},
        {10, "10 مستخدمين متصلين"}, {0, "0 مستخدمًا متصلًا"}, {11, "11 مستخدمًا متصلًا"},
        {103, "103 مستخدمًا متصلًا"},
    };
    for (const auto& c : counts)
        EXPECT_EQ(shown(ar.rptConnectedUsersCount(c.n)), u(c.want)) << c.n;
    EXPECT_EQ(shown(en.rptConnectedUsersCount(1)), QStringLiteral("1 connected user"));
    EXPECT_EQ(shown(en.rptConnectedUsersCount(0)), QStringLiteral("0 connected users"));
    // The header opens with the same phrase that rptConnectedUsersCount gives for 1, so the count
    // forms must reach composed texts too.
    EXPECT_EQ(shown(en.rptUsersHeader(1, QStringLiteral("hs1"))), u("1 connected user  •  Hotspot Server  •  hs1"));
    EXPECT_EQ(shown(ar.rptUsersHeader(1, QStringLiteral("hs1"))), u("مستخدم واحد متصل  •  خادم الهوتسبوت  •  hs1"));
}

// These comparisons mostly skip shown(), so every isolate character must match exactly. An extra,
// missing or different kind of isolate fails even though the text would read the same.
TEST(StringEntries, ArabicValuesSitInIsolatesEnglishOnesStayBare)
{
    EXPECT_EQ(en.uadAccountDeleted(QStringLiteral("Ali")), QStringLiteral("Account Ali deleted"));
    EXPECT_EQ(ar.uadAccountDeleted(QStringLiteral("Ali")), u("تم حذف الحساب ") + fsi(QStringLiteral("Ali")));
    // In Arabic the card code gets a first-strong isolate and the number a left-to-right one.
    // "YER" stays outside both, since it belongs to the sentence and not to a value.
    EXPECT_EQ(en.crdCrSoldSnack(QStringLiteral("A1"), 95), u("✓ Card A1 sold for 95 YER"));
    EXPECT_EQ(ar.crdCrSoldSnack(QStringLiteral("A1"), 95),
              u("✓ تم بيع الكرت ") + fsi(QStringLiteral("A1")) + u(" بسعر ") + ltr(QStringLiteral("95")) + u(" YER"));
    // A value that arrives through a translator or another entry is isolated as a whole.
    EXPECT_EQ(ar.cbVaultPinRow(QStringLiteral("Numeric"), 8, QStringLiteral("95.00")),
              fsi(u("رقمي")) + u(" (") + ltr(QStringLiteral("8")) + u(" أحرف)  ·  السعر: ") + ltr(QStringLiteral("95.00")));
    // A value and its unit stay one left-to-right piece in Arabic.
    EXPECT_EQ(ar.ciTileData(QStringLiteral("5"), QStringLiteral("GB")),
              u("حد البيانات: ") + ltr(ltr(QStringLiteral("5")) + u(" ") + fsi(QStringLiteral("GB"))));
    // "Days" is an exact key of the unit translator and becomes Arabic, while "days" passes
    // through untouched; both are then isolated. The data amount and its unit share an outer
    // isolate, but the two durations don't.
    EXPECT_EQ(ar.cbVaultDataRow(QStringLiteral("5"), QStringLiteral("GB"), QStringLiteral("2"), QStringLiteral("Days"),
                                QStringLiteral("30"), QStringLiteral("days")),
              ltr(ltr(QStringLiteral("5")) + u(" ") + fsi(QStringLiteral("GB"))) + u("  ·  نشط: ") + ltr(QStringLiteral("2")) + u(" ") +
                  fsi(u("أيام")) + u("  ·  الصلاحية: ") + ltr(QStringLiteral("30")) + u(" ") + fsi(QStringLiteral("days")));
    // The percent sign sits inside the outer isolate with its number. Left outside, it would take
    // its place from the Arabic around it and could appear on the other side of 35.
    EXPECT_EQ(ar.ciThresholdPending(35), u("تم ضبط الحد على ") + ltr(ltr(QStringLiteral("35")) + u("%")) + u(" — اضغط حفظ للتطبيق"));
    // A unit or sign written against its number stays on the number's side ("67pt", "80%", "#12").
    EXPECT_TRUE(ar.cgCodeTooSmall(QStringLiteral("QR"), 300, 67).contains(ltr(ltr(QStringLiteral("67")) + u("pt"))));
    // The usage arrives as text and the limit as an integer, yet both get a left-to-right isolate.
    // Only the two pieces are looked for, so the wording around them may change freely.
    EXPECT_TRUE(ar.nopsRamBanner(QStringLiteral("91"), 85).contains(ltr(ltr(QStringLiteral("91")) + u("%"))));
    EXPECT_TRUE(ar.nopsRamBanner(QStringLiteral("91"), 85).contains(ltr(ltr(QStringLiteral("85")) + u("%"))));
    // The # comes before the number inside the outer isolate, and the dash stays between the two
    // isolates. Each end of the range therefore keeps its own order.
    EXPECT_EQ(ar.crdScanRangeAdded(1, 50), u("✅ تمت إضافة النطاق ") + ltr(u("#") + ltr(QStringLiteral("1"))) + u("–") +
                                               ltr(u("#") + ltr(QStringLiteral("50"))) + u("."));
    // The error text is isolated as one value, with its separator inside, so the closing bracket
    // stays part of the Arabic sentence.
    EXPECT_EQ(ar.cfgCRouterSyncFailed(QStringLiteral("e1 | e2")), u(" (فشلت مزامنة الراوتر: ") + fsi(u("e1 | e2")) + u(")"));
    // An amount already formatted with its unit is one value in one isolate, unlike number and
    // unit passed apart. Nothing may follow the closing U+2069.
    EXPECT_TRUE(ar.bkmDownloadingRecv(QStringLiteral("3 MB")).endsWith(ltr(QStringLiteral("3 MB"))));
    EXPECT_EQ(ar.uadAccountDeleted(QStringLiteral("Ali")).count(lrm), 0);
}

// Marks are for text shown on its own, where no sentence surrounds a value to be isolated from.
// smLtrLocal puts one in front, bkLtr one on each side.
TEST(StringEntries, LatinWordsAndValuesShownAloneCarryTheirMarksOnlyInArabic)
{
    EXPECT_EQ(ar.smLtrLocal(QStringLiteral("5 GB")), lrm + QStringLiteral("5 GB"));
    EXPECT_EQ(ar.bkLtr(QStringLiteral("a.zip")), lrm + QStringLiteral("a.zip") + lrm);
    // "fr" is tried beside "en" to show that the marks depend on the language being Arabic, not on
    // the code being other than "en".
    for (const char* code : {"en", "fr"}) {
        const AppStrings s = AppStrings::forCode(QLatin1String(code));
        EXPECT_EQ(s.smLtrLocal(QStringLiteral("x")), QStringLiteral("x"));
        EXPECT_EQ(s.bkLtr(QStringLiteral("x")), QStringLiteral("x"));
    }
    // The count has to be checked along with the position below. With no mark, indexOf gives -1,
    // and -1 + 1 = 0 would equal the position of a DELETE that opens the text.
    EXPECT_EQ(ar.cfgCTypeDelete().count(lrm), 1);
    EXPECT_EQ(ar.cfgCTypeDelete().indexOf(lrm) + 1, ar.cfgCTypeDelete().indexOf(QLatin1String("DELETE")));
    EXPECT_EQ(en.cfgCTypeDelete().count(lrm), 0);
}

// A translator compares the whole value, case included. With one argument it hands back an unknown
// value as it came; with two it answers the second argument instead.
TEST(StringEntries, TranslatorsMapExactValuesAndPassOthersThrough)
{
    EXPECT_EQ(ar.cbTimeUnit(QStringLiteral("Days")), u("أيام"));
    EXPECT_EQ(ar.cbTimeUnit(QStringLiteral("days")), QStringLiteral("days"));
    EXPECT_EQ(ar.cbTimeUnit(QStringLiteral("Minutes")), QStringLiteral("Minutes"));
    EXPECT_EQ(en.cbTimeUnit(QStringLiteral("Days")), QStringLiteral("Days"));
    EXPECT_EQ(ar.cbPinType(QStringLiteral("Alphanumeric")), u("أبجدي رقمي"));
    EXPECT_EQ(ar.cfgHTab(QStringLiteral("Alerts")), u("التنبيهات"));
    EXPECT_EQ(en.cfgHTab(QStringLiteral("Alerts")), QStringLiteral("Alerts"));
    EXPECT_EQ(ar.cfgHTab(QStringLiteral("alerts")), QStringLiteral("alerts"));
    EXPECT_EQ(ar.cfgHTab(QStringLiteral("Logs")), QStringLiteral("Logs"));
    // The keys are lower case, so "Daily", though it is the English answer for "daily", is unknown
    // and gives the fallback. Passing an answer through bknFreq a second time therefore loses it.
    EXPECT_EQ(en.bknFreq(QStringLiteral("daily"), QStringLiteral("fb")), QStringLiteral("Daily"));
    EXPECT_EQ(ar.bknFreq(QStringLiteral("weekly"), QStringLiteral("fb")), u("أسبوعي"));
    EXPECT_EQ(en.bknFreq(QStringLiteral("Daily"), QStringLiteral("fb")), QStringLiteral("fb"));
    EXPECT_EQ(ar.bknFreq(QStringLiteral("hourly"), QStringLiteral("fb")), QStringLiteral("fb"));
    EXPECT_EQ(en.uadPerm(QStringLiteral("cli_sell_cards"), QStringLiteral("x")), QStringLiteral("Sell Cards"));
    EXPECT_EQ(ar.uadPerm(QStringLiteral("cli_sell_cards"), QStringLiteral("x")), u("بيع الكروت"));
    // The fallback label comes back as given, in Arabic too, so the caller must supply one that is
    // fit to show.
    EXPECT_EQ(ar.uadPerm(QStringLiteral("no_such_key"), QStringLiteral("Label")), QStringLiteral("Label"));
    EXPECT_EQ(ar.uadType(QStringLiteral("editor")), QStringLiteral("editor"));
    EXPECT_EQ(ar.uadPillar(QStringLiteral("Financial Center")), u("المركز المالي"));
    // The role goes through a translator before it is placed: "Viewer" appears as the Arabic word
    // in one text and stays as it is in the other.
    EXPECT_EQ(shown(ar.uadAdjustNoSlot(QStringLiteral("Viewer"))), u("لا توجد خانة مشاهد شاغرة لهذا التغيير."));
    EXPECT_EQ(shown(en.uadAdjustNoSlot(QStringLiteral("Viewer"))), QStringLiteral("No free Viewer slot for this change."));
    EXPECT_EQ(shown(ar.uadSlotsRemaining(2)), u("متبقي 2 خانة"));
    // The u prefix here makes a UTF-16 literal and has nothing to do with the helper u(). The
    // wanted text comes from another getter, so both must keep the same wording.
    EXPECT_EQ(ar.expenseLabel(u"cardProduction"), ar.expenseLabelCardsPrinting());
    EXPECT_EQ(en.expenseLabel(u"promotion"), QStringLiteral("Cards Promotion"));
    EXPECT_EQ(en.expenseLabel(u"travel"), QStringLiteral("travel"));
}

TEST(StringEntries, AmountsAreWholeRialsBetweenMarksInArabic)
{
    const struct {
        double amount;
        const char* text;
    } cases[] = {{1500.0, "1500 YER"}, {99.5, "100 YER"}, {0.0, "0 YER"}, {-2.5, "-3 YER"}, {1234567.4, "1234567 YER"}};
    for (const auto& c : cases) {
        EXPECT_EQ(en.ovYer(c.amount), QLatin1String(c.text)) << c.amount;
        EXPECT_EQ(ar.ovYer(c.amount), lrm + QLatin1String(c.text) + lrm) << c.amount;
    }
    EXPECT_EQ(en.ovCardsYer(3, 450.0), u("3 Cards • 450 YER"));
    // The amount keeps its two marks when placed in a sentence and is isolated around them, so
    // both layers are expected. The card count has only its isolate.
    EXPECT_EQ(ar.ovCardsYer(3, 450.0), ltr(QStringLiteral("3")) + u(" بطاقة • ") + ltr(lrm + QStringLiteral("450 YER") + lrm));
    // EXPECT_EQ on doubles is exact: English must hand back the very value it got, and Arabic must
    // answer zero.
    EXPECT_EQ(en.ovSpacing(0.6), 0.6);
    EXPECT_EQ(ar.ovSpacing(0.6), 0.0);
}

// A missing value is either replaced by words, as for a PIN or phone, or dropped together with its
// separator, as for a zone's second part or an event's note.
TEST(StringEntries, ComposedTextsLeaveOutWhatIsMissing)
{
    EXPECT_EQ(shown(en.ovPin(std::nullopt)), QStringLiteral("PIN: N/A"));
    EXPECT_EQ(shown(ar.ovPin(std::nullopt)), u("PIN: غير متاح"));
    // The PIN is a text value, so it gets a first-strong isolate although it holds only digits.
    EXPECT_EQ(ar.ovPin(QStringLiteral("1234")), QStringLiteral("PIN: ") + fsi(QStringLiteral("1234")));
    EXPECT_EQ(shown(en.ovPhone(std::nullopt, QStringLiteral("14:05"))), u("Phone: Not detected • 14:05"));
    // The words that stand in for a missing phone are isolated just as a real value would be. The
    // time is a text value too and gets the same kind of isolate.
    EXPECT_EQ(ar.ovPhone(std::nullopt, QStringLiteral("14:05")), u("الهاتف: ") + fsi(u("لم يتم الكشف")) + u(" • ") + fsi(QStringLiteral("14:05")));
    EXPECT_EQ(shown(en.rptZoneTip(QStringLiteral("North"), QString())), QStringLiteral("Zone: North"));
    EXPECT_EQ(shown(en.rptZoneTip(QStringLiteral("North"), QStringLiteral("Gate 2"))), u("Zone: North • Gate 2"));
    // The reasons are finished texts from other entries, and this one only joins them. English
    // uses a comma and a space, Arabic its own comma, as the next check shows.
    EXPECT_EQ(shown(en.crdScanAddedSkipped(3, {en.crdScanAlreadySold(2), en.crdScanAlreadyInCart(1)})),
              u("⚠️ Added 3 cards. 2 already sold, 1 already in cart — skipped."));
    EXPECT_TRUE(shown(ar.crdScanAddedSkipped(3, {QStringLiteral("a"), QStringLiteral("b")})).contains(u("a، b")));

    // An empty note takes its dash and quotes with it, leaving no empty pair of quotes. The flag
    // picks the ending: true reports the amount as logged, false gives a warning that leaves the
    // amount out.
    EXPECT_EQ(shown(en.crdAfcDistributed(QStringLiteral("100 × 2"), QString(), true, 2, QStringLiteral("200"))),
              u("🎫 100 × 2\n2 card(s) distributed  •  200 logged as Cards Promotion expense"));
    EXPECT_EQ(shown(en.crdAfcDistributed(QStringLiteral("100 × 2"), QStringLiteral("event"), false, 2, QStringLiteral("200"))),
              u("🎫 100 × 2\n2 card(s) distributed  —  \"event\"  •  ⚠️ expense could NOT be logged — add it manually in the Financial Center"));
    EXPECT_EQ(shown(ar.crdAfcDistributed(QStringLiteral("100 × 2"), QStringLiteral("x"), true, 2, QStringLiteral("200"))),
              u("🎫 100 × 2\nتم توزيع 2 كرت  —  \"x\"  •  تم تسجيل 200 كمصروف ترويج كروت"));

    EXPECT_EQ(shown(en.aprZoneDeleteBody(QStringLiteral("North"))), QStringLiteral("Are you sure you want to delete the zone \"North\"?"));
    // The Arabic question mark must follow the closing quote directly. shown() is needed because
    // the zone name is a placed value and may carry an isolate before that quote.
    EXPECT_TRUE(shown(ar.aprZoneDeleteBody(QStringLiteral("North"))).endsWith(u("\"؟")));
    EXPECT_EQ(shown(en.rnetRcFixTipPort(QString())), u("• Check if Port  is unblocked on the firewall."));
    EXPECT_EQ(shown(ar.rnetRcRouterOsVersion(QStringLiteral("7"))), QStringLiteral("RouterOS v7"));
    EXPECT_EQ(shown(en.nopsPageRange(9, 16, 20)), u("9–16 of 20"));
    EXPECT_EQ(shown(ar.nopsUsUptimeMs(5, 7)), u("5 د 7 ث"));
    EXPECT_EQ(shown(en.nopsUsUptimeMs(5, 7)), QStringLiteral("5m 7s"));
    // Leading zero units are kept, so five minutes is written with its days and hours.
    EXPECT_EQ(shown(en.smUptimeFormat(0, 0, 5)), QStringLiteral("0d 0h 5m"));
    EXPECT_EQ(shown(ar.smUptimeFormat(0, 0, 5)), u("0 ي 0 س 5 د"));
    // Sixty seconds stay seconds; the entry does not carry them over into a minute.
    EXPECT_EQ(shown(ar.smBadgeSeconds(60)), u("60 ث"));
    EXPECT_EQ(shown(ar.monthOpeningDueLabel(QStringLiteral("1250"))), u("رصيد بداية الشهر: 1250"));
    EXPECT_EQ(shown(en.rptZonesDefined(0)), QStringLiteral("(0/5 defined)"));
}

// A caller may edit the list it gets without changing what the next caller sees.
TEST(StringEntries, MonthNamesAreAFreshListOfTwelve)
{
    QStringList months = ar.monthAbbreviations();
    // ASSERT stops the test here on a wrong size, since first() and the index below need a list
    // that isn't empty.
    ASSERT_EQ(months.size(), 12);
    EXPECT_EQ(months.first(), u("يناير"));
    EXPECT_EQ(months.last(), u("ديسمبر"));
    // Writing through the index changes this copy alone. A getter that handed out a reference to a
    // stored list would fail only if the caller kept that reference, so its return by value
    // matters as well.
    months[0] = QStringLiteral("changed");
    EXPECT_EQ(ar.monthAbbreviations().first(), u("يناير"));
    const QStringList english = en.monthAbbreviations();
    ASSERT_EQ(english.size(), 12);
    EXPECT_EQ(english.at(4), QStringLiteral("May"));
}

// The answer may be empty: both connected results need no message. The others compare directly
// with a text, and an empty answer would simply be unequal to it.
TEST(StringEntries, RouterConnectResultsGiveOneTextEachOrNone)
{
    EXPECT_FALSE(en.aprRouterConnectMsg(RouterAutoConnectResult::connected));
    EXPECT_FALSE(en.aprRouterConnectMsg(RouterAutoConnectResult::alreadyConnected));
    // Comparing with the separate getters ties each result to the text used elsewhere, so a change
    // of wording needs no edit here.
    EXPECT_EQ(en.aprRouterConnectMsg(RouterAutoConnectResult::notConfigured), en.aprRouterNotConfigured());
    EXPECT_EQ(en.aprRouterConnectMsg(RouterAutoConnectResult::certificateChanged), en.aprRouterCertChanged());
    EXPECT_EQ(en.aprRouterConnectMsg(RouterAutoConnectResult::timedOut),
              QStringLiteral("Connection timed out. Check router availability."));
    EXPECT_EQ(ar.aprRouterConnectMsg(RouterAutoConnectResult::failed), ar.autoConnectFailed());
}
