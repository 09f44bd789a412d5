/*
 * Turns a sale or a giveaway into a status change at the card holder and, for a paid sale, a
 * ledger row in the clients repository. Both writes are started and left to run, so changed() goes
 * out before they need have finished and does not prove that they succeeded. Either collaborator
 * may be null, in which case its part is skipped.
 */
#include "inventory_controller.h"

#include "core/domain/cards/voucher.h"
#include "core/domain/shops/shop_transaction.h"
#include "core/observability/debug_log.h"
#include "core/repositories/i_clients_repository.h"
#include "core/utils/clock_id_source.h"
#include "core/utils/detach.h"
#include "features/cards/data/voucher_provider.h"

#include <cmath>

namespace kiv {

namespace {
const QString kTag = QStringLiteral("InventoryController");
}

InventoryController::InventoryController(VoucherProvider* vouchers, std::shared_ptr<IClientsRepository> clients, QObject* parent)
    : QObject(parent), m_vouchers(vouchers), m_clients(std::move(clients))
{
}

std::vector<Voucher> InventoryController::clientsRegistryInventory() const
{
    return m_vouchers ? m_vouchers->vouchers() : std::vector<Voucher>{};
}

void InventoryController::sellCard(const QString& voucherId, double amount)
{
    // This must come before the status change: NaN > 0 is false, so the card would be sold with no
    // money recorded, and infinity > 0 is true, so it would reach the ledger.
    if (!std::isfinite(amount)) {
        logLine(kTag, QStringLiteral("sellCard refused an amount that is not a number for %1").arg(voucherId));
        return;
    }
    if (m_vouchers)
        detach(m_vouchers->updateVoucherStatus(voucherId, VoucherStatus::sold));
    // An amount of 0 changes only the status. An amount of 5 gives a row with total 5 and received
    // 5, a sale paid in full.
    if (amount > 0 && m_clients) {
        ShopTransaction sale({.id = ClockIdSource::instance().nextId(QStringLiteral("TXN_")),
                              .shopId = QStringLiteral("DIRECT_SALE"),
                              .cardCounts = CardCounts{{-1, 1}},
                              .totalAmount = amount,
                              .amountReceived = amount,
                              .costOfGoodsSold = 0,
                              .type = TransactionType::sale,
                              .adjustmentStatus = QStringLiteral("none")});
        // The repository and the sale are parameters, not captures: parameters are moved into the
        // coroutine's frame, while captures would die with the temporary lambda at the first
        // suspension. The shared pointer also keeps the repository alive if this controller goes
        // first.
        detach([](std::shared_ptr<IClientsRepository> clients, ShopTransaction t) -> QCoro::Task<void> {
            try {
                co_await clients->saveTransaction(std::move(t));
            } catch (const std::exception& e) {
                logLine(kTag, QStringLiteral("sellCard persist failed: %1").arg(QString::fromUtf8(e.what())));
            }
        }(m_clients, std::move(sale)));
    }
    emit changed();
}

void InventoryController::distributePromotionalCard(const QString& voucherId)
{
    if (m_vouchers)
        detach(m_vouchers->updateVoucherStatus(voucherId, VoucherStatus::promotional));
    emit changed();
}

}  // namespace kiv
