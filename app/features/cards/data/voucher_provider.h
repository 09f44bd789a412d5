#pragma once
// The card side's state holder: the card templates and service packages (kept together in the
// preference store) and the stock figures per profile, aggregated from the `vouchers` table and
// never loaded card by card. It registers itself in the service locator (the first holder
// stays) so that services outside the view tree reach it, it is the approvals' card template
// target and the clean slate empties it.
//
// Its status upkeep against the router moves cards to activated when their user is seen in a
// live session and activated cards to expired when their user has gone from the router's list
// of its engine. Nothing here throws to the caller: failures are logged and keep the state.
//
// Profile key rule: every per-profile query takes a template id or a profile name; the first
// template with that id gives its card name, otherwise the text itself is the profile name.

#include "core/contracts/resettable_inventory.h"
#include "core/data/local/tables/vouchers_table.h"
#include "core/data/local/voucher_inventory.h"
#include "core/domain/cards/card_template.h"
#include "core/domain/cards/service_package.h"
#include "core/domain/cards/subscriber_card.h"
#include "core/domain/cards/voucher.h"
#include "core/models/card_inventory_summary.h"
#include "features/accounts/data/approval_targets.h"
#include "features/cards/data/voucher_stock_queries.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kiv {

class LocalDataRepository;
class RouterGateway;

class VoucherProvider : public QObject, public CardTemplateTarget, public ResettableInventory {
    Q_OBJECT
public:
    static inline const QString kTag = QStringLiteral("VoucherProvider");

    // `repository`: the locator's LocalDataRepository when none is given. Starts the start-up
    // step and the load step without waiting (startupFinished() tells when both are done).
    explicit VoucherProvider(std::shared_ptr<LocalDataRepository> repository = nullptr, QObject* parent = nullptr);
    ~VoucherProvider() override;

    bool startupFinished() const { return m_startupDone; }

    // ---- templates and packages ----
    std::vector<CardTemplate> cardTemplates() const { return m_templates; }
    const std::vector<ServicePackage>& servicePackages() const { return m_packages; }
    // The first template of that card name (the router profile name), compared without regard
    // to case; the batch push reads a hotspot card's limits from it.
    std::optional<CardTemplate> templateForProfile(const QString& profileName) const;
    void addCardTemplate(CardTemplate cardTemplate);
    // Replaces the first template with that id; an unknown id changes nothing.
    void updateCardTemplate(CardTemplate cardTemplate);
    // Removes every template with that id and notifies, also when none was there; done when it
    // returns (the approvals await it).
    QCoro::Task<void> deleteCardTemplate(QString templateId) override;
    // The locator's holder's templates by lower-cased card name (a later template of the same
    // name wins): the router session's lookup for the limits of hotspot batch users.
    static QHash<QString, CardTemplate> templatesByCardName();
    // Always a new empty list: the holder keeps no cards.
    std::vector<Voucher> vouchers() const { return {}; }
    const std::vector<SubscriberCard>& subscriberCards() const { return m_subscriberCards; }
    void clearForReset() override;
    // The load step, then the stock (LAN sync after it wrote received preferences).
    QCoro::Task<void> reload();

    // ---- stock figures ----
    std::int64_t getStockForProfile(const QString& profile) const { return statusCount(profile, 0); }
    std::int64_t getSoldForProfile(const QString& profile) const { return statusCount(profile, 1); }
    std::int64_t getActivatedForProfile(const QString& profile) const { return statusCount(profile, 2); }
    std::int64_t getPromotionalForProfile(const QString& profile) const { return statusCount(profile, 4); }
    std::int64_t getTotalForProfile(const QString& profile) const;
    std::int64_t getSyncedCountForProfile(const QString& profile) const;
    std::int64_t getUnsyncedCountForProfile(const QString& profile) const;
    bool hasSyncedVouchersForProfile(const QString& profile) const;
    bool hasUnsyncedVouchersForProfile(const QString& profile) const { return getUnsyncedCountForProfile(profile) > 0; }
    // One summary per template, in template order, by card name. Expired cards count as
    // available there; credit sales are left out.
    std::vector<CardInventorySummary> getDetailedInventory() const;
    // The price of a profile: the first template of that card name (or id) with a sale price.
    std::optional<double> getProfilePrice(const QString& profile) const;
    QCoro::Task<void> refreshInventoryFromDb();
    // Whether stored cards (the online pool's included) carry this profile name; true when the
    // database cannot tell, so that a caller deciding on a rename keeps the name.
    QCoro::Task<bool> cardsCarryProfileName(QString profileName);

    // ---- status upkeep ----
    QCoro::Task<void> updateVoucherStatus(QString username, VoucherStatus status);
    QCoro::Task<void> markSessionsActivated(QStringList usernames);
    QCoro::Task<void> detectAndMarkExpiredVouchers();

    // The stored cards of these user names; throws without a card store.
    QCoro::Task<std::vector<VoucherRecord>> getVouchersByUsernames(QStringList usernames);

    // Tells the screens to read the holder again (a production run's end, after its refresh).
    void notifyListeners() { emit changed(); }

signals:
    void changed();

private:
    QString profileKey(const QString& profile) const;
    std::int64_t statusCount(const QString& profile, std::int64_t code) const;
    std::shared_ptr<LocalDataRepository> repository() const;
    // The router session's gateway while it is connected; none otherwise.
    static std::shared_ptr<RouterGateway> connectedGateway();

    QCoro::Task<void> startupStep();
    // False when a list failed to decode (nothing notified).
    bool loadFromPrefs();
    void saveToPrefs();
    // Throws what failed; the caller logs it.
    QCoro::Task<void> syncNetworkInventory();
    // The end of an upkeep step that changed cards: the stock counts read again, then the
    // screens told; nothing once the holder is gone.
    static QCoro::Task<void> rereadStockAndNotify(QPointer<VoucherProvider> self, std::shared_ptr<LocalDataRepository> repo);

    std::shared_ptr<LocalDataRepository> m_repository;
    std::vector<CardTemplate> m_templates;
    std::vector<ServicePackage> m_packages;
    std::vector<SubscriberCard> m_subscriberCards;
    StockAggregate m_statusCounts;
    std::map<QString, ProfileSyncFigures> m_syncFigures;
    bool m_startupDone = false;
};

}  // namespace kiv
