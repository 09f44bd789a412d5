#pragma once
// Which card template a live session's card was made from, and a template's limits in
// comparable units. The router profile of a card is its template's name, but sessions also come
// with the router's generic profiles, other names or none; the match falls back from the exact
// profile to the stored card's profile and then to a loose comparison of reduced names.
// Stateless and synchronous: the quota watchdog and the live session monitor call it on every
// refresh of the session list.

#include "core/data/local/tables/vouchers_table.h"
#include "core/domain/cards/card_template.h"
#include "core/domain/cards/voucher.h"
#include "core/models/active_session.h"
#include "core/utils/ordered_map.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

// Lower-cased card name → template, in template order; a later duplicate replaces the earlier
// one at its position.
using TemplateByName = OrderedMap<QString, CardTemplate>;
// Lower-cased user name → card built from its stored row; a later row replaces an earlier one.
using VoucherByUsername = QHash<QString, Voucher>;

struct SessionTemplateResolution {
    std::optional<CardTemplate> cardTemplate;
    std::optional<Voucher> voucher;
};

struct TemplateLimits {
    QString label;
    double dataLimitMb = 0;
    std::int64_t activePeriodSeconds = 0;
    std::int64_t validitySeconds = 0;

    bool operator==(const TemplateLimits&) const = default;
};

TemplateByName buildTemplateByName(const std::vector<CardTemplate>& templates);
VoucherByUsername buildVoucherByUsername(const std::vector<VoucherRecord>& rows);
// The card of a stored row: password is the stored PIN hash, never the PIN.
Voucher voucherFromRecord(const VoucherRecord& row);
SessionTemplateResolution resolveSessionTemplate(const ActiveSession& session, const TemplateByName& templates,
                                                 const VoucherByUsername& vouchers);
// Limits of 0 or less mean no limit to the quota watchdog.
TemplateLimits computeLimitsFromTemplate(const CardTemplate& cardTemplate);
// Seconds of one time unit ("minutes", "days", "weeks", "months" = 30 days; anything else an hour).
std::int64_t secondsPerTimeUnit(const QString& unit);

}  // namespace kiv
