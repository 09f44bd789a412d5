#pragma once
// What both financial screens share: the refresh behind their Refresh button and first frame.

#include <QCoro/QCoroTask>

#include <functional>

namespace kiv {

class FinancialProvider;

class FinancialUiUtils {
public:
    using Step = std::function<QCoro::Task<void>()>;
    // Asks LAN sync for a cycle (`syncNow`), then reads the opening balance again. Never fails:
    // a failure of either step is logged ("[FinancialUiUtils] refresh failed: …") and the screen
    // keeps what it shows.
    static QCoro::Task<void> refreshFinancialState(FinancialProvider& provider, Step syncNow);
    // The same with the reload given (tests).
    static QCoro::Task<void> refreshFinancialState(Step syncNow, Step reload);
};

}  // namespace kiv
