#pragma once
// The card scanner's state: codes from the printed sheets become a cart of concrete cards.
// On the page tab any code adds its range (a page, or one card); on the range tab a first and
// a last card of one batch add every card between them. Sale mode collects free cards in
// stock; return mode only the cards the shop holds. The cart is keyed by card id, in the order
// the cards came; nothing is written to the database (the caller's transaction checks the
// cards again).
//
// One code is handled at a time. A code that arrives meanwhile is dropped when its source
// repeats what it sees (a camera) and waits its turn otherwise (a reader that types). Every
// outcome is a status text in the language of the moment; errors never reach the caller.

#include "core/domain/shops/scanned_cart_item.h"
#include "core/platform/code_source.h"
#include "features/clients_registry/utils/scanned_code.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace kiv {

class CardRangeSource;
class LocaleProvider;

class CardScanner : public QObject {
    Q_OBJECT
public:
    enum class Tab { page = 0, range = 1 };
    enum class RangeStep { waitingFirst, waitingLast };

    struct SummaryLine {
        QString profileName;
        int count = 0;
        double sum = 0.0;
    };

    CardScanner(std::shared_ptr<CardRangeSource> reads, const LocaleProvider& locale, QString shopId, bool isReturnMode,
                QObject* parent = nullptr);
    ~CardScanner() override;

    // A code a source read (see above). Return mode takes only Code 128 (or a code of no named
    // symbology).
    void onDetected(const QString& text, CodeSymbology symbology, bool repeating);
    // Handles one code and ends when it is handled; ignored while another is.
    QCoro::Task<void> handleBarcode(QString text);

    Tab tab() const { return m_tab; }
    // A tab change shows its hint and forgets a pending first card.
    void setTab(Tab tab);
    RangeStep rangeStep() const { return m_firstCard ? RangeStep::waitingLast : RangeStep::waitingFirst; }
    std::optional<std::int64_t> pendingFirst() const;

    const std::vector<ScannedCartItem>& cart() const { return m_cart; }
    bool contains(std::int64_t cardId) const { return m_index.contains(cardId); }
    // Per profile in order of first appearance: cards and the sum of their prices.
    std::vector<SummaryLine> cartSummary() const;
    double cartTotal() const;
    void clear();

    // The status line: the pending first card on the range tab, else the status, else the hint.
    QString statusLine() const;
    bool statusIsError() const { return m_error; }
    bool isBusy() const { return m_busy; }
    bool isReturnMode() const { return m_returnMode; }
    const QString& shopId() const { return m_shopId; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> handleOne(QString text);
    QCoro::Task<std::optional<ResolvedCode>> resolve(ScannedCode code);
    // Adds the range's cards; true when it set a status of its own.
    QCoro::Task<bool> loadRange(std::optional<QString> batchId, std::int64_t first, std::int64_t last);
    void setStatus(const QString& text, bool error);

    std::shared_ptr<CardRangeSource> m_reads;
    const LocaleProvider& m_locale;
    QString m_shopId;
    bool m_returnMode;

    std::vector<ScannedCartItem> m_cart;
    QHash<std::int64_t, int> m_index;
    Tab m_tab = Tab::page;
    std::optional<CodeSplit> m_firstCard;
    QString m_status;
    bool m_error = false;
    bool m_busy = false;
    std::deque<QString> m_waiting;
    // The stored batch ids, read on the first code and again after the cards changed.
    std::optional<QStringList> m_batchIds;
};

}  // namespace kiv
