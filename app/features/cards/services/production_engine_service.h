#pragma once
// Production runs: a card template and a count become a batch of unique cards on the router and
// in the database.
//
// A printed run names the batch, gets its PINs and hashes from a worker, renders the sheets,
// saves them as files (<Documents>/Kiv/Cards, owner-only) and only then stores every card and
// one audit row in a single transaction; it returns the cards once they are stored. The router
// push, the fallback to a queued provisioning job and the print dialogs follow in a background
// stage that owns what it uses, so it outlives the screen and this service, and reports the push
// through the caller's callback. An online pool run fills the online vending pool the same way,
// without sheets and without telling anyone about the push.
//
// A card is stored waiting for the router and counts as synced only once the router confirmed
// it: a push cut short leaves the confirmed cards synced and queues only the others. The push
// reports its progress card by card to CardPushProgress; the print step tells the printer how
// many cards of the sheets are not on the router yet.
//
// No PIN reaches a log line or an error text: a text naming a card names it by batch id and
// sequence number.

#include "core/domain/cards/card_template.h"
#include "core/domain/cards/voucher.h"
#include "core/isolates/pdf_voucher_batch_params.h"
#include "features/cards/services/card_router_operations.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kiv {

class LocalDataRepository;
class VoucherProvider;

// What became of a run's router push: nothing failed, or why not; how many of the batch's cards
// the router confirmed. The cards it did not confirm wait in the provisioning queue.
struct PushReport {
    std::optional<QString> failure;
    QString batchId;
    int onRouter = 0;
    int total = 0;

    int pending() const { return total > onRouter ? total - onRouter : 0; }
};

struct ProductionRunParams {
    CardTemplate cardTemplate;
    int count = 0;
    // The sheet capacity the operator asked for (1 to 120); pages are laid out by the grid of
    // the print layout, so it is only logged.
    int cardsPerPage = 51;
    // True: no router work now; the batch is queued for the next connect.
    bool localMode = false;
    QString provisioningEngine = QStringLiteral("usermanager");
    // Told once, after the run returned, what became of the push.
    std::function<void(const PushReport&)> onPushResult;
    // Told the saved sheets' paths, in order, before the run returns.
    std::function<void(const QStringList& files)> onSheetsSaved;
    // The language of the print step's texts.
    QString languageCode = QStringLiteral("en");
    // The print layout and the elements printed; the run fills in the template's values, the
    // batch, the hotspot host, the logo and the cards.
    PdfVoucherBatchParams printLayout;
};

class ProductionEngineService {
public:
    static inline const QString kPreviewRefusal = QStringLiteral("Card generation requires the Kiv PC version.");
    static inline const QString kNoPermission = QStringLiteral("You do not have permission to perform this action.");
    static inline const QString kLocalModeSkipped = QStringLiteral("Local mode — push skipped by design.");
    static inline const QString kNotConnected = QStringLiteral("Router not connected at generation time.");
    static inline const QString kDefaultHotspotHost = QStringLiteral("192.168.88.1");
    static constexpr int kPushSlice = 50;
    static constexpr std::chrono::milliseconds kSlicePause{200};

    using PdfRenderer = std::function<QCoro::Task<std::vector<QByteArray>>(PdfVoucherBatchParams)>;

    // `repository`: the locator's LocalDataRepository when none is given.
    ProductionEngineService(std::shared_ptr<CardRouterOperations> router, VoucherProvider* vouchers,
                            std::shared_ptr<LocalDataRepository> repository = nullptr);

    QCoro::Task<std::vector<Voucher>> executeProductionRun(ProductionRunParams params);
    QCoro::Task<std::vector<Voucher>> executeOnlineProductionRun(CardTemplate cardTemplate, int count);

    // Where sheets are saved: <Documents>/Kiv/Cards unless set.
    void setCardsFolder(QString folder) { m_cardsFolder = std::move(folder); }
    QString cardsFolder() const;
    // The sheet renderer: IsolatedPdfEngine unless set.
    void setPdfRenderer(PdfRenderer renderer) { m_renderer = std::move(renderer); }

    // ---- pieces of a run ----
    // "BTCH_<name, blanks as _>_<yyyyMMdd>_<HHmmss>_<8 hex digits>".
    static QString productionBatchId(const QString& cardName, const QDateTime& at, const QString& hex8);
    // The host the QR login links point at, from the stored hotspot address: scheme, trailing
    // slashes and a trailing "/login" removed; the default address when nothing is left.
    static QString qrHotspotHost(const std::optional<QString>& stored);
    // The same host without the default: empty when nothing is left.
    static QString hotspotHostOf(const QString& address);
    // A sheet's document name: "<batch>_Cards.pdf", or "<batch>_Cards_Part<i>of<n>.pdf".
    static QString documentName(const QString& batchId, int index, int total);
    // The file name of a document: separators, control characters and leading dots replaced.
    static QString safeFileName(const QString& name);
    // The template's limits in router units, for the log: bytes, and an uptime text ("3h").
    static std::int64_t dataLimitBytes(double value, const QString& unit);
    static QString uptimeText(double value, const QString& unit);
    // The text with every card's PIN replaced by "<batch>#<sequence>".
    static QString withoutPins(QString text, const std::vector<Voucher>& cards);

private:
    std::shared_ptr<LocalDataRepository> repository() const;

    std::shared_ptr<CardRouterOperations> m_router;
    QPointer<VoucherProvider> m_vouchers;
    std::shared_ptr<LocalDataRepository> m_repository;
    QString m_cardsFolder;
    PdfRenderer m_renderer;
};

}  // namespace kiv
