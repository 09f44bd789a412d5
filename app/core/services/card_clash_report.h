#pragma once
// Cards of a batch whose names the router already gives to other users. Such a card is never
// counted as pushed; the report names the batch and the cards' positions, never their PINs.

#include "core/services/router_operation_error.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace kiv {

struct CardClashReport {
    QString batchId;
    std::vector<std::int64_t> positions;  // 1-based, in the batch

    bool empty() const { return positions.empty(); }
    // "<n> cards clash with users already on the router (batch <id>, positions 3, 17)"
    QString text() const;
};

// Raised by a batch push that created or found every other card.
class CardClashError : public RouterOperationError {
public:
    explicit CardClashError(CardClashReport report) : RouterOperationError(report.text()), m_report(std::move(report)) {}
    const CardClashReport& report() const { return m_report; }

private:
    CardClashReport m_report;
};

}  // namespace kiv
