#pragma once
// The operator hash stamped on a ledger entry. It needs the operator session's PIN, which never
// exists, so every request fails with SessionExpiredException and the caller stamps its fallback.

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>

namespace kiv {

class LedgerRbacService {
public:
    // Reaches OperatorSession through the service locator at each call.
    QCoro::Task<QString> computeHash(QString entryId, std::int64_t microseconds);
};

}  // namespace kiv
