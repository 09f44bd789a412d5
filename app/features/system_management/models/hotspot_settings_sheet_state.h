#pragma once
// What the hotspot sheet holds and does: the IP bindings and the walled-garden entries read live
// from the router, each list with its loading flag, its error text and its busy flag (one add or
// delete of a list at a time), the adds, the bypass rule's edit (the new rule is added, then the
// old one deleted by the delete rules), and the deletes: the owner's at once, anyone else's as a
// request for the owner's approval that names the router and the entry. Nothing is stored
// locally. Every step checks after each wait that the state still exists; a gateway call that
// throws ends like a failed result.

#include "features/accounts/data/approval_context.h"
#include "features/system_management/models/hotspot_entry_list_model.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kiv {

class ApprovalService;
class RbacProvider;
class RouterGateway;

class HotspotSettingsSheetState : public QObject {
    Q_OBJECT
public:
    // How the state reaches the router session.
    struct Router {
        std::function<bool()> isConnected;
        std::function<std::shared_ptr<RouterGateway>()> gateway;
        // The host and port the session was opened with.
        std::function<std::optional<std::pair<QString, int>>()> endpoint;
    };
    enum class List { bindings, walled };

    // `context` carries the texts' language and where the red, orange and blue messages go.
    HotspotSettingsSheetState(Router router, RbacProvider& rbac, ApprovalService& approvals, ApprovalContext context,
                              QObject* parent = nullptr);
    ~HotspotSettingsSheetState() override;

    HotspotEntryListModel& bindings() { return m_lists[0].model; }
    HotspotEntryListModel& walled() { return m_lists[1].model; }
    HotspotEntryListModel& model(List list) { return at(list).model; }
    bool isLoading(List list) const { return at(list).loading; }
    bool isBusy(List list) const { return at(list).busy; }
    std::optional<QString> error(List list) const { return at(list).error; }
    // Whether rows show delete buttons.
    bool canDelete() const;

    // Both lists together; offline, both show the offline text and the router is not asked.
    QCoro::Task<void> loadAll();
    QCoro::Task<void> load(List list);
    QCoro::Task<void> addWalledEntry(QString domain, QString note);
    QCoro::Task<void> addBinding(QString mac, QString alias, QString staticIp);
    // Adds the edited rule, then deletes `previous` by the delete rules; a failed add deletes nothing.
    QCoro::Task<void> editBinding(HotspotEntry previous, QString mac, QString alias, QString staticIp);
    QCoro::Task<void> deleteEntry(List list, QString id);

Q_SIGNALS:
    // Any flag, text or list changed.
    void changed();

private:
    struct ListState {
        HotspotEntryListModel model;
        bool loading = true;
        bool busy = false;
        std::optional<QString> error;
    };
    ListState& at(List list) { return m_lists[list == List::bindings ? 0 : 1]; }
    const ListState& at(List list) const { return m_lists[list == List::bindings ? 0 : 1]; }

    // The add of a list under its busy flag, and the reload after it.
    QCoro::Task<void> addEntry(List list, QString first, QString comment, QString address);
    QCoro::Task<bool> add(List list, QString first, QString comment, QString address);
    // The delete by the rules, with the busy flag already held.
    QCoro::Task<void> deleteHeld(List list, HotspotEntry entry);
    QCoro::Task<void> fileDeleteRequest(List list, HotspotEntry entry);
    void showError(const QString& text);

    Router m_router;
    RbacProvider& m_rbac;
    ApprovalService& m_approvals;
    ApprovalContext m_context;
    ListState m_lists[2];
};

}  // namespace kiv
