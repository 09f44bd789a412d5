/*
 * Keeps card templates, service packages and per-profile stock figures in memory for the UI and
 * for the router service's template lookup. Templates and packages come from the preference store
 * and are written back on template edits, while stock figures come from database queries and are
 * replaced by each refresh. Both figure maps are keyed by card name, so the synchronous getters
 * first turn a template id into that name and then read whatever the last refresh left. Listeners
 * learn of new state through changed(). Coroutines that touch members after a suspension check a
 * QPointer first, because the provider may be destroyed while they wait.
 */
#include "voucher_provider.h"

#include "core/data/local/app_database.h"
#include "core/di/service_locator.h"
#include "core/observability/debug_log.h"
#include "core/repositories/local_data_repository.h"
#include "core/config/preferences.h"
#include "core/services/mikrotik_api_service.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "features/cards/utils/session_template_resolver.h"

#include <QPointer>

#include <algorithm>

namespace kiv {

namespace {

// Call it only inside a catch block: elsewhere std::current_exception() is null and there is no
// error to describe.
QString currentError() { return exceptionText(std::current_exception()); }

}  // namespace

VoucherProvider::VoucherProvider(std::shared_ptr<LocalDataRepository> repository, QObject* parent)
    : QObject(parent), m_repository(std::move(repository))
{
    // The first instance registers itself and later ones leave it in place, so static callers keep
    // reaching that first provider.
    if (!getIt().isRegistered<VoucherProvider>())
        // The locator shares the holder without owning it: the root view owns it.
        getIt().registerSingleton<VoucherProvider>(std::shared_ptr<VoucherProvider>(this, [](VoucherProvider*) {}));
    // The lookup reads the locator's holder at each push, so it never outlives what it reads.
    if (getIt().isRegistered<MikroTikApiService>())
        getIt().get<MikroTikApiService>().setTemplateLookup(&VoucherProvider::templatesByCardName);
    // QCoro tasks start eagerly, so this runs up to its first real suspension inside the
    // constructor. A changed() emitted there comes before the creator can connect to it.
    detach(startupStep());
}

VoucherProvider::~VoucherProvider()
{
    // Compares the pointer so that an instance which never became the registered one does not
    // remove another's entry. Without this the locator would keep a dangling pointer, as its
    // holder does not own the object.
    if (getIt().isRegistered<VoucherProvider>() && getIt().getShared<VoucherProvider>().get() == this)
        getIt().unregister<VoucherProvider>();
}

std::shared_ptr<LocalDataRepository> VoucherProvider::repository() const
{
    return m_repository ? m_repository : getIt().getShared<LocalDataRepository>();
}

// The names are taken by value because the coroutine may still need them after the caller's own
// list is gone. A missing store reaches the awaiting caller as a StateError.
QCoro::Task<std::vector<VoucherRecord>> VoucherProvider::getVouchersByUsernames(QStringList usernames)
{
    const std::shared_ptr<LocalDataRepository> repo = repository();
    if (!repo)
        throw StateError(QStringLiteral("No card store"));
    co_return co_await repo->getVouchersByUsernames(std::move(usernames));
}

QCoro::Task<void> VoucherProvider::startupStep()
{
    QPointer<VoucherProvider> self(this);
    // The load step reads only the preference store: it runs right behind the job close has
    // been handed to the database, before that answers.
    try {
        std::shared_ptr<LocalDataRepository> repo = repository();
        const std::int64_t now = clock().nowSeconds();
        // The task is started here but awaited only after the preference load, which lets
        // templates appear without waiting for the database.
        auto closing = repo->database().run([now](DbSession& s) { return VoucherStockQueries::closeFinishedBatchJobs(s, now); });
        if (loadFromPrefs())
            Q_EMIT changed();
        co_await std::move(closing);
        if (!self)
            co_return;
        logLine(kTag, QStringLiteral("Startup job purge: only old jobs of batches already on the router closed."));
        co_await refreshInventoryFromDb();
    } catch (...) {
        if (self)
            logLine(kTag, QStringLiteral("_startupJobPurgeAndStats failed: ") + currentError());
    }
    // Reached after a failure too, so the flag means the startup step has ended, not that it
    // succeeded.
    if (self)
        m_startupDone = true;
}

bool VoucherProvider::loadFromPrefs()
{
    try {
        const Preferences& prefs = Preferences::instance();
        m_templates = CardTemplate::listFromJsonText(prefs.getString(CardTemplate::kPreferenceKey).value_or(QString()));
        m_packages = ServicePackage::listFromJsonText(prefs.getString(ServicePackage::kPreferenceKey).value_or(QString()));
        return true;
    } catch (...) {
        logLine(kTag, QStringLiteral("_loadFromPrefs failed: ") + currentError());
        return false;
    }
}

void VoucherProvider::saveToPrefs()
{
    try {
        // Both lists go out in one call even when only a template changed. A failure is only
        // logged, so the edit stays in memory and the callers still emit changed().
        Preferences::instance().setAll({{CardTemplate::kPreferenceKey, CardTemplate::listToJsonText(m_templates)},
                                        {ServicePackage::kPreferenceKey, ServicePackage::listToJsonText(m_packages)}});
    } catch (...) {
        logLine(kTag, QStringLiteral("_saveToPrefs failed: ") + currentError());
    }
}

QCoro::Task<void> VoucherProvider::reload()
{
    QPointer<VoucherProvider> self(this);
    if (loadFromPrefs())
        Q_EMIT changed();
    co_await refreshInventoryFromDb();
}

QHash<QString, CardTemplate> VoucherProvider::templatesByCardName()
{
    QHash<QString, CardTemplate> byName;
    if (!getIt().isRegistered<VoucherProvider>())
        return byName;
    for (const auto& [name, t] : buildTemplateByName(getIt().get<VoucherProvider>().cardTemplates()))
        byName.insert(name, t);
    return byName;
}

// Ignores case, unlike profileKey(), and the first match in list order wins.
std::optional<CardTemplate> VoucherProvider::templateForProfile(const QString& profileName) const
{
    for (const CardTemplate& t : m_templates)
        if (t.cardName.compare(profileName, Qt::CaseInsensitive) == 0)
            return t;
    return std::nullopt;
}

void VoucherProvider::addCardTemplate(CardTemplate cardTemplate)
{
    m_templates.push_back(std::move(cardTemplate));
    saveToPrefs();
    Q_EMIT changed();
}

void VoucherProvider::updateCardTemplate(CardTemplate cardTemplate)
{
    const auto it = std::find_if(m_templates.begin(), m_templates.end(),
                                 [&](const CardTemplate& t) { return t.id == cardTemplate.id; });
    // An unknown id is not added: nothing is saved and no signal is sent.
    if (it == m_templates.end())
        return;
    *it = std::move(cardTemplate);
    saveToPrefs();
    Q_EMIT changed();
}

QCoro::Task<void> VoucherProvider::deleteCardTemplate(QString templateId)
{
    std::erase_if(m_templates, [&](const CardTemplate& t) { return t.id == templateId; });
    saveToPrefs();
    Q_EMIT changed();
    co_return;
}

// Works on memory only. The stored preferences stay as they are, so a later reload() reads the
// templates from them again.
void VoucherProvider::clearForReset()
{
    m_templates.clear();
    m_subscriberCards.clear();
    m_statusCounts.clear();
    m_syncFigures.clear();
    Q_EMIT changed();
}

// Accepts a template id or a card name. With a template of id "7" and card name "Gold", "7" gives
// "Gold"; text matching no id comes back unchanged, so "Gold" stays "Gold" and profiles without a
// template can still be looked up.
QString VoucherProvider::profileKey(const QString& profile) const
{
    for (const CardTemplate& t : m_templates)
        if (t.id == profile)
            return t.cardName;
    return profile;
}

std::int64_t VoucherProvider::statusCount(const QString& profile, std::int64_t code) const
{
    const auto it = m_statusCounts.find(profileKey(profile));
    if (it == m_statusCounts.end())
        return 0;
    const auto c = it->second.find(code);
    return c == it->second.end() ? 0 : c->second;
}

std::int64_t VoucherProvider::getTotalForProfile(const QString& profile) const
{
    const auto it = m_statusCounts.find(profileKey(profile));
    if (it == m_statusCounts.end())
        return 0;
    std::int64_t total = 0;
    for (const auto& [code, count] : it->second)
        if (code >= 0 && code <= 5)
            total += count;
    return total;
}

std::int64_t VoucherProvider::getSyncedCountForProfile(const QString& profile) const
{
    const auto it = m_syncFigures.find(profileKey(profile));
    return it == m_syncFigures.end() ? 0 : it->second.synced;
}

std::int64_t VoucherProvider::getUnsyncedCountForProfile(const QString& profile) const
{
    const auto it = m_syncFigures.find(profileKey(profile));
    return it == m_syncFigures.end() ? 0 : it->second.unsynced;
}

bool VoucherProvider::hasSyncedVouchersForProfile(const QString& profile) const
{
    const auto it = m_syncFigures.find(profileKey(profile));
    return it != m_syncFigures.end() && it->second.hasSynced;
}

// Yields one summary per template, in template order; stock whose profile has no template does not
// appear.
std::vector<CardInventorySummary> VoucherProvider::getDetailedInventory() const
{
    std::vector<CardInventorySummary> summaries;
    summaries.reserve(m_templates.size());
    for (const CardTemplate& t : m_templates) {
        CardInventorySummary s;
        s.cardType = t.cardName;
        s.price = t.salePrice.value_or(0.0);
        if (const auto it = m_statusCounts.find(t.cardName); it != m_statusCounts.end()) {
            const auto count = [&](std::int64_t code) {
                const auto c = it->second.find(code);
                return c == it->second.end() ? 0 : int(c->second);
            };
            // Code 5 is not part of this total, though getTotalForProfile() includes it. Counts of
            // {0: 10, 1: 4, 3: 2, 5: 3} give 16 here and 19 there.
            s.total = count(0) + count(1) + count(2) + count(3) + count(4);
            s.sold = count(1);
            s.activated = count(2);
            s.promotional = count(4);
        }
        summaries.push_back(s);
    }
    return summaries;
}

// A template without a price is passed over in favour of a later one with the same name. No price
// at all gives nullopt, where getDetailedInventory() shows 0.0.
std::optional<double> VoucherProvider::getProfilePrice(const QString& profile) const
{
    const QString key = profileKey(profile);
    for (const CardTemplate& t : m_templates)
        if (t.cardName == key && t.salePrice)
            return t.salePrice;
    return std::nullopt;
}

QCoro::Task<void> VoucherProvider::refreshInventoryFromDb()
{
    QPointer<VoucherProvider> self(this);
    try {
        std::shared_ptr<LocalDataRepository> repo = repository();
        StockAggregate counts = co_await repo->getInventoryAggregates();
        if (!self)
            co_return;
        // Assigned only after the check above, since the members are gone if the provider died
        // during the query.
        m_statusCounts = std::move(counts);
        auto figures = co_await repo->database().run([](DbSession& s) { return VoucherStockQueries::syncFigures(s); });
        if (!self)
            co_return;
        m_syncFigures = std::move(figures);
        logLine(kTag, QStringLiteral("refreshInventoryFromDb: ") + QString::number(m_statusCounts.size()) +
                          QStringLiteral(" profile(s) aggregated."));
        // The network sync is awaited before changed(), so listeners are told once, after both
        // figure maps are in place.
        if (connectedGateway()) {
            co_await syncNetworkInventory();
            if (!self)
                co_return;
        }
        Q_EMIT changed();
    } catch (...) {
        if (self)
            logLine(kTag, QStringLiteral("refreshInventoryFromDb failed: ") + currentError());
    }
}

QCoro::Task<bool> VoucherProvider::cardsCarryProfileName(QString profileName)
{
    try {
        std::shared_ptr<LocalDataRepository> repo = repository();
        co_return co_await repo->hasCardsOfProfile(std::move(profileName));
    } catch (...) {
        logLine(kTag, QStringLiteral("profile name look-up failed: ") + currentError());
        // A failed look-up answers true, so false always means that the query ran and found no
        // such cards.
        co_return true;
    }
}

}  // namespace kiv
