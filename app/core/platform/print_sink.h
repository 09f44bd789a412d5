#pragma once
// Where saved card sheets go to be printed: the console's print dialog hands each file
// unchanged to the chosen printer; tests install a sink that records instead.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

namespace kiv {

// The sheets of one production run, for its print step.
struct PrintRun {
    QString batchId;
    QString profileName;  // the blueprint's card name
    int cardCount = 0;    // cards on the sheets
    int notOnRouter = 0;  // of them, cards the router has not confirmed yet
    QString languageCode = QStringLiteral("en");
    QStringList files;          // the saved PDFs, in order
    QStringList documentNames;  // one per file
};

class PrintSink {
public:
    virtual ~PrintSink() = default;
    // Offers the run's sheets for printing; completes when that is settled. Here one document
    // after the other; a sink that can, asks once for all of them.
    virtual QCoro::Task<void> printRun(PrintRun run);
    // Offers one saved PDF for printing under `documentName` and completes when that is settled
    // (printed, handed to the printer or cancelled). A failure to print is thrown.
    virtual QCoro::Task<void> printDocument(QString filePath, QString documentName) = 0;

    // The sink in use, or nullptr before one is installed.
    static std::shared_ptr<PrintSink> instance();
    static void setInstance(std::shared_ptr<PrintSink> sink);
};

}  // namespace kiv
