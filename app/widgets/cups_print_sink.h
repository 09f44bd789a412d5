#pragma once
// The console's printing: the print dialog (A4, 20 mm margins offered) chooses a printer, and
// the saved PDF goes to it unchanged through CUPS's `lp`; "print to file" copies it there.

#include "core/platform/print_sink.h"

namespace kiv {

class CupsPrintSink : public PrintSink {
public:
    QCoro::Task<void> printDocument(QString filePath, QString documentName) override;

    // The arguments of `lp` for one file: never through a shell.
    static QStringList lpArguments(const QString& printer, const QString& documentName, int copies, const QString& filePath);
};

}  // namespace kiv
