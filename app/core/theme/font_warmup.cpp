#include "font_warmup.h"

#include "core/theme/app_theme.h"

#include <QFont>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

namespace kiv {

namespace {

// The weights the style sheet names.
constexpr QFont::Weight kWeights[] = {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold, QFont::ExtraBold};
// Icons are ligatures of their names: a few common ones shape through the font's tables.
const char* const kIconSample = "close check info warning error sync cloud_sync backup restore";

// Text is set at these sizes besides 14 (the style sheet's roles and the painted views). Each size
// of a face is an engine of its own, and Qt asks fontconfig to match every new engine against the
// machine's fonts (~0.4 ms with a few hundred installed): a screen with a dozen sizes paid that in
// its first turns.
constexpr int kTextSizes[] = {10, 11, 12, 13, 15, 16, 17, 18, 20, 22, 24, 26, 28};

// Icons are drawn at these sizes most: each size is an engine of its own, with its own copy of the
// font's large ligature tables.
constexpr int kIconSizes[] = {16, 18, 20, 22, 24, 28};

struct Face {
    QStringList families;
    QFont::Weight weight = QFont::Normal;
    QString sample;
    int pixelSize = 14;
    QFont::HintingPreference hinting = QFont::PreferDefaultHinting;  // the icons' engine draws unhinted
};

std::vector<Face> faces()
{
    const QString latin = QStringLiteral("Aa Bb 0123456789 .,:%");
    const QString arabic = QStringLiteral("\u0627\u0644\u0639\u0631\u0628\u064a\u0629 \u0660\u0661\u0662");
    std::vector<Face> list;
    for (const QFont::Weight weight : kWeights) {
        list.push_back({{AppTheme::kLatinFamily, AppTheme::kArabicFallback}, weight, latin + QLatin1Char(' ') + arabic});
        list.push_back({{AppTheme::kArabicFamily, AppTheme::kArabicFallback}, weight, arabic + QLatin1Char(' ') + latin});
    }
    // The other sizes of the Latin faces; Arabic text at other sizes is rarer.
    for (const QFont::Weight weight : kWeights)
        for (const int size : kTextSizes)
            list.push_back({{AppTheme::kLatinFamily, AppTheme::kArabicFallback}, weight, latin, size});
    for (const int size : kIconSizes)
        list.push_back({{AppTheme::iconFamily()}, QFont::Normal, QString::fromLatin1(kIconSample), size,
                        QFont::PreferNoHinting});
    return list;
}

void draw(const Face& face)
{
    QImage canvas(64, 24, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font;
    font.setFamilies(face.families);
    font.setWeight(face.weight);
    font.setPixelSize(face.pixelSize);
    font.setHintingPreference(face.hinting);
    painter.setFont(font);
    painter.drawText(QPointF(0, 18), face.sample);
}

// The first image read by content (the style's icons: a line edit's clear button) makes Qt look
// through and load its image format plugins; done here once, it is not paid by a screen's first show.
void readAnImage()
{
    QImage pixel(1, 1, QImage::Format_ARGB32);
    pixel.fill(Qt::transparent);
    QBuffer png;
    png.open(QIODevice::ReadWrite);
    pixel.save(&png, "PNG");
    png.seek(0);
    QImageReader reader(&png);
    reader.setDecideFormatFromContent(true);
    reader.read();
}

void step(QPointer<QObject> context, std::shared_ptr<std::vector<Face>> left, std::size_t next,
          std::shared_ptr<std::function<void()>> done)
{
    if (!context)
        return;
    if (next == left->size()) {
        readAnImage();
        if (*done)
            (*done)();
        return;
    }
    draw((*left)[next]);
    QTimer::singleShot(0, context, [context, left, next, done] { step(context, left, next + 1, done); });
}

}  // namespace

void warmFontsWhenIdle(QObject* context, std::function<void()> done)
{
    AppTheme::registerFonts();
    auto left = std::make_shared<std::vector<Face>>(faces());
    auto finished = std::make_shared<std::function<void()>>(std::move(done));
    QPointer<QObject> guard(context);
    QTimer::singleShot(0, context, [guard, left, finished] { step(guard, left, 0, finished); });
}

}  // namespace kiv
