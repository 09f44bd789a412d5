/*
 * Builds one table row once and then refills the same child widgets on every update. The
 * constructor lays out weighted cells and the action buttons; setInputs stores the given values
 * and pushes them into the labels, pills and rings, swapping pairs of widgets by visibility
 * instead of creating new ones. Clicks and double-clicks leave as signals without arguments, so a
 * listener reads the access point from inputs(). A detail panel can be attached below the band,
 * and the row then owns it.
 */
#include "system_report_table_row_widget.h"

#include "core/locale/app_strings.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/network_analytics/utils/system_reports_table.h"
#include "features/network_analytics/widgets/ap_drill_down_panel.h"
#include "features/network_analytics/widgets/pulsing_dot.h"
#include "features/network_analytics/widgets/report_badges.h"
#include "widgets/busy_spinner.h"
#include "widgets/elided_label.h"
#include "widgets/ui_font.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace kiv {

namespace {

// The row's band: light blue when selected, else light grey on odd rows and white on even ones.
class RowArea : public QWidget {
public:
    explicit RowArea(QWidget* parent) : QWidget(parent) { setMinimumHeight(56); }
    // Runs on each refresh of the row, so the band is repainted only when its colour can have
    // changed.
    void setLook(bool selected, bool odd)
    {
        if (selected == m_selected && odd == m_odd)
            return;
        m_selected = selected;
        m_odd = odd;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_selected ? AppColors::reportRowSelected : (m_odd ? AppColors::reportRowOdd : AppColors::surface));
        p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::outline);
    }

private:
    bool m_selected = false;
    bool m_odd = false;
};

// A cell whose width follows its weight only.
QWidget* cell(QHBoxLayout* row, int weight, QWidget* parent, QBoxLayout** inner, Qt::Orientation o = Qt::Horizontal)
{
    auto* c = new QWidget(parent);
    // Ignoring the content's width keeps a long name from widening its column. The screen's header
    // buttons use the same policy and weights, which is what lines the headings up with the cells.
    c->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The two layout classes convert to a common base but not to each other, so one branch of the
    // conditional needs the cast.
    auto* l = o == Qt::Horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(c)) : new QVBoxLayout(c);
    l->setContentsMargins(2, 0, 2, 0);
    l->setSpacing(4);
    *inner = l;
    row->addWidget(c, weight);
    return c;
}

QToolButton* actionButton(const QString& name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setFixedSize(29, 29);
    b->setIconSize(QSize(16, 16));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void setButtonLook(QToolButton* b, const QString& icon, const QColor& ink, const QString& tip)
{
    b->setIcon(MaterialIcons::icon(icon, ink));
    b->setToolTip(tip);
    // Screen readers get the first line of the tooltip alone, since a tip may carry further lines
    // of detail.
    b->setAccessibleName(tip.section(QLatin1Char('\n'), 0, 0));
}

}  // namespace

SystemReportTableRowWidget::SystemReportTableRowWidget(QWidget* parent) : QWidget(parent)
{
    build();
}

SystemReportTableRowWidget::~SystemReportTableRowWidget() = default;

void SystemReportTableRowWidget::build()
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_row = new RowArea(this);
    m_row->setObjectName(QStringLiteral("reportRow"));
    // The filter sits on the band and not on the whole widget, so a double-click inside the
    // drill-down panel below does not toggle the selection.
    m_row->installEventFilter(this);
    m_column->addWidget(m_row);

    auto* h = new QHBoxLayout(m_row);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(0);
    // The header line starts with the same spacing; changing it in one place alone would shift the
    // headings against the cells.
    h->addSpacing(kLeadWidth);
    QBoxLayout* in = nullptr;

    cell(h, 1, m_row, &in);
    m_number = new QLabel(m_row);
    m_number->setFont(uiFont(12, QFont::DemiBold));
    setInk(m_number, AppColors::onSurfaceMuted);
    in->addWidget(m_number);

    cell(h, 2, m_row, &in);
    m_status = new ReportPill(m_row);
    in->addWidget(m_status);
    in->addStretch(1);

    cell(h, 2, m_row, &in);
    m_zone = new ReportPill(m_row);
    m_noZone = new QLabel(QStringLiteral("—"), m_row);
    setInk(m_noZone, AppColors::onSurfaceSubtle);
    in->addWidget(m_zone);
    in->addWidget(m_noZone);
    in->addStretch(1);

    cell(h, 2, m_row, &in);
    m_address = new QLabel(m_row);
    m_address->setWordWrap(true);
    m_address->setMaximumHeight(32);
    m_address->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    in->addWidget(m_address, 1);

    cell(h, 3, m_row, &in);
    m_name = new ElidedLabel({}, nullptr, m_row);
    m_name->setFont(uiFont(12.5, QFont::Bold));
    in->addWidget(m_name, 1);

    cell(h, 3, m_row, &in);
    m_mac = new ElidedLabel({}, nullptr, m_row);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSizeF(8.5);
    m_mac->setFont(mono);
    // Addresses read from left to right in an Arabic layout too, so the direction is pinned here
    // and for the IP below.
    m_mac->setLayoutDirection(Qt::LeftToRight);
    setInk(m_mac, AppColors::onSurfaceMuted);
    in->addWidget(m_mac, 1);

    cell(h, 3, m_row, &in);
    m_ip = new ElidedLabel({}, nullptr, m_row);
    m_ip->setFont(mono);
    m_ip->setLayoutDirection(Qt::LeftToRight);
    setInk(m_ip, AppColors::reportIp);
    in->addWidget(m_ip, 1);

    cell(h, 2, m_row, &in);
    m_liveDot = new PulsingDot(AppColors::reportLiveDot, m_row);
    // Replaces the 16 px size set by the dot's own constructor. The 6 px dot still fits, while the
    // halo is clipped at the widget's edge.
    m_liveDot->setFixedSize(8, 8);
    m_userCount = new QLabel(m_row);
    m_userCount->setFont(uiFont(14, QFont::ExtraBold));
    in->addWidget(m_liveDot);
    in->addWidget(m_userCount);
    in->addStretch(1);

    cell(h, 2, m_row, &in);
    m_data = new QLabel(m_row);
    m_data->setFont(uiFont(12.5, QFont::Bold));
    setInk(m_data, AppColors::primary);
    in->addWidget(m_data);

    cell(h, 2, m_row, &in);
    m_uptimePill = new ReportPill(m_row);
    m_uptimePlain = new QLabel(m_row);
    setInk(m_uptimePlain, AppColors::onSurface);
    in->addWidget(m_uptimePill);
    in->addWidget(m_uptimePlain);
    in->addStretch(1);

    cell(h, 2, m_row, &in);
    m_health = new ReportRing(m_row);
    m_health->setObjectName(QStringLiteral("healthRing"));
    in->addWidget(m_health);
    in->addStretch(1);

    cell(h, 2, m_row, &in);
    m_loop = new ReportRing(m_row);
    m_loop->setObjectName(QStringLiteral("loopRing"));
    in->addWidget(m_loop);
    in->addStretch(1);

    auto* actions = new QWidget(m_row);
    // Three 29 px items with two gaps of 6 need 99 px, which fits the 110 px column shared with
    // the header. The restart button and its ring are never shown together, so there are at most
    // three.
    actions->setFixedWidth(kActionsWidth);
    auto* a = new QHBoxLayout(actions);
    a->setContentsMargins(0, 0, 0, 0);
    a->setSpacing(6);
    m_location = actionButton(QStringLiteral("reportLocationButton"), actions);
    m_users = actionButton(QStringLiteral("reportUsersButton"), actions);
    m_restart = actionButton(QStringLiteral("reportRestartButton"), actions);
    m_restartRing = new BusySpinner(AppColors::reportRestart, 2, actions);
    m_restartRing->setObjectName(QStringLiteral("reportRestartRing"));
    // The ring has the button's size, so swapping one for the other does not move anything in the
    // row.
    m_restartRing->setFixedSize(29, 29);
    m_restartRing->hide();
    a->addWidget(m_location);
    a->addWidget(m_users);
    a->addWidget(m_restart);
    a->addWidget(m_restartRing);
    h->addWidget(actions);
    connect(m_location, &QToolButton::clicked, this, &SystemReportTableRowWidget::locationClicked);
    connect(m_users, &QToolButton::clicked, this, &SystemReportTableRowWidget::usersClicked);
    connect(m_restart, &QToolButton::clicked, this, &SystemReportTableRowWidget::restartClicked);
}

bool SystemReportTableRowWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_row && event->type() == QEvent::MouseButtonDblClick) {
        emit doubleTapped();
        // Returning true ends the handling of the double-click here; every other event goes on to
        // the base class.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool SystemReportTableRowWidget::isSelected() const
{
    // With nothing selected the optional is empty and the row counts as unselected. The MAC
    // address identifies the access point, so a selection survives changes in its figures.
    return m_inputs.selectedMac && *m_inputs.selectedMac == m_inputs.stat.macAddress;
}

// Refreshes the whole row from one set of values. It can be called any number of times; the
// drill-down panel is left alone, and setDrillDown handles it separately.
void SystemReportTableRowWidget::setInputs(const SystemReportRowInputs& inputs, const AppStrings& s, const QDateTime& now)
{
    // Stored first because isSelected, used two lines below, reads the stored copy and not the
    // argument.
    m_inputs = inputs;
    const ModemFleetStat& st = inputs.stat;
    static_cast<RowArea*>(m_row)->setLook(isSelected(), inputs.rowNumber % 2 == 1);
    m_number->setText(QString::number(inputs.rowNumber));

    switch (st.statusCode()) {
    case 0:
        m_status->set(s.online(), AppColors::reportOnline, AppColors::reportOnlineContainer, true);
        break;
    case 1:
        m_status->set(s.rptStatusLow(), AppColors::reportLow, AppColors::reportLowContainer, true);
        break;
    default:
        m_status->set(s.offline(), AppColors::reportOffline, AppColors::reportOfflineContainer, true);
        break;
    }

    const bool chip = SystemReportsTable::zoneChipShown(st);
    // The chip and the dash share a cell and exactly one of them is shown. zoneText relies on this
    // to tell which text counts.
    m_zone->setVisible(chip);
    m_noZone->setVisible(!chip);
    if (chip)
        m_zone->set(st.zone, AppColors::reportZoneChip, AppColors::reportZoneChipContainer);

    QFont italic = uiFont(11.5, QFont::Normal);
    // Italics mark a real address; the dash that stands in for an empty one stays upright and
    // paler.
    italic.setItalic(!st.detailedAddress.isEmpty());
    m_address->setFont(italic);
    m_address->setText(st.detailedAddress.isEmpty() ? QStringLiteral("—") : st.detailedAddress);
    setInk(m_address, st.detailedAddress.isEmpty() ? AppColors::onSurfaceSubtle : AppColors::onSurfaceMuted);

    m_name->setFullText(st.displayName);
    m_mac->setFullText(st.macAddress);
    m_ip->setFullText(st.ipAddress.isEmpty() ? QStringLiteral("—") : st.ipAddress);

    // Visibility also drives the pulse: showing the dot starts its animation and hiding it stops
    // it, so a row without users runs none.
    m_liveDot->setVisible(st.users > 0);
    m_userCount->setText(QString::number(st.users));
    setInk(m_userCount, st.users >= 1 ? AppColors::reportOnline : AppColors::reportUsersIdle);
    m_data->setText(SystemReportsTable::gbStr(st.rxGb + st.txGb));

    const auto pill = SystemReportsTable::uptimePill(st, inputs.uptime);
    // The pill and the plain label take turns as well. When no pill applies it keeps its former
    // text while hidden, and the plain label carries the uptime.
    m_uptimePill->setVisible(pill != SystemReportsTable::UptimePill::none);
    m_uptimePlain->setVisible(pill == SystemReportsTable::UptimePill::none);
    if (pill == SystemReportsTable::UptimePill::red)
        m_uptimePill->set(inputs.uptimeText, AppColors::reportOffline, AppColors::reportOfflineContainer, false,
                          QStringLiteral("warning"), true);
    else if (pill == SystemReportsTable::UptimePill::amber)
        m_uptimePill->set(inputs.uptimeText, AppColors::reportLow, AppColors::reportLowContainer);
    m_uptimePlain->setText(inputs.uptimeText);

    QColor healthFill = inputs.healthColor;
    // The ring is filled with its own colour at a tenth of the strength, so the fill follows the
    // score without a second palette.
    healthFill.setAlphaF(0.10f);
    m_health->set(QString::number(inputs.healthScore), inputs.healthLabel, inputs.healthColor, healthFill);

    // Critical and warning put a duration above the word. The clear state has no duration to show,
    // so it passes an empty figure and a check icon, which the ring draws in its place.
    switch (inputs.loopStatus) {
    case LoopStatus::critical:
        m_loop->set(SystemReportsTable::loopDurStr(inputs.loopStatus, inputs.loopSignal.time, now), s.rptLoopWord(),
                    AppColors::loopCritical, AppColors::reportOfflineContainer);
        break;
    case LoopStatus::warning:
        m_loop->set(SystemReportsTable::loopDurStr(inputs.loopStatus, inputs.loopSignal.time, now), s.rptLoopSuspect(),
                    AppColors::loopWarning, AppColors::reportLowContainer);
        break;
    case LoopStatus::clear:
        m_loop->set({}, s.rptLoopClear(), AppColors::loopClear, AppColors::loopClearContainer, QStringLiteral("check"));
        break;
    }
    m_loop->setToolTip(SystemReportsTable::loopTooltip(s, inputs.loopStatus, inputs.loopSignal, now));

    QString zoneTip = s.rptAssignZoneTip();
    if (inputs.hasRealZone)
        zoneTip = s.rptZoneTip(st.zone, st.detailedAddress);
    setButtonLook(m_location, QStringLiteral("location_on"),
                  inputs.hasRealZone ? AppColors::reportLocationSet : AppColors::onSurfaceSubtle, zoneTip);
    setButtonLook(m_users, QStringLiteral("group"), st.users > 0 ? AppColors::primary : AppColors::onSurfaceSubtle,
                  st.users > 0 ? s.rptViewUsersTip(st.users) : s.rptNoUsersConnected());
    const bool restarting = inputs.restartingMacs.contains(st.macAddress);
    // While this MAC is in the restarting set the ring takes the button's place, which also keeps
    // a second restart from being clicked.
    m_restart->setVisible(!restarting);
    m_restartRing->setVisible(restarting);
    setButtonLook(m_restart, QStringLiteral("restart_alt"), inputs.mayRestart ? AppColors::reportRestart : AppColors::onSurfaceSubtle,
                  inputs.mayRestart ? s.rptRestartApTip() : s.aprNoPermission());
    m_restart->setEnabled(inputs.mayRestart);
}

// Takes ownership of the panel and drops the one shown before. Passing the current panel again
// changes nothing, so its state is kept, and passing null just removes it.
void SystemReportTableRowWidget::setDrillDown(ApDrillDownPanel* panel)
{
    if (panel == m_drillDown)
        return;
    // Deletion waits for the event loop, so a panel that is still handling an event is not
    // destroyed in the middle of it.
    if (m_drillDown)
        m_drillDown->deleteLater();
    m_drillDown = panel;
    if (panel) {
        panel->setParent(this);
        m_column->addWidget(panel);
        panel->show();
    }
}

QString SystemReportTableRowWidget::zoneText() const
{
    // Visibility is asked relative to the row, so the answer is right even while the row or its
    // window is hidden.
    return m_zone->isVisibleTo(this) ? m_zone->text() : m_noZone->text();
}

QString SystemReportTableRowWidget::dataText() const { return m_data->text(); }
QString SystemReportTableRowWidget::numberText() const { return m_number->text(); }

}  // namespace kiv
