/*
 * Answers each request for the PIN with an exception, never a value.
 */
#include "operator_session.h"

#include "core/security/session_expired_exception.h"

namespace kiv {

QString OperatorSession::activePin() const { throw SessionExpiredException(kExpiredMessage); }

}  // namespace kiv
