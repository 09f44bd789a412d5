#pragma once
// What the approval executors act on, each behind a small interface that its state holder
// implements: the card templates, the shops registry, the expenses, the stored router backups and
// the router gateway of the current session. A target left unset fails its executors, so the
// request stays pending until the holder is there. The root view's holders outlive every use.

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kiv {

class ArchiveBackupService;
class RouterGateway;

class CardTemplateTarget {
public:
    virtual ~CardTemplateTarget() = default;
    // An unknown id removes nothing.
    virtual QCoro::Task<void> deleteCardTemplate(QString templateId) = 0;
};

// Card profile and count, in the order the request listed them.
using CardBreakdown = std::vector<std::pair<QString, int>>;

struct ScannedCardReturn {
    CardBreakdown cardBreakdown;
    bool includeAmounts = false;
    QString shopId;
    QString shopName;
    double totalRefundValue = 0;
    std::vector<std::int64_t> voucherIds;
    // The approval request it carries out: booked once per request.
    std::optional<QString> requestId;
};

struct ManualCardReturn {
    CardBreakdown cardBreakdown;
    bool includeAmounts = false;
    QString shopId;
    QString shopName;
    std::optional<QString> requestId;
};

class ClientsApprovalTarget {
public:
    virtual ~ClientsApprovalTarget() = default;
    // An unknown zone removes nothing.
    virtual QCoro::Task<void> removeCustomLocation(QString zone) = 0;
    // Throws what stopped it. A return with a request id that is already booked books nothing
    // and succeeds.
    virtual QCoro::Task<void> processReturnCards(ScannedCardReturn cardReturn) = 0;
    // The refusal text, or none when the return was recorded.
    virtual QCoro::Task<std::optional<QString>> processManualReturnCards(ManualCardReturn cardReturn) = 0;
};

class ExpenseTarget {
public:
    virtual ~ExpenseTarget() = default;
    virtual bool hasExpense(const QString& expenseId) const = 0;
    // Throws what refused it (a non-positive amount, a failed store).
    virtual QCoro::Task<void> adjustExpense(QString expenseId, double newAmount) = 0;
};

class RouterBackupApprovalTarget {
public:
    enum class Deletion { deleted, gone, busy, failed };
    struct Result {
        Deletion deletion = Deletion::failed;
        QString error;  // the holder's error text when failed
    };
    virtual ~RouterBackupApprovalTarget() = default;
    virtual QCoro::Task<Result> deleteLocalBackup(std::int64_t backupId) = 0;
};

class RouterGatewaySource {
public:
    virtual ~RouterGatewaySource() = default;
    // The gateway of the current router session; none when there is none.
    virtual std::shared_ptr<RouterGateway> currentGateway() = 0;
    // The host and port that session was opened with; none when not known.
    virtual std::optional<std::pair<QString, int>> currentRouter() { return std::nullopt; }
};

struct ApprovalTargets {
    // None: the process-wide archive service.
    ArchiveBackupService* archives = nullptr;
    RouterBackupApprovalTarget* routerBackups = nullptr;
    CardTemplateTarget* cardTemplates = nullptr;
    ClientsApprovalTarget* clients = nullptr;
    ExpenseTarget* expenses = nullptr;
    // None: the locator's router session (or, without one, its gateway).
    RouterGatewaySource* gateway = nullptr;
};

}  // namespace kiv
