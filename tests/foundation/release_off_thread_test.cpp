/*
 * Checks on which thread an object dies when a shared pointer to it is given to releaseOffThread.
 * The witness records its destroying thread in an atomic that the test owns, so the test can wait
 * for the release and compare threads.
 */
#include "core/utils/release_off_thread.h"
#include "support/screen_helpers.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <memory>

using namespace kiv;
using kiv::test::waitUntil;

namespace {

// Tells which thread destroyed it.
struct Witness {
    explicit Witness(std::atomic<QThread*>* at) : freedOn(at) {}
    Witness(const Witness&) = delete;
    std::atomic<QThread*>* freedOn;
    ~Witness() { freedOn->store(QThread::currentThread()); }
};

}  // namespace

TEST(ReleaseOffThread, ALastHoldIsFreedOnAnotherThreadAndASharedOneStaysWithItsOtherHolder)
{
    std::atomic<QThread*> soleFreedOn{nullptr}, sharedFreedOn{nullptr};
    auto sole = std::make_shared<const Witness>(&soleFreedOn);
    releaseOffThread(std::move(sole));
    EXPECT_FALSE(sole);
    ASSERT_TRUE(waitUntil([&] { return soleFreedOn.load() != nullptr; }));
    EXPECT_NE(soleFreedOn.load(), QThread::currentThread());

    auto shared = std::make_shared<const Witness>(&sharedFreedOn);
    auto other = shared;
    releaseOffThread(std::move(shared));
    EXPECT_FALSE(shared);
    // Still null means still alive: other keeps the object, and the reset below destroys it on
    // this thread.
    EXPECT_EQ(sharedFreedOn.load(), nullptr);
    other.reset();
    EXPECT_EQ(sharedFreedOn.load(), QThread::currentThread());
}
