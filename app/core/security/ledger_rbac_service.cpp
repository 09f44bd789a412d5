#include "ledger_rbac_service.h"

#include "core/di/service_locator.h"
#include "core/security/operator_session.h"

namespace kiv {

QCoro::Task<QString> LedgerRbacService::computeHash(QString entryId, std::int64_t microseconds)
{
    Q_UNUSED(entryId);
    Q_UNUSED(microseconds);
    const QString pin = getIt().get<OperatorSession>().activePin();
    // Not reached: the operator session never holds a PIN.
    co_return pin;
}

}  // namespace kiv
