#pragma once
// Production runs: a card template and a count become a batch of unique cards on the router and
// in the database.
//
// A printed run names the batch, gets its PINs and hashes from a worker, renders the sheets,
// saves them as files (<Documents>/Kiv/Cards, owner-only) and only then stores every card and
// one audit row in a single transaction; it returns the cards once they are stored. The router
// push, the fallback to a queued provisioning job and the print dialogs follow in a background
// stage that owns what it uses, so it outlives the screen and this service, and reports the push
// through the run's signal (ProductionRun). An online pool run fills the online vending pool the same way,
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
#include "core/domain/accounts/permission_check.h"
#include "features/cards/services/production_run.h"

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

    // `may`: the signed-in user's permissions; a run needs canGenerateVouchers, its print step
    // canPrintCards. `repository`: the locator's LocalDataRepository when none is given.
    ProductionEngineService(std::shared_ptr<CardRouterOperations> router, VoucherProvider* vouchers, PermissionCheck may,
                            std::shared_ptr<LocalDataRepository> repository = nullptr);

    // The run with the parameters it holds (ProductionRunBuilder made them); the run's batch id
    // and cards are its own. Tells the run its sheets before it returns and its push after;
    // a run gone meanwhile is told nothing.
    QCoro::Task<std::vector<Voucher>> executeProductionRun(ProductionRun& run);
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
    bool may(SystemPermission permission) const { return m_may && m_may(permission); }
    std::shared_ptr<LocalDataRepository> repository() const;

    std::shared_ptr<CardRouterOperations> m_router;
    QPointer<VoucherProvider> m_vouchers;
    std::shared_ptr<LocalDataRepository> m_repository;
    PermissionCheck m_may;
    QString m_cardsFolder;
    PdfRenderer m_renderer;
};

}  // namespace kiv
