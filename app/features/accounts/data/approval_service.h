#pragma once
// The maker-checker requests of the console, one service per process. `guard` decides for every
// guarded action: the owner runs it at once, a user without the permission is refused, anyone
// else files a request (once: the same requester, key and payload files nothing new). The owner
// then approves a request, which runs its executor, or rejects it. The list lives in memory in
// filing order and in the preference "kiv_approval_requests", which LAN sync copies; a save
// keeps every pending request and the last 50 decided ones. UI thread only.

#include "core/domain/accounts/approval_request.h"
#include "core/domain/accounts/system_permission.h"
#include "features/accounts/data/approval_context.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <vector>

namespace kiv {

enum class LogSeverity;

class ApprovalService : public QObject {
    Q_OBJECT
public:
    static inline const QString kPreferenceKey = QStringLiteral("kiv_approval_requests");
    static constexpr std::size_t kDecidedKept = 50;

    static ApprovalService& instance();
    // A fresh service for the next test.
    static void resetForTests();

    // Reads the stored list the first time; later calls return at once.
    QCoro::Task<void> ensureLoaded();
    // Reads the stored list again (after LAN sync wrote it) and notifies.
    QCoro::Task<void> reloadFromPrefs();

    // Last filed first.
    std::vector<ApprovalRequest> pending() const;
    int pendingCount() const;
    // The decided requests, last filed first.
    std::vector<ApprovalRequest> history() const;
    // In filing order.
    const std::vector<ApprovalRequest>& requests() const { return m_requests; }
    // Whether the request's executor is running now.
    bool isApproving(const QString& id) const { return m_approving.contains(id); }

    using Action = std::function<QCoro::Task<void>()>;
    // `payload` must be a JSON object; `action` runs only for the owner.
    QCoro::Task<ApprovalOutcome> guard(ApprovalContext context, QString actionKey, QString details,
                                       nlohmann::ordered_json payload, SystemPermission permission, Action action,
                                       QString title);
    // None on success, else the text to show; throws StateError "Request not found" for an
    // unknown id.
    QCoro::Task<std::optional<QString>> approve(ApprovalContext context, QString id);
    QCoro::Task<void> reject(QString id);

Q_SIGNALS:
    void changed();

private:
    ApprovalService() = default;

    void readStored();
    void save();
    void applyRetention();
    void audit(const QString& action, const QString& details, LogSeverity severity);
    ApprovalRequest* find(const QString& id);

    std::vector<ApprovalRequest> m_requests;
    bool m_loaded = false;
    QSet<QString> m_approving;
};

}  // namespace kiv
