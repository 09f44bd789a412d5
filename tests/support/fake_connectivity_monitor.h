#pragma once
// A connectivity monitor that tests drive: its first answer and then events on demand.

#include "core/platform/connectivity_monitor.h"

namespace kiv::test {

class FakeConnectivityMonitor : public ConnectivityMonitor {
public:
    explicit FakeConnectivityMonitor(bool offlineAtStart = false, bool checkFails = false)
        : m_offline(offlineAtStart), m_checkFails(checkFails)
    {
    }
    QCoro::Task<bool> checkOffline() override
    {
        if (m_checkFails)
            throw std::runtime_error("no connectivity backend");
        co_return m_offline;
    }
    void emitChange(bool offline)
    {
        m_offline = offline;
        emit connectivityChanged(offline);
    }

private:
    bool m_offline;
    bool m_checkFails;
};

}  // namespace kiv::test
