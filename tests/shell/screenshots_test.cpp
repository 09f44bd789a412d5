// Pictures of the program's window (its host window with the root view in it, sized as the program
// sizes it) on the home page, the access-denied page with a floating message and a gallery of the
// shared elements, in English and Arabic, at the desktop window and the phone preview. They
// are saved only when KIV_SCREENSHOT_DIR names a folder (run under Xvfb to look at them); the
// checks hold either way.

#include "shell_fixture.h"

#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/routing/app_routes.h"
#include "core/security/rbac_session.h"
#include "providers/provider_tree.h"
#include "runner/host_application.h"
#include "runner/host_window.h"
#include "runner/window_request.h"
#include "screens/my_app.h"
#include "support/fake_connectivity_monitor.h"
#include "widgets/admin_filter_dropdown.h"
#include "widgets/admin_section_card.h"
#include "widgets/admin_slider_row.h"
#include "widgets/clean_monthly_line_chart.h"
#include "widgets/navigator.h"
#include "widgets/premium_responsive_table.h"
#include "widgets/responsive_grid.h"
#include "widgets/toast.h"
#include "widgets/view_size.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace kiv;
using namespace kiv::test;

namespace {

struct Size {
    QStringList arguments;  // the program's command line
    bool phonePreview;
};
const Size kDesktop{{}, false};
const Size kPhone{{QStringLiteral("--device=phone")}, true};

// The program's window, as the kiv program opens it on a 1920 x 1080 display, with the root view
// in it.
struct ProgramWindow {
    std::unique_ptr<HostWindow> host;
    MyApp* app = nullptr;

    MyApp* operator->() const { return app; }
    QSize size() const { return host->size(); }
};

class Screenshots : public ShellTest {
protected:
    ProgramWindow openApp(const Size& size, const QString& lang)
    {
        DevicePreview::configure(size.arguments);
        storeUsers({ownerUser()});  // no owner password: the home route opens on home
        Preferences::instance().setString(LocaleProvider::kPreferenceKey, lang);
        const WindowRequest request = chooseWindowRequest(size.arguments, QRect(0, 0, 1920, 1080), 1.0);
        ProgramWindow window;
        window.host = std::make_unique<HostWindow>(*static_cast<HostApplication*>(qApp), size.arguments);
        window.host->setWindowTitle(request.title);
        window.host->setGeometry(request.x, request.y, request.width, request.height);
        MyApp::Options options;
        options.connectivity = std::make_unique<FakeConnectivityMonitor>();
        window.app = new MyApp(processAppServices(), std::move(options));
        window.host->setContent(window.app);
        window.host->show();
        MyApp* app = window.app;
        waitUntil([&] { return app->tree().read<LocaleProvider>().languageCode() == lang; });
        // Home rebuilds once the guard made the owner the active user.
        waitUntil([&] {
            auto* pillars = app->navigator().currentWidget()->findChild<QWidget*>(QStringLiteral("home_pillars"));
            return pillars && pillars->isVisible() && pillars->width() > 0 && RbacSession::isOwner();
        });
        settle();
        return window;
    }
};

// Runs the step once per size and language, each with a root window of its own.
template <typename Step>
void eachSizeAndLanguage(Step&& step)
{
    for (const Size& size : {kDesktop, kPhone}) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            step(size, lang);
            DevicePreview::resetForTests();
        }
    }
}

// The gallery's own texts in the window's language, as a screen's string tables would give them.
QString say(LocaleProvider& locale, const char* en, const char* ar)
{
    return QString::fromUtf8(locale.isRTL() ? ar : en);
}

QWidget* galleryPage(LocaleProvider& locale)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("gallery"));
    page->setProperty("role", QStringLiteral("page"));
    page->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* grid = new ResponsiveGrid(6, 3, 12, 12);
    for (int i = 1; i <= 6; ++i) {
        auto* tile = new QFrame;
        tile->setProperty("role", QStringLiteral("card"));
        auto* tileColumn = new QVBoxLayout(tile);
        auto* title = new QLabel(say(locale, "Tile %1", "بطاقة %1").arg(i));
        title->setProperty("role", QStringLiteral("titleSmall"));
        auto* value = new QLabel(QString::number(i * 125));
        value->setProperty("role", QStringLiteral("headlineSmall"));
        tileColumn->addWidget(title);
        tileColumn->addWidget(value);
        grid->addChild(tile);
    }
    column->addWidget(grid);

    auto* card = new AdminSectionCard(say(locale, "Card Retention", "الاحتفاظ بالبطاقات"), QStringLiteral("tune"), QColor(0xF5, 0x9E, 0x0B));
    card->addChild(new AdminSliderRow(say(locale, "Purge used cards after", "حذف البطاقات المستخدمة بعد"), say(locale, "days", "يوم"), 30));
    card->addChild(new AdminSliderRow(say(locale, "Purge expired cards after", "حذف البطاقات المنتهية بعد"), say(locale, "days", "يوم"), 0));
    auto* filter = new AdminFilterDropdown(say(locale, "Severity", "الخطورة"), QStringLiteral("filter_list"));
    filter->setItems({QStringLiteral("info"), QStringLiteral("warning"), QStringLiteral("critical")});
    auto* chosen = new AdminFilterDropdown(say(locale, "Module", "الوحدة"), QStringLiteral("filter_list"));
    chosen->setItems({QStringLiteral("Finance"), QStringLiteral("Router")});
    chosen->setValue(1);
    auto* filters = new QWidget;
    auto* filterRow = new QHBoxLayout(filters);
    filterRow->setContentsMargins(0, 0, 0, 0);
    filterRow->addWidget(filter);
    filterRow->addWidget(chosen);
    filterRow->addStretch();
    card->addChild(filters);
    column->addWidget(card);

    auto* table = new PremiumResponsiveTable(locale);
    table->setTitle(say(locale, "Shops", "المحلات"));
    table->setColumns({say(locale, "Shop", "المحل"), say(locale, "Location", "الموقع"), say(locale, "Sales", "المبيعات")});
    table->setRows({{QStringLiteral("s1"), {QStringLiteral("Al Noor"), QStringLiteral("Sana'a"), QStringLiteral("12,500")}},
                    {QStringLiteral("s2"), {QStringLiteral("Baraka"), QStringLiteral("Aden"), QStringLiteral("9,800")}},
                    {QStringLiteral("s3"), {QStringLiteral("Corner"), QStringLiteral("Taiz"), QStringLiteral("7,250")}}});
    column->addWidget(table);
    std::vector<QPointF> sales, collected;
    for (int m = 0; m < 12; ++m) {
        sales.emplace_back(m, 900 + 450 * m + (m % 3) * 300);
        collected.emplace_back(m, 700 + 380 * m);
    }
    auto* chart = new CleanMonthlyLineChart({CleanMonthlyLineChart::buildLine(QColor(0x3B, 0x82, 0xF6), sales),
                                             CleanMonthlyLineChart::buildLine(QColor(0x05, 0x96, 0x69), collected)},
                                            {"January", "February", "March", "April", "May", "June", "July",
                                             "August", "September", "October", "November", "December"});
    chart->setMinimumHeight(240);
    column->addWidget(chart);
    auto* emptyTable = new PremiumResponsiveTable(locale);
    emptyTable->setTitle(say(locale, "Returns", "المرتجعات"));
    emptyTable->setColumns({say(locale, "Shop", "المحل")});
    column->addWidget(emptyTable);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("gallery_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    return scroll;
}

}  // namespace

TEST_F(Screenshots, RootWindowInBothLanguagesAndSizes)
{
    eachSizeAndLanguage([this](const Size& size, const QString& lang) {
        ProgramWindow app = openApp(size, lang);
        EXPECT_EQ(app->layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(AndroidUi::isPhone(viewSize(app->navigator().currentWidget())), size.phonePreview);
        EXPECT_EQ(app->navigator().names(), QStringList{routes::home});
        if (!size.phonePreview) {
            // Rounded ends need a height of twice the style's 16 px radius (else square corners).
            auto* pill = findByKey<QWidget>(app->navigator().currentWidget(), QStringLiteral("status_pill"));
            EXPECT_GE(pill->height(), 32) << lang.toStdString();
        }
        saveScreenshot(app.host.get(), routes::home, lang, app.size().width());
    });
}

TEST_F(Screenshots, AccessDeniedWithAFloatingMessage)
{
    eachSizeAndLanguage([this](const Size& size, const QString& lang) {
        ProgramWindow app = openApp(size, lang);
        RbacSession::logout();
        app->navigator().pushNamed(routes::uad);  // the guest may not
        ASSERT_EQ(app->navigator().currentName(), routes::accessDenied);
        app->toast().error(QStringLiteral("You do not have permission to perform this action."));
        settle();
        EXPECT_TRUE(app->toast().isVisible());
        EXPECT_LE(app->toast().geometry().bottom(), app->height() - 20);
        // In the preview the page is a window of its own inside the device frame.
        EXPECT_TRUE(visibleTexts(app->navigator().window()).contains(QStringLiteral("ACCESS DENIED")));
        saveScreenshot(app.host.get(), routes::accessDenied, lang, app.size().width());
    });
}

TEST_F(Screenshots, GalleryOfSharedElements)
{
    eachSizeAndLanguage([this](const Size& size, const QString& lang) {
        ProgramWindow app = openApp(size, lang);
        // Tall enough to show the whole gallery.
        app.host->resize(app.size().width(), size.phonePreview ? 2300 : 1500);
        app->navigator().push(galleryPage(app->tree().read<LocaleProvider>()), QStringLiteral("/gallery"));
        settle();
        auto* grid = app->navigator().window()->findChild<ResponsiveGrid*>();
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->columns(), size.phonePreview ? 1 : 6);
        saveScreenshot(app.host.get(), QStringLiteral("/gallery"), lang, app.size().width());
    });
}
