#pragma once
// The console's printing: the print dialog (A4, 20 mm margins offered) chooses a printer, and
// the saved PDF goes to it unchanged through CUPS's `lp`; "print to file" copies it there.
// A run's sheets are offered in one dialog whose title names the run, and go to the printer as
// one job; when some of their cards are not on the router yet, a question says how many first.

#include "core/platform/print_sink.h"

namespace kiv {

class CupsPrintSink : public PrintSink {
public:
    QCoro::Task<void> printRun(PrintRun run) override;
    QCoro::Task<void> printDocument(QString filePath, QString documentName) override;

    // The arguments of `lp` for one job of these files, in order: never through a shell.
    static QStringList lpArguments(const QString& printer, const QString& documentName, int copies, const QStringList& filePaths);
    // Where "print to file" puts part `index` (1-based) of `total` for the chosen file.
    static QString partFileName(const QString& chosen, int index, int total);

private:
    QCoro::Task<void> print(QStringList filePaths, QString documentName, QString title);
};

}  // namespace kiv
