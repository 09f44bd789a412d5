/*
 * Turns scanned text into cart items through coroutines: onDetected filters and queues,
 * handleBarcode handles a code and then drains the queue, and handleOne parses the text, resolves
 * its batch and, by tab, loads a range or remembers a first card. loadRange fills m_cart and
 * m_index together and tells its caller whether it has set a status itself. m_busy admits one code
 * at a time, from before the first read to the end of handleOne. The scanner may be destroyed
 * while a read is awaited, so the coroutines test a QPointer before they touch members again.
 */
#include "card_scanner.h"

#include "core/data/local/vouchers_database.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "features/clients_registry/services/card_range_source.h"

#include <QPointer>

#include <algorithm>

namespace kiv {

CardScanner::CardScanner(std::shared_ptr<CardRangeSource> reads, const LocaleProvider& locale, QString shopId,
                         bool isReturnMode, QObject* parent)
    : QObject(parent), m_reads(std::move(reads)), m_locale(locale), m_shopId(std::move(shopId)), m_returnMode(isReturnMode)
{
    connect(m_reads.get(), &CardRangeSource::cardsChanged, this, [this] { m_batchIds.reset(); });
}

CardScanner::~CardScanner() = default;

void CardScanner::onDetected(const QString& text, CodeSymbology symbology, bool repeating)
{
    if (text.isEmpty())
        return;
    if (m_returnMode && symbology == CodeSymbology::qr) {
        const QString qrHint = AppStrings::of(m_locale).crdScanReturnModeQr();
        // A source that keeps seeing the same code would otherwise emit changed() on every
        // sighting.
        if (m_status != qrHint)
            setStatus(qrHint, true);
        return;
    }
    if (m_busy) {
        if (!repeating)
            m_waiting.push_back(text);
        return;
    }
    detach(handleBarcode(text));
}

QCoro::Task<void> CardScanner::handleBarcode(QString text)
{
    if (m_busy)
        co_return;
    // Guards the loop below against destruction during an await. The changed() at the end of
    // handleOne may also start another code from a slot; the loop then finds m_busy set and leaves
    // the queue to that call.
    QPointer<CardScanner> self = this;
    co_await handleOne(std::move(text));
    // Codes of a reader that types, which came while this one was handled.
    while (self && !m_busy && !m_waiting.empty()) {
        QString next = std::move(m_waiting.front());
        m_waiting.pop_front();
        co_await handleOne(std::move(next));
    }
}

QCoro::Task<void> CardScanner::handleOne(QString text)
{
    const std::optional<ScannedCode> code = ScannedCode::parse(text);
    if (!code) {
        setStatus(AppStrings::of(m_locale).crdScanUnrecognised(), true);
        co_return;
    }
    QPointer<CardScanner> self = this;
    // Set before the first suspension, so a code that arrives during the reads finds the scanner
    // busy.
    m_busy = true;
    Q_EMIT changed();
    try {
        if (m_tab == Tab::range && code->kind == ScannedCode::Kind::page) {
            setStatus(AppStrings::of(m_locale).crdScanRangeOnlyCard(), true);
        } else if (const std::optional<ResolvedCode> resolved = co_await resolve(*code); !self) {
            // Tested before the empty result: resolve also gives nullopt when the scanner is gone,
            // and setStatus would then touch a destroyed object.
            co_return;
        } else if (!resolved) {
            setStatus(AppStrings::of(m_locale).crdScanUnrecognised(), true);
        } else if (m_tab == Tab::page) {
            const CodeSplit& split = resolved->split;
            const bool ownStatus = co_await loadRange(resolved->batchId, split.first, split.last);
            if (!self)
                co_return;
            if (!ownStatus)
                setStatus(AppStrings::of(m_locale).crdScanPageAdded(split.first, split.last), false);
        } else if (!m_firstCard) {
            m_firstCard = resolved->split;
            setStatus(AppStrings::of(m_locale).crdScanFirstCard(resolved->split.first), false);
        } else {
            // The last card: the split that names the first card's batch, when one does.
            CodeSplit last = resolved->split;
            // resolve chooses its split without knowing the first card, so another valid split of
            // the same code may be the one that fits.
            for (const CodeSplit& split : code->splits)
                if (split.valid && split.batchText == m_firstCard->batchText) {
                    last = split;
                    break;
                }
            if (last.batchText != m_firstCard->batchText) {
                setStatus(AppStrings::of(m_locale).crdScanSameBatch(), true);
            } else if (last.first != m_firstCard->first) {
                // The two cards may come in either order: 50 and then 41 give the range 41 to 50.
                // The first card read again does not get here, so it stays pending and nothing
                // changes.
                const std::int64_t low = std::min(last.first, m_firstCard->first);
                const std::int64_t high = std::max(last.first, m_firstCard->first);
                // m_batchIds is still filled because nothing suspends between resolve and this
                // line; an await placed in between would let cardsChanged empty it.
                const std::optional<QString> batchId = VouchersDatabase::matchRawBatchId(last.batchText, *m_batchIds);
                const bool ownStatus = co_await loadRange(batchId, low, high);
                if (!self)
                    co_return;
                // Forgotten even when loadRange reported a problem, so the next code starts a new
                // range. An exception skips this line and leaves the first card pending.
                m_firstCard.reset();
                if (!ownStatus)
                    setStatus(AppStrings::of(m_locale).crdScanRangeAdded(low, high), false);
            }
        }
    } catch (...) {
        const QString error = exceptionText(std::current_exception());
        if (!self)
            co_return;
        setStatus(AppStrings::of(m_locale).crdScanError(error), true);
    }
    if (!self)
        co_return;
    // Reached after a caught exception as well, so a failed read does not leave the scanner busy.
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<std::optional<ResolvedCode>> CardScanner::resolve(ScannedCode code)
{
    if (!m_batchIds) {
        QPointer<CardScanner> self = this;
        // This copy keeps the source alive through the await even if the scanner, and its own
        // pointer, are destroyed meanwhile. loadRange does the same.
        std::shared_ptr<CardRangeSource> reads = m_reads;
        QStringList ids = co_await reads->storedBatchIds();
        if (!self)
            co_return std::nullopt;
        m_batchIds = std::move(ids);
    }
    co_return resolveScannedCode(code, *m_batchIds);
}

QCoro::Task<bool> CardScanner::loadRange(std::optional<QString> batchId, std::int64_t first, std::int64_t last)
{
    const AppStrings s = AppStrings::of(m_locale);
    if (!batchId) {
        setStatus(s.crdScanBatchNotFound(), true);
        co_return true;
    }
    QPointer<CardScanner> self = this;
    std::shared_ptr<CardRangeSource> reads = m_reads;
    const CardRangeStats stats = co_await reads->rangeStats(*batchId, first, last);
    if (!self)
        co_return false;
    if (stats.total == 0) {
        setStatus(AppStrings::of(m_locale).crdScanNoCardsInRange(first, last), true);
        co_return true;
    }
    // stats.total counts the range before this choice by mode, so the gap between the two numbers
    // is what gets reported as skipped.
    const std::vector<VoucherRecord> cards = m_returnMode ? co_await reads->shopCards(*batchId, first, last, m_shopId)
                                                          : co_await reads->availableCards(*batchId, first, last);
    if (!self)
        co_return false;
    std::int64_t duplicates = 0;
    for (const VoucherRecord& card : cards) {
        if (m_index.contains(card.id)) {
            ++duplicates;
            continue;
        }
        // Inserted before the push, while the cart's size is still the position the new card will
        // take.
        m_index.insert(card.id, int(m_cart.size()));
        m_cart.push_back({card.batchId, card.profileName, card.price, card.id});
    }
    Q_EMIT changed();
    // With a total of 10, 7 cards returned and 2 of those already in the cart, others is 3,
    // duplicates is 2 and the status reports 5 added.
    const std::int64_t others = stats.total - std::int64_t(cards.size());
    if (others <= 0 && duplicates <= 0)
        co_return false;
    // Taken anew, as the language may have changed during the reads.
    const AppStrings now = AppStrings::of(m_locale);
    QStringList parts;
    if (others > 0)
        parts << (m_returnMode ? now.crdScanNotAssigned(others) : now.crdScanAlreadySold(others));
    if (duplicates > 0)
        parts << now.crdScanAlreadyInCart(duplicates);
    setStatus(now.crdScanAddedSkipped(std::int64_t(cards.size()) - duplicates, parts), false);
    co_return true;
}

void CardScanner::setTab(Tab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    m_firstCard.reset();
    const AppStrings s = AppStrings::of(m_locale);
    m_status = tab == Tab::range ? s.crdScanFirstHint() : s.crdScanPageHint();
    Q_EMIT changed();
}

std::optional<std::int64_t> CardScanner::pendingFirst() const
{
    return m_firstCard ? std::optional(m_firstCard->first) : std::nullopt;
}

std::vector<CardScanner::SummaryLine> CardScanner::cartSummary() const
{
    std::vector<SummaryLine> lines;
    // Maps a profile to its position in lines. A position stays valid when the vector grows, and
    // the order of first appearance comes from the vector, as QHash keeps none.
    QHash<QString, int> at;
    for (const ScannedCartItem& item : m_cart) {
        auto it = at.find(item.profileName);
        if (it == at.end()) {
            it = at.insert(item.profileName, int(lines.size()));
            lines.push_back({item.profileName, 0, 0.0});
        }
        SummaryLine& line = lines[*it];
        ++line.count;
        line.sum += item.price;
    }
    return lines;
}

double CardScanner::cartTotal() const
{
    double total = 0.0;
    for (const ScannedCartItem& item : m_cart)
        total += item.price;
    return total;
}

void CardScanner::clear()
{
    // Both go together: a leftover id in m_index would make a later scan count that card as a
    // duplicate.
    m_cart.clear();
    m_index.clear();
    Q_EMIT changed();
}

QString CardScanner::statusLine() const
{
    const AppStrings s = AppStrings::of(m_locale);
    if (m_tab == Tab::range && m_firstCard)
        return s.crdScanFirstPending(m_firstCard->first);
    return m_status.isEmpty() ? s.crdScanDefault() : m_status;
}

void CardScanner::setStatus(const QString& text, bool error)
{
    m_status = text;
    m_error = error;
    Q_EMIT changed();
}

}  // namespace kiv
