// The blueprint vault card, the summary chip and the info line: texts, buttons by the user's
// rights, and the geometry rules that hosts rely on.

#include "cards_hub_fixture.h"

#include "features/cards/widgets/info_row.h"
#include "features/cards/widgets/summary_chip.h"
#include "features/cards/widgets/vault_card.h"
#include "widgets/elided_label.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace kiv::test {
namespace {

class HubTilesTest : public ::testing::Test {
protected:
    void SetUp() override { RbacSession::setActiveUser(ownerUser()); }
    void TearDown() override { locale.setLocale(QStringLiteral("en")); }

    std::unique_ptr<VaultCard> card(const CardTemplate& b, bool customized = false)
    {
        auto c = std::make_unique<VaultCard>(b, customized, locale, [this] { ++edits; }, [this] { ++deletes; });
        c->resize(320, c->sizeHint().height());
        c->show();
        return c;
    }
    static QString lineText(const VaultCard& c, const char* name)
    {
        auto* l = c.findChild<ElidedLabel*>(QString::fromLatin1(name));
        return l ? l->fullText() : QStringLiteral("<none>");
    }

    LocaleProvider locale;
    int edits = 0;
    int deletes = 0;
};

TEST_F(HubTilesTest, VaultCardLinesFollowTheBlueprint)
{
    CardTemplate b = blueprint(QStringLiteral("b1"), QStringLiteral("Kiv 3"), 500);
    b.dataLimit = 5;
    b.dataUnit = QStringLiteral("GB");
    b.activePeriod = 3;
    b.activePeriodUnit = QStringLiteral("Days");
    b.totalValidity = 30;
    b.validityUnit = QStringLiteral("Days");
    b.passwordType = QStringLiteral("Numeric");
    b.passwordLength = 8;
    {
        auto c = card(b);
        EXPECT_EQ(lineText(*c, "vault_card_title"), QStringLiteral("T-500"));
        EXPECT_EQ(lineText(*c, "vault_card_data"), QStringLiteral("5 GB  ·  Active: 3 Days  ·  Valid: 30 Days"));
        EXPECT_EQ(lineText(*c, "vault_card_pin"), QStringLiteral("Numeric (8 chars)  ·  Sell: 0.00"));
        EXPECT_EQ(lineText(*c, "vault_card_network"), QStringLiteral("Tessaro ISP"));
        EXPECT_EQ(c->findChild<ElidedLabel*>(QStringLiteral("vault_card_background")), nullptr);
    }
    b.cardName = QStringLiteral("Kiv Premium");
    b.salePrice = 95;
    b.backgroundImagePath = QStringLiteral("C:\\Images\\cards\\blue.png");
    auto c = card(b, true);
    EXPECT_EQ(lineText(*c, "vault_card_title"), QStringLiteral("Kiv Premium"));
    EXPECT_TRUE(lineText(*c, "vault_card_pin").endsWith(QStringLiteral("Sell: 95.00")));
    EXPECT_EQ(lineText(*c, "vault_card_background"), QStringLiteral("Custom BG: blue.png"));

    // The open card follows a language switch; units and the PIN type are translated.
    locale.setLocale(QStringLiteral("ar"));
    EXPECT_TRUE(lineText(*c, "vault_card_data").contains(QStringLiteral("أيام")));
    EXPECT_TRUE(lineText(*c, "vault_card_pin").contains(QStringLiteral("رقمي")));
}

TEST(CardTemplateBackground, FileNameIsTheLastPartOfEitherSeparator)
{
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Images\\cards\\blue.png", "blue.png"}, {"/home/op/red.jpg", "red.jpg"},
        {"C:/mixed\\dir/x.png", "x.png"},            {"plain.png", "plain.png"},
        {"ends/with/", ""},
    };
    for (auto [path, name] : cases) {
        CardTemplate t;
        t.backgroundImagePath = QString::fromUtf8(path);
        EXPECT_EQ(t.backgroundFileName(), QString::fromUtf8(name)) << path;
    }
    EXPECT_EQ(CardTemplate{}.backgroundFileName(), QString());
}

TEST_F(HubTilesTest, VaultButtonsFollowTheUsersRightsAndCallBack)
{
    const CardTemplate b = blueprint(QStringLiteral("b1"), QStringLiteral("Gold"));
    struct Case {
        SystemUser user;
        bool edit;
        bool remove;
    };
    const Case cases[] = {
        {ownerUser(), true, true},
        {userWith({SystemPermission::canManageTemplates}), true, false},
        {userWith({SystemPermission::canDeleteTemplates}), false, true},
        {userWith({SystemPermission::canGenerateVouchers}), false, false},
    };
    for (const Case& k : cases) {
        RbacSession::setActiveUser(k.user);
        auto c = card(b);
        auto* edit = c->findChild<QToolButton*>(QStringLiteral("vault_card_edit"));
        auto* remove = c->findChild<QToolButton*>(QStringLiteral("vault_card_delete"));
        EXPECT_EQ(edit != nullptr, k.edit) << (&k - cases);
        EXPECT_EQ(remove != nullptr, k.remove) << (&k - cases);
        if (edit)
            QTest::mouseClick(edit, Qt::LeftButton);
        if (remove)
            QTest::mouseClick(remove, Qt::LeftButton);
    }
    EXPECT_EQ(edits, 2);
    EXPECT_EQ(deletes, 2);
}

TEST_F(HubTilesTest, SummaryChipKeepsItsGapOnTheRightUnlessLastInBothDirections)
{
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (bool last : {false, true}) {
            SummaryChip chip(QStringLiteral("Sold"), QStringLiteral("12"), QStringLiteral("sell"), QColor(0x10, 0xB9, 0x81), last);
            chip.setLayoutDirection(direction);
            chip.resize(220, chip.sizeHint().height());
            chip.show();
            QCoreApplication::processEvents();
            const int gap = last ? 0 : SummaryChip::kGap;
            EXPECT_EQ(chip.tileRect(), QRect(0, 0, 220 - gap, chip.height())) << direction << last;
            // Nothing of the tile's content lies in the gap.
            const QRect value = chip.findChild<QLabel*>(QStringLiteral("summary_chip_value"))->geometry();
            EXPECT_LE(value.right(), 220 - gap - 16) << direction << last;
            EXPECT_EQ(chip.value(), QStringLiteral("12"));
        }
    }
}

TEST_F(HubTilesTest, InfoRowWrapsALongValueBesideItsFixedLabelColumn)
{
    InfoRow row(QStringLiteral("Batch"), QStringLiteral("BTCH_Gold_20260101_101010_abcdef12 and a long note that needs lines"));
    row.resize(220, row.heightForWidth(220) > 0 ? row.heightForWidth(220) : 200);
    row.show();
    QCoreApplication::processEvents();
    const QLabel* label = row.labelWidget();
    const QLabel* value = row.valueWidget();
    EXPECT_EQ(label->width(), InfoRow::kLabelWidth);
    EXPECT_EQ(value->x(), InfoRow::kLabelWidth);
    EXPECT_GE(value->height(), 2 * value->fontMetrics().height());
    EXPECT_EQ(label->y(), value->y());
}

TEST_F(HubTilesTest, InfoRowStartsALeftToRightValueAtTheLeadingSideOfAnArabicDialog)
{
    QWidget dialog;
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.resize(300, 60);
    auto* row = new InfoRow(QStringLiteral("Card ID"), QStringLiteral("K7Q2M9XA"), &dialog);
    row->resize(300, 40);
    dialog.show();
    QCoreApplication::processEvents();
    // The value's text is painted against its right edge, beside the label on the right.
    const QImage image = row->valueWidget()->grab().toImage();
    int leftmostInk = image.width();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 128)
                leftmostInk = std::min(leftmostInk, x);
    EXPECT_GT(leftmostInk, image.width() / 2);
    EXPECT_LT(row->valueWidget()->x(), row->labelWidget()->x());
}

}  // namespace
}  // namespace kiv::test
