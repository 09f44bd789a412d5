/*
 * Brings saved PDFs to a printer or to a chosen file without rendering them again. Both entry
 * points settle a job name and a dialog title, then end in print(), which shows the dialog and
 * either copies the files or starts lp. The QPrinter is not painted on: it carries the defaults
 * into the dialog and the user's choices out. Declining a question ends quietly, while a failed
 * copy or a failed start of lp throws StateError.
 */
#include "cups_print_sink.h"

#include "core/locale/app_strings.h"
#include "core/utils/state_error.h"
#include "widgets/confirm_dialog.h"
#include "widgets/main_window.h"
#include "widgets/show_dialog.h"

#include <QApplication>
#include <QCoro/QCoroProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>

#include <memory>

namespace kiv {

namespace {

// What is kept of an accepted dialog. A non-empty outputFile means printing to file, and then
// neither printer nor copies is used.
struct PrintChoice {
    QString printer;
    QString outputFile;
    int copies = 1;
};

// 20 mm × 72 / 25.4 = 56.69, in points because the page layout below is given in
// QPageLayout::Point.
constexpr double kMarginPt = 56.69;  // 20 mm

}  // namespace

// A copy count below 1 is raised to 1. The "--" ends the options, so a path starting with a dash
// is still taken as a file.
QStringList CupsPrintSink::lpArguments(const QString& printer, const QString& documentName, int copies,
                                       const QStringList& filePaths)
{
    return QStringList{QStringLiteral("-d"), printer, QStringLiteral("-t"), documentName, QStringLiteral("-n"),
                       QString::number(qMax(1, copies)), QStringLiteral("--")} +
           filePaths;
}

// A single file keeps the chosen name untouched. Otherwise part 2 of 3 for "cards.pdf" becomes
// "cards_Part2of3.pdf" in the same folder; "a.b.pdf" keeps "a.b" as its base, and a name without a
// suffix gets "pdf".
QString CupsPrintSink::partFileName(const QString& chosen, int index, int total)
{
    if (total <= 1)
        return chosen;
    const QFileInfo file(chosen);
    const QString suffix = file.suffix().isEmpty() ? QStringLiteral("pdf") : file.suffix();
    return file.dir().filePath(file.completeBaseName() + QStringLiteral("_Part%1of%2.").arg(index).arg(total) + suffix);
}

QCoro::Task<void> CupsPrintSink::printRun(PrintRun run)
{
    if (run.files.isEmpty())
        co_return;
    const AppStrings s = AppStrings::forCode(run.languageCode);
    const QLocale numbers(QLocale::English);
    const QString title = s.cgPrintTitle(run.profileName, numbers.toString(run.cardCount), run.batchId);
    if (run.notOnRouter > 0) {
        const bool go = co_await showConfirmDialog(
            mainWindow(), title, s.cgPrintNotOnRouter(numbers.toString(run.notOnRouter), numbers.toString(run.cardCount)),
            s.cancel(), s.cgPrintAnyway());
        if (!go)
            co_return;
    }
    // value(0) yields an empty name when the list of names is empty, where an index would be out
    // of range.
    const QString jobName = run.files.size() == 1 ? run.documentNames.value(0) : run.batchId + QStringLiteral("_Cards");
    co_await print(run.files, jobName, title);
}

QCoro::Task<void> CupsPrintSink::printDocument(QString filePath, QString documentName)
{
    co_await print({filePath}, documentName, documentName);
}

QCoro::Task<void> CupsPrintSink::print(QStringList filePaths, QString documentName, QString title)
{
    // Shared, because the dialog holds a bare pointer and the result callback reads the choices
    // from this same object.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(documentName);
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                       QMarginsF(kMarginPt, kMarginPt, kMarginPt, kMarginPt), QPageLayout::Point));
    auto* dialog = new QPrintDialog(printer.get(), mainWindow());
    dialog->setWindowTitle(title);
    const std::optional<PrintChoice> choice = co_await showDialog<PrintChoice, QPrintDialog>(
        dialog, [printer](QPrintDialog&, int result) -> std::optional<PrintChoice> {
            if (result != QDialog::Accepted)
                return std::nullopt;
            return PrintChoice{printer->printerName(), printer->outputFileName(), printer->copyCount()};
        });
    if (!choice)
        co_return;
    if (!choice->outputFile.isEmpty()) {
        for (qsizetype i = 0; i < filePaths.size(); ++i) {
            const QString target = partFileName(choice->outputFile, int(i) + 1, int(filePaths.size()));
            QFile::remove(target);
            if (!QFile::copy(filePaths.at(i), target))
                throw StateError(QStringLiteral("Could not write ") + target);
        }
        co_return;
    }
    if (choice->printer.isEmpty())
        throw StateError(QStringLiteral("No printer chosen."));
    QProcess lp;
    lp.setProgram(QStringLiteral("lp"));
    lp.setArguments(lpArguments(choice->printer, documentName, choice->copies, filePaths));
    // lp lives in the coroutine frame, so the wrapper's reference to it stays valid across both
    // awaits.
    auto process = qCoro(lp);
    if (!co_await process.start())
        throw StateError(QStringLiteral("Could not start lp: ") + lp.errorString());
    co_await process.waitForFinished(std::chrono::seconds(60));
    if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0)
        throw StateError(QStringLiteral("lp failed: ") + QString::fromLocal8Bit(lp.readAllStandardError()).trimmed());
}

}  // namespace kiv
