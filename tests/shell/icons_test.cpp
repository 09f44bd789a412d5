// Every icon name the console draws is one glyph of the Material Symbols font.

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/theme/material_icon_pixmaps.h"

#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

using namespace kiv;

namespace {
int glyphCount(const QString& text, QString* family = nullptr)
{
    QFont font(MaterialIcons::family());
    font.setPixelSize(24);
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int count = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (quint32 glyph : run.glyphIndexes())
            count += glyph != 0 ? 1 : 1000;  // a missing glyph never passes
        if (family)
            *family = run.rawFont().familyName();
    }
    return count;
}
}  // namespace

TEST(Icons, EveryUsedNameResolvesToOneGlyph)
{
    AppTheme::registerFonts();
    for (const QString& name : MaterialIcons::usedNames()) {
        QString family;
        EXPECT_EQ(glyphCount(name, &family), 1) << name.toStdString();
        EXPECT_EQ(family, MaterialIcons::family()) << name.toStdString();
    }
    // A name the font does not know stays letters, so the check above means something.
    EXPECT_GT(glyphCount(QStringLiteral("no_such_icon_name")), 1);
}

TEST(Icons, PaintInTheirColour)
{
    const QImage image = MaterialIcons::icon(QStringLiteral("lock"), QColor(0xFF, 0x52, 0x52)).pixmap(48, 48).toImage();
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.alpha() > 200 && c.red() > 200 && c.green() < 120)
                ++coloured;
    EXPECT_GT(coloured, 100);
}

TEST(Icons, KeptPixmapsDrawLikeTheIconAndStayBounded)
{
    const QColor red(0xFF, 0x52, 0x52);
    const QPixmap kept = MaterialIconPixmaps::pixmap(QStringLiteral("block"), red, 14);
    EXPECT_EQ(kept.toImage(), MaterialIcons::icon(QStringLiteral("block"), red).pixmap(14, 14).toImage());
    // Asked again: the same pixmap, not a new drawing; another colour or ratio is its own.
    EXPECT_EQ(MaterialIconPixmaps::pixmap(QStringLiteral("block"), red, 14).cacheKey(), kept.cacheKey());
    EXPECT_NE(MaterialIconPixmaps::pixmap(QStringLiteral("block"), QColor(0x20, 0x60, 0xFF), 14).toImage(), kept.toImage());
    const QPixmap sharp = MaterialIconPixmaps::pixmap(QStringLiteral("block"), red, 14, 2.0);
    EXPECT_EQ(sharp.size(), QSize(28, 28));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);

    for (int px = 1; px <= MaterialIconPixmaps::kLimit + 10; ++px)
        (void)MaterialIconPixmaps::pixmap(QStringLiteral("info"), red, px);
    EXPECT_LE(MaterialIconPixmaps::cachedCount(), MaterialIconPixmaps::kLimit);
}
