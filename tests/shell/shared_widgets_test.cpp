// The shared pieces' arithmetic and small widgets: chart scale and labels, width classes, safe
// division, pool sizes, money, the card summary, the operator hash, the slider row and the filter,
// the section card's shadow, and the two layout tests.

#include "shell_fixture.h"

#include "core/di/service_locator.h"
#include "core/layout/popup_placement.h"
#include "core/layout/screen_type.h"
#include "core/models/card_inventory_summary.h"
#include "core/preview/device_capabilities.h"
#include "core/security/ledger_rbac_service.h"
#include "core/security/session_expired_exception.h"
#include "core/theme/app_chart_styles.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/utils/kiv_format.h"
#include "core/utils/kiv_math.h"
#include "core/utils/network_utils.h"
#include "widgets/admin_filter_dropdown.h"
#include "widgets/admin_section_card.h"
#include "widgets/admin_slider_row.h"
#include "widgets/app_decorations.h"
#include "widgets/cached_scroll_bar.h"
#include "widgets/cached_shadow_effect.h"
#include "widgets/clean_monthly_line_chart.h"
#include "widgets/monthly_line_chart.h"
#include "widgets/reveal_in_turns.h"
#include "widgets/rounded_fill.h"
#include "widgets/text_layout_cache.h"
#include "widgets/toast.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using namespace kiv;
using namespace kiv::test;

// The positive finite rows fit one rule: a quarter of the maximum, raised to the next 1, 2 or 5
// times a power of ten, is the interval, and the top is the next multiple of it. For 1234 a
// quarter is 308.5, so the interval is 500 and the top 1500; 4.1 just misses an interval of 1 and
// gets 2 and 6. Zero, negative, NaN and infinite maxima share the axis from 0 to 4.
TEST(SharedWidgets, NiceScaleAndCompactAmounts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Scale {
        double max, interval, top;
    };
    for (const Scale& c : {Scale{1000, 500, 1000}, Scale{1234, 500, 1500}, Scale{7, 2, 8}, Scale{1, 0.5, 1},
                           Scale{4, 1, 4}, Scale{4.1, 2, 6}, Scale{0, 1, 4}, Scale{-3, 1, 4}, Scale{nan, 1, 4},
                           Scale{inf, 1, 4}}) {
        const NiceScale s = AppChartStyles::niceScale(c.max);
        EXPECT_DOUBLE_EQ(s.interval, c.interval) << c.max;
        EXPECT_DOUBLE_EQ(s.top, c.top) << c.max;
    }
    // The unit is chosen before rounding, so 999999 stays in thousands and reads "1000K", and
    // 999.6 has no unit and reads "1000". One decimal is kept at most and a zero decimal is
    // dropped: 12345 gives "12.3K", 2000 gives "2K".
    struct Compact {
        double value;
        const char* text;
    };
    for (const Compact& c : {Compact{1500, "1.5K"}, Compact{2000, "2K"}, Compact{150000, "150K"}, Compact{999, "999"},
                             Compact{-2500, "-2.5K"}, Compact{999999, "1000K"}, Compact{999.6, "1000"},
                             Compact{1000, "1K"}, Compact{12345, "12.3K"}, Compact{2.5e6, "2.5M"}, Compact{3e9, "3B"},
                             Compact{0, "0"}})
        EXPECT_EQ(AppChartStyles::compactAmount(c.value), QString::fromLatin1(c.text)) << c.value;

    EXPECT_EQ(AppChartStyles::monthTitle(0), QStringLiteral("Jan"));
    // A fraction belongs to the month it started in, so 11.7 is still December. Positions from 12
    // on, and below zero, have no title; -0.5 must not be cut to 0 and read January.
    EXPECT_EQ(AppChartStyles::monthTitle(11.7), QStringLiteral("Dec"));
    EXPECT_EQ(AppChartStyles::monthTitle(12), QString());
    EXPECT_EQ(AppChartStyles::monthTitle(-0.5), QString());
    // Whole thousands only, and 2500 is not rounded up to 3k; below 1000 the number stands as it
    // is.
    EXPECT_EQ(AppChartStyles::thousandsTitle(2500), QStringLiteral("2k"));
    EXPECT_EQ(AppChartStyles::thousandsTitle(999), QStringLiteral("999"));
    // The same amount in the two tooltips: one groups thousands and keeps the decimal, the other
    // rounds to a whole number without grouping.
    EXPECT_EQ(AppChartStyles::cleanTooltip(1234.5), QStringLiteral("1,234.5"));
    EXPECT_EQ(AppChartStyles::dollarTooltip(1234.5), QStringLiteral("1235"));
}

TEST(SharedWidgets, NarrowChartsShowEveryOtherMonth)
{
    const QStringList months = {"January", "February", "March", "April", "May", "June", "July",
                                "August", "September", "October", "November", "December"};
    // The width kept for the amounts left of the plot, used below as the part of the chart the
    // months cannot have.
    const double left = AppChartStyles::leftTitleWidth(4);  // "4" → 28
    EXPECT_DOUBLE_EQ(left, 28);
    EXPECT_DOUBLE_EQ(AppChartStyles::leftTitleWidth(1500000), 34.8);  // "1.5M"
    EXPECT_DOUBLE_EQ(AppChartStyles::leftTitleWidth(-1.5e15), 56);  // "-1500000B" past the cap
    // "September": 9 characters need 62 per month.
    EXPECT_EQ(AppChartStyles::labelStep(28 + 12 * 62, left, months), 1);
    // A tenth of a pixel less per month, 742.8 instead of 744 for the twelve, no longer fits the
    // longest name, so every other month is dropped.
    EXPECT_EQ(AppChartStyles::labelStep(28 + 12 * 61.9, left, months), 2);
    // An axis position need not be exactly whole: 2.005 still counts as index 2, while 2.5 further
    // down lies between two months and gets no title.
    EXPECT_EQ(AppChartStyles::bottomTitle(2.005, 2, months), QStringLiteral("March"));
    // With a step of 2 the odd indexes stay empty; the same position with a step of 1 gives
    // February.
    EXPECT_EQ(AppChartStyles::bottomTitle(1, 2, months), QString());
    EXPECT_EQ(AppChartStyles::bottomTitle(1, 1, months), QStringLiteral("February"));
    EXPECT_EQ(AppChartStyles::bottomTitle(2.5, 1, months), QString());
    EXPECT_EQ(AppChartStyles::bottomTitle(12, 1, months), QString());
}

TEST(SharedWidgets, WidthClassesDivisionPoolsAndMoney)
{
    // The lower border belongs to the wider class: 600 is already a tablet and 1024 already a
    // desktop.
    EXPECT_EQ(screenTypeOf(599.9), ScreenType::mobile);
    EXPECT_EQ(screenTypeOf(600), ScreenType::tablet);
    EXPECT_EQ(screenTypeOf(1023.9), ScreenType::tablet);
    EXPECT_EQ(screenTypeOf(1024), ScreenType::desktop);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(KivMath::safeDivide(5, 0), 0);
    EXPECT_EQ(KivMath::safeDivide(5, nan), 0);
    EXPECT_EQ(KivMath::safeDivide(0, 0), 0);
    EXPECT_EQ(KivMath::safeDivide(1e308, 1e-308), 0);  // infinite quotient
    EXPECT_DOUBLE_EQ(KivMath::safeDivide(1, 3), 1.0 / 3);

    struct Pool {
        const char* text;
        std::int64_t size;
    };
    for (const Pool& c : {Pool{"", 0}, Pool{"10.0.0.1", 1}, Pool{"10.0.0.10-10.0.0.20,10.0.0.50", 12},
                          Pool{"10.0.0.1-10.0.0.10,abc.0.0.1-10.0.0.5", 10}, Pool{"10.0.0.10-10.0.0.1", -8},
                          Pool{"10.0.0.1-10.0.0.5-10.0.0.9", 0}, Pool{" 10.0.0.1 - 10.0.1.0 ", 256},
                          Pool{"10.0.0.1,,", 1}})
        EXPECT_EQ(NetworkUtils::calcPoolSize(QString::fromLatin1(c.text)), c.size) << c.text;
    // Two different failures: too few parts gives 0, a part that is no number gives no value at
    // all.
    EXPECT_EQ(NetworkUtils::ipInt(QStringLiteral("1.2.3")), 0);
    EXPECT_EQ(NetworkUtils::ipInt(QStringLiteral("1.x.3.4")), std::nullopt);
    // The first part needs the 64-bit literal, because 192 shifted by 24 bits is 3221225472, more
    // than a signed 32-bit int holds.
    EXPECT_EQ(NetworkUtils::ipInt(QStringLiteral("192.168.88.1")), (192LL << 24) | (168 << 16) | (88 << 8) | 1);

    // At most two decimals, trailing zeros dropped. 0.125 is exact in binary, so it is a true tie
    // and shows that halves round away from zero. -0.001 rounds to zero and must not keep its
    // minus sign, and 999.999 gains a thousands separator through rounding.
    struct Money {
        double amount;
        const char* text;
    };
    for (const Money& c : {Money{1234.5, "1,234.5"}, Money{1000000, "1,000,000"}, Money{0.125, "0.13"},
                           Money{-1234.567, "-1,234.57"}, Money{0, "0"}, Money{-0.001, "0"}, Money{12.10, "12.1"},
                           Money{999.999, "1,000"}})
        EXPECT_EQ(KivFormat::money(c.amount), QString::fromLatin1(c.text)) << c.amount;
}

TEST(SharedWidgets, CardSummaryCountsAvailableAndExpired)
{
    // 10 cards: 3 sold, 2 activated, 1 promotional, 1 expired (and 3 available).
    const CardInventorySummary summary{QStringLiteral("1 Day"), 500, 10, 3, 2, 1};
    // 10 - 3 - 2 - 1 = 4. The expired card is not passed as a number of its own, so it stays in
    // this count beside the three available ones.
    EXPECT_EQ(summary.availableCards(), 4);
}

TEST_F(ShellTest, OperatorHashAlwaysFailsWithTheExpiredSession)
{
    LedgerRbacService& ledger = getIt().get<LedgerRbacService>();
    // The empty entry is tried too, so the session is what decides and not the text to be hashed.
    for (const QString& entry : {QStringLiteral("TXN_1"), QString()}) {
        try {
            // The hash is a coroutine task; sync() runs it to its end here, so its exception
            // arrives in this try block.
            test::sync(ledger.computeHash(entry, 1'700'000'000'000'000));
            ADD_FAILURE() << "a hash was produced";
        } catch (const SessionExpiredException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Operator session expired. Re-authenticate to continue."));
            // what() carries the type's name before the text, message() the text alone, so the two
            // must not be swapped where a user reads them.
            EXPECT_STREQ(e.what(), "SessionExpiredException: Operator session expired. Re-authenticate to continue.");
        }
    }
}

TEST(SharedWidgets, SliderRowReadsOffOrDaysAndEndsADragOnce)
{
    // Zero days means switched off, so the box shows words instead of "0 days" and sets its `off`
    // property.
    AdminSliderRow row(QStringLiteral("Purge used cards after"), QStringLiteral("days"), 0);
    EXPECT_EQ(row.valueBox()->text(), QStringLiteral("OFF (Manual)"));
    EXPECT_TRUE(row.valueBox()->property("off").toBool());
    std::vector<double> changes, ends;
    row.onChanged = [&](double v) { changes.push_back(v); };
    row.onChangeEnd = [&](double v) { ends.push_back(v); };

    QSlider* slider = row.slider();
    // Holding the slider down is how QSlider marks a drag. Value changes meanwhile go to onChanged
    // alone, and the release reports the last one to onChangeEnd, so three steps give three
    // changes but one end.
    slider->setSliderDown(true);
    for (int v : {5, 12, 30})
        slider->setValue(v);
    slider->setSliderDown(false);  // the drag ends
    EXPECT_EQ(changes, (std::vector<double>{5, 12, 30}));
    EXPECT_EQ(ends, std::vector<double>{30});
    EXPECT_EQ(row.valueBox()->text(), QStringLiteral("30 days"));
    EXPECT_FALSE(row.valueBox()->property("off").toBool());

    // Borders of the range: a key step ends at once, nothing beyond 0 … 120.
    slider->setValue(120);
    // Already at the maximum, so the key changes nothing and no further end is reported.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(row.value(), 120);
    EXPECT_EQ(ends.back(), 120);
    // Values from outside are clamped to the range: -4 becomes 0 and reads as off, 500 becomes
    // 120.
    row.setValue(-4);
    EXPECT_EQ(row.valueBox()->text(), QStringLiteral("OFF (Manual)"));
    row.setValue(500);
    EXPECT_EQ(row.value(), 120);
    // The two ends are the drag's 30 and the 120 set on the slider itself.
    EXPECT_EQ(ends.size(), 2u);  // setValue is the caller's own: no callbacks
}

TEST(SharedWidgets, FilterAllEntryClearsTheFilter)
{
    AdminFilterDropdown filter(QStringLiteral("Severity"), QStringLiteral("filter_list"));
    filter.setItems({QStringLiteral("info"), QStringLiteral("warning"), QStringLiteral("critical")});
    std::vector<std::optional<int>> chosen;
    filter.onChanged = [&](std::optional<int> v) { chosen.push_back(v); };
    QComboBox* combo = filter.comboBox();
    // The "All" entry is put before the caller's items, so three items make four entries and an
    // item's index is the combo box's index less one.
    EXPECT_EQ(combo->itemText(0), QStringLiteral("All Severity"));
    EXPECT_EQ(combo->count(), 4);
    // With no current entry QComboBox shows its placeholder, so the unfiltered state reads as the
    // filter's name and not as "All Severity".
    EXPECT_EQ(combo->currentIndex(), -1);  // the hint
    EXPECT_EQ(combo->placeholderText(), QStringLiteral("Severity"));
    EXPECT_FALSE(combo->property("active").toBool());

    // activated() is the signal of a user's pick, which setCurrentIndex() does not emit, so the
    // test sends it itself. Entry 2 is the item with index 1, "warning".
    emit combo->activated(2);
    EXPECT_EQ(filter.value(), std::optional<int>(1));
    EXPECT_TRUE(combo->property("active").toBool());
    // Picking "All" clears the value and puts the combo box back to no entry, which brings the
    // placeholder back. The caller is told of it with an empty value.
    emit combo->activated(0);
    EXPECT_EQ(filter.value(), std::nullopt);
    EXPECT_FALSE(combo->property("active").toBool());
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(chosen, (std::vector<std::optional<int>>{1, std::nullopt}));
}

TEST(SharedWidgets, SectionCardWithoutChildrenKeepsHeaderAndDivider)
{
    AdminSectionCard card(QStringLiteral("Card Retention"), QStringLiteral("tune"), QColor(0xF5, 0x9E, 0x0B));
    EXPECT_EQ(findByKey<QLabel>(&card, QStringLiteral("admin_section_title"))->text(), QStringLiteral("Card Retention"));
    EXPECT_EQ(card.body()->count(), 0);
    card.resize(400, 200);
    card.show();
    settle();
    // The body is empty, so the height asked for comes from the header, the divider and the
    // margins.
    EXPECT_GT(card.sizeHint().height(), 40);
}

namespace {

// A rounded card with a label on a white page, shadowed by `effect`.
struct ShadowedCard {
    // The card takes ownership of the effect through setGraphicsEffect(), so the pointer a test
    // keeps is valid only as long as this card. The page fills itself with plain white, which
    // gives both pictures one known background. The 40 px left and above the card leave room for
    // the shadow.
    explicit ShadowedCard(QGraphicsEffect* effect)
    {
        page.setAutoFillBackground(true);
        QPalette white = page.palette();
        white.setColor(QPalette::Window, Qt::white);
        page.setPalette(white);
        page.resize(360, 260);
        card = new QFrame(&page);
        card->setObjectName(QStringLiteral("card"));
        card->setStyleSheet(QStringLiteral("#card { background: #1e293b; border: 1px solid #475569; border-radius: 16px; }"));
        card->setGeometry(40, 40, 240, 140);
        label = new QLabel(QStringLiteral("12,345 cards"), card);
        label->setGeometry(20, 20, 200, 30);
        card->setGraphicsEffect(effect);
        page.show();
        settle();
    }
    // Held by value and owning the card and the label, so the two pointers below must not be
    // deleted.
    QWidget page;
    QFrame* card;
    QLabel* label;
};

// The greatest difference in red, green or blue at any pixel, from 0 to 255; alpha is not
// compared. The loops run over the first picture's size, so the second must be at least as large.
int largestDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

// The same card twice: once under Qt's drop shadow, once under ours, both of the same look.
struct ShadowedPair {
    static QGraphicsDropShadowEffect* qtsOwn()
    {
        auto* effect = new QGraphicsDropShadowEffect;
        effect->setColor(QColor(0, 0, 0, 64));
        effect->setOffset(0, 5);
        effect->setBlurRadius(14);
        return effect;
    }
    // Member order matters: the two effects are made first because the cards below take them in
    // their initializers, and the tests unpack the members in this same order.
    QGraphicsDropShadowEffect* qtShadow = qtsOwn();
    CachedShadowEffect* cached = new CachedShadowEffect(QColor(0, 0, 0, 64), QPointF(0, 5), 14);
    ShadowedCard expected{qtShadow};
    ShadowedCard card{cached};
};

}  // namespace

TEST(SharedWidgets, ACardsShadowLooksAsQtsOwnAndIsMadeOncePerSize)
{
    ShadowedPair pair;
    auto& [qtShadow, cached, expected, card] = pair;
    // The effect's reach must match too, since Qt repaints and clips by this rectangle; one that
    // is too small would cut the shadow off.
    EXPECT_EQ(cached->boundingRectFor(QRectF(0, 0, 240, 140)), qtShadow->boundingRectFor(QRectF(0, 0, 240, 140)));

    const QImage first = card.page.grab().toImage();
    // Two steps of 255 allow for rounding in the blur but not for a visibly different shadow.
    EXPECT_LE(largestDifference(first, expected.page.grab().toImage()), 2);
    // The shadow really is there: below the card, darker than the page.
    EXPECT_LT(qRed(first.pixel(160, 40 + 140 + 4)), 250);
    // The page was painted on its first show and again for the picture, so one shadow made means
    // the second paint took the kept one.
    EXPECT_EQ(cached->shadowsMade(), 1);

    // A label changing inside repaints the card, not its shadow.
    for (int i = 0; i < 5; ++i) {
        // The label lies inside the card, so changing it makes the effect draw its source again;
        // grab() then forces a paint in each round.
        card.label->setText(QStringLiteral("%1 cards").arg(i));
        card.page.grab();
    }
    EXPECT_EQ(cached->shadowsMade(), 1);

    // A new size gets its own shadow, still Qt's.
    card.card->resize(200, 100);
    expected.card->resize(200, 100);
    // The loop left the other label at "4 cards", so this one gets the same text; otherwise the
    // comparison would find the text and not the shadow.
    expected.label->setText(QStringLiteral("4 cards"));
    settle();
    EXPECT_LE(largestDifference(card.page.grab().toImage(), expected.page.grab().toImage()), 2);
    EXPECT_EQ(cached->shadowsMade(), 2);
}

TEST(SharedWidgets, ALargeCardsShadowIsQtsOwnAtEverySize)
{
    // A card larger than its corners and the blur's reach: its shadow is made from its corners,
    // and its straight sides are put in between. A card that only grew or shrank along its
    // straight sides first shows its last shadow stretched, and gets its own on the next turn.
    ShadowedPair pair;
    auto& [qtShadow, cached, expected, card] = pair;
    for (ShadowedCard* c : {&expected, &card})
        c->page.resize(800, 600);
    // Taking the pictures also paints both cards at their present size. That is when a shadow is
    // made or stretched, so the counts below have to be read after this call.
    const auto differs = [&pair] { return largestDifference(pair.card.page.grab().toImage(), pair.expected.page.grab().toImage()); };
    // Wide and tall, a little smaller (stretched at first), only wide, only tall, odd sizes, back
    // to small.
    struct Case {
        QSize size;
        bool stretchedAtFirst;
    };
    // Each size follows the one before it. Going from 700x500 to 690x479 keeps both directions
    // long, so the last shadow can be stretched; the other steps need a shadow at once.
    for (const Case& c : std::vector<Case>{{{700, 500}, false},
                                          {{690, 479}, true},
                                          {{701, 120}, false},
                                          {{150, 499}, false},
                                          {{333, 333}, false},
                                          {{240, 140}, false}}) {
        const std::string name = std::to_string(c.size.width()) + "x" + std::to_string(c.size.height());
        // Read before the resize, so that each case counts its own shadows only.
        const int made = cached->shadowsMade();
        for (ShadowedCard* shown : {&expected, &card})
            shown->card->resize(c.size);
        EXPECT_LE(differs(), 2) << name << " at once";
        // Stretched: nothing new yet. Otherwise the first paint had to make one.
        EXPECT_EQ(cached->shadowsMade(), c.stretchedAtFirst ? made : made + 1) << name;
        settle();
        EXPECT_LE(differs(), 2) << name;
        // Both ways end at exactly one new shadow: a stretched card gets its own after the turn,
        // and one made at once is not made again.
        EXPECT_EQ(cached->shadowsMade(), made + 1) << name;
    }

    // New corners and a new size at once: the stretched shadow has the old corners for a turn,
    // then the card's own.
    for (ShadowedCard* c : {&expected, &card}) {
        // Settled at the large size first, so that a shadow worth stretching exists. The style and
        // the smaller size then change together before the next paint.
        c->card->resize(700, 500);
        settle();
        c->card->setStyleSheet(QStringLiteral("#card { background: #1e293b; border: 1px solid #475569; border-radius: 2px; }"));
        c->card->resize(680, 470);
    }
    settle();
    EXPECT_LE(differs(), 2);
}

TEST(SharedWidgets, ARoundedFillFromItsPixmapLooksAsQtsOwnShape)
{
    // A translucent tile, an opaque badge at an odd place, a pill whose radius is half its height,
    // an outlined button, each painted twice (the second time from the pixmap made the first), at
    // pixel ratios 1 and 2.
    struct Case {
        QRect rect;
        qreal radius;
        QColor fill;
        // Draws only the border, one pixel wide in the fill colour.
        bool outline = false;
    };
    QColor translucent(40, 120, 220);
    // Translucent, so a fill laid down twice or blended wrongly with the page would show in the
    // colour.
    translucent.setAlphaF(0.14f);
    // Both the second and the third shape have a radius of half their height (24 and 12, 30 and
    // 15), so their ends are full half circles without a straight side.
    const std::vector<Case> cases{{QRect(10, 10, 36, 36), 8, translucent},
                                  {QRect(57, 21, 61, 24), 12, QColor(250, 205, 60)},
                                  {QRect(3, 70, 140, 30), 15, QColor(20, 160, 90)},
                                  {QRect(60, 60, 93, 31), 8, QColor(30, 80, 200), true}};
    for (const qreal ratio : {1.0, 2.0}) {
        for (const Case& c : cases) {
            // The picture has the physical size and carries its ratio, so the painters below work
            // in the same logical coordinates at 1 and 2. Being opaque and tinted, it shows both
            // missing and excess cover.
            const auto canvas = [ratio] {
                QImage image(QSize(160, 110) * ratio, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(QColor(245, 240, 230));
                return image;
            };
            QImage qts = canvas();
            {
                QPainter p(&qts);
                p.setRenderHint(QPainter::Antialiasing);
                if (c.outline) {
                    p.setPen(QPen(c.fill, 1));
                    p.setBrush(Qt::NoBrush);
                    // Moved in by half a pixel, so that the one-pixel pen covers the outermost
                    // pixels of the rectangle instead of straddling its edge.
                    p.drawRoundedRect(QRectF(c.rect).adjusted(0.5, 0.5, -0.5, -0.5), c.radius, c.radius);
                } else {
                    p.setPen(Qt::NoPen);
                    p.setBrush(c.fill);
                    p.drawRoundedRect(c.rect, c.radius, c.radius);
                }
            }
            for (int round = 0; round < 2; ++round) {
                QImage ours = canvas();
                {
                    // The painter lives in its own block because it must be finished before the
                    // picture is read.
                    QPainter p(&ours);
                    if (c.outline)
                        paintRoundedOutline(p, c.rect, c.radius, c.fill);
                    else
                        paintRoundedFill(p, c.rect, c.radius, c.fill);
                }
                EXPECT_LE(largestDifference(ours, qts), 2) << c.rect.width() << "x" << c.rect.height() << " at " << ratio;
                // The shape is there: its centre (an outline's middle of its top edge) has the
                // colour over the page; an outline's centre is the page.
                const QPoint centre = c.rect.center() * ratio;
                // Pixels are read in physical coordinates, hence the factor. An outline is tested
                // on its top edge, since its centre has no colour of its own.
                const QPoint onShape = c.outline ? QPoint(c.rect.center().x(), c.rect.top()) * ratio : centre;
                // On the flat colour, away from the corners, the two must agree exactly; the
                // tolerance of 2 is for the edges.
                EXPECT_EQ(ours.pixel(onShape), qts.pixel(onShape));
                // Compared with an untouched canvas, so a paint that did nothing cannot pass.
                EXPECT_NE(ours.pixel(onShape), canvas().pixel(onShape));
                if (c.outline)
                    EXPECT_EQ(ours.pixel(centre), canvas().pixel(centre));
            }
        }
    }
}

TEST(SharedWidgets, TextFromAKeptLayoutLooksAsDrawTextAndFollowsItsSizeFontAndDirection)
{
    // One cache for every case, each drawn twice: a layout kept for one rect size, font or
    // direction must not be reused for another. Latin and Arabic text, text wider than its rect
    // (clipped), whole and fractional rects, at an offset.
    AppTheme::registerFonts();
    TextLayoutCache cache;
    QFont latin;
    latin.setFamilies({AppTheme::kLatinFamily, AppTheme::kArabicFallback});
    latin.setPixelSize(12);
    QFont arabic = latin;
    arabic.setFamilies({AppTheme::kArabicFamily, AppTheme::kArabicFallback});
    QFont bold = latin;
    bold.setBold(true);
    // Spacing between letters changes the widths without changing family or size, so a kept layout
    // has to be told apart by it as well.
    bold.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    const QString texts[] = {QStringLiteral("123,456"), QStringLiteral("Shop \u0627\u0644\u0645\u0628\u0644\u063a 7"),
                             QStringLiteral("A name far wider than its column")};
    const QRectF rects[] = {QRectF(8, 0, 54, 44), QRectF(10.25, 3.5, 91.67, 37.3)};
    const int alignments[] = {Qt::AlignLeading, Qt::AlignTrailing, Qt::AlignHCenter};
    // The rounds are the outermost loop, so all the other combinations are drawn between the two
    // draws of one. A cache that mixed up two of them, or gave back a changed layout, would show
    // in the second round.
    for (int round = 0; round < 2; ++round)
        for (const QFont& font : {latin, arabic, bold})
            for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft})
                for (const QString& text : texts)
                    for (const QRectF& rect : rects)
                        for (const int alignment : alignments) {
                            // Draws one picture with whichever text call it is given, so both
                            // sides share font, pen, direction and offset. Its parameter hides the
                            // loop's `text` inside this lambda; the calls below still use the
                            // string.
                            const auto draw = [&](const std::function<void(QPainter&)>& text) {
                                QImage image(120, 60, QImage::Format_ARGB32_Premultiplied);
                                image.fill(Qt::white);
                                QPainter p(&image);
                                // Off the origin, so a layout drawn at the rectangle's own
                                // coordinates while ignoring the painter's transform would land
                                // elsewhere.
                                p.translate(3, 7);
                                p.setLayoutDirection(direction);
                                p.setFont(font);
                                p.setPen(QColor(20, 40, 90));
                                text(p);
                                // Ends painting before the picture is returned, as a painter must
                                // not outlive its hold on it.
                                p.end();
                                return image;
                            };
                            const int flags = alignment | Qt::AlignVCenter;
                            // Exact equality without a tolerance: even a shift by part of a pixel
                            // changes the edges of the letters.
                            EXPECT_EQ(draw([&](QPainter& p) { cache.drawText(p, rect, flags, text); }),
                                      draw([&](QPainter& p) { p.drawText(rect, flags, text); }))
                                << text.toStdString() << " in " << rect.width() << " " << font.family().toStdString()
                                << " direction " << direction << " alignment " << alignment << " round " << round;
                        }
    // Shortened texts go through the same cache at several widths, so one width's result must not
    // be given out for another.
    for (const int width : {400, 120, 60})
        EXPECT_EQ(cache.elidedText(latin, texts[2], width), QFontMetrics(latin).elidedText(texts[2], Qt::ElideRight, width));
}

TEST(SharedWidgets, ALargeCardFromItsTemplateLooksAsItsShapesDrawnOneByOne)
{
    // A card exactly of its corners, the template's own card, cards wider and taller than several
    // of the template's stretches, odd sizes at odd places, a painter moved by whole pixels, both
    // radii, at pixel ratios 1 and 2: its pieces look as its shapes drawn one by one.
    const QColor page(241, 245, 249);
    const auto canvas = [&page](const QSize& size, qreal ratio) {
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(page);
        return image;
    };
    struct Case {
        QRect card;
        double radius;
        // A shift of the painter in whole pixels, which the pieces have to follow.
        QPoint move;
    };
    // Each corner piece is 4 px larger than the radius, so 40x40 at radius 16 and 32x32 at radius
    // 12 are the smallest cards with nothing between the corners. At 41 px wide a single column is
    // left to stretch.
    const std::vector<Case> cases{{QRect(4, 2, 40, 40), 16, {}},       {QRect(4, 2, 104, 104), 16, {}},
                                  {QRect(9, 7, 1200, 400), 16, {}},    {QRect(5, 3, 333, 1001), 16, {}},
                                  {QRect(11, 4, 41, 517), 16, {}},     {QRect(0, 0, 611, 253), 16, {17, 9}},
                                  {QRect(6, 2, 32, 32), 12, {}},       {QRect(7, 5, 777, 95), 12, {}},
                                  {QRect(4, 3, 129, 640), 12, {3, 1}}};
    for (const qreal ratio : {1.0, 2.0}) {
        for (const Case& c : cases) {
            const std::string name = std::to_string(c.card.width()) + "x" + std::to_string(c.card.height()) + " r"
                                     + std::to_string(int(c.radius)) + " at " + std::to_string(int(ratio));
            // Room for the shadow right of and below the card after the shift. As right() is the
            // last pixel inside, the first card gives 43 + 0 + 16 = 59.
            const QSize area(c.card.right() + c.move.x() + 16, c.card.bottom() + c.move.y() + 16);
            const auto painted = [&](const std::function<void(QPainter&)>& paint) {
                QImage image = canvas(area, ratio);
                QPainter p(&image);
                p.translate(c.move);
                paint(p);
                p.end();
                return image;
            };
            const QImage shapes = painted([&](QPainter& p) { AppDecorations::paintCardLargeShapes(p, c.card, c.radius); });
            const QImage pieces = painted([&](QPainter& p) {
                // The pieces include the shadow, so their target is the card grown by its margins.
                // The result tells whether they were painted at all; a refusal would leave an
                // empty picture to compare.
                EXPECT_TRUE(paintNinePart(p, c.card.marginsAdded(AppDecorations::cardMargins()),
                                          AppDecorations::cardLargeLook(c.radius)))
                    << name;
            });
            // The pieces and the shapes may differ by rounding in the shadow and the corners.
            // paintCardLarge() below must equal the pieces exactly, which shows that it took them
            // and not the shapes.
            EXPECT_LE(largestDifference(pieces, shapes), 2) << name;
            // The card's own painting takes the pieces, and reads the template the last one made.
            EXPECT_EQ(painted([&](QPainter& p) { AppDecorations::paintCardLarge(p, c.card, c.radius); }), pieces) << name;
            // The card is there: white inside, edged at its top, a shadow below it.
            const QRect card = c.card.translated(c.move);
            // The checks use logical positions, and the factor turns them into the picture's own
            // pixels.
            const auto at = [&](int x, int y) { return pieces.pixel(QPoint(x, y) * ratio); };
            EXPECT_EQ(at(card.center().x(), card.center().y()), AppColors::surface.rgb()) << name;
            EXPECT_EQ(at(card.center().x(), card.top()), AppColors::outline.rgb()) << name;
            // Darker than the page just under the card, so two pictures that both lack a shadow
            // cannot pass.
            EXPECT_LT(qRed(at(card.center().x(), card.bottom() + 3)), page.red()) << name;
        }
    }
}

TEST(SharedWidgets, ALargeCardNotOnWholePixelsIsDrawnShapeByShape)
{
    // Where pieces of whole pixels could not give the card's pixels, the card is drawn as before,
    // and the pieces refuse to paint.
    struct Case {
        const char* name;
        QRectF card;
        qreal ratio;
        // Puts the painter into the state that rules the pieces out, before anything is drawn.
        std::function<void(QPainter&)> set;
    };
    const auto none = [](QPainter&) {};
    // In each case one condition for the pieces is broken: whole-pixel position, no scaling, full
    // opacity, a whole pixel ratio, or room for the corners, where 39 is one less than the 40 that
    // radius 16 needs.
    const std::vector<Case> cases{
        {"half a pixel off", QRectF(10.5, 6, 300, 200), 1, none},
        {"a scaled painter", QRectF(10, 6, 300, 200), 1, [](QPainter& p) { p.scale(1.5, 1.5); }},
        {"a painter moved by half a pixel", QRectF(10, 6, 300, 200), 1, [](QPainter& p) { p.translate(0, 0.5); }},
        {"a translucent painter", QRectF(10, 6, 300, 200), 1, [](QPainter& p) { p.setOpacity(0.5); }},
        {"a fractional pixel ratio", QRectF(10, 6, 300, 200), 1.5, none},
        {"smaller than its corners", QRectF(10, 6, 39, 200), 2, none},
    };
    for (const Case& c : cases) {
        const auto painted = [&c](const std::function<void(QPainter&)>& paint) {
            QImage image(QSize(480, 340) * c.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(QColor(241, 245, 249));
            QPainter p(&image);
            c.set(p);
            paint(p);
            p.end();
            return image;
        };
        // Exact equality, because here paintCardLarge() has to draw the very same shapes and not
        // something close to them.
        EXPECT_EQ(painted([&c](QPainter& p) { AppDecorations::paintCardLarge(p, c.card); }),
                  painted([&c](QPainter& p) { AppDecorations::paintCardLargeShapes(p, c.card); }))
            << c.name;
        // Leaves out the card at 10.5: toRect() would round it to whole pixels, and the pieces
        // could then rightly accept it.
        if (QRectF(c.card.toRect()) == c.card)
            painted([&c](QPainter& p) {
                // A refusal must come back as false, as that is what tells a caller to draw the
                // shapes instead.
                EXPECT_FALSE(paintNinePart(p, c.card.toRect().marginsAdded(AppDecorations::cardMargins()),
                                           AppDecorations::cardLargeLook()))
                    << c.name;
            });
    }
}

TEST(SharedWidgets, ACachedScrollBarLooksAsQtsOwnAfterEachChange)
{
    // Beside a plain scroll bar set the same way, after each change: its picture is never an
    // earlier one's.
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        QScrollBar plain(orientation);
        CachedScrollBar cached(orientation);
        // Long in the bar's own direction and 14 px across, so that the groove and the handle have
        // room to move.
        const QSize size = orientation == Qt::Horizontal ? QSize(420, 14) : QSize(14, 300);
        // A fatal check inside a lambda leaves only the lambda. It keeps pictures of unequal size
        // from being compared pixel by pixel, and the test goes on with the next change.
        const auto expectSame = [&](const char* what) {
            const QImage ours = cached.grab().toImage();
            const QImage qts = plain.grab().toImage();
            ASSERT_EQ(ours.size(), qts.size()) << what;
            EXPECT_LE(largestDifference(ours, qts), 1) << what << " " << int(orientation);
        };
        // Applies each change to both bars. The changes add up, so the last comparison has a
        // disabled right-to-left bar with the long range.
        const auto both = [&](const std::function<void(QScrollBar&)>& change) {
            change(plain);
            change(cached);
        };
        both([&](QScrollBar& b) {
            b.resize(size);
            b.setRange(0, 100);
            b.setPageStep(20);
        });
        expectSame("first");
        // Nothing changed since the last comparison, so this one checks the kept picture itself.
        expectSame("again");
        both([](QScrollBar& b) { b.setValue(60); });
        expectSame("moved");
        // Value and size stay the same while the handle shrinks, from 20 of 120 to 20 of 920, so
        // the range has to count as a change of the picture.
        both([](QScrollBar& b) { b.setRange(0, 900); });
        expectSame("a longer range");
        // Longer by 80 px in the bar's own direction; its thickness stays.
        both([&](QScrollBar& b) { b.resize(size + QSize(orientation == Qt::Horizontal ? 80 : 0, orientation == Qt::Vertical ? 80 : 0)); });
        expectSame("longer");
        both([](QScrollBar& b) { b.setLayoutDirection(Qt::RightToLeft); });
        expectSame("right to left");
        both([](QScrollBar& b) { b.setEnabled(false); });
        expectSame("disabled");
    }
}

TEST(SharedWidgets, PhoneLayoutsOnlyInThePreview)
{
    // Without a preview even a window of 300 x 300 keeps the desktop layout, so the size alone
    // must not switch it.
    for (const QSizeF size : {QSizeF(1280, 720), QSizeF(470, 1010), QSizeF(300, 300)}) {
        EXPECT_FALSE(AndroidUi::isPhone(size)) << size.width();
        EXPECT_TRUE(DeviceCapabilities::isPcPlatform());
    }
    // This check, unlike AndroidUi's, goes by size without any preview: a shorter side of 599 is a
    // phone, however wide the window.
    EXPECT_TRUE(DeviceCapabilities::isPhone(QSizeF(1280, 599)));
    // From here on the preview is on, so the checks that need it off have to stand above this
    // line.
    DevicePreview::configure({QStringLiteral("--device=phone")});
    EXPECT_TRUE(AndroidUi::isPhone(QSizeF(412, 915)));
    EXPECT_FALSE(AndroidUi::isPhoneLandscape(QSizeF(412, 915)));
    EXPECT_TRUE(AndroidUi::isPhoneLandscape(QSizeF(915, 412)));
    // In the preview the size decides again: the shorter side here is 800, which is no phone.
    EXPECT_FALSE(AndroidUi::isPhone(QSizeF(800, 1280)));
    EXPECT_FALSE(DeviceCapabilities::isPcPlatform());
}

TEST(SharedWidgets, MonthlyChartThinsItsMonthsWhenNarrow)
{
    const QStringList months = {"January", "February", "March", "April", "May", "June", "July",
                                "August", "September", "October", "November", "December"};
    // The highest value, 1234, gives the axis top of 1500, as in the scale test above. The months
    // without a point still belong to the axis.
    CleanMonthlyLineChart chart({CleanMonthlyLineChart::buildLine(QColor(0x3B, 0x82, 0xF6), {{0, 0}, {5, 1234}, {11, 700}})},
                                months);
    EXPECT_DOUBLE_EQ(chart.axisTop(), 1500);
    chart.resize(1000, 300);
    // Shown and settled before the labels are read, because the step depends on the width that the
    // layout really gives the chart.
    chart.show();
    settle();
    // By the 62 px a month needs for "September", twelve take 744 beside the amounts: 1000 px have
    // room for that, 500 do not.
    EXPECT_EQ(chart.labelStep(), 1);
    EXPECT_EQ(chart.monthAxisLabels(), months);
    chart.resize(500, 300);
    settle();
    EXPECT_EQ(chart.labelStep(), 2);
    EXPECT_EQ(chart.monthAxisLabels(), (QStringList{"January", "March", "May", "July", "September", "November"}));

    // All zero: 0 to 4 in steps of 1.
    CleanMonthlyLineChart flat({CleanMonthlyLineChart::buildLine(QColor(0x3B, 0x82, 0xF6), {{0, 0}, {11, 0}})}, months);
    EXPECT_DOUBLE_EQ(flat.axisTop(), 4);
}

// Charts changed together are painted with the rest of their window in one paint, at its turn:
// left to itself, each chart's scene made the window paint at once, from inside its own update.
TEST(SharedWidgets, ChartsChangedTogetherArePaintedInOneWindowPaint)
{
    const QStringList months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* note = new QLabel(QStringLiteral("Figures"));
    column->addWidget(note);
    std::vector<CleanMonthlyLineChart*> charts;
    // Two charts, because the point is that their updates join into one paint; a single chart
    // could not show that.
    for (int i = 0; i < 2; ++i) {
        charts.push_back(new CleanMonthlyLineChart(
            {CleanMonthlyLineChart::buildLine(QColor(0x3B, 0x82, 0xF6), {{0, 100}, {11, 200}})}, months));
        column->addWidget(charts.back());
    }
    window.resize(600, 500);
    window.show();
    settle();

    struct WindowPaints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Counts the requests that make the window paint, and returns false below so that they
            // still reach it.
            count += event->type() == QEvent::UpdateRequest;
            return false;
        }
    } paints;
    // Installed after settle(), so the paints of the first show are not counted.
    window.installEventFilter(&paints);
    PaintCounter notePaints(note);
    for (CleanMonthlyLineChart* chart : charts)
        chart->setLines({CleanMonthlyLineChart::buildLine(QColor(0x3B, 0x82, 0xF6), {{0, 180}, {6, 50}, {11, 120}})});
    note->setText(QStringLiteral("New figures"));
    settle();
    EXPECT_EQ(paints.count, 1);
    // The label changed together with the charts and is painted once with them; a window paint
    // from inside a chart's update would have split this.
    EXPECT_EQ(notePaints.count, 1);
}

TEST(SharedWidgets, ChartsShownAgainPaintOnceWithTheWindowAndTheirChangesStillMove)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* note = new QLabel(QStringLiteral("Figures"));
    column->addWidget(note);
    // The stack hides the charts with their page without destroying them, so they can be shown
    // again with the state they had.
    auto* pages = new QStackedWidget;
    column->addWidget(pages);
    auto* page = new QWidget;
    auto* rows = new QVBoxLayout(page);
    std::vector<MonthlyLineChart*> charts;
    for (int i = 0; i < 2; ++i) {
        charts.push_back(new MonthlyLineChart({MonthlyLineChart::buildLine(QColor(0x3B, 0x82, 0xF6), {{0, 100}, {11, 200}})}));
        // Animation is on, so replaying the lines on every show would be possible, and the counts
        // below can catch it.
        charts.back()->setAnimated(true);
        rows->addWidget(charts.back());
    }
    pages->addWidget(page);
    pages->addWidget(new QLabel(QStringLiteral("Another page")));
    window.resize(600, 500);
    window.show();
    settle();
    // Animations run by the clock, so events are processed for a real span of time instead of
    // until the queue is empty.
    const auto runFor = [](int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    pages->setCurrentIndex(1);
    settle();

    // The window's paints, and those delivered while a chart's scene handles a queued call of its
    // own: a paint of the whole window in the middle of a turn, once per chart.
    struct NestedPaints : QObject {
        QWidget* window = nullptr;
        // Set only while a scene is handling a queued call, which makes it the mark for a window
        // paint arriving inside one.
        QObject* inScene = nullptr;
        int nested = 0;
        bool eventFilter(QObject* receiver, QEvent* event) override
        {
            if (event->type() == QEvent::UpdateRequest && receiver == window)
                nested += inScene != nullptr;
            // The filter delivers the call itself, to know when it begins and ends. sendEvent()
            // comes back through this filter, but inScene is set by then, so the event passes on
            // to the scene. Returning true afterwards stops the first delivery, which would run
            // the call a second time.
            if (event->type() == QEvent::MetaCall && !inScene && qobject_cast<QGraphicsScene*>(receiver)) {
                inScene = receiver;
                QCoreApplication::sendEvent(receiver, event);
                inScene = nullptr;
                return true;
            }
            return false;
        }
    } watch;
    watch.window = &window;
    // Installed on the application to see the events of the window and of all the scenes, which
    // the test has no pointers to.
    qApp->installEventFilter(&watch);
    // A view paints into its viewport, so the paints are counted there and not on the chart
    // widget.
    PaintCounter shownAgain(charts[0]->viewport());
    pages->setCurrentIndex(0);
    note->setText(QStringLiteral("New figures"));
    runFor(300);
    EXPECT_EQ(watch.nested, 0);
    // Shown again, a chart is drawn as it was, its lines not moved again frame by frame (the
    // scene's own update of its active look may add a paint).
    EXPECT_LE(shownAgain.count, 2);

    // A counter of its own, so that the paints from showing the page again do not count as
    // movement.
    PaintCounter moving(charts[0]->viewport());
    for (MonthlyLineChart* chart : charts)
        chart->setLines({MonthlyLineChart::buildLine(QColor(0x3B, 0x82, 0xF6), {{0, 180}, {6, 50}, {11, 120}})});
    note->setText(QStringLiteral("Newer figures"));
    runFor(300);
    qApp->removeEventFilter(&watch);
    EXPECT_EQ(watch.nested, 0);
    EXPECT_GT(moving.count, 3) << "a change moves over several frames";
    // However many frames the move took, the chart holds exactly the points it was given.
    EXPECT_EQ(charts[0]->linePoints(0), (std::vector<QPointF>{{0, 180}, {6, 50}, {11, 120}}));
}

TEST(SharedWidgets, PartsShownInTurnsWaitInTheirPlacesSoThoseShownAreLaidOutOnce)
{
    // Two cards side by side, then a part taller than the view, shown one a turn in a page
    // that scrolls.
    QScrollArea window;
    window.setWidgetResizable(true);
    // Leaves the vertical bar as the only one that can take space from the page.
    window.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    auto* left = new QLabel(QStringLiteral("Trend"));
    auto* right = new QLabel(QStringLiteral("Sales by card type"));
    row->addWidget(left, 1);
    row->addWidget(right, 1);
    column->addLayout(row);
    auto* tall = new QWidget;
    // Taller than the 400 px view, so the page needs its vertical scroll bar. If that came only
    // when this part is shown, the cards above would be laid out again, a little narrower.
    tall->setFixedHeight(900);
    column->addWidget(tall);
    window.setWidget(page);
    window.resize(600, 400);

    // Records each size a widget is given, in order, without consuming the event.
    struct Sizes : QObject {
        std::vector<QSize> seen;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Resize)
                seen.push_back(static_cast<QResizeEvent*>(event)->size());
            return false;
        }
    } sizes;
    // Installed before the window is shown, so that the very first layout is recorded too.
    left->installEventFilter(&sizes);
    bool done = false;
    // Takes the parts in the order they are to appear and calls back after the last one. It is set
    // up before the window is shown, so no part is visible ahead of its turn.
    new RevealInTurns(page, {left, right, tall}, [&] { done = true; });
    window.show();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    settle();
    ASSERT_TRUE(left->isVisible() && right->isVisible() && tall->isVisible());
    // Laid out at its final size from its first show: not the whole row while alone, nor wider
    // before the scroll bar came.
    EXPECT_EQ(sizes.seen, std::vector<QSize>{left->size()});
    // Both have the same stretch, so equal widths show that the row was shared from the start and
    // not filled by the first card alone.
    EXPECT_EQ(left->width(), right->width());
    // Once shown, a part hidden again gives its place back.
    EXPECT_FALSE(right->sizePolicy().retainSizeWhenHidden());
}

TEST(SharedWidgets, AMessageLeavesTheButtonThatCausedItInSightAndPopUpsKeepInside)
{
    QWidget host;
    host.resize(800, 600);
    auto* save = new QPushButton(QStringLiteral("Save"), &host);
    // Nearly the full width at the bottom of the window, so a message at its lower place would
    // have to cover it.
    save->setGeometry(20, 560, 760, 32);
    auto* top = new QPushButton(QStringLiteral("Other"), &host);
    top->setGeometry(20, 20, 100, 32);
    Toast toast(&host);
    host.show();
    // A widget gets the keyboard focus only in the active window, and the message's place depends
    // on which button has it.
    QApplication::setActiveWindow(&host);
    for (QPushButton* focused : {top, save}) {
        focused->setFocus();
        toast.error(QStringLiteral("Enter a card type"));
        const bool covers = toast.geometry().intersects(save->geometry());
        EXPECT_FALSE(covers && focused == save) << "the message covers the button that caused it";
        // With the focus on the upper button the message is in the lower half, and with the focus
        // on Save it moves to the upper half.
        EXPECT_EQ(toast.geometry().bottom() > 300, focused != save);
        // Dismissed, so the next round's message is placed anew for the other button.
        toast.dismiss();
    }

    const QRect area(0, 0, 412, 800);
    // Moved, not shrunk: the right edge would be at 480 of 412, so x becomes 412 - 180 = 232, and
    // the bottom at 900 of 800, so y becomes 600.
    EXPECT_EQ(keepInside(QRect(300, 700, 180, 200), area), QRect(232, 600, 180, 200));
    EXPECT_EQ(keepInside(QRect(-20, 10, 100, 100), area), QRect(0, 10, 100, 100));
    // A pop-up larger than the area keeps its top left corner in sight and runs over at the right
    // and the bottom.
    EXPECT_EQ(keepInside(QRect(0, 0, 500, 900), area).topLeft(), QPoint(0, 0));
}
