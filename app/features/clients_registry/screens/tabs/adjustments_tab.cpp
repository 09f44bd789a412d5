/*
 * Shows the request form and the corrections queue in one of two arrangements, chosen by the size
 * of the program's window. Show and resize events, the tab's own and those of the watched window,
 * lead through follow to applyLayout, which rebuilds the body when the choice has changed. The
 * form is carried from one body to the next, while the queue dies with the old one, so pointers
 * from queue() must not be kept across a resize.
 */
#include "adjustments_tab.h"

#include "features/clients_registry/widgets/adjustment_request_form.h"
#include "features/clients_registry/widgets/pending_adjustments_queue.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kiv {

namespace {

QFrame* divider(bool vertical)
{
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("adjust_divider"));
    line->setProperty("role", QStringLiteral("adjustDivider"));
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

QScrollArea* scroller(const QString& key)
{
    auto* area = new QScrollArea;
    area->setObjectName(key);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

}  // namespace

AdjustmentsTab::AdjustmentsTab(ClientsProvider& clients, RbacProvider& rbac, LocaleProvider& locale, QWidget* parent)
    : QWidget(parent), m_clients(clients), m_rbac(rbac), m_locale(locale),
      m_form(new AdjustmentRequestForm(clients, rbac, locale, this))
{
    setObjectName(QStringLiteral("adjustments_tab"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // A tab made without a parent can measure just itself at this point; follow measures again
    // once it is shown inside its window.
    applyLayout(isNarrowWindow(measuredWindow()->size()));
}

QWidget* AdjustmentsTab::measuredWindow() const
{
    QWidget* top = window();
    // In a 1000 × 650 window the settings dialog is 634 high, which would count as narrow; the
    // program's window, at 650, gives the wide layout.
    if (top->parentWidget())
        return top->parentWidget()->window();
    return top;
}

void AdjustmentsTab::follow()
{
    QWidget* measured = measuredWindow();
    if (measured != m_watched) {
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = measured;
        // The tab's own resizes already arrive in resizeEvent, so it needs no filter on itself.
        if (m_watched != this)
            m_watched->installEventFilter(this);
    }
    applyLayout(isNarrowWindow(measured->size()));
}

void AdjustmentsTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    follow();
}

void AdjustmentsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    follow();
}

bool AdjustmentsTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched && event->type() == QEvent::Resize)
        follow();
    return QWidget::eventFilter(watched, event);
}

PendingAdjustmentsQueue* AdjustmentsTab::makeQueue(bool embedded)
{
    // The queue keeps no state of its own: made anew with each layout.
    auto* queue = new PendingAdjustmentsQueue(m_clients, embedded, true);
    queue->setObjectName(QStringLiteral("adjust_queue"));
    return queue;
}

void AdjustmentsTab::applyLayout(bool narrow)
{
    // m_narrow starts as false, so without the check on m_body a first wide layout would be
    // skipped and the tab left empty.
    if (m_body && narrow == m_narrow)
        return;
    m_narrow = narrow;
    ++m_layouts;
    // The form leaves the old layout before it goes, so that it is kept.
    if (auto* area = qobject_cast<QScrollArea*>(m_form->parentWidget() ? m_form->parentWidget()->parentWidget() : nullptr))
        if (area->widget() == m_form)
            area->takeWidget();
    // In the narrow layout the form sits in the column, not directly in a scroll area, and this
    // call alone takes it out. It must come before the delete, which would otherwise destroy the
    // form with the body.
    m_form->setParent(this);
    delete m_body;
    m_queue = makeQueue(narrow);

    if (narrow) {
        QScrollArea* area = scroller(QStringLiteral("adjust_scroll"));
        auto* column = new QWidget;
        column->setObjectName(QStringLiteral("adjust_column"));
        auto* box = new QVBoxLayout(column);
        box->setContentsMargins(16, 16, 16, 16);
        box->setSpacing(0);
        box->addWidget(m_form);
        box->addSpacing(16);
        box->addWidget(divider(false));
        box->addSpacing(16);
        box->addWidget(m_queue);
        box->addStretch(1);
        // The column is handed over once its layout is set; a scroll area does not show a widget
        // whose layout comes later.
        area->setWidget(column);
        m_body = area;
    } else {
        m_body = new QWidget;
        m_body->setObjectName(QStringLiteral("adjust_row"));
        auto* row = new QHBoxLayout(m_body);
        row->setContentsMargins(32, 32, 32, 32);
        row->setSpacing(0);
        QScrollArea* formPane = scroller(QStringLiteral("adjust_form_pane"));
        formPane->setWidget(m_form);
        // Margins, gaps and divider take 113 pixels, so a tab 1013 wide shares out 900: 500 for
        // the form and 400 for the queue, if their minimum sizes allow.
        row->addWidget(formPane, 5);
        row->addSpacing(24);
        row->addWidget(divider(true));
        row->addSpacing(24);
        row->addWidget(m_queue, 4);
    }
    layout()->addWidget(m_body);
    // Changing a widget's parent hides it, so the form has to be shown again after each move.
    m_form->show();
}

}  // namespace kiv
