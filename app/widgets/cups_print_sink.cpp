#include "cups_print_sink.h"

#include "core/utils/state_error.h"
#include "widgets/main_window.h"
#include "widgets/show_dialog.h"

#include <QApplication>
#include <QCoro/QCoroProcess>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>

#include <memory>

namespace kiv {

namespace {

struct PrintChoice {
    QString printer;
    QString outputFile;
    int copies = 1;
};

constexpr double kMarginPt = 56.69;  // 20 mm

}  // namespace

QStringList CupsPrintSink::lpArguments(const QString& printer, const QString& documentName, int copies, const QString& filePath)
{
    return {QStringLiteral("-d"), printer, QStringLiteral("-t"), documentName, QStringLiteral("-n"),
            QString::number(qMax(1, copies)), QStringLiteral("--"), filePath};
}

QCoro::Task<void> CupsPrintSink::printDocument(QString filePath, QString documentName)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(documentName);
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                       QMarginsF(kMarginPt, kMarginPt, kMarginPt, kMarginPt), QPageLayout::Point));
    auto* dialog = new QPrintDialog(printer.get(), mainWindow());
    dialog->setWindowTitle(documentName);
    const std::optional<PrintChoice> choice = co_await showDialog<PrintChoice, QPrintDialog>(
        dialog, [printer](QPrintDialog&, int result) -> std::optional<PrintChoice> {
            if (result != QDialog::Accepted)
                return std::nullopt;
            return PrintChoice{printer->printerName(), printer->outputFileName(), printer->copyCount()};
        });
    if (!choice)
        co_return;
    if (!choice->outputFile.isEmpty()) {
        QFile::remove(choice->outputFile);
        if (!QFile::copy(filePath, choice->outputFile))
            throw StateError(QStringLiteral("Could not write ") + choice->outputFile);
        co_return;
    }
    if (choice->printer.isEmpty())
        throw StateError(QStringLiteral("No printer chosen."));
    QProcess lp;
    lp.setProgram(QStringLiteral("lp"));
    lp.setArguments(lpArguments(choice->printer, documentName, choice->copies, filePath));
    auto process = qCoro(lp);
    if (!co_await process.start())
        throw StateError(QStringLiteral("Could not start lp: ") + lp.errorString());
    co_await process.waitForFinished(std::chrono::seconds(60));
    if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0)
        throw StateError(QStringLiteral("lp failed: ") + QString::fromLocal8Bit(lp.readAllStandardError()).trimmed());
}

}  // namespace kiv
