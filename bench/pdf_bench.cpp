// Card sheet rendering: a batch of default cards rendered into PDF documents (chunks in
// parallel on the thread pool). Prints cards, time, bytes per card and threads.
// Usage: pdf_bench [--cards N] [--out FILE] [--white-card-mm WxH] [--font FAMILY] [--background IMAGE]
//   --out writes the first document of the batch; --white-card-mm renders large white manual
//   cards with black text (for decoding their codes).

#include "core/domain/cards/card_settings.h"
#include "core/isolates/isolated_pdf_engine.h"
#include "core/utils/dart_format.h"
#include "support/card_batch_fixture.h"
#include "support/test_helpers.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QThreadPool>

#include <cstdio>
#include <cstring>

using namespace kiv;

// Renders one batch of sample cards into PDF documents and reports how long that took. The
// arguments become card settings, the settings become batch parameters, and the engine turns those
// into a list of documents held in memory. Only the engine call is timed, so building the batch
// before it and writing the file after it don't count. A failed write ends the run with exit code
// 1 and no figures.
int main(int argc, char** argv)
{
    // Must come before the QGuiApplication, whose constructor picks the platform plugin. A value
    // already set by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    int cards = 10000;
    QString out, whiteCard, font = QStringLiteral("Default"), background;
    // Arguments are read in pairs, so an unknown flag is skipped together with its value, and a
    // last flag without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString flag = QString::fromLocal8Bit(argv[i]), value = QString::fromLocal8Bit(argv[i + 1]);
        if (flag == QLatin1String("--cards"))
            cards = std::max(1, value.toInt());
        else if (flag == QLatin1String("--out"))
            out = value;
        else if (flag == QLatin1String("--white-card-mm"))
            whiteCard = value;
        else if (flag == QLatin1String("--font"))
            font = value;
        else if (flag == QLatin1String("--background"))
            background = value;
    }

    CardSettings settings;
    settings.fontFamily = font;
    if (!background.isEmpty())
        settings.globalBgPath = background;
    if (!whiteCard.isEmpty()) {
        // 60x40 gives a width of 60 mm and a height of 40 mm.
        const QStringList mm = whiteCard.split(QLatin1Char('x'));
        settings.manualMode = true;
        settings.cardWidthMm = mm.value(0).toDouble();
        settings.cardHeightMm = mm.value(1).toDouble();
        settings.barcodeSizePt = 20;
        settings.layoutJson = QStringLiteral(
            R"({"network":{"x":0.35,"y":0.12,"color":4278190080},"pin":{"x":0.35,"y":0.3,"color":4278190080},)"
            R"("data":{"x":0.35,"y":0.45,"color":4278190080},"timelimit":{"x":0.35,"y":0.55,"color":4278190080},)"
            R"("period":{"x":0.35,"y":0.65,"color":4278190080},"type":{"x":0.9,"y":0.12,"color":4278190080},)"
            R"("qr":{"x":0.75,"y":0.45},"barcode":{"x":0.5,"y":0.85}})");
    }
    PdfVoucherBatchParams params = test::sampleCardBatch(cards, settings);
    params.hasPresetSlot = !whiteCard.isEmpty();

    // Started only once the parameters are complete, and read before the sizes are summed.
    QElapsedTimer timer;
    timer.start();
    const auto documents = test::sync(IsolatedPdfEngine::generateVoucherBatchPaginated(params));
    const double ms = timer.nsecsElapsed() / 1e6;
    qint64 bytes = 0;
    for (const QByteArray& d : documents)
        bytes += d.size();
    if (!out.isEmpty() && !documents.empty()) {
        QFile file(out);
        // A short write counts as a failure too, so a truncated document is never left behind with
        // exit code 0.
        if (!file.open(QIODevice::WriteOnly) || file.write(documents.front()) != documents.front().size()) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(out));
            return 1;
        }
    }
    const QString line = QStringLiteral("cards=%1 ms=%2 bytes_per_card=%3 threads=%4 documents=%5")
                             .arg(cards)
                             .arg(DartFormat::toStringAsFixed(ms, 1))
                             .arg(bytes / cards)
                             .arg(QThreadPool::globalInstance()->maxThreadCount())
                             .arg(documents.size());
    std::printf("%s\n", qPrintable(line));
    return 0;
}
