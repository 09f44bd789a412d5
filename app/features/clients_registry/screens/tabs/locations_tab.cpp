/*
 * Shows the zones and changes them through the provider, holding no list of its own beyond what
 * the model displays. Adding is direct and synchronous, while deleting is a coroutine that waits
 * for a dialog and then for the approval guard. Neither path touches the list: the changed signals
 * of the provider and of the permission holder lead to rebuild, which reads zones and rights
 * afresh. A language change goes through applyTexts, which ends in rebuild because the add
 * button's text depends on the zone count.
 */
#include "locations_tab.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/observability/debug_log.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "features/accounts/data/approval_executors.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/models/zone_list_model.h"
#include "features/clients_registry/widgets/zone_row_delegate.h"
#include "widgets/confirm_dialog.h"
#include "widgets/floating_approval_messages.h"
#include "widgets/form_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kiv {

namespace {

const QString kTag = QStringLiteral("LocationsTab");

}  // namespace

// The four services are kept by reference and must outlive the tab. The widgets are made without
// texts; applyTexts at the end fills them and runs the first rebuild, so it has to come after the
// model, list and delegate exist.
LocationsTab::LocationsTab(ClientsProvider& clients, RbacProvider& rbac, LocaleProvider& locale, ApprovalService& approvals,
                           QWidget* parent)
    : QWidget(parent), m_clients(clients), m_rbac(rbac), m_locale(locale), m_approvals(approvals)
{
    setObjectName(QStringLiteral("locations_tab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    m_heading = roleLabel("titleMedium", QStringLiteral("zones_heading"));
    m_description = roleLabel("captionMuted", QStringLiteral("zones_description"));
    column->addWidget(m_heading);
    column->addWidget(m_description);

    auto* addRow = new QHBoxLayout;
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("zone_name"));
    m_name->addAction(MaterialIcons::icon(QStringLiteral("add_location_alt"), AppColors::onSurfaceMuted), QLineEdit::LeadingPosition);
    m_add = mainButton(QStringLiteral("zone_add"));
    // In a dialog, Enter also presses an auto-default button; returnPressed already calls
    // addLocation, so one Enter would add twice.
    m_add->setAutoDefault(false);
    addRow->addWidget(m_name, 1);
    addRow->addWidget(m_add);
    column->addLayout(addRow);
    m_error = roleLabel("errorBox", QStringLiteral("zones_error"));
    m_error->hide();
    column->addWidget(m_error);

    m_model = new ZoneListModel(this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("zones_list"));
    m_list->setModel(m_model);
    m_delegate = new ZoneRowDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setProperty("role", QStringLiteral("filterList"));
    column->addWidget(m_list, 1);
    m_empty = roleLabel("emptyMessage", QStringLiteral("zones_empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_empty, 1);

    connect(m_add, &QPushButton::clicked, this, &LocationsTab::addLocation);
    connect(m_name, &QLineEdit::returnPressed, this, &LocationsTab::addLocation);
    connect(m_delegate, &ZoneRowDelegate::actionClicked, this, [this](const QString& zone, const QString& action) {
        if (action == ZoneRowDelegate::kDelete)
            detach(confirmDeleteZone(zone));
    });
    connect(&m_clients, &ClientsProvider::changed, this, &LocationsTab::rebuild);
    connect(&m_rbac, &RbacProvider::changed, this, &LocationsTab::rebuild);
    connect(&m_locale, &LocaleProvider::changed, this, &LocationsTab::applyTexts);
    applyTexts();
}

QStringList LocationsTab::shownZones() const
{
    QStringList zones = m_clients.availableLocations();
    // The "no location" entry is not a zone: it is neither listed nor counted towards the limit in
    // rebuild.
    zones.removeAll(ClientsProvider::kNoLocation);
    return zones;
}

void LocationsTab::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_heading->setText(s.manageZones());
    m_description->setText(s.manageZonesDesc());
    m_name->setPlaceholderText(s.newZoneName());
    m_name->setAccessibleName(s.newZoneName());
    m_empty->setText(s.noLocationsConfigured());
    m_delegate->setTexts(s.zoneNofM(), s.ofZones(), s.aprActDeleteZone());
    rebuild();
}

void LocationsTab::rebuild()
{
    const AppStrings s = AppStrings::of(m_locale);
    const QStringList zones = shownZones();
    // With a limit of 5, the fifth zone disables the field and the button and changes the button's
    // text; a stored list longer than the limit does the same.
    const bool full = zones.size() >= ClientsProvider::kMaxZones;
    const bool canAdd = !full && m_rbac.canAct(SystemPermission::canManageZones);
    m_add->setText(full ? s.slotsFull() : s.addZone());
    m_add->setEnabled(canAdd);
    m_name->setEnabled(canAdd);
    m_delegate->setCanDelete(m_rbac.canAct(SystemPermission::canDeleteZones));
    m_model->setZones(zones);
    m_list->setVisible(!zones.isEmpty());
    m_empty->setVisible(zones.isEmpty());
}

void LocationsTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The width of the whole window decides, not that of the tab: 599 is compact, 600 is not.
    // m_compact starts false, matching the margins and heading set in the constructor.
    const bool compact = window()->width() < 600;
    if (compact == m_compact)
        return;
    m_compact = compact;
    m_heading->setProperty("role", compact ? QStringLiteral("titleSmall") : QStringLiteral("titleMedium"));
    // A style sheet does not look at a changed property by itself; unpolish and polish make it
    // match the new role.
    m_heading->style()->unpolish(m_heading);
    m_heading->style()->polish(m_heading);
    m_delegate->setCompact(compact);
    layout()->setContentsMargins(compact ? 12 : 20, compact ? 10 : 16, compact ? 12 : 20, compact ? 10 : 16);
}

// isHidden tells whether the label itself was hidden; isVisible would also be false while the tab
// is not on screen.
QString LocationsTab::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

void LocationsTab::setError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void LocationsTab::addLocation()
{
    if (!m_rbac.canAct(SystemPermission::canManageZones))
        return;
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        return;
    // The provider reports a failure by throwing. The field is cleared only after the call
    // returns, and an older error goes away with the first success.
    try {
        m_clients.addCustomLocation(name);
    } catch (...) {
        // Nothing was stored: the name stays for another try.
        const QString error = exceptionText(std::current_exception());
        logLine(kTag, QStringLiteral("zone not stored: ") + error);
        setError(error);
        return;
    }
    setError({});
    m_name->clear();
}

// The zone is taken by value: the coroutine goes on after the click's signal has returned, when a
// reference to its argument could be dangling.
QCoro::Task<void> LocationsTab::confirmDeleteZone(QString zone)
{
    const AppStrings s = AppStrings::of(m_locale);
    // The tab can be destroyed while the dialog or the guard is awaited, so each use of a member
    // after a wait first tests this pointer.
    QPointer<LocationsTab> self = this;
    const bool yes = co_await showConfirmDialog(this, s.aprZoneDeleteTitle(), s.aprZoneDeleteBody(zone), s.aprNo(), s.aprYes());
    if (!self || !yes)
        co_return;
    ApprovalContext context;
    context.strings = AppStrings::aprStrings(m_locale);
    context.messages = std::make_shared<FloatingApprovalMessages>();
    // The action given to the guard captures the provider and a copy of the zone, not the tab, so
    // it does not depend on the tab still being there.
    ClientsProvider& clients = m_clients;
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["zone"] = zone.toStdString();
    try {
        co_await m_approvals.guard(
            std::move(context), ApprovalActions::deleteZone, zone, std::move(payload), SystemPermission::canDeleteZones,
            [&clients, zone]() -> QCoro::Task<void> { co_await clients.removeCustomLocation(zone); }, s.aprActDeleteZone());
    } catch (...) {
        const QString error = exceptionText(std::current_exception());
        logLine(kTag, QStringLiteral("zone not removed: ") + error);
        if (self)
            setError(error);
        co_return;
    }
    // The guard's outcome is not looked at: any return without an exception removes an old error.
    if (self)
        setError({});
}

}  // namespace kiv
