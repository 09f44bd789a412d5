#include "financial_ui_utils.h"

#include "core/observability/debug_log.h"
#include "core/utils/state_error.h"
#include "features/financial_center/data/financial_provider.h"

#include <QPointer>

namespace kiv {

QCoro::Task<void> FinancialUiUtils::refreshFinancialState(FinancialProvider& provider, Step syncNow)
{
    QPointer<FinancialProvider> holder(&provider);
    co_await refreshFinancialState(std::move(syncNow), [holder]() -> QCoro::Task<void> {
        // The holder may have ended while the sync ran.
        if (holder)
            co_await holder->reloadFromPrefs();
    });
}

QCoro::Task<void> FinancialUiUtils::refreshFinancialState(Step syncNow, Step reload)
{
    std::optional<QString> failure;
    try {
        if (syncNow)
            co_await syncNow();
        if (reload)
            co_await reload();
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (failure)
        logLine(QStringLiteral("FinancialUiUtils"), QStringLiteral("refresh failed: ") + *failure);
}

}  // namespace kiv
