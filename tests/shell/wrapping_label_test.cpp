/*
 * Puts a WrappingLabel and a plain QLabel through the same changes and compares their
 * heightForWidth afterwards, so Qt's own answer is the expected value and no pixel height is
 * written down.
 */
#include "widgets/wrapping_label.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace kiv;

// The remembered heights never outlive what they were measured for: after each change the label
// answers what a plain wrapped label with the same text, font and margins answers.
TEST(WrappingLabel, ItsHeightForAWidthFollowsTextFontMarginsAndWidth)
{
    WrappingLabel label;
    label.setWordWrap(true);
    QLabel plain;
    plain.setWordWrap(true);
    const QString longText = QStringLiteral("Cards returned from the shop go back to the stock and the shop's due falls by their price");
    const auto same = [&](int width) { return label.heightForWidth(width) == plain.heightForWidth(width); };
    // Changes go in through QLabel&, so non-virtual setters such as setText are QLabel's own and
    // the label has to notice the change by other means.
    const auto both = [&](auto&& change) {
        change(static_cast<QLabel&>(label));
        change(plain);
    };

    both([&](QLabel& l) { l.setText(longText); });
    // 120 and 60 are asked twice, the second time when their heights may already be remembered.
    for (int width : {60, 120, 400, 120, 60})
        EXPECT_TRUE(same(width)) << width;
    const int narrow = label.heightForWidth(60);
    both([](QLabel& l) { l.setText(QStringLiteral("Short")); });
    EXPECT_TRUE(same(60));
    EXPECT_LT(label.heightForWidth(60), narrow);
    both([&](QLabel& l) { l.setText(longText); });
    QFont big = label.font();
    big.setPointSize(big.pointSize() * 2);
    both([&](QLabel& l) { l.setFont(big); });
    EXPECT_TRUE(same(120));
    EXPECT_GT(label.heightForWidth(120), 0);
    both([](QLabel& l) { l.setContentsMargins(10, 20, 10, 20); });
    EXPECT_TRUE(same(120));
    both([](QLabel& l) { l.setWordWrap(false); });
    EXPECT_TRUE(same(120));
    // The style changes while wrapping is off and is measured once it is on again.
    both([](QLabel& l) { l.setStyleSheet(QStringLiteral("QLabel { padding: 12px; font-size: 30px; }")); });
    both([](QLabel& l) { l.setWordWrap(true); });
    EXPECT_TRUE(same(120));
}
