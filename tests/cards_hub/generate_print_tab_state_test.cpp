// The Generate & Print tab's state without its view: the run's parameters as the builder makes
// them from the layout, the template, the stored hotspot address and the branding's logo; and
// the layout kept across tabs through the preference store, with what the state says about it.

#include "cards_hub_fixture.h"

#include "core/repositories/branding_repository.h"
#include "features/cards/services/card_print_settings_store.h"
#include "features/cards/models/generate_print_tab_state.h"
#include "features/cards/services/production_run_builder.h"

using namespace kiv;
using namespace kiv::test;

namespace {

class GeneratePrintTabStateTest : public CardsHubTest {
protected:
    std::unique_ptr<GeneratePrintTabState> makeState()
    {
        auto builder = std::make_shared<const ProductionRunBuilder>(Preferences::instance(), nullptr, ProductionRunBuilder::EngineName{});
        auto state = std::make_unique<GeneratePrintTabState>(
            *vouchers, locale,
            GeneratePrintTabState::Services{Preferences::instance(), std::move(builder), {}, sessionPermissions(), UrlOpener::instance()});
        QObject::connect(state.get(), &GeneratePrintTabState::notice, [this](const GenerateNotice& n) { notices.push_back(n); });
        return state;
    }
    std::vector<GenerateNotice> notices;
};

TEST_F(GeneratePrintTabStateTest, TheBuilderMakesTheRunFromTheLayoutTheTemplateTheHostAndTheLogo)
{
    getIt().registerSingleton<AppDatabase>(db);
    runJob(*db, [](DbSession& s) {
        s.customStatement(QStringLiteral("INSERT INTO system_settings (key, value) VALUES ('branding.logo_base64', 'iVBORw0KGgo=')"));
    });
    Preferences::instance().setString(QStringLiteral("hotspot_dns"), QStringLiteral(" https://wifi.example/login/ "));

    ProductionRequest request;
    request.cardTemplate = blueprint("t1", "Gold", 7);
    request.cardTemplate.kivTemplateId = 3;
    request.cardTemplate.cardColor = 0xFF102030;
    request.cardTemplate.dataLimit = 5;
    request.cardTemplate.dataUnit = QStringLiteral("GB");
    request.count = 40;
    request.cardsPerPageText = QStringLiteral("500");
    request.offline = true;
    request.options.qr = false;
    request.settings.manualMode = true;  // 65.3 x 15 mm at 300 dpi
    request.settings.gridCols = 0;
    request.settings.fontScale = 1.4;
    request.languageCode = QStringLiteral("ar");

    const ProductionRunBuilder builder(Preferences::instance(), std::make_shared<BrandingRepository>(),
                                       [] { return QStringLiteral("hotspot"); });
    const ProductionRunParams p = sync(builder.build(request));
    EXPECT_EQ(p.cardTemplate.id, QStringLiteral("t1"));
    EXPECT_EQ(p.count, 40);
    EXPECT_EQ(p.cardsPerPage, 120);
    EXPECT_TRUE(p.localMode);
    EXPECT_EQ(p.provisioningEngine, QStringLiteral("hotspot"));
    EXPECT_EQ(p.languageCode, QStringLiteral("ar"));
    const PdfVoucherBatchParams& pdf = p.printLayout;
    EXPECT_EQ(pdf.gridCols, 1);
    EXPECT_NEAR(pdf.cardWidthPt, 185.10, 0.005);
    EXPECT_NEAR(pdf.cardHeightPt, 42.52, 0.005);
    EXPECT_DOUBLE_EQ(pdf.fontScale, 1.4);
    EXPECT_FALSE(pdf.showQr);
    EXPECT_TRUE(pdf.showBarcode && pdf.showNetwork && pdf.showLogo);
    EXPECT_TRUE(pdf.hasPresetSlot);
    EXPECT_EQ(pdf.networkName, QStringLiteral("Tessaro ISP"));
    EXPECT_EQ(pdf.cardType, 7);
    EXPECT_EQ(pdf.dataLimit, 5);
    EXPECT_EQ(pdf.dataUnit, QStringLiteral("GB"));
    EXPECT_EQ(std::tuple(pdf.colorRed, pdf.colorGreen, pdf.colorBlue), std::tuple(0x10, 0x20, 0x30));
    EXPECT_EQ(pdf.hotspotDns, QStringLiteral("wifi.example"));
    EXPECT_EQ(pdf.logoBytes, QByteArray("\x89PNG\r\n\x1a\n"));
    // The run adds its own batch and cards.
    EXPECT_TRUE(pdf.batchId.isEmpty());
    EXPECT_TRUE(pdf.cards.empty());

    // A logo that cannot be read prints none; the run goes on.
    getIt().unregister<AppDatabase>();
    EXPECT_TRUE(sync(builder.build(request)).printLayout.logoBytes.isEmpty());
    // Without a branding or an engine name: no logo, the default engine.
    const ProductionRunParams plain = sync(ProductionRunBuilder(Preferences::instance(), nullptr, {}).build(request));
    EXPECT_TRUE(plain.printLayout.logoBytes.isEmpty());
    EXPECT_EQ(plain.provisioningEngine, QStringLiteral("usermanager"));
}

TEST_F(GeneratePrintTabStateTest, TheLayoutOutlivesTheStateThroughThePreferenceStore)
{
    startVouchers({blueprint("t1", "Gold"), blueprint("t2", "Silver")});
    auto state = makeState();
    CardSettings changed = state->cardSettings();
    changed.fontScale = 1.6;
    changed.globalBgPath = QStringLiteral("/bg/gold.png");
    state->takeDesignerChange(changed);
    ASSERT_TRUE(state->isSavePending());
    state.reset();  // before the delay: written as it goes

    state = makeState();
    EXPECT_DOUBLE_EQ(state->cardSettings().fontScale, 1.6);
    EXPECT_EQ(state->cardSettings().globalBgPath, std::nullopt);  // the background is the blueprint's
    state->chooseTemplate(QStringLiteral("t1"));
    EXPECT_EQ(state->cardSettings().globalBgPath, QStringLiteral("/bg/gold.png"));

    changed = state->cardSettings();
    changed.fontScale = 2.0;
    state->takeDesignerChange(changed);
    state->saveDesignForCard();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, GenerateNotice::Kind::success);
    EXPECT_EQ(notices[0].text, QStringLiteral("Design saved for Gold only."));
    state.reset();

    // Its own set for the blueprint saved for, the set of all cards for the other.
    state = makeState();
    state->chooseTemplate(QStringLiteral("t2"));
    EXPECT_DOUBLE_EQ(state->cardSettings().fontScale, 2.0);  // the waiting change went to all cards too
    EXPECT_EQ(Preferences::instance().getDouble(CardPrintSettingsStore::templatePrefix(QStringLiteral("t1")) +
                                                QStringLiteral("font_scale")),
              2.0);
    EXPECT_FALSE(Preferences::instance().getDouble(CardPrintSettingsStore::templatePrefix(QStringLiteral("t2")) +
                                                   QStringLiteral("font_scale")));
}

}  // namespace
