#pragma once
// The holder of the per-card sales desk: it sells a card (its status, and the money as a direct
// sale in the shop ledger when there is any) and gives cards away as promotions, over the card
// holder. It keeps no cards of its own.

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

namespace kiv {

class IClientsRepository;
class VoucherProvider;
struct Voucher;

class InventoryController : public QObject {
    Q_OBJECT
public:
    InventoryController(VoucherProvider* vouchers, std::shared_ptr<IClientsRepository> clients, QObject* parent = nullptr);

    // The tree hands in its card holder on each of that holder's changes.
    void setVoucherProvider(VoucherProvider* vouchers) { m_vouchers = vouchers; }
    VoucherProvider* voucherProvider() const { return m_vouchers; }

    // A copy of the cards the card holder keeps.
    std::vector<Voucher> clientsRegistryInventory() const;

    // Marks the card (by user name) sold without waiting; an amount above 0 is also saved as a
    // direct sale of one card. The sale's id comes from the clock source, so two sales in one
    // millisecond stay two rows. An amount that is not a finite number changes nothing.
    void sellCard(const QString& voucherId, double amount);
    // Marks the card promotional without waiting.
    void distributePromotionalCard(const QString& voucherId);

signals:
    void changed();

private:
    QPointer<VoucherProvider> m_vouchers;
    std::shared_ptr<IClientsRepository> m_clients;
};

}  // namespace kiv
