#pragma once
// Turns each session list of the router into the monitor's rows: a copy of the fleet's access
// point names taken on the UI thread, one card lookup for all user names, then the names and the
// join on a worker over copies.
// A failed card lookup gives rows without cards. The newest list wins: the rows of a refresh
// that a later one overtook (started after it and done before it) are dropped, so an older list
// never brings gone sessions back.

#include "core/data/local/tables/vouchers_table.h"
#include "core/domain/cards/card_template.h"
#include "core/models/active_session.h"
#include "features/system_management/utils/network_ops_rows.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kiv {

class NetworkOpsSessionLoader {
public:
    using CardLookup = std::function<QCoro::Task<std::vector<VoucherRecord>>(QStringList usernames)>;
    using Templates = std::function<std::vector<CardTemplate>()>;
    // Names a session's access point; may run on a worker.
    using ApName = std::function<QString(const ActiveSession& session)>;
    // A namer over the names as they are when a refresh starts (called on the caller's thread).
    using ApNamer = std::function<ApName()>;
    // Whether the caller still wants rows.
    using Alive = std::function<bool()>;

    NetworkOpsSessionLoader(CardLookup cards, Templates templates, ApNamer apNamer);

    // The rows of `sessions`; none when the caller is gone or a later refresh already gave rows.
    QCoro::Task<std::optional<std::vector<NetworkOpsSession>>> load(std::vector<ActiveSession> sessions, Alive alive);

private:
    struct Order {
        std::uint64_t started = 0;
        std::uint64_t applied = 0;
    };
    CardLookup m_cards;
    Templates m_templates;
    ApNamer m_apNamer;
    std::shared_ptr<Order> m_order = std::make_shared<Order>();
};

}  // namespace kiv
