// The blueprint vault's rows (their texts, a diffed refresh), the summary chip and the info line,
// and the geometry rules that hosts rely on.

#include "cards_hub_fixture.h"

#include "features/cards/models/blueprint_vault_model.h"
#include "features/cards/widgets/info_row.h"
#include "features/cards/widgets/summary_chip.h"
#include "features/cards/widgets/vault_card_delegate.h"
#include "support/row_views.h"
#include "widgets/elided_label.h"

#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace kiv::test {
namespace {

// Exercises the hub's small display pieces on their own, without a database or router. VaultColumn
// puts the blueprint model under a real list and delegate, so a test can read a row's lines as the
// view presents them or ask the model for a single role. The chip and info row tests show the
// widget and process events before they read any geometry, because a layout settles only then.
class HubTilesTest : public ::testing::Test {
protected:
    void TearDown() override { locale.setLocale(QStringLiteral("en")); }

    LocaleProvider locale;
};

// A vault column: the model under a list with the vault's delegate, wide enough that no line is cut.
struct VaultColumn {
    // The members are destroyed in reverse order, so the view goes before the model it shows.
    VaultColumn()
    {
        view.setModel(&model);
        view.setItemDelegate(delegate);
        view.resize(700, 400);
        view.show();
    }
    QStringList texts(const QString& id) { return rowTexts(&view, id); }
    // Reads the first row only, so it suits a model holding a single blueprint.
    QVariant role(int role) const { return model.index(0, 0).data(role); }

    BlueprintVaultModel model;
    QListView view;
    // setItemDelegate does not take ownership; the view deletes the delegate because it is its
    // parent.
    VaultCardDelegate* delegate = new VaultCardDelegate(&view);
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
    VaultColumn column;
    column.model.setBlueprints({b});
    // Without a card name the title is T-500, from the 500 given above, and not the blueprint's
    // name. The last line shows the ISP as long as there is no background image.
    EXPECT_EQ(column.texts(QStringLiteral("b1")),
              (QStringList{"T-500", "5 GB  ·  Active: 3 Days  ·  Valid: 30 Days", "Numeric (8 chars)  ·  Sell: 0.00",
                           "Tessaro ISP"}));
    // A missing background gives an invalid variant, not an empty string, so a reader can tell
    // that there is no line to show.
    EXPECT_FALSE(column.role(BlueprintVaultModel::BackgroundRole).isValid());
    EXPECT_FALSE(column.role(BlueprintVaultModel::CustomizedRole).toBool());

    b.cardName = QStringLiteral("Kiv Premium");
    b.salePrice = 95;
    b.backgroundImagePath = QStringLiteral("C:\\Images\\cards\\blue.png");
    b.kivTemplateId = 3;
    // The id is still b1, so this updates the existing row: the card name replaces T-500, the sale
    // price 95 shows with two decimals, and the image's file name takes the place of the ISP.
    column.model.setBlueprints({b});
    const QStringList texts = column.texts(QStringLiteral("b1"));
    EXPECT_EQ(texts.first(), QStringLiteral("Kiv Premium"));
    EXPECT_TRUE(texts.at(2).endsWith(QStringLiteral("Sell: 95.00")));
    EXPECT_EQ(texts.last(), QStringLiteral("Custom BG: blue.png"));
    EXPECT_TRUE(column.role(BlueprintVaultModel::CustomizedRole).toBool());

    // A language switch changes the lines in place; units and the PIN type are translated.
    column.model.setStrings(AppStrings::forCode(QStringLiteral("ar")));
    EXPECT_TRUE(column.role(BlueprintVaultModel::DataLineRole).toString().contains(QStringLiteral("أيام")));
    EXPECT_TRUE(column.role(BlueprintVaultModel::PinLineRole).toString().contains(QStringLiteral("رقمي")));
}

TEST_F(HubTilesTest, VaultUpdatesAreDiffedByBlueprintId)
{
    BlueprintVaultModel model;
    model.setBlueprints({blueprint(QStringLiteral("a"), QStringLiteral("A")), blueprint(QStringLiteral("b"), QStringLiteral("B")),
                         blueprint(QStringLiteral("c"), QStringLiteral("C"))});
    // Against a, b, c the new list c, a, d covers every kind of change at once: c moves and is
    // renamed, a stays as it was, b is removed and d is inserted.
    CardTemplate renamed = blueprint(QStringLiteral("c"), QStringLiteral("C"));
    renamed.cardName = QStringLiteral("Gold");
    // Attached after the first fill, so it counts only what the second update emits.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    expectDiffedUpdate(
        &model, [&] { model.setBlueprints({renamed, blueprint(QStringLiteral("a"), QStringLiteral("A")), blueprint(QStringLiteral("d"), QStringLiteral("D"))}); },
        {"c", "a", "d"});
    // Only c kept its id and changed its content. Neither the unchanged a nor the inserted d may
    // add a dataChanged.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("Gold"));
}

TEST(CardTemplateBackground, FileNameIsTheLastPartOfEitherSeparator)
{
    // Whichever separator comes last decides, so a path that mixes both still ends in x.png. A
    // trailing separator leaves an empty name.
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

TEST_F(HubTilesTest, SummaryChipKeepsItsGapOnTheRightUnlessLastInBothDirections)
{
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (bool last : {false, true}) {
            SummaryChip chip(QStringLiteral("Sold"), QStringLiteral("12"), QStringLiteral("sell"), QColor(0x10, 0xB9, 0x81), last);
            chip.setLayoutDirection(direction);
            chip.resize(220, chip.sizeHint().height());
            chip.show();
            QCoreApplication::processEvents();
            // With last set the tile fills all 220 pixels; otherwise it ends kGap short of the
            // right edge.
            const int gap = last ? 0 : SummaryChip::kGap;
            // The tile starts at x = 0 in both directions, so the gap is not mirrored in a
            // right-to-left layout.
            EXPECT_EQ(chip.tileRect(), QRect(0, 0, 220 - gap, chip.height())) << direction << last;
            // Nothing of the tile's content lies in the gap.
            const QRect value = chip.findChild<QLabel*>(QStringLiteral("summary_chip_value"))->geometry();
            // Beyond staying out of the gap, the value keeps a margin inside the tile: for a last
            // chip it may reach 220 - 0 - 16 = 204 at most.
            EXPECT_LE(value.right(), 220 - gap - 16) << direction << last;
            EXPECT_EQ(chip.value(), QStringLiteral("12"));
        }
    }
}

TEST_F(HubTilesTest, InfoRowWrapsALongValueBesideItsFixedLabelColumn)
{
    InfoRow row(QStringLiteral("Batch"), QStringLiteral("BTCH_Gold_20260101_101010_abcdef12 and a long note that needs lines"));
    // heightForWidth is not positive when a widget has no height that depends on its width; 200
    // then stands in so the row still gets a usable size.
    row.resize(220, row.heightForWidth(220) > 0 ? row.heightForWidth(220) : 200);
    row.show();
    QCoreApplication::processEvents();
    const QLabel* label = row.labelWidget();
    const QLabel* value = row.valueWidget();
    EXPECT_EQ(label->width(), InfoRow::kLabelWidth);
    EXPECT_EQ(value->x(), InfoRow::kLabelWidth);
    // A height of two text lines or more shows that the value wrapped and was not cut off.
    EXPECT_GE(value->height(), 2 * value->fontMetrics().height());
    EXPECT_EQ(label->y(), value->y());
}

TEST_F(HubTilesTest, InfoRowStartsALeftToRightValueAtTheLeadingSideOfAnArabicDialog)
{
    QWidget dialog;
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.resize(300, 60);
    // The row sets no direction itself and takes right-to-left from the dialog, its parent and
    // owner.
    auto* row = new InfoRow(QStringLiteral("Card ID"), QStringLiteral("K7Q2M9XA"), &dialog);
    row->resize(300, 40);
    dialog.show();
    QCoreApplication::processEvents();
    // The value's text is painted against its right edge, beside the label on the right.
    const QImage image = row->valueWidget()->grab().toImage();
    int leftmostInk = image.width();
    // Finds the leftmost column with ink. Only pixels that are both mostly opaque and dark count,
    // which leaves out the background and the faint edges of the glyphs.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 128)
                leftmostInk = std::min(leftmostInk, x);
    // Both sides are measured in image pixels, so the comparison does not depend on the screen's
    // scale factor.
    EXPECT_GT(leftmostInk, image.width() / 2);
    EXPECT_LT(row->valueWidget()->x(), row->labelWidget()->x());
}

}  // namespace
}  // namespace kiv::test
