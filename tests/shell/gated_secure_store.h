#pragma once
// An in-memory secure store whose reads wait until the test opens its gate, so that a test can
// see what shows while an answer is pending, or answer something that has gone meanwhile.

#include "core/security/memory_secure_store.h"
#include "support/test_gate.h"

#include <memory>

namespace kiv::test {

class GatedSecureStore : public MemorySecureStore {
public:
    std::shared_ptr<TestGate> gate = std::make_shared<TestGate>();

    QCoro::Task<SecureRead> read(QString key) override
    {
        std::shared_ptr<TestGate> g = gate;
        co_await g->pass();
        co_return co_await MemorySecureStore::read(key);
    }
};

}  // namespace kiv::test
