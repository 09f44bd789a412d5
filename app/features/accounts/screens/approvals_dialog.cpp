/*
 * Builds a modal dialog around two list views and a registry section, and fills them from the
 * approval service. Clicks in a row arrive at rowAction, which starts an approval or a rejection
 * as a detached coroutine; its outcome comes back as a message. rebuild reads the requests afresh
 * each time, so the one piece of request state held here is m_approving, the ids whose approval is
 * running. Service and registry changes reach rebuild through scheduleRebuild, language changes
 * through applyTexts.
 */
#include "approvals_dialog.h"

#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/models/approval_list_model.h"
#include "features/accounts/widgets/approval_row_delegate.h"
#include "widgets/floating_approval_messages.h"
#include "widgets/fitted_list_view.h"
#include "widgets/form_parts.h"
#include "widgets/show_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

constexpr int kMaxWidth = 560;
constexpr int kMaxHeight = 600;

// Plain text format keeps characters such as angle brackets from being taken for rich text markup.
QLabel* label(const QString& text, const char* role, bool wrap = true)
{
    auto* l = new QLabel(text);
    l->setProperty("role", QString::fromLatin1(role));
    l->setWordWrap(wrap);
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

// The models, delegates and labels have to exist before applyTexts runs near the end, because it
// writes to them and then calls rebuild.
ApprovalsDialog::ApprovalsDialog(LocaleProvider& locale, ApprovalService& approvals, ApprovalsDialogOptions options,
                                 QWidget* parent)
    : QDialog(parent), m_locale(locale), m_approvals(approvals), m_options(std::move(options))
{
    setObjectName(QStringLiteral("approvals_dialog"));
    setProperty("role", QStringLiteral("approvals"));
    setAttribute(Qt::WA_StyledBackground);
    setModal(true);
    setMaximumSize(kMaxWidth, kMaxHeight);
    // Leaves 32 pixels of the parent's window free in each direction. A window of 500 by 700 gives
    // room for 468 by 668, so the dialog opens at 468 by 600.
    if (parent) {
        const QSize room = parent->window()->size() - QSize(32, 32);
        resize(std::min(kMaxWidth, room.width()), std::min(kMaxHeight, room.height()));
    } else {
        resize(kMaxWidth, kMaxHeight);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 16, 12, 16);
    headerRow->setSpacing(12);
    m_icon = iconLabel(QStringLiteral("verified_user"), AppColors::primary, 28);
    m_title = label(QString(), "titleLarge");
    m_title->setObjectName(QStringLiteral("approvals_title"));
    m_subtitle = label(QString(), "bodyMedium");
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    m_close = new QToolButton;
    m_close->setObjectName(QStringLiteral("approvals_close"));
    m_close->setProperty("role", QStringLiteral("dialogClose"));
    m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), AppColors::iconInk));
    m_close->setIconSize({22, 22});
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    headerRow->addWidget(m_icon, 0, Qt::AlignTop);
    headerRow->addLayout(titles, 1);
    headerRow->addWidget(m_close, 0, Qt::AlignTop);
    column->addWidget(header);

    auto* divider = new QFrame;
    divider->setProperty("role", QStringLiteral("divider"));
    column->addWidget(divider);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("approvals_list"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll, 1);

    // The content: the empty message or the pending requests, the registry's section, and the
    // recent decisions.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("approvals_content"));
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(10);
    m_empty = label(QString(), "emptyMessage");
    m_empty->setObjectName(QStringLiteral("approvals_empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    list->addWidget(m_empty);
    // Makes one list with its model and delegate. The two reference parameters fill the members
    // that applyTexts and rebuild use later, and both lists report their clicks to rowAction.
    auto listView = [this](const QString& key, ApprovalListModel*& model, ApprovalRowDelegate*& delegate, bool pending) {
        model = new ApprovalListModel(this);
        auto* view = new FittedListView;
        view->setObjectName(key);
        view->setModel(model);
        delegate = new ApprovalRowDelegate(view, pending);
        view->setItemDelegate(delegate);
        connect(delegate, &ApprovalRowDelegate::actionClicked, this, &ApprovalsDialog::rowAction);
        return view;
    };
    m_pendingView = listView(QStringLiteral("approvals_pending"), m_pending, m_pendingDelegate, true);
    list->addWidget(m_pendingView);
    m_registrySection = new QWidget;
    m_registrySection->setObjectName(QStringLiteral("approvals_registry_section"));
    m_registryColumn = new QVBoxLayout(m_registrySection);
    m_registryColumn->setContentsMargins(0, 8, 0, 0);
    m_registryHeading = label(QString(), "titleSmall");
    m_registryColumn->addWidget(m_registryHeading);
    list->addWidget(m_registrySection);
    m_historyHeading = label(QString(), "titleSmall");
    m_historyHeading->setObjectName(QStringLiteral("approvals_history_heading"));
    m_historyHeading->setContentsMargins(0, 8, 0, 0);
    list->addWidget(m_historyHeading);
    m_historyView = listView(QStringLiteral("approvals_history"), m_history, m_historyDelegate, false);
    // The decisions are read, not acted on.
    m_historyView->setFocusPolicy(Qt::NoFocus);
    list->addWidget(m_historyView);
    // Takes up the spare height, so that a short list stays at the top.
    list->addStretch(1);
    m_scroll->setWidget(content);

    connect(&m_approvals, &ApprovalService::changed, this, &ApprovalsDialog::scheduleRebuild);
    connect(&m_locale, &LocaleProvider::changed, this, &ApprovalsDialog::applyTexts);
    // The holder is known here as a plain QObject, so the connection goes by signal name and is
    // checked at run time. It needs a changed() signal without arguments, and scheduleRebuild has
    // to remain a declared slot.
    if (m_options.showClientAdjustments && m_options.clientAdjustmentsHolder)
        connect(m_options.clientAdjustmentsHolder, SIGNAL(changed()), this, SLOT(scheduleRebuild()));
    applyTexts();
    // Not awaited: what it reads shows through changed().
    detach(m_approvals.ensureLoaded());
}

// The delegates get their new texts before rebuild, whose layout pass then works with the new
// language. This also serves as the first fill when the constructor calls it.
void ApprovalsDialog::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    setLayoutDirection(m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(s.aprTitle());
    m_title->setText(s.aprTitle());
    m_subtitle->setText(s.aprSubtitle());
    m_close->setToolTip(s.close());
    m_close->setAccessibleName(s.close());
    m_empty->setText(s.aprEmpty());
    m_registryHeading->setText(s.aprClientAdjustments());
    m_historyHeading->setText(s.aprHistory());
    m_pendingDelegate->setTexts(s, m_locale.isRTL());
    m_historyDelegate->setTexts(s, m_locale.isRTL());
    rebuild();
}

void ApprovalsDialog::scheduleRebuild()
{
    // Three changes in one turn of the event loop end in a single rebuild, since the second and
    // third find the flag set.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // The dialog is the timer's context, so a pending shot is dropped when the dialog is
    // destroyed. The flag is cleared before rebuild, which lets a change arriving during the
    // rebuild schedule another.
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        rebuild();
    });
}

// Zero also stands for a section that is switched off or has no counter, and rebuild hides the
// section on zero.
int ApprovalsDialog::clientAdjustmentCount() const
{
    if (!m_options.showClientAdjustments || !m_options.clientAdjustmentCount)
        return 0;
    return m_options.clientAdjustmentCount();
}

void ApprovalsDialog::rebuild()
{
    std::vector<ApprovalRequest> history = m_approvals.history();
    // Cuts 11 decisions to the first 8, so these are the latest ones as long as the service lists
    // the newest first. The size check matters because resize would fill a shorter history up with
    // blank requests.
    if (history.size() > std::size_t(kHistoryShown))
        history.resize(std::size_t(kHistoryShown));
    const std::vector<ApprovalRequest> pending = m_approvals.pending();
    const int adjustments = clientAdjustmentCount();
    // m_approving marks the busy rows of the pending list; the history gets no such set, so its
    // rows are not busy.
    m_pending->setRequests(pending, m_approving);
    m_history->setRequests(history);
    // Texts may have changed with the language: the rows take them with their next layout.
    m_pendingView->doItemsLayout();
    m_historyView->doItemsLayout();
    // Tells the content layout to ask for the size hints again after the rows have changed.
    m_pendingView->updateGeometry();
    m_historyView->updateGeometry();

    // Past decisions do not count here. With nothing pending and 2 adjustments the message is
    // hidden; with neither, it shows even above a filled history.
    m_empty->setVisible(pending.empty() && adjustments <= 0);
    m_pendingView->setVisible(!pending.empty());
    m_registrySection->setVisible(adjustments > 0);
    if (adjustments > 0 && m_options.makeCompactQueue) {
        // The queue is the registry's own widget, made afresh with what it shows now.
        if (m_compactQueue) {
            // deleteLater waits for the event loop, so the old queue is hidden at once to keep it
            // from showing beside its successor.
            m_compactQueue->hide();
            m_compactQueue->deleteLater();
        }
        m_compactQueue = m_options.makeCompactQueue();
        // The factory may return null, which leaves the section with its heading alone. Adding the
        // widget to the layout also gives it a parent that owns it.
        if (m_compactQueue)
            m_registryColumn->addWidget(m_compactQueue);
    }
    m_historyHeading->setVisible(!history.empty());
    m_historyView->setVisible(!history.empty());
}

void ApprovalsDialog::rowAction(const QString& id, const QString& action)
{
    if (action == ApprovalRowDelegate::kApprove)
        approveRequest(id);
    else if (action == ApprovalRowDelegate::kReject)
        rejectRequest(id);
}

// Made anew for each approval and each message, so the strings follow the language of that moment.
// Without a sink in the options, a floating one is created for this context.
ApprovalContext ApprovalsDialog::context() const
{
    ApprovalContext c;
    c.strings = AppStrings::aprStrings(m_locale);
    c.messages = m_options.messages ? m_options.messages : std::make_shared<FloatingApprovalMessages>();
    c.targets = m_options.targets;
    return c;
}

void ApprovalsDialog::showMessage(ApprovalTone tone, const QString& text) const { context().show(tone, text); }

void ApprovalsDialog::approveRequest(const QString& id)
{
    // A second click on a running approval ends here. runApproval enters the id before its first
    // suspension, and a QCoro task starts running as soon as it is called, so the guard holds from
    // the first click on.
    if (m_approving.contains(id))
        return;
    detach(runApproval(id));
}

void ApprovalsDialog::rejectRequest(const QString& id) { detach(runRejection(id)); }

// The id is taken by value because the coroutine outlives the call; a reference could dangle after
// the first suspension.
QCoro::Task<void> ApprovalsDialog::runApproval(QString id)
{
    m_approving.insert(id);
    rebuild();
    QPointer<ApprovalsDialog> self = this;
    // Taken before the wait and held in the coroutine's frame, so it stays valid for the service
    // even when the dialog is destroyed meanwhile.
    const ApprovalContext approvalContext = context();
    std::optional<QString> failure;
    // A returned text and a thrown exception both end up in failure, and an empty optional means
    // success. Catching here also makes sure the busy mark below is taken off after an error.
    try {
        failure = co_await m_approvals.approve(approvalContext, id);
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    // The dialog may be gone after the wait, so no member may be touched before this check.
    if (!self)
        co_return;
    // The id has to go before rebuild, or the row would be drawn as busy again.
    m_approving.remove(id);
    rebuild();
    const AppStrings s = AppStrings::of(m_locale);
    if (failure)
        showMessage(ApprovalTone::error, s.aprFailed(*failure));
    else
        showMessage(ApprovalTone::success, s.aprExecuted());
}

// No row is marked busy here and no rebuild is called, so the lists follow a rejection through the
// service's changed signal.
QCoro::Task<void> ApprovalsDialog::runRejection(QString id)
{
    QPointer<ApprovalsDialog> self = this;
    co_await m_approvals.reject(id);
    if (!self)
        co_return;
    showMessage(ApprovalTone::warning, AppStrings::of(m_locale).aprRejectedMsg());
}

// Suspends until the dialog is closed. The lambda passes the result code on to showDialog, and
// this function drops it.
QCoro::Task<void> showApprovalsDialog(QWidget* parent, LocaleProvider& locale, ApprovalService& approvals,
                                      ApprovalsDialogOptions options)
{
    auto* dialog = new ApprovalsDialog(locale, approvals, std::move(options), parent);
    co_await showDialog<int, ApprovalsDialog>(dialog, [](ApprovalsDialog&, int result) -> std::optional<int> { return result; });
}

}  // namespace kiv
