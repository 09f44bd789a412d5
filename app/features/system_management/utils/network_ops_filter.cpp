/*
 * Decides which monitor rows are shown and in what order, working on indices into the caller's
 * lists so that no row is copied. A search input is first reduced to its search text, and
 * keptSessions then applies the status filter, the query and the card types in one pass. Its
 * result can be fed back as `among` for the next query, but only while narrows holds and the rows,
 * filter and card types are unchanged. Paging works on row counts alone, with pages counted from
 * 0.
 */
#include "network_ops_filter.h"

#include <QRegularExpression>

#include <algorithm>

namespace kiv {

QString NetworkOpsFilter::searchTextFromInput(const QString& input)
{
    // Most input is plain typing, so this cheap test spares it the regular expression.
    if (!input.contains(QLatin1String("username=")))
        return input;
    // The name must follow "?" or "&" and hold at least one character: "?username=4821&password=x"
    // gives "4821", while "username=" with nothing after it matches nothing and the input comes
    // back whole.
    static const QRegularExpression link(QStringLiteral("[?&]username=([^&\\s]+)"));
    const QRegularExpressionMatch m = link.match(input);
    return m.hasMatch() ? m.captured(1) : input;
}

bool NetworkOpsFilter::matchesQuery(const NetworkOpsSession& row, const QString& lowerQuery)
{
    // Addresses are compared as typed: they have no letters. No lower-case copies: a key typed
    // over thousands of sessions must not allocate for each.
    constexpr Qt::CaseSensitivity any = Qt::CaseInsensitive;
    // The serial is matched as decimal text, so "12" finds card 3120; a row without a local card
    // has no serial to match.
    return row.username.contains(lowerQuery, any) || row.ip.contains(lowerQuery) || row.mac.contains(lowerQuery, any) ||
           row.routerProfile.contains(lowerQuery, any) || row.apName.contains(lowerQuery, any) ||
           (row.serial && QString::number(*row.serial).contains(lowerQuery));
}

std::vector<int> NetworkOpsFilter::keptSessions(const std::vector<NetworkOpsSession>& rows, const QString& filter,
                                                const QString& query, const QSet<QString>& cardTypes,
                                                const std::vector<int>* among)
{
    std::vector<int> kept;
    // Neither of these filters shows session rows, so both leave the list empty before any row is
    // read.
    if (filter == kFailed || filter == kPending)
        return kept;
    const QString lower = query.toLower();
    const std::size_t count = among ? among->size() : rows.size();
    for (std::size_t n = 0; n < count; ++n) {
        // With `among`, n counts through the earlier result and i is still an index into `rows`,
        // so the returned indices mean the same either way.
        const std::size_t i = among ? std::size_t((*among)[n]) : n;
        const NetworkOpsSession& row = rows[i];
        if ((filter == kActive && !row.matched) || (filter == kUnknown && row.matched))
            continue;
        if (!lower.isEmpty() && !matchesQuery(row, lower))
            continue;
        // A row without a template has an empty templateName, so it drops out as soon as a card
        // name is selected.
        if (!cardTypes.isEmpty() && !cardTypes.contains(row.templateName))
            continue;
        kept.push_back(int(i));
    }
    return kept;
}

bool NetworkOpsFilter::narrows(const QString& query, const QString& earlierQuery)
{
    // A field that holds the longer text holds every part of it, in either case: the addresses
    // are compared as typed, so the lower-case texts must hold each other as they stand.
    return query.toLower().contains(earlierQuery.toLower());
}

std::vector<int> NetworkOpsFilter::keptFailedAuths(const std::vector<NetworkOpsFailedAuth>& rows,
                                                   const QString& filter, const QString& failedQuery)
{
    std::vector<int> kept;
    if (filter != kAll && filter != kFailed)
        return kept;
    const QString lower = failedQuery.toLower();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (lower.isEmpty() || rows[i].user.contains(lower, Qt::CaseInsensitive) ||
            rows[i].modem.contains(lower, Qt::CaseInsensitive))
            kept.push_back(int(i));
    return kept;
}

NetworkOpsFilter::PillCounts NetworkOpsFilter::pillCounts(const std::vector<NetworkOpsSession>& rows, int failedAuths)
{
    PillCounts counts;
    for (const NetworkOpsSession& row : rows)
        ++(row.matched ? counts.active : counts.unknown);
    // Counted over the full lists, before search or card types. With 5 matched rows, 2 unmatched
    // and 3 failed logins, `all` is 10.
    counts.failed = failedAuths;
    counts.all = int(rows.size()) + failedAuths;
    return counts;
}

QStringList NetworkOpsFilter::inventoryCardNames(const std::vector<CardTemplate>& templates,
                                                 const std::function<std::int64_t(const QString&)>& totalOf)
{
    QStringList names;
    // Several templates may share a card name. The name is added at the first one with stock, and
    // the later ones are not asked for their total.
    for (const CardTemplate& t : templates)
        if (!names.contains(t.cardName) && totalOf(t.id) > 0)
            names << t.cardName;
    names.sort();
    return names;
}

QSet<QString> NetworkOpsFilter::effectiveSelection(const QSet<QString>& selected, const QStringList& offered)
{
    // A selected name that is no longer offered is dropped. If none is left, the empty set makes
    // keptSessions show all card types.
    QSet<QString> kept;
    for (const QString& name : selected)
        if (offered.contains(name))
            kept.insert(name);
    return kept;
}

int NetworkOpsFilter::pageCount(int keptRows)
{
    // Adding 7 before dividing rounds up: 17 rows give 24 / 8 = 3 pages. No rows give 0, raised to
    // 1.
    return std::max(1, (keptRows + kPageSize - 1) / kPageSize);
}

std::pair<int, int> NetworkOpsFilter::pageRange(int page, int keptRows)
{
    // Page 2 of 20 rows gives 17 to 20, the end being cut from 24. With no rows, page 0 gives 1 to
    // 0.
    return {page * kPageSize + 1, std::min(page * kPageSize + kPageSize, keptRows)};
}

int NetworkOpsFilter::pageAfterRefresh(int page, int totalRows)
{
    // Page 1 starts at index 8, so it survives 9 rows but falls back to page 0 with 8.
    return page > 0 && page * kPageSize >= totalRows ? 0 : page;
}

}  // namespace kiv
