#pragma once
// A print sink that records what it is given instead of printing.

#include "core/platform/print_sink.h"

#include <utility>
#include <vector>

namespace kiv::test {

class RecordingPrintSink : public PrintSink {
public:
    std::vector<PrintRun> runs;
    std::vector<std::pair<QString, QString>> printed;  // file, document name
    QCoro::Task<void> printRun(PrintRun run) override
    {
        runs.push_back(run);
        co_await PrintSink::printRun(std::move(run));
    }
    QCoro::Task<void> printDocument(QString filePath, QString documentName) override
    {
        printed.emplace_back(filePath, documentName);
        co_return;
    }
};

}  // namespace kiv::test
