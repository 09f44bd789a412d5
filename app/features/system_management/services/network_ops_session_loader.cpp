/*
 * Turns the router's active sessions into rows for the network operations view, joined with card
 * records and templates. load takes its inputs up front, waits for the card lookup, then builds
 * the rows in a worker job. Refreshes may overlap, so a counter shared through m_order makes sure
 * an older one never replaces a newer one. An empty optional means the result is to be dropped,
 * whereas an empty vector means there are no sessions.
 */
#include "network_ops_session_loader.h"

#include "core/utils/state_error.h"
#include "core/utils/worker_job.h"

#include <QDebug>

namespace kiv {

NetworkOpsSessionLoader::NetworkOpsSessionLoader(CardLookup cards, Templates templates, ApNamer apNamer)
    : m_cards(std::move(cards)), m_templates(std::move(templates)), m_apNamer(std::move(apNamer))
{
}

QCoro::Task<std::optional<std::vector<NetworkOpsSession>>> NetworkOpsSessionLoader::load(std::vector<ActiveSession> sessions,
                                                                                        Alive alive)
{
    // Everything the refresh needs after a wait is copied here: the loader may go meanwhile.
    const std::shared_ptr<Order> order = m_order;
    // Numbers the refreshes in starting order. If 2 finishes before 1, applied becomes 2 and
    // refresh 1 is dropped because 1 < 2; if 1 finishes first, both are delivered in turn.
    const std::uint64_t generation = ++order->started;
    ApName apName = m_apNamer ? m_apNamer() : ApName();
    QStringList names;
    names.reserve(qsizetype(sessions.size()));
    for (const ActiveSession& session : sessions)
        names << session.username;
    std::vector<CardTemplate> templates = m_templates ? m_templates() : std::vector<CardTemplate>{};
    std::vector<VoucherRecord> cards;
    try {
        if (m_cards)
            cards = co_await m_cards(std::move(names));
    } catch (...) {
        // The rows go without their cards; the user sees no error.
        qDebug().noquote() << "Network ops: card lookup failed:" << exceptionText(std::current_exception());
        cards.clear();
    }
    if (!alive())
        co_return std::nullopt;
    // The job owns everything it reads, moved into the lambda, so it does not depend on the loader
    // or on this coroutine's variables.
    std::vector<NetworkOpsSession> rows = co_await runWorkerJob(
        [sessions = std::move(sessions), apName = std::move(apName), cards = std::move(cards),
         templates = std::move(templates)] {
            // One name per session at the same index, empty when there is no namer, so the two
            // lists always have equal length.
            std::vector<QString> apNames;
            apNames.reserve(sessions.size());
            for (const ActiveSession& session : sessions)
                apNames.push_back(apName ? apName(session) : QString());
            return buildNetworkOpsSessions(sessions, apNames, cards, templates);
        });
    // Checked again because the view may have closed, or a newer refresh finished, while the job
    // ran. There is no wait between this check and the update of applied, so applied never goes
    // backwards.
    if (!alive() || generation < order->applied)
        co_return std::nullopt;
    order->applied = generation;
    co_return rows;
}

}  // namespace kiv
