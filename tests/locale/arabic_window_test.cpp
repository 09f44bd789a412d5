// A small window in Arabic: laid out right to left, with Arabic glyphs available for shaping and
// Qt's standard buttons in Arabic. Set KIV_SCREENSHOT_DIR to keep a picture of it.

#include "core/locale/app_strings.h"
#include "core/locale/language_switch.h"
#include "core/locale/locale_provider.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace kiv;

namespace {

// Builds a sample window from the app's strings and checks how it looks after a switch to Arabic.
// The language is switched before the strings are taken and the window is built, so texts and
// direction are Arabic from the start. The test then compares widget positions, reads a standard
// button's text and inspects the glyphs chosen for the title. It ends by switching back to
// English, because the layout direction belongs to the whole application.
struct SampleWindow {
    // Held by value and parent to the widgets below once they are in its layouts, so the plain
    // pointers stay valid as long as this struct.
    QWidget window;
    QLabel* title = nullptr;
    QLabel* status = nullptr;
    QPushButton* action = nullptr;
    QDialogButtonBox* buttons = nullptr;

    explicit SampleWindow(const AppStrings& s)
    {
        window.setWindowTitle(s.rnetRcHeader());
        auto* column = new QVBoxLayout(&window);
        title = new QLabel(s.cfgHTitle());
        QFont big = title->font();
        big.setPointSize(big.pointSize() + 6);
        big.setBold(true);
        title->setFont(big);
        column->addWidget(title);
        column->addWidget(new QLabel(s.cfgHSubtitle()));
        column->addWidget(new QLabel(s.noCardProfilesYet()));

        auto* form = new QFormLayout;
        form->addRow(s.rnetRcRouterIp(), new QLineEdit(QStringLiteral("192.168.88.1")));
        form->addRow(s.rnetRcApiPort(), new QLineEdit(QStringLiteral("8728")));
        form->addRow(s.rnetRcAdminUser(), new QLineEdit(QStringLiteral("admin")));
        // The form's fields get the window as their parent here, when their layout joins the
        // window's own.
        column->addLayout(form);

        auto* row = new QHBoxLayout;
        status = new QLabel(s.routerConnected());
        action = new QPushButton(s.disconnect());
        row->addWidget(status);
        // The stretch keeps the label and the button at opposite ends of the row, which makes
        // their order easy to tell from their geometry.
        row->addStretch();
        row->addWidget(action);
        column->addLayout(row);

        // The Latin file name and size sit inside an Arabic sentence, so this line mixes both
        // writing directions.
        column->addWidget(new QLabel(s.bknArchiveCreated(QStringLiteral("Kiv_Backup_2025-01-31_0930.zip"),
                                                         QStringLiteral("1.2 MB"))));
        column->addWidget(new QLabel(s.ovCardsYer(3, 450.0)));
        column->addWidget(new QLabel(s.rptConnectedUsersCount(2) + QStringLiteral(" · ") + s.monthAbbreviations().at(8)));
        buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        column->addWidget(buttons);
        window.resize(560, 380);
    }
};

}  // namespace

TEST(ArabicWindow, LaysOutRightToLeftWithShapedArabicText)
{
    LocaleProvider locale;
    // Has to exist before the switch below, since it is what turns the application's direction and
    // loads Qt's own texts.
    LanguageSwitch languageSwitch(locale);
    locale.setLocale(QStringLiteral("ar"));
    const AppStrings s = AppStrings::of(locale);

    SampleWindow sample(s);
    sample.window.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(sample.window.layoutDirection(), Qt::RightToLeft);
    // The first widget of a row stands at the right in Arabic.
    EXPECT_GT(sample.status->geometry().left(), sample.action->geometry().right());
    // This text comes from Qt's translation and not from AppStrings, so it shows that the
    // translation was in place when the button was made.
    EXPECT_EQ(sample.buttons->button(QDialogButtonBox::Cancel)->text().front().script(), QChar::Script_Arabic);

    // Shaping: the title's glyphs are joined forms from a font that has Arabic, not boxes.
    QTextLayout layout(s.cfgHTitle(), sample.title->font());
    // Glyph runs come from laid-out lines, so without a line the list would be empty. No width is
    // set because wrapping does not matter here.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const auto runs = layout.glyphRuns();
    // With no runs the loop below would check nothing and pass.
    ASSERT_FALSE(runs.isEmpty());
    for (const QGlyphRun& run : runs) {
        // U+0627 is the letter alef. Text drawn from several fonts gives several runs, and each
        // run's font must have it.
        EXPECT_TRUE(run.rawFont().supportsCharacter(QChar(0x0627))) << run.rawFont().familyName().toStdString();
        // Glyph index 0 is a font's mark for a missing character, usually drawn as a box.
        for (const quint32 glyph : run.glyphIndexes())
            EXPECT_NE(glyph, 0u);
    }

    const QString dir = qEnvironmentVariable("KIV_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        // Saving does not create missing folders, so the path is made first.
        QDir().mkpath(dir);
        EXPECT_TRUE(sample.window.grab().save(QDir(dir).filePath(QStringLiteral("arabic_window.png"))));
    }
    locale.setLocale(QStringLiteral("en"));
}
