#pragma once
// What an approved request does, by its action key, and the one clean-up run when a request is
// rejected. Every executor reads the whole payload first (ApprovalPayloadError on a bad field)
// and then acts on its target; a failure's text is what the owner sees.

#include "features/accounts/data/approval_context.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>

namespace kiv {

namespace ApprovalActions {
inline const QString deleteKivBackup = QStringLiteral("backup.delete_kiv");
inline const QString deleteMikrotikBackup = QStringLiteral("backup.delete_mikrotik");
inline const QString deleteTemplate = QStringLiteral("system.delete_template");
inline const QString deleteIpBinding = QStringLiteral("router.delete_ip_binding");
inline const QString deleteWalledGarden = QStringLiteral("router.delete_walled_garden");
inline const QString deleteZone = QStringLiteral("clients.delete_zone");
inline const QString returnCardsScan = QStringLiteral("clients.return_cards_scan");
inline const QString returnCardsManual = QStringLiteral("clients.return_cards_manual");
inline const QString adjustExpense = QStringLiteral("finance.adjust_expense");
inline const QString changeConnection = QStringLiteral("router.change_connection");
}  // namespace ApprovalActions

using ApprovalExecutor = std::function<QCoro::Task<void>(ApprovalContext context, nlohmann::ordered_json payload)>;
using ApprovalRejectHook = std::function<QCoro::Task<void>(nlohmann::ordered_json payload)>;

const std::map<QString, ApprovalExecutor>& approvalExecutors();
const std::map<QString, ApprovalRejectHook>& approvalRejectHooks();

// What the executor of a request would act on, read from its payload as the executor reads it
// (a file name, an id, a zone, a shop and a card count, an expense and its new amount,
// host:port (user)); `readable` false with the payload's fault as the text. None for an unknown
// action key.
struct ApprovalTargetText {
    QString text;
    bool readable = true;
};
std::optional<ApprovalTargetText> approvalTargetText(const QString& actionKey, const nlohmann::ordered_json& payload);

}  // namespace kiv
