#pragma once
// The operator session of the ledger. No operator session is ever opened in this console, so its
// PIN is never available and every ledger hash falls back to the fixed operator.

#include <QString>

namespace kiv {

class OperatorSession {
public:
    static inline const QString kExpiredMessage = QStringLiteral("Operator session expired. Re-authenticate to continue.");
    // Always throws SessionExpiredException.
    QString activePin() const;
};

}  // namespace kiv
