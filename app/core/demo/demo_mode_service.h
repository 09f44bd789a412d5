#pragma once
// Demo mode: the console runs against a mock router. The flag is kept in the preference
// "kiv_demo_mode" (absent means off); when it is on, the locator's RouterGateway is a
// MockRouterGateway. Nothing turns it off again.

#include <QCoro/QCoroTask>
#include <QString>

namespace kiv {

class DemoModeService {
public:
    static inline const QString kPreferenceKey = QStringLiteral("kiv_demo_mode");

    static DemoModeService& instance();
    static void resetForTests();

    bool isEnabled() const { return m_enabled; }

    // Reads the stored flag (off when unset). A failed read reaches the caller.
    QCoro::Task<void> load();
    // Turns demo mode on: the flag, the stored preference, then the mock in the locator. A failed
    // preference write reaches the caller.
    QCoro::Task<void> enableDemo();

    // Replaces the locator's RouterGateway with a new MockRouterGateway. Errors are printed and
    // ignored; the locator keeps whatever registration it has then.
    void swapGateway();

private:
    bool m_enabled = false;
};

}  // namespace kiv
