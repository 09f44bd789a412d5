/*
 * Holds the process's print sink in a mutex-guarded slot and supplies the default run, built on
 * printDocument.
 */
#include "print_sink.h"

#include <mutex>

namespace kiv {

namespace {
std::mutex& sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<PrintSink>& sinkSlot()
{
    static std::shared_ptr<PrintSink> sink;
    return sink;
}
}  // namespace

std::shared_ptr<PrintSink> PrintSink::instance()
{
    std::lock_guard lock(sinkMutex());
    return sinkSlot();
}

QCoro::Task<void> PrintSink::printRun(PrintRun run)
{
    // A document that throws ends the run, and the files after it are not offered. value(i) yields
    // an empty name when documentNames is shorter than files.
    for (qsizetype i = 0; i < run.files.size(); ++i)
        co_await printDocument(run.files.at(i), run.documentNames.value(i));
}

void PrintSink::setInstance(std::shared_ptr<PrintSink> sink)
{
    std::lock_guard lock(sinkMutex());
    sinkSlot() = std::move(sink);
}

}  // namespace kiv
