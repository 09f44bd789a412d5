/*
 * Shows the waiting corrections as a list and passes the owner's decisions to the ClientsProvider.
 * Data flows one way: the provider's changed signal runs rebuild, which refills the model and
 * switches between the list and the empty notice. A press comes back from the delegate through
 * decide, which starts the provider's task and leaves the list alone until the next change is
 * reported. The layout direction selects the language, so a direction change goes through
 * applyTexts, which ends up in rebuild as well.
 */
#include "pending_adjustments_queue.h"

#include "core/locale/app_strings.h"
#include "core/utils/detach.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/models/pending_adjustments_model.h"
#include "features/clients_registry/widgets/pending_adjustment_delegate.h"
#include "widgets/fitted_list_view.h"
#include "widgets/form_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

namespace kiv {

namespace {

// The decision's error is kept by the holder and shown on the entry; nothing more to do here.
QCoro::Task<void> quietly(QCoro::Task<void> decision)
{
    // Awaiting rethrows a failed decision's exception here, and catching it keeps it from leaving
    // the detached task. The task is taken by value so that it lives in the coroutine's frame
    // while suspended.
    try {
        co_await std::move(decision);
    } catch (...) {
    }
}

}  // namespace

// Keeps a reference to the provider, which must outlive the queue. Without a header m_heading and
// m_pill stay null, which is why later code tests them.
PendingAdjustmentsQueue::PendingAdjustmentsQueue(ClientsProvider& clients, bool embedded, bool showHeader, QWidget* parent)
    : QWidget(parent), m_clients(clients), m_embedded(embedded)
{
    setObjectName(QStringLiteral("pending_adjustments_queue"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (showHeader) {
        m_header = new QWidget;
        auto* row = new QHBoxLayout(m_header);
        row->setContentsMargins(0, 0, 0, 12);
        m_heading = roleLabel("titleMedium", QStringLiteral("queue_heading"));
        m_heading->setWordWrap(false);
        m_pill = roleLabel("queuePill", QStringLiteral("queue_count"));
        m_pill->setWordWrap(false);
        row->addWidget(m_heading, 1);
        row->addWidget(m_pill);
        column->addWidget(m_header);
    }

    m_empty = roleLabel("queueEmpty", QStringLiteral("queue_empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setProperty("embedded", embedded);
    column->addWidget(m_empty);

    m_model = new PendingAdjustmentsModel(this);
    if (embedded) {
        m_view = new FittedListView;
    } else {
        m_view = new QListView;
        m_view->setFrameShape(QFrame::NoFrame);
        m_view->setResizeMode(QListView::Adjust);
        m_view->setUniformItemSizes(false);
        m_view->setSelectionMode(QAbstractItemView::NoSelection);
        m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->viewport()->setAutoFillBackground(false);
    }
    m_view->setObjectName(QStringLiteral("queue_entries"));
    m_view->setModel(m_model);
    m_delegate = new PendingAdjustmentDelegate(m_view);
    m_view->setItemDelegate(m_delegate);
    // Standing alone, the list takes all the spare height and scrolls; embedded, it gets no
    // stretch and keeps to the height of its entries.
    column->addWidget(m_view, embedded ? 0 : 1);
    if (embedded)
        column->addStretch(0);
    connect(m_delegate, &PendingAdjustmentDelegate::actionClicked, this, &PendingAdjustmentsQueue::decide);

    connect(&m_clients, &ClientsProvider::changed, this, &PendingAdjustmentsQueue::rebuild);
    // Must come last: it uses the notice, the model, the view and the delegate, and it also does
    // the first fill.
    applyTexts();
}

void PendingAdjustmentsQueue::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        applyTexts();
}

// The delegate gets its strings before rebuild, so that rows laid out during the refill are
// already measured in the new language. The explicit layout afterwards covers entries whose model
// data did not change but whose captions did.
void PendingAdjustmentsQueue::applyTexts()
{
    const AppStrings s = AppStrings::forCode(layoutDirection() == Qt::RightToLeft ? QStringLiteral("ar") : QStringLiteral("en"));
    if (m_heading)
        m_heading->setText(s.ownerApprovals());
    m_empty->setText(s.noPendingRequests());
    m_delegate->setTexts(s);
    rebuild();
    // The entries take the new texts with their next layout.
    m_view->doItemsLayout();
    // The entries' heights may have changed with the language, so the surrounding layout is told
    // to ask for the list's size again.
    m_view->updateGeometry();
}

void PendingAdjustmentsQueue::rebuild()
{
    const AppStrings s = AppStrings::forCode(layoutDirection() == Qt::RightToLeft ? QStringLiteral("ar") : QStringLiteral("en"));
    // Set before the model is refilled, so that any measuring the new rows cause already counts
    // the right last line, buttons or waiting text.
    m_delegate->setOwner(ClientsProvider::canDecideAdjustments());
    m_model->setFrom(m_clients, s);
    const int waiting = m_model->rowCount();
    if (m_pill) {
        m_pill->setText(QString::number(waiting));
        m_pill->setVisible(waiting > 0);
    }
    // Exactly one of the notice and the list is visible.
    m_empty->setVisible(waiting == 0);
    m_view->setVisible(waiting > 0);
    // A changed owner flag is not a model change, so the repaint is asked for here.
    m_view->viewport()->update();
}

// Splits the key into its prefix and the record id: "tx:42" with "approve" calls
// approveAdjustment("42"), while "shop:42" goes to the shop-details pair. An unknown action or
// prefix does nothing. Any action other than approve has to be checked against reject first, or it
// would count as a rejection.
void PendingAdjustmentsQueue::decide(const QString& key, const QString& action)
{
    const bool approve = action == PendingAdjustmentDelegate::kApprove;
    if (!approve && action != PendingAdjustmentDelegate::kReject)
        return;
    if (key.startsWith(PendingAdjustmentsModel::kShopPrefix)) {
        const QString id = key.mid(PendingAdjustmentsModel::kShopPrefix.size());
        detach(quietly(approve ? m_clients.approveShopInfoAdjustment(id) : m_clients.rejectShopInfoAdjustment(id)));
    } else if (key.startsWith(PendingAdjustmentsModel::kTransactionPrefix)) {
        const QString id = key.mid(PendingAdjustmentsModel::kTransactionPrefix.size());
        detach(quietly(approve ? m_clients.approveAdjustment(id) : m_clients.rejectAdjustment(id)));
    }
}

}  // namespace kiv
