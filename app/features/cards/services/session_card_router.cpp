/*
 * Forwards router operations to a session held through a QPointer, which turns null when that
 * QObject is destroyed. Without a session, creating a profile answers false, while both ways of
 * adding cards throw, so a caller has to handle both forms.
 */
#include "session_card_router.h"

#include "core/services/mikrotik_api_service.h"
#include "core/services/router_operation_error.h"

namespace kiv {

SessionCardRouter::SessionCardRouter(MikroTikApiService* session) : m_session(session) {}

bool SessionCardRouter::isConnected() const { return m_session && m_session->isConnected(); }

QCoro::Task<bool> SessionCardRouter::createHotspotProfile(HotspotProfileRequest request)
{
    if (!m_session)
        co_return false;
    co_return co_await m_session->createHotspotProfile(std::move(request));
}

QCoro::Task<void> SessionCardRouter::batchAddVouchers(std::vector<Voucher> vouchers, QString engine)
{
    // Thrown inside a coroutine, the error reaches the caller where it awaits the task, not at the
    // call itself.
    if (!m_session)
        throw RouterOperationError(QStringLiteral("Batch aborted: Router is not connected."));
    co_await m_session->batchAddVouchers(std::move(vouchers), std::move(engine));
}

QCoro::Task<void> SessionCardRouter::pushCards(std::vector<Voucher> vouchers, QString engine, CardConfirmed confirmed)
{
    if (!m_session)
        throw RouterOperationError(QStringLiteral("Batch aborted: Router is not connected."));
    co_await m_session->batchAddVouchers(std::move(vouchers), std::move(engine), std::move(confirmed));
}

}  // namespace kiv
