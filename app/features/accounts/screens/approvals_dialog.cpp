#include "approvals_dialog.h"

#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "features/accounts/data/approval_executors.h"
#include "features/accounts/data/approval_service.h"
#include "widgets/busy_spinner.h"
#include "widgets/elided_label.h"
#include "widgets/floating_approval_messages.h"
#include "widgets/form_parts.h"
#include "widgets/show_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

constexpr int kMaxWidth = 560;
constexpr int kMaxHeight = 600;

// A value inside a sentence keeps its own direction (a Latin name in Arabic text, and back).
QString isolate(const QString& value) { return QChar(0x2068) + value + QChar(0x2069); }

// A stored text (a requester's title or details, in whatever language they wrote) as a line of
// the dialog's own direction: the mark sets the line's direction, the isolate keeps the text's.
QString asLine(const QString& text, bool rtl) { return QChar(rtl ? 0x200F : 0x200E) + isolate(text); }

QLabel* label(const QString& text, const char* role, bool wrap = true)
{
    auto* l = new QLabel(text);
    l->setProperty("role", QString::fromLatin1(role));
    l->setWordWrap(wrap);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QString filedAt(const DartDateTime& time)
{
    return time.toQDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

}  // namespace

ApprovalsDialog::ApprovalsDialog(LocaleProvider& locale, ApprovalsDialogOptions options, QWidget* parent)
    : QDialog(parent), m_locale(locale), m_options(std::move(options))
{
    setObjectName(QStringLiteral("approvals_dialog"));
    setProperty("role", QStringLiteral("approvals"));
    setAttribute(Qt::WA_StyledBackground);
    setModal(true);
    setMaximumSize(kMaxWidth, kMaxHeight);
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

    ApprovalService& service = ApprovalService::instance();
    connect(&service, &ApprovalService::changed, this, &ApprovalsDialog::scheduleRebuild);
    connect(&m_locale, &LocaleProvider::changed, this, &ApprovalsDialog::applyTexts);
    if (m_options.showClientAdjustments && m_options.clientAdjustmentsHolder)
        connect(m_options.clientAdjustmentsHolder, SIGNAL(changed()), this, SLOT(scheduleRebuild()));
    applyTexts();
    // Not awaited: what it reads shows through changed().
    detach(service.ensureLoaded());
}

void ApprovalsDialog::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    setLayoutDirection(m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(s.aprTitle());
    m_title->setText(s.aprTitle());
    m_subtitle->setText(s.aprSubtitle());
    m_close->setToolTip(s.close());
    m_close->setAccessibleName(s.close());
    rebuild();
}

void ApprovalsDialog::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        rebuild();
    });
}

int ApprovalsDialog::clientAdjustmentCount() const
{
    if (!m_options.showClientAdjustments || !m_options.clientAdjustmentCount)
        return 0;
    return m_options.clientAdjustmentCount();
}

void ApprovalsDialog::rebuild()
{
    const AppStrings s = AppStrings::of(m_locale);
    const ApprovalService& service = ApprovalService::instance();
    const std::vector<ApprovalRequest> pending = service.pending();
    const std::vector<ApprovalRequest> history = service.history();
    const int adjustments = clientAdjustmentCount();

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("approvals_content"));
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(10);

    if (pending.empty() && adjustments <= 0) {
        QLabel* empty = label(s.aprEmpty(), "emptyMessage");
        empty->setObjectName(QStringLiteral("approvals_empty"));
        empty->setAlignment(Qt::AlignCenter);
        list->addWidget(empty);
    }
    for (const ApprovalRequest& request : pending)
        list->addWidget(pendingTile(request));
    if (adjustments > 0) {
        auto* section = new QWidget;
        section->setObjectName(QStringLiteral("approvals_registry_section"));
        auto* sectionColumn = new QVBoxLayout(section);
        sectionColumn->setContentsMargins(0, 8, 0, 0);
        sectionColumn->addWidget(label(s.aprClientAdjustments(), "titleSmall"));
        if (m_options.makeCompactQueue)
            sectionColumn->addWidget(m_options.makeCompactQueue());
        list->addWidget(section);
    }
    if (!history.empty()) {
        QLabel* heading = label(s.aprHistory(), "titleSmall");
        heading->setObjectName(QStringLiteral("approvals_history_heading"));
        heading->setContentsMargins(0, 8, 0, 0);
        list->addWidget(heading);
        for (std::size_t i = 0; i < history.size() && i < std::size_t(kHistoryShown); ++i)
            list->addWidget(historyRow(history[i]));
    }
    list->addStretch(1);

    // The old content goes after this turn: a click handler may still run inside it.
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(content);
}

QWidget* ApprovalsDialog::pendingTile(const ApprovalRequest& request)
{
    const AppStrings s = AppStrings::of(m_locale);
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("approval_tile_") + request.id);
    tile->setProperty("role", QStringLiteral("approvalTile"));
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    const bool rtl = m_locale.isRTL();
    column->addWidget(label(asLine(request.title, rtl), "approvalTitle"));
    if (!request.details.isEmpty())
        column->addWidget(label(asLine(request.details, rtl), "bodyMedium"));
    // What the executor will act on, read from the payload: the stored details are the
    // requester's words and could name something else.
    if (const auto target = approvalTargetText(request.actionKey, request.payload)) {
        QLabel* line = label(s.aprTarget(isolate(target->text)), "approvalTarget");
        line->setObjectName(QStringLiteral("approval_target_") + request.id);
        line->setProperty("unreadable", !target->readable);
        column->addWidget(line);
    }
    column->addWidget(
        label(s.aprRequestedBy(isolate(request.requestedBy), isolate(filedAt(request.requestedAt))), "labelMedium"));

    const bool busy = m_approving.contains(request.id);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* reject = new QPushButton(s.reject());
    reject->setObjectName(QStringLiteral("reject_") + request.id);
    reject->setProperty("variant", QStringLiteral("dangerOutlined"));
    reject->setProperty("density", QStringLiteral("compact"));
    reject->setEnabled(!busy);
    auto* approve = new QPushButton(busy ? QString() : s.aprApprove());
    approve->setObjectName(QStringLiteral("approve_") + request.id);
    approve->setProperty("variant", QStringLiteral("success"));
    approve->setProperty("density", QStringLiteral("compact"));
    approve->setEnabled(!busy);
    approve->setAccessibleName(s.aprApprove());
    if (busy) {
        // The width of the label it replaces, so that the row does not jump.
        approve->setMinimumWidth(approve->fontMetrics().horizontalAdvance(s.aprApprove()) + 32);
        auto* inner = new QHBoxLayout(approve);
        inner->setContentsMargins(0, 0, 0, 0);
        auto* spinner = new BusySpinner(AppColors::onAccent, 2);
        spinner->setObjectName(QStringLiteral("approving_") + request.id);
        spinner->setFixedSize(18, 18);
        inner->addWidget(spinner, 0, Qt::AlignCenter);
    }
    const QString id = request.id;
    connect(reject, &QPushButton::clicked, this, [this, id] { rejectRequest(id); });
    connect(approve, &QPushButton::clicked, this, [this, id] { approveRequest(id); });
    buttons->addWidget(reject);
    buttons->addWidget(approve);
    column->addLayout(buttons);
    return tile;
}

QWidget* ApprovalsDialog::historyRow(const ApprovalRequest& request)
{
    const AppStrings s = AppStrings::of(m_locale);
    const bool approved = request.status == ApprovalStatus::approved;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("approval_history_") + request.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 4, 4, 4);
    line->setSpacing(10);
    line->addWidget(iconLabel(approved ? QStringLiteral("check_circle") : QStringLiteral("cancel"),
                              approved ? AppColors::success : AppColors::danger, 20));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    const bool rtl = m_locale.isRTL();
    QLabel* title = label(asLine(request.title, rtl), "approvalTitle", false);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    texts->addWidget(
        new ElidedLabel(asLine(request.details + QStringLiteral(" - ") + isolate(request.requestedBy), rtl), "labelMedium"));
    line->addLayout(texts, 1);
    QLabel* status = label(approved ? s.aprApproved() : s.aprRejected(), approved ? "approvalApproved" : "approvalRejected", false);
    line->addWidget(status);
    return row;
}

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
    if (m_approving.contains(id))
        return;
    detach(runApproval(id));
}

void ApprovalsDialog::rejectRequest(const QString& id) { detach(runRejection(id)); }

QCoro::Task<void> ApprovalsDialog::runApproval(QString id)
{
    m_approving.insert(id);
    rebuild();
    QPointer<ApprovalsDialog> self = this;
    const ApprovalContext approvalContext = context();
    std::optional<QString> failure;
    try {
        failure = co_await ApprovalService::instance().approve(approvalContext, id);
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (!self)
        co_return;
    m_approving.remove(id);
    rebuild();
    const AppStrings s = AppStrings::of(m_locale);
    if (failure)
        showMessage(ApprovalTone::error, s.aprFailed(*failure));
    else
        showMessage(ApprovalTone::success, s.aprExecuted());
}

QCoro::Task<void> ApprovalsDialog::runRejection(QString id)
{
    QPointer<ApprovalsDialog> self = this;
    co_await ApprovalService::instance().reject(id);
    if (!self)
        co_return;
    showMessage(ApprovalTone::warning, AppStrings::of(m_locale).aprRejectedMsg());
}

QCoro::Task<void> showApprovalsDialog(QWidget* parent, LocaleProvider& locale, ApprovalsDialogOptions options)
{
    auto* dialog = new ApprovalsDialog(locale, std::move(options), parent);
    co_await showDialog<int, ApprovalsDialog>(dialog, [](ApprovalsDialog&, int result) -> std::optional<int> { return result; });
}

}  // namespace kiv
