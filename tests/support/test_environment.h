#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace kiv::test {

// Gives every test a clean process state: a temporary HOME, fresh preferences, an in-memory
// secure store, an empty service locator, the system clock and the default log sink.
class PerTestEnvironment : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& info) override;
    void OnTestEnd(const ::testing::TestInfo& info) override;

    // The temporary HOME of the running test.
    static QString home();

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

}  // namespace kiv::test
