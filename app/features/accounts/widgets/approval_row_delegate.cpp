/*
 * Builds one hidden widget tree in the constructor, either the pending tile or the decided line,
 * and hands it out as the picture of whichever row is asked for. stampFor rewrites the shared
 * widgets from the model's roles on each call, so nothing in them belongs to one row and a value
 * left unset would show the previous row's. setTexts supplies the language and direction that
 * stampFor reads later. In pending mode the model's change signals start and stop a timer that
 * turns the spinner.
 */
#include "approval_row_delegate.h"

#include "core/locale/app_strings.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/accounts/models/approval_list_model.h"
#include "widgets/busy_spinner.h"
#include "widgets/elided_label.h"
#include "widgets/form_parts.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

// A value inside a sentence keeps its own direction (a Latin name in Arabic text, and back).
QString isolate(const QString& value) { return QChar(0x2068) + value + QChar(0x2069); }

// A stored text (a requester's title or details, in whatever language they wrote) as a line of
// the dialog's own direction: the mark sets the line's direction, the isolate keeps the text's.
QString asLine(const QString& text, bool rtl) { return QChar(rtl ? 0x200F : 0x200E) + isolate(text); }

// Names, titles and details come from people, so the plain text format keeps a value such as
// "<b>x</b>" from being read as markup. With wrap off the text stays on one line.
QLabel* label(const char* role, bool wrap = true)
{
    auto* l = new QLabel;
    l->setProperty("role", QString::fromLatin1(role));
    l->setWordWrap(wrap);
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

// The view needs its model before a pending delegate is made: the connections below are set up
// once, here, and are skipped when view->model() is null. The choice of stamp is fixed for the
// delegate's life, and the pointers of the other stamp stay null.
ApprovalRowDelegate::ApprovalRowDelegate(QAbstractItemView* view, bool pending)
    : RowStampDelegate(view, ApprovalListModel::KeyRole), m_pending(pending)
{
    // The stamp hangs under the view for its style sheet, font and direction; it is never shown.
    m_stamp = new QWidget(view);
    m_stamp->hide();
    if (pending)
        buildPendingStamp();
    else
        buildDecidedStamp();

    // A running approval's spinner turns while its row is shown.
    m_spin.setInterval(40);
    // The spinner lives in the hidden stamp, so turning it changes nothing on screen by itself;
    // the viewport update makes the rows paint again with the new angle. At 40 ms that is 25 steps
    // a second.
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_spinner->turn();
        this->view()->viewport()->update();
    });
    if (pending && view->model()) {
        QAbstractItemModel* model = view->model();
        // Removal matters as much as change: when the busy row leaves the list, this is what lets
        // the timer stop.
        connect(model, &QAbstractItemModel::dataChanged, this, &ApprovalRowDelegate::followBusyRows);
        connect(model, &QAbstractItemModel::rowsInserted, this, &ApprovalRowDelegate::followBusyRows);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &ApprovalRowDelegate::followBusyRows);
    }
}

void ApprovalRowDelegate::buildPendingStamp()
{
    auto* outer = new QVBoxLayout(m_stamp);
    m_outer = outer;
    outer->setSpacing(0);
    auto* tile = new QFrame;
    tile->setProperty("role", QStringLiteral("approvalTile"));
    outer->addWidget(tile);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    m_title = label("approvalTitle");
    m_details = label("bodyMedium");
    m_targetLine = label("approvalTarget");
    m_requested = label("labelMedium");
    for (QLabel* l : {m_title, m_details, m_targetLine, m_requested})
        column->addWidget(l);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_rejectButton = compactButton(kReject, "dangerOutlined");
    m_approveButton = compactButton(kApprove, "success");
    // A layout inside the button centres the spinner over it, in the place of the text that
    // stampFor empties while the request is busy.
    auto* inner = new QHBoxLayout(m_approveButton);
    inner->setContentsMargins(0, 0, 0, 0);
    m_spinner = new BusySpinner(AppColors::onAccent, 2);
    m_spinner->setFixedSize(18, 18);
    inner->addWidget(m_spinner, 0, Qt::AlignCenter);
    buttons->addWidget(m_rejectButton);
    buttons->addWidget(m_approveButton);
    column->addLayout(buttons);
}

void ApprovalRowDelegate::buildDecidedStamp()
{
    auto* line = new QHBoxLayout(m_stamp);
    m_outer = line;
    line->setSpacing(10);
    m_icon = new QLabel;
    m_icon->setFixedSize(20, 20);
    line->addWidget(m_icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_title = label("approvalTitle", false);
    // With the Ignored policy a long title does not claim its full width, so it gives way to the
    // status label at the end instead of pushing it out of the row.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    // Held as a QLabel because the pending stamp uses a plain one in the same member. stampFor
    // casts it back to ElidedLabel in the decided branch, so the type made here and that cast must
    // change together.
    m_details = new ElidedLabel(QString(), "labelMedium");
    texts->addWidget(m_details);
    line->addLayout(texts, 1);
    m_status = label("approvalApproved", false);
    line->addWidget(m_status);
}

void ApprovalRowDelegate::setTexts(const AppStrings& s, bool rtl)
{
    m_strings = s;
    m_rtl = rtl;
    // Null in the decided stamp, which has no buttons. The approve button gets an accessible name
    // of its own because its visible text is empty while it is busy; that text is set for each row
    // in stampFor.
    if (m_rejectButton) {
        m_rejectButton->setText(s.reject());
        m_approveButton->setAccessibleName(s.aprApprove());
    }
}

void ApprovalRowDelegate::followBusyRows()
{
    // Looks through the rows and stops at the first busy one, so one timer serves any number of
    // running approvals. Starting only when inactive keeps frequent data changes from restarting
    // the 40 ms interval over and over, which would hold the spinner still.
    const QAbstractItemModel* model = view()->model();
    bool busy = false;
    for (int r = 0; r < model->rowCount() && !busy; ++r)
        busy = model->index(r, 0).data(ApprovalListModel::BusyRole).toBool();
    if (busy && !m_spin.isActive())
        m_spin.start();
    else if (!busy)
        m_spin.stop();
}

QWidget* ApprovalRowDelegate::stampFor(const QModelIndex& index) const
{
    // The room between rows is part of the row's own height, as a bottom margin of 10. The last
    // row leaves it out, so the list does not end in an empty strip.
    const bool last = index.row() == index.model()->rowCount() - 1;
    const QString title = index.data().toString();
    const QString details = index.data(ApprovalListModel::DetailsRole).toString();
    const QString requestedBy = index.data(ApprovalListModel::RequestedByRole).toString();
    if (m_pending) {
        m_outer->setContentsMargins(0, 0, 0, last ? 0 : kGap);
        m_title->setText(asLine(title, m_rtl));
        m_details->setText(asLine(details, m_rtl));
        m_details->setVisible(!details.isEmpty());
        // What the executor will act on, read from the payload: the stored details are the
        // requester's words and could name something else.
        const QVariant target = index.data(ApprovalListModel::TargetRole);
        // A request without a target hides the line. The old text stays in the label, which is
        // harmless since it is rewritten before the line is shown again.
        m_targetLine->setVisible(target.isValid());
        if (target.isValid()) {
            m_targetLine->setText(m_strings.aprTarget(isolate(target.toString())));
            setStyleProperty(m_targetLine, "unreadable", !index.data(ApprovalListModel::TargetReadableRole).toBool());
        }
        m_requested->setText(m_strings.aprRequestedBy(
            isolate(requestedBy), isolate(index.data(ApprovalListModel::RequestedAtRole).toString())));

        // Both buttons are locked while the approval runs, so a running request offers neither a
        // second approval nor a rejection.
        const bool busy = index.data(ApprovalListModel::BusyRole).toBool();
        m_rejectButton->setEnabled(!busy);
        m_approveButton->setEnabled(!busy);
        const QString approve = m_strings.aprApprove();
        m_approveButton->setText(busy ? QString() : approve);
        // The width of the label it replaces, so that the row does not jump.
        m_approveButton->setMinimumWidth(busy ? m_approveButton->fontMetrics().horizontalAdvance(approve) + 32 : 0);
        m_spinner->setVisible(busy);
        return m_stamp;
    }
    // Only the approved status is tested; any other value in a decided list is drawn as rejected,
    // with the cancel icon.
    const bool approved = index.data(ApprovalListModel::StatusRole).toString() == approvalStatusName(ApprovalStatus::approved);
    // The bottom margin is 14 between rows and 4 under the last one.
    m_outer->setContentsMargins(4, 4, 4, 4 + (last ? 0 : kGap));
    m_icon->setPixmap(MaterialIcons::icon(approved ? QStringLiteral("check_circle") : QStringLiteral("cancel"),
                                          approved ? AppColors::success : AppColors::danger)
                          .pixmap(20, 20));
    m_title->setText(asLine(title, m_rtl));
    // The requester's name is isolated inside the line and the whole line is isolated again by
    // asLine, so a name in the other script cannot pull the dash or the details to its side.
    static_cast<ElidedLabel*>(m_details)->setFullText(asLine(details + QStringLiteral(" - ") + isolate(requestedBy), m_rtl));
    m_status->setText(approved ? m_strings.aprApproved() : m_strings.aprRejected());
    setStyleProperty(m_status, "role", approved ? QStringLiteral("approvalApproved") : QStringLiteral("approvalRejected"));
    return m_stamp;
}

// The empty string means that a decided row has no action for the keyboard.
QString ApprovalRowDelegate::mainAction(const QModelIndex&) const { return m_pending ? kApprove : QString(); }

}  // namespace kiv
