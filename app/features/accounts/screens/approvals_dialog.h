#pragma once
// Where the owner decides on the approval requests: the pending ones with Reject and Approve,
// the last eight decisions and, when opened from the home screen, the shops registry's pending
// adjustments. It redraws whenever the approval service (or the registry) changes; an approval
// that ends after the dialog closed shows nothing.

#include "features/accounts/data/approval_context.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kiv {

class ApprovalListModel;
class ApprovalRowDelegate;
class ApprovalService;
class FittedListView;
class LocaleProvider;

struct ApprovalsDialogOptions {
    bool showClientAdjustments = false;
    // The registry's pending adjustments (transactions plus shops); its holder, whose changed()
    // redraws the dialog; and its compact queue. Unset parts show nothing.
    std::function<int()> clientAdjustmentCount;
    QObject* clientAdjustmentsHolder = nullptr;
    std::function<QWidget*()> makeCompactQueue;
    // What approved requests act on.
    std::shared_ptr<const ApprovalTargets> targets;
    // Where the dialog's messages go; none: the root window's floating messages.
    std::shared_ptr<ApprovalMessageSink> messages;
};

class ApprovalsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHistoryShown = 8;

    ApprovalsDialog(LocaleProvider& locale, ApprovalService& approvals, ApprovalsDialogOptions options,
                    QWidget* parent = nullptr);

    // Whether this dialog runs the request's executor now.
    bool isApproving(const QString& id) const { return m_approving.contains(id); }

    void approveRequest(const QString& id);
    void rejectRequest(const QString& id);

    // The pending requests and the decisions shown; their rows' keys are the requests' ids.
    FittedListView* pendingView() const { return m_pendingView; }
    FittedListView* historyView() const { return m_historyView; }

private Q_SLOTS:
    // Redraws once on the next turn of the event loop: a change can come from inside a click
    // handler whose button the redraw deletes.
    void scheduleRebuild();

private:
    void applyTexts();
    void rebuild();
    void rowAction(const QString& id, const QString& action);
    QCoro::Task<void> runApproval(QString id);
    QCoro::Task<void> runRejection(QString id);
    ApprovalContext context() const;
    void showMessage(ApprovalTone tone, const QString& text) const;
    int clientAdjustmentCount() const;

    LocaleProvider& m_locale;
    ApprovalService& m_approvals;
    ApprovalsDialogOptions m_options;
    QSet<QString> m_approving;
    bool m_rebuildPending = false;

    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    QToolButton* m_close;
    QScrollArea* m_scroll;
    QLabel* m_empty;
    ApprovalListModel* m_pending;
    ApprovalRowDelegate* m_pendingDelegate;
    FittedListView* m_pendingView;
    QWidget* m_registrySection;
    QVBoxLayout* m_registryColumn;
    QWidget* m_compactQueue = nullptr;
    QLabel* m_registryHeading;
    QLabel* m_historyHeading;
    ApprovalListModel* m_history;
    ApprovalRowDelegate* m_historyDelegate;
    FittedListView* m_historyView;
};

// Opens the dialog (open(), never exec()) and returns when it is closed.
QCoro::Task<void> showApprovalsDialog(QWidget* parent, LocaleProvider& locale, ApprovalService& approvals,
                                      ApprovalsDialogOptions options);

}  // namespace kiv
