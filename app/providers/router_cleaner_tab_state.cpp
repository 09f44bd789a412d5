/*
 * Keeps the profile, batch and day filters of the cleaner tab, previews how many cards they match,
 * and deletes those cards from the router and then from the local database. A filter change emits
 * changed() at once and restarts a short timer, whose end starts a new count. Loads and counts
 * overlap freely, so they are tracked by counters, and late results are checked before they are
 * taken. Each coroutine guards itself with a QPointer, because the tab can be destroyed while it
 * waits.
 */
#include "router_cleaner_tab_state.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/observability/debug_log.h"
#include "core/repositories/local_data_repository.h"
#include "core/services/mikrotik_api_service.h"
#include "core/utils/detach.h"
#include "features/cards/data/voucher_provider.h"
#include "providers/router_config_provider.h"
#include "providers/settings_provider.h"

#include <QPointer>

#include <exception>

namespace kiv {

namespace {

// An empty choice means no filter; kept as text, it would be passed on as a name to match.
std::optional<QString> noneIfEmpty(std::optional<QString> text)
{
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

// Resumes the session's loops however the run ends.
class ResumeMonitoring {
public:
    explicit ResumeMonitoring(std::shared_ptr<MikroTikApiService> session) : m_session(std::move(session))
    {
        m_session->pauseMonitoring();
    }
    ~ResumeMonitoring() { m_session->resumeMonitoring(); }
    // A copy would resume the monitoring a second time when destroyed.
    ResumeMonitoring(const ResumeMonitoring&) = delete;
    ResumeMonitoring& operator=(const ResumeMonitoring&) = delete;

private:
    std::shared_ptr<MikroTikApiService> m_session;
};

}  // namespace

RouterCleanerTabState::RouterCleanerTabState(Holders holders, std::shared_ptr<LocalDataRepository> repository, Ui ui,
                                             QObject* parent)
    : QObject(parent), m_holders(holders), m_repository(std::move(repository)), m_ui(std::move(ui))
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kPreviewDebounceMs);
    // The timer is single-shot and each start() begins the wait anew, so a quick series of changes
    // ends in one count.
    connect(&m_debounce, &QTimer::timeout, this, [this] { detach(updatePreviewCount()); });
}

RouterCleanerTabState::~RouterCleanerTabState() { m_debounce.stop(); }

void RouterCleanerTabState::start()
{
    detach(loadProfileNames());
    detach(loadBatchNames(std::nullopt));
    detach(updatePreviewCount());
}

// For 10 March the bound is 11 March 00:00 local time, which takes in the whole chosen day.
QDateTime RouterCleanerTabState::createdBeforeBound(const QDate& day)
{
    // The next day's own midnight: a day of a clock change has 23 or 25 hours.
    return QDateTime(day.addDays(1), QTime(0, 0), Qt::LocalTime);
}

std::optional<QDateTime> RouterCleanerTabState::createdBefore() const
{
    if (!m_day)
        return std::nullopt;
    return createdBeforeBound(*m_day);
}

VoucherFilter RouterCleanerTabState::filter() const { return VoucherFilter{m_batch, createdBefore(), m_profile}; }

void RouterCleanerTabState::show(QString text, Tone tone, int durationMs) const
{
    if (m_ui.show)
        m_ui.show({std::move(text), tone, durationMs});
}

void RouterCleanerTabState::schedulePreviewUpdate() { m_debounce.start(); }

// The batch is dropped because it was chosen from the previous profile's list. m_profile has to be
// set before the load starts, since loadBatchNames() compares its argument with it when the names
// arrive.
void RouterCleanerTabState::selectProfile(std::optional<QString> profile)
{
    m_profile = noneIfEmpty(std::move(profile));
    m_batch.reset();
    Q_EMIT changed();
    detach(loadBatchNames(m_profile));
    schedulePreviewUpdate();
}

void RouterCleanerTabState::selectBatch(std::optional<QString> batch)
{
    m_batch = noneIfEmpty(std::move(batch));
    Q_EMIT changed();
    schedulePreviewUpdate();
}

void RouterCleanerTabState::pickDay(QDate day)
{
    if (!day.isValid())
        return;
    m_day = day;
    Q_EMIT changed();
    schedulePreviewUpdate();
}

void RouterCleanerTabState::clearDay()
{
    m_day.reset();
    Q_EMIT changed();
    schedulePreviewUpdate();
}

// The waiting timer is stopped because the count is started directly below; otherwise a second,
// identical one would follow.
void RouterCleanerTabState::clearFilters()
{
    m_profile.reset();
    m_batch.reset();
    m_day.reset();
    m_count = 0;
    m_debounce.stop();
    Q_EMIT changed();
    detach(loadBatchNames(std::nullopt));
    detach(updatePreviewCount());
}

void RouterCleanerTabState::setUsernamePrefix(const QString& prefix) { m_holders.settings.setUsernamePrefix(prefix); }

void RouterCleanerTabState::dragRetention(int days, bool expired)
{
    if (expired)
        m_holders.settings.setPurgeExpiredCardsDays(days);
    else
        m_holders.settings.setPurgeUsedCardsDays(days);
}

// Asks only when the slider was let go at zero. A yes keeps the zero; a no puts the default for
// that kind of card back, through the same setter as the drag.
QCoro::Task<void> RouterCleanerTabState::endRetentionDrag(int days, bool expired)
{
    if (days != 0 || !m_ui.confirmZeroDay)
        co_return;
    QPointer<RouterCleanerTabState> self(this);
    const bool disable = co_await m_ui.confirmZeroDay();
    if (!self || disable)
        co_return;
    dragRetention(expired ? kDefaultExpiredDays : kDefaultUsedDays, expired);
}

QCoro::Task<void> RouterCleanerTabState::loadProfileNames()
{
    QPointer<RouterCleanerTabState> self(this);
    // This copy keeps the repository alive until the query ends, even if the tab is destroyed
    // meanwhile.
    const std::shared_ptr<LocalDataRepository> repository = m_repository;
    ++m_loading;
    QStringList names;
    try {
        names = co_await repository->getDistinctProfileNames(true);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("RouterCleaner"), QStringLiteral("profile list failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    --m_loading;
    m_profiles = names;
    // The chosen profile is no longer in the list: its batch goes with it, and the batch list is
    // loaded again for all profiles.
    if (m_profile && !m_profiles.contains(*m_profile)) {
        m_profile.reset();
        m_batch.reset();
        detach(loadBatchNames(std::nullopt));
    }
    Q_EMIT changed();
}

QCoro::Task<void> RouterCleanerTabState::loadBatchNames(std::optional<QString> profile)
{
    QPointer<RouterCleanerTabState> self(this);
    const std::shared_ptr<LocalDataRepository> repository = m_repository;
    ++m_loading;
    QStringList names;
    try {
        names = co_await repository->getDistinctBatchNames(profile);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("RouterCleaner"), QStringLiteral("batch list failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // Lowered before the check below, so that an outdated load still counts as finished.
    --m_loading;
    // A later profile choice has asked for its own list.
    if (profile != m_profile)
        co_return;
    m_batches = names;
    if (m_batch && !m_batches.contains(*m_batch))
        m_batch.reset();
    Q_EMIT changed();
}

QCoro::Task<void> RouterCleanerTabState::updatePreviewCount()
{
    QPointer<RouterCleanerTabState> self(this);
    const std::shared_ptr<LocalDataRepository> repository = m_repository;
    ++m_countsStarted;
    ++m_counting;
    // If counts 1 and 2 are running and 2 finishes first, its number is shown; when 1 ends, 1 is
    // not equal to 2 and its number is dropped. A failed count leaves the previous number in
    // place.
    const int generation = m_countsStarted;
    std::optional<std::int64_t> count;
    try {
        count = co_await repository->countVouchersByFilter(filter());
    } catch (const std::exception& e) {
        logLine(QStringLiteral("RouterCleaner"), QStringLiteral("preview count failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    --m_counting;
    // Only the latest count stands: an earlier one may finish after it.
    if (count && generation == m_countsStarted)
        m_count = *count;
    Q_EMIT changed();
}

void RouterCleanerTabState::reloadAll()
{
    m_profile.reset();
    m_batch.reset();
    m_day.reset();
    m_debounce.stop();
    Q_EMIT changed();
    detach(loadProfileNames());
    detach(loadBatchNames(std::nullopt));
    detach(updatePreviewCount());
}

// Runs in a fixed order: plan, connection check, confirmation, router, local rows. The one plan
// made at the start serves all the steps, so a filter changed while the dialog is open does not
// alter what is deleted.
QCoro::Task<void> RouterCleanerTabState::executeDelete()
{
    // Without a filter the button stays disabled: a run never takes the whole vault.
    if (m_deleting || !hasFilter())
        co_return;
    QPointer<RouterCleanerTabState> self(this);
    const AppStrings strings = AppStrings::of(m_holders.locale);
    const std::shared_ptr<MikroTikApiService> session = m_holders.router.sharedApiService();
    const auto cleanup = std::make_shared<VaultCleanup>(session, m_repository);
    QPointer<VoucherProvider> vouchers(&m_holders.vouchers);
    // Copied so that the dialog's callable outlives the tab while the run waits for the answer.
    const Ui ui = m_ui;

    const VaultCleanupPlan plan = co_await cleanup->plan(filter());
    if (!self)
        co_return;
    // Comes before the connection check, so an empty match is reported even when offline, and the
    // message about the missing connection can name the number of cards.
    if (plan.cards == 0) {
        show(strings.cfgCNoMatch(), Tone::warning);
        co_return;
    }
    if (!m_holders.router.isDirectRouterConnected()) {
        show(strings.cfgCDisconnected(plan.cards), Tone::error, 5000);
        co_return;
    }
    // With no dialog supplied the answer counts as no, so nothing is deleted unconfirmed.
    const bool confirmed = ui.confirmDelete ? co_await ui.confirmDelete(plan.cards) : false;
    if (!self || !confirmed)
        co_return;

    m_deleting = true;
    Q_EMIT changed();
    // Lives in the coroutine's frame, so the monitoring resumes on each way out, also when the tab
    // is gone.
    const ResumeMonitoring paused(session);
    try {
        const VaultRouterStep router = co_await cleanup->purgeFromRouter(plan, strings);
        if (!router.ok) {
            // Nothing local has changed: the rows are all that shows which cards may remain.
            if (self) {
                m_deleting = false;
                Q_EMIT changed();
                show(strings.cfgCAborted(router.suffix), Tone::error);
            }
            co_return;
        }
        // From here the run goes on without asking whether the tab still exists: the router has
        // already been purged, and the local rows have to follow it.
        co_await cleanup->deleteLocally(plan);
        co_await cleanup->removeEmptiedProfiles(plan.profiles);
        if (vouchers)
            co_await vouchers->refreshInventoryFromDb();
        if (!self)
            co_return;
        // Reset before reloadAll(), whose changed() then already shows the tab as idle.
        m_deleting = false;
        reloadAll();
        show(strings.cfgCRemoved(plan.cards, router.suffix), Tone::removed);
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        // The log takes the whole error text; the message on screen is cut to kMaxErrorChars.
        logLine(QStringLiteral("VAULT_DELETE"), QStringLiteral("Unhandled exception in executeDelete: ") + error);
        if (!self)
            co_return;
        m_deleting = false;
        Q_EMIT changed();
        show(strings.cfgCDeleteFailed(error.left(kMaxErrorChars)), Tone::error, 6000);
    }
}

}  // namespace kiv
