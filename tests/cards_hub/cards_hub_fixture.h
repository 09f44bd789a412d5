#pragma once
// The cards hub's screens over a real card holder: a database in the test's folder, blueprints
// stored as the holder keeps them, the owner signed in, and the floating messages collected.

#include "local_data/local_data_helpers.h"
#include "shell/shell_fixture.h"
#include "support/screen_helpers.h"
#include "support/session_permissions.h"

#include "core/config/preferences.h"
#include "core/di/service_locator.h"
#include "core/locale/locale_provider.h"
#include "core/platform/file_picker.h"
#include "core/platform/url_opener.h"
#include "core/preview/device_preview.h"
#include "core/repositories/local_data_repository.h"
#include "core/security/rbac_session.h"
#include "core/theme/app_theme.h"
#include "features/cards/data/voucher_provider.h"
#include "core/domain/cards/card_template.h"
#include "features/cards/screens/tabs/generate_print_tab.h"
#include "widgets/floating_message.h"
#include "widgets/kiv_segmented_slicer.h"
#include "widgets/mobile_pane_bar.h"
#include "features/cards/widgets/preview_tab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyleFactory>

#include <memory>
#include <optional>
#include <vector>

namespace kiv::test {

inline CardTemplate blueprint(const QString& id, const QString& name, std::int64_t cardType = 1)
{
    CardTemplate t;
    t.id = id;
    t.cardName = name;
    t.cardType = cardType;
    t.networkName = QStringLiteral("Tessaro ISP");
    return t;
}

// The Generate & Print tab as the hub makes it, over this test's runner (none: a run does
// nothing), the settings' provisioning engine and the file picker, with the signed-in user's
// permissions and the process's preference store and folder opener.
inline std::unique_ptr<GeneratePrintTab> makeGenerateTab(VoucherProvider& vouchers, LocaleProvider& locale,
                                                         GeneratePrintTabState::RunProduction run = {},
                                                         ProductionRunBuilder::EngineName engineName = {},
                                                         std::shared_ptr<FilePicker> filePicker = nullptr)
{
    auto builder = std::make_shared<const ProductionRunBuilder>(Preferences::instance(), nullptr, std::move(engineName));
    GeneratePrintTabState::Services services{Preferences::instance(), std::move(builder), std::move(run), sessionPermissions(),
                                             UrlOpener::instance()};
    return std::make_unique<GeneratePrintTab>(std::make_unique<GeneratePrintTabState>(vouchers, locale, std::move(services)),
                                              locale, std::move(filePicker));
}

// `Base` is the test's own fixture (plain by default, the router peers for tests that reach one).
template <typename Base = ::testing::Test>
class CardsHubFixture : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        MobilePaneBar::setAnimationsEnabled(false);
        KivSegmentedSlicer::setAnimationsEnabled(false);
        PreviewTab::setAnimationsEnabled(false);
        RbacSession::setActiveUser(ownerUser());
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages.push_back(m); });
        db = std::make_shared<AppDatabase>(dbFolder());
        repository = std::make_shared<LocalDataRepository>(db);
    }
    void TearDown() override
    {
        FloatingMessages::setPresenter({});
        vouchers.reset();
        getIt().reset();
        Base::TearDown();
    }

    // The holder, started with these blueprints in its store.
    VoucherProvider& startVouchers(const std::vector<CardTemplate>& templates)
    {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const CardTemplate& t : templates)
            list.push_back(t.toJson());
        Preferences::instance().setString(CardTemplate::kPreferenceKey, QString::fromStdString(list.dump()));
        vouchers = std::make_unique<VoucherProvider>(repository);
        EXPECT_TRUE(waitUntil([&] { return vouchers->startupFinished(); }, 10000));
        return *vouchers;
    }

    QStringList messageTexts() const { return messageTextsOf(messages); }

    LocaleProvider locale;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<LocalDataRepository> repository;
    std::unique_ptr<VoucherProvider> vouchers;
    std::vector<FloatingMessage> messages;
};

using CardsHubTest = CardsHubFixture<>;

// The device preview of a run (none: the normal window), from a clean start.
inline void previewDevice(const char* device)
{
    DevicePreview::resetForTests();
    if (device)
        DevicePreview::configure({QStringLiteral("--device=") + QString::fromLatin1(device)});
}

// Screenshot runs: the look the root view gives every page, and one shot's device preview and
// language.
class HubScreenshotTest : public CardsHubTest {
protected:
    struct Shot {
        const char* device;  // none: the normal window
        QSize size;
        const char* name;
    };

    void SetUp() override
    {
        CardsHubTest::SetUp();
        look.emplace();
    }
    void TearDown() override
    {
        look.reset();
        CardsHubTest::TearDown();
    }

    void prepareShot(const Shot& shot, const QString& lang) { AppLook::use(locale, lang, shot.device); }

    // The Generate & Print tab in a window of its own at the shot's size, in the language.
    std::unique_ptr<GeneratePrintTab> openTab(const Shot& shot, const QString& lang)
    {
        prepareShot(shot, lang);
        auto tab = makeGenerateTab(*this->vouchers, locale);
        tab->resize(shot.size);
        tab->show();
        settle();
        return tab;
    }

    std::optional<AppLook> look;
};

}  // namespace kiv::test
