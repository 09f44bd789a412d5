// Pictures of the Risk & Alerts tab over the seeded business, its inactivity panel open, in
// English and Arabic, in the desktop window and the phone preview: what the window shows and
// the whole scrolled page. Saved only when KIV_SCREENSHOT_DIR names a folder; the layout checks
// hold either way.

#include "risk_tab_fixture.h"

#include "support/seeded_business.h"

#include <QScrollArea>

using namespace kiv;
using namespace kiv::test;

namespace {

class RiskScreenshots : public RiskTabFixture {
protected:
    void SetUp() override
    {
        RiskTabFixture::SetUp();
        look.emplace();
        business = seedBusiness(db(), clients(), prefs(), at(2026, 6, 15));
    }
    void TearDown() override
    {
        m_tab.reset();
        look.reset();
        RiskTabFixture::TearDown();
    }

    std::optional<AppLook> look;
    SeededBusiness business;
};

}  // namespace

TEST_F(RiskScreenshots, DesktopAndPhoneInBothLanguages)
{
    const struct {
        const char* device;
        QSize size;
    } shots[] = {{nullptr, {1280, 720}}, {"phone", {412, 915}}};
    for (const auto& shot : shots) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SCOPED_TRACE(std::string(shot.device ? shot.device : "desktop") + " " + lang.toStdString());
            AppLook::use(locale, lang, shot.device);
            m_tab.reset();
            ClientsRiskAlertsTab& t = tab(shot.size);
            t.inactivityPanel()->setExpanded(true);
            settle();

            EXPECT_EQ(cardNumbers(), (QStringList{"8", "2", "1", "2", "1", "1"}));
            EXPECT_EQ(t.inactivityPanel()->chipTexts().size(), 3);
            EXPECT_EQ(t.table()->model().rowCount(), 8);
            EXPECT_EQ(t.layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            // Nothing wider than the window: the page never scrolls sideways.
            EXPECT_LE(t.minimumSizeHint().width(), shot.size.width());
            EXPECT_EQ(t.isPhoneLayout(), shot.device != nullptr);

            saveScreenshot(&t, QStringLiteral("clients_reports_risk"), lang, shot.size.width());
            QWidget* page = findByKey<QScrollArea>(&t, QStringLiteral("risk_scroll"))->widget();
            saveScreenshot(page, QStringLiteral("clients_reports_risk_page"), lang, shot.size.width());
        }
    }
}
