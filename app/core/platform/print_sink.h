#pragma once
// Where saved card sheets go to be printed: the console's print dialog hands each file
// unchanged to the chosen printer; tests install a sink that records instead.

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace kiv {

class PrintSink {
public:
    virtual ~PrintSink() = default;
    // Offers one saved PDF for printing under `documentName` and completes when that is settled
    // (printed, handed to the printer or cancelled). A failure to print is thrown.
    virtual QCoro::Task<void> printDocument(QString filePath, QString documentName) = 0;

    // The sink in use, or nullptr before one is installed.
    static std::shared_ptr<PrintSink> instance();
    static void setInstance(std::shared_ptr<PrintSink> sink);
};

}  // namespace kiv
