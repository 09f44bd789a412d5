#pragma once
// What the live session monitor shows of its rows: the status filter, the search, the card type
// selection, the counts on the status pills and the pages of eight session rows. Pure functions
// over the row lists, so that typing a search over thousands of sessions is one pass.

#include "features/system_management/utils/network_ops_rows.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace kiv {

class NetworkOpsFilter {
public:
    static inline const QString kAll = QStringLiteral("all");
    static inline const QString kActive = QStringLiteral("active");
    static inline const QString kUnknown = QStringLiteral("unknown");
    static inline const QString kPending = QStringLiteral("pending");
    static inline const QString kFailed = QStringLiteral("failed");
    static constexpr int kPageSize = 8;
    static constexpr int kMaxPageButtons = 6;

    // The text a search box input stands for: the user name of a card's login link
    // ("…?username=PIN&password=…"), else the input itself.
    static QString searchTextFromInput(const QString& input);

    // The session rows that pass the status filter, the search and the card type selection, in
    // order. `query` is already trimmed; `cardTypes` is the effective selection (empty: all).
    // With `among` (indices into rows, in order), only those rows are looked at: the rows an
    // earlier search kept, when this one narrows it.
    static std::vector<int> keptSessions(const std::vector<NetworkOpsSession>& rows, const QString& filter,
                                         const QString& query, const QSet<QString>& cardTypes,
                                         const std::vector<int>* among = nullptr);
    // Whether every row that `query` keeps, `earlierQuery` kept too (with the same rows, filter
    // and card types): its text holds the earlier one, as the search compares them.
    static bool narrows(const QString& query, const QString& earlierQuery);
    static bool matchesQuery(const NetworkOpsSession& row, const QString& lowerQuery);
    // The failed-login rows shown under the status filter and the failed-login search.
    static std::vector<int> keptFailedAuths(const std::vector<NetworkOpsFailedAuth>& rows, const QString& filter,
                                            const QString& failedQuery);

    struct PillCounts {
        int all = 0;
        int active = 0;
        int unknown = 0;
        int pending = 0;
        int failed = 0;
        bool operator==(const PillCounts&) const = default;
    };
    static PillCounts pillCounts(const std::vector<NetworkOpsSession>& rows, int failedAuths);

    // The card names offered by the card type filter: the templates' card names with cards in
    // stock (total above 0, asked by template id), without repeats, sorted.
    static QStringList inventoryCardNames(const std::vector<CardTemplate>& templates,
                                          const std::function<std::int64_t(const QString& templateId)>& totalOf);
    static QSet<QString> effectiveSelection(const QSet<QString>& selected, const QStringList& offered);

    // Pages of kept session rows: ceil(rows / 8), at least 1 (no upper bound: every row stays
    // reachable).
    static int pageCount(int keptRows);
    static int pageButtons(int pages) { return pages < kMaxPageButtons ? pages : kMaxPageButtons; }
    // First and last row number shown (1-based) on `page` of `keptRows`.
    static std::pair<int, int> pageRange(int page, int keptRows);
    // After a refresh: a page whose first row lies at or beyond the rows goes back to the first.
    static int pageAfterRefresh(int page, int totalRows);
};

}  // namespace kiv
