/*
 * Checks a runner that works on a worker thread and hands results to a callback for as long as its
 * context object lives. A new request replaces one that is still waiting, and the result of an
 * overtaken job is dropped. Semaphores hold the jobs back, so the tests decide what is still
 * running at the next step.
 */
#include "core/utils/latest_worker_job.h"
#include "support/screen_helpers.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QSemaphore>

#include <atomic>
#include <memory>
#include <vector>

using namespace kiv;
using kiv::test::waitUntil;

namespace {

// A job that waits for its gate before it answers `value`.
std::function<int()> gated(std::shared_ptr<QSemaphore> gate, int value)
{
    return [gate, value] {
        gate->acquire();
        return value;
    };
}

}  // namespace

TEST(LatestWorkerJob, OnlyTheNewestRequestReachesTheContextAndLateResultsAreDropped)
{
    QObject context;
    LatestWorkerJob<int> job(&context);
    std::vector<int> applied;
    auto apply = [&](int v) { applied.push_back(v); };
    auto gate = std::make_shared<QSemaphore>();

    job.run(gated(gate, 1), apply);
    // Asked for twice more while the first runs: the second is replaced by the third before it starts.
    job.run(gated(gate, 2), apply);
    job.run(gated(gate, 3), apply);
    EXPECT_TRUE(job.isBusy());
    // Two permits are enough for three requests, because jobs 1 and 3 take one each and job 2 does
    // not start. Had it run too, the wait below would time out.
    gate->release(2);
    ASSERT_TRUE(waitUntil([&] { return !job.isBusy(); }));
    EXPECT_EQ(applied, std::vector<int>{3});

    // A request with nothing running is simply delivered.
    job.run([] { return 4; }, apply);
    ASSERT_TRUE(waitUntil([&] { return !job.isBusy(); }));
    EXPECT_EQ(applied, (std::vector<int>{3, 4}));
}

TEST(LatestWorkerJob, AFailedJobIsLoggedAndTheNextOneRuns)
{
    QObject context;
    LatestWorkerJob<int> job(&context);
    int applied = 0;
    job.run([]() -> int { throw std::runtime_error("boom"); }, [&](int) { ++applied; });
    ASSERT_TRUE(waitUntil([&] { return !job.isBusy(); }));
    EXPECT_EQ(applied, 0);
    job.run([] { return 7; }, [&](int v) { applied = v; });
    ASSERT_TRUE(waitUntil([&] { return applied == 7; }));
}

TEST(LatestWorkerJob, NoResultReachesAContextThatIsGone)
{
    auto gate = std::make_shared<QSemaphore>();
    std::atomic<bool> finished = false;
    bool applied = false;
    {
        // Both objects end with this block while the job is still held at its gate, so their
        // destruction must not wait for the worker.
        QObject context;
        LatestWorkerJob<int> job(&context);
        job.run(
            [gate, &finished] {
                gate->acquire();
                finished = true;
                return 1;
            },
            [&](int) { applied = true; });
    }
    gate->release();
    // The flag is set before the job returns, so a result could still be on its way; settle gives
    // a stray delivery time to show.
    ASSERT_TRUE(waitUntil([&] { return finished.load(); }));
    kiv::test::settle();
    EXPECT_FALSE(applied);
}
