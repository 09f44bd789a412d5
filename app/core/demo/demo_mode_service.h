#pragma once
// Demo mode: the console runs against a mock router. The flag is kept in the preference
// "kiv_demo_mode".

#include <QCoro/QCoroTask>

#include <functional>

namespace kiv {

class DemoModeService {
public:
    static inline const QString kPreferenceKey = QStringLiteral("kiv_demo_mode");

    static DemoModeService& instance();
    static void resetForTests();

    bool isEnabled() const { return m_enabled; }

    // Reads the stored flag (off when unset).
    QCoro::Task<void> load();

    // Replaces the locator's router gateway with a mock one. Errors are printed and ignored.
    void swapGateway();
    // The router layer installs the swap (it knows the gateway types).
    using GatewaySwap = std::function<void()>;
    static void setGatewaySwap(GatewaySwap swap);

private:
    bool m_enabled = false;
};

}  // namespace kiv
