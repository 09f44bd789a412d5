// The printed-code warning of the card designer and the A4 preview: shown while a code would not
// scan, naming it and the size from which it would, gone once it does; the login address of the
// QR code beside its size. Pictures in English and Arabic at the desktop window and the phone
// preview's screen when KIV_SCREENSHOT_DIR names a folder.

#include "cards_hub_fixture.h"

#include "core/locale/language_switch.h"
#include "features/cards/screens/tabs/generate_print_tab.h"
#include "features/cards/widgets/a4_preview.h"
#include "features/cards/widgets/card_preview_panel.h"
#include "features/cards/widgets/code_warning_note.h"

#include <QLabel>

using namespace kiv;
using namespace kiv::test;

namespace {

using CodeWarningTest = HubScreenshotTest;

}  // namespace

TEST_F(CodeWarningTest, DesignerAndSheetNameTheCodesThatWouldNotScan)
{
    LanguageSwitch languageSwitch(locale);
    startVouchers({blueprint("t1", "Gold 5GB")});
    const Shot shots[] = {{nullptr, {1280, 720}, "desktop"}, {"phone", {412, 915}, "phone"}};
    for (const Shot& shot : shots) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(std::string(shot.name) + " " + lang.toStdString());
            auto tab = openTab(shot, lang);
            if (shot.device) {
                tab->state().setMobilePane(1);
                settle();
            }
            CodeWarningNote* designerNote = tab->designer()->codeWarning();
            ASSERT_TRUE(designerNote->isVisible());
            const QStringList lines = designerNote->text().split('\n');
            ASSERT_EQ(lines.size(), 2);
            if (lang == QLatin1String("en")) {
                // The default QR code needs a size in reach; the barcode no size on three columns.
                EXPECT_TRUE(lines[0].startsWith("QR code will not scan when printed at 300 dpi: set its size to "))
                    << lines[0].toStdString();
                EXPECT_TRUE(lines[1].startsWith("Barcode will not scan when printed at 300 dpi: it needs "))
                    << lines[1].toStdString();
            } else {
                EXPECT_TRUE(lines[0].contains(QString::fromUtf8("رمز QR"))) << lines[0].toStdString();
                EXPECT_TRUE(lines[1].contains(QString::fromUtf8("الباركود"))) << lines[1].toStdString();
            }
            auto* address = findByKey<QLabel>(tab.get(), QStringLiteral("cgQrLoginAddress"));
            ASSERT_NE(address, nullptr);
            EXPECT_TRUE(address->isVisible());
            EXPECT_TRUE(QString(address->text()).remove(QChar(0x200B)).contains(
                "http://192.168.88.1/login?username=PIN&password=PIN"))
                << address->text().toStdString();
            saveScreenshot(tab.get(), QStringLiteral("cards_hub_code_warning_") + QString::fromLatin1(shot.name), lang,
                           shot.size.width());

            if (!shot.device) {
                tab->state().setPreviewMode(QStringLiteral("a4"));
                settle();
                EXPECT_TRUE(tab->a4Preview()->codeWarning()->isVisible());
                EXPECT_EQ(tab->a4Preview()->codeWarning()->text(), designerNote->text());
                saveScreenshot(tab.get(), QStringLiteral("cards_hub_code_warning_a4"), lang, shot.size.width());
            }
        }
    }
}

TEST_F(CodeWarningTest, WarningFollowsTheSizesAndTheOptions)
{
    startVouchers({blueprint("t1", "Gold 5GB")});
    auto tab = openTab({nullptr, {1280, 720}, "desktop"}, QStringLiteral("en"));
    CodeWarningNote* note = tab->designer()->codeWarning();
    const auto warned = [&] { return note->isVisible() ? note->text().split('\n') : QStringList(); };
    ASSERT_EQ(warned().size(), 2);
    const std::optional<int> qrSize = note->checks().at(0).sizeToScan;
    ASSERT_TRUE(qrSize.has_value());
    EXPECT_TRUE(warned()[0].contains(QStringLiteral("%1pt or more").arg(*qrSize)));

    // The QR code at the size the warning names, the barcode on two columns at its own.
    CardSettings s = tab->state().cardSettings();
    s.qrSizePt = *qrSize;
    tab->state().takeDesignerChange(s);
    settle();
    ASSERT_EQ(warned().size(), 1);
    EXPECT_TRUE(warned()[0].startsWith("Barcode"));

    s.gridCols = 2;
    s.autoLayout = false;
    tab->state().takeDesignerChange(s);
    settle();
    const std::optional<int> barSize = note->checks().at(1).sizeToScan;
    ASSERT_TRUE(barSize.has_value());
    EXPECT_TRUE(warned()[0].contains(QStringLiteral("set its size to %1pt").arg(*barSize))) << warned()[0].toStdString();
    s.barcodeSizePt = *barSize;
    tab->state().takeDesignerChange(s);
    settle();
    EXPECT_TRUE(warned().isEmpty()) << note->text().toStdString();
    EXPECT_FALSE(tab->a4Preview()->codeWarning()->isVisible());

    // A code not printed is not judged.
    s.qrSizePt = 25;
    tab->state().takeDesignerChange(s);
    settle();
    EXPECT_EQ(warned().size(), 1);
    CardPrintOptions options = tab->state().printOptions();
    options.qr = false;
    tab->state().setPrintOptions(options);
    settle();
    EXPECT_TRUE(warned().isEmpty());
}
