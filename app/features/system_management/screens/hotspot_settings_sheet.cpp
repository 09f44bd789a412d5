/*
 * Shows the router's hotspot entries in two tabs and passes the user's actions to
 * HotspotSettingsSheetState, which loads and changes them. One function builds both tabs from an
 * index, 0 for bindings and 1 for the walled garden, and keeps their widgets in m_parts. When the
 * state signals `changed`, refresh() copies its flags, errors and row counts into the widgets.
 * Adding and editing first wait for a dialog, and hand its answer on only if the sheet still
 * exists.
 */
#include "hotspot_settings_sheet.h"

#include "core/locale/locale_provider.h"
#include "core/services/mikrotik_api_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/system_management/models/hotspot_settings_sheet_state.h"
#include "features/system_management/screens/hotspot_entry_dialogs.h"
#include "features/system_management/widgets/hotspot_entry_delegate.h"
#include "providers/router_config_provider.h"
#include "widgets/busy_spinner.h"
#include "widgets/floating_approval_messages.h"
#include "widgets/form_parts.h"
#include "widgets/show_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

using List = HotspotSettingsSheetState::List;

// The one place that ties a tab index to a list. It must agree with the order of the addTab calls
// and with m_parts; an index other than 0 means the walled garden.
List listOf(int tab) { return tab == 0 ? List::bindings : List::walled; }

// Gives the state three callbacks instead of a fixed session. Each looks the router up when it is
// called, so a session that starts or changes while the sheet is open is picked up.
HotspotSettingsSheetState::Router routerAccess(RouterConfigProvider& router)
{
    // Becomes null when the provider is destroyed. The callbacks then answer false, null or
    // nullopt instead of reaching into a dead object.
    QPointer<RouterConfigProvider> holder = &router;
    HotspotSettingsSheetState::Router access;
    access.isConnected = [holder] { return holder && holder->isRouterConnected(); };
    access.gateway = [holder]() -> std::shared_ptr<RouterGateway> {
        return holder && holder->apiService() ? holder->apiService()->gateway() : nullptr;
    };
    access.endpoint = [holder]() -> std::optional<std::pair<QString, int>> {
        if (!holder || !holder->apiService())
            return std::nullopt;
        // Read once, so the host and the port come from the same configuration.
        const std::optional<MikroTikConfig> config = holder->apiService()->config();
        if (!config)
            return std::nullopt;
        return std::pair{config->host, config->port};
    };
    return access;
}

}  // namespace

HotspotSettingsSheet::HotspotSettingsSheet(RouterConfigProvider& router, RbacProvider& rbac, ApprovalService& approvals,
                                           LocaleProvider& locale, std::shared_ptr<ApprovalMessageSink> messages,
                                           QWidget* parent)
    : QDialog(parent), m_strings(AppStrings::of(locale))
{
    setObjectName(QStringLiteral("hotspot_sheet"));
    setProperty("role", QStringLiteral("accessDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setModal(true);
    setWindowTitle(m_strings.rnetHsTitle());
    setLayoutDirection(m_strings.isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    ApprovalContext context;
    context.strings = m_strings;
    context.messages = messages ? std::move(messages) : std::make_shared<FloatingApprovalMessages>();
    // Must exist before buildTab(), which attaches the state's models to the lists.
    m_state = std::make_unique<HotspotSettingsSheetState>(routerAccess(router), rbac, approvals, std::move(context));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(iconLabel(QStringLiteral("shield"), AppColors::primary, 28), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = roleLabel("titleLarge", QStringLiteral("hs_title"));
    title->setText(m_strings.rnetHsTitle());
    auto* subtitle = roleLabel("bodyMedium", QStringLiteral("hs_subtitle"));
    subtitle->setText(m_strings.rnetHsSubtitle());
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("hs_close"));
    close->setProperty("role", QStringLiteral("dialogClose"));
    close->setIcon(MaterialIcons::icon(QStringLiteral("close"), AppColors::iconInk));
    close->setIconSize({22, 22});
    close->setAccessibleName(m_strings.s(QStringLiteral("Close"), QStringLiteral("إغلاق")));
    close->setToolTip(close->accessibleName());
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("hs_tabs"));
    // The tab order gives the indices used everywhere else: bindings at 0, the walled garden at 1.
    m_tabs->addTab(buildTab(0), m_strings.rnetHsTabBypass());
    m_tabs->addTab(buildTab(1), m_strings.rnetHsTabWalled());
    column->addWidget(m_tabs, 1);

    // Connected before the first load, so that none of its signals is missed. The direct refresh()
    // below sets the starting look, and needs both tabs built because it writes to the widgets of
    // each.
    connect(m_state.get(), &HotspotSettingsSheetState::changed, this, &HotspotSettingsSheet::refresh);
    refresh();
    // After the first frame.
    QTimer::singleShot(0, this, [this] { detach(m_state->loadAll()); });
}

// The lists' views go before the state that holds their models.
HotspotSettingsSheet::~HotspotSettingsSheet()
{
    // Members are destroyed before the QDialog base deletes its child widgets, so m_state would
    // otherwise go while the views still point at its models.
    for (TabParts& parts : m_parts)
        parts.list->setModel(nullptr);
}

// Fills m_parts[tab] and returns the page. What the state decides, such as visibility, the empty
// text and enabled buttons, is left to refresh().
QWidget* HotspotSettingsSheet::buildTab(int tab)
{
    TabParts& parts = m_parts[tab];
    const QString key = tab == 0 ? QStringLiteral("hs_bypass") : QStringLiteral("hs_walled");
    auto* page = new QWidget;
    page->setObjectName(key);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    // Only the bypass tab carries the warning, which is why the banner is a single member and not
    // one of the tab's parts.
    if (tab == 0) {
        m_banner = roleLabel("warningNote", QStringLiteral("hs_bypass_banner"));
        m_banner->setText(m_strings.rnetHsBypassBanner());
        column->addWidget(m_banner);
    }
    // Holds the message and the reload button together, so refresh() shows or hides both with one
    // call.
    parts.errorBox = new QWidget;
    auto* errorRow = new QHBoxLayout(parts.errorBox);
    errorRow->setContentsMargins(0, 0, 0, 0);
    parts.error = roleLabel("errorBox", key + QStringLiteral("_error"));
    errorRow->addWidget(parts.error, 1);
    parts.refresh = new QPushButton;
    parts.refresh->setObjectName(key + QStringLiteral("_refresh"));
    parts.refresh->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), AppColors::danger));
    parts.refresh->setToolTip(m_strings.s(QStringLiteral("Refresh"), QStringLiteral("تحديث")));
    parts.refresh->setProperty("variant", QStringLiteral("text"));
    // The reload takes no tab: either button runs the same loadAll() as the opening of the sheet.
    connect(parts.refresh, &QPushButton::clicked, this, [this] { detach(m_state->loadAll()); });
    errorRow->addWidget(parts.refresh);
    column->addWidget(parts.errorBox);

    auto* bar = new QHBoxLayout;
    parts.caption = roleLabel("captionMuted", key + QStringLiteral("_caption"));
    parts.caption->setText(tab == 0 ? m_strings.rnetHsBypassCaption() : m_strings.rnetHsWalledCaption());
    // RouterOS paths read left to right in both languages.
    parts.caption->setLayoutDirection(Qt::LeftToRight);
    bar->addWidget(parts.caption, 1);
    parts.spinner = new BusySpinner(AppColors::primary, 2);
    parts.spinner->setObjectName(key + QStringLiteral("_spinner"));
    parts.spinner->setFixedSize(18, 18);
    bar->addWidget(parts.spinner);
    parts.add = mainButton(key + QStringLiteral("_add"));
    parts.add->setText(tab == 0 ? m_strings.rnetHsAddRule() : m_strings.rnetHsAddDomain());
    parts.add->setIcon(MaterialIcons::icon(QStringLiteral("add"), AppColors::onAccent));
    connect(parts.add, &QPushButton::clicked, this, [this, tab] { detach(addEntry(tab)); });
    bar->addWidget(parts.add);
    column->addLayout(bar);

    parts.body = new QStackedWidget;
    parts.list = new QListView;
    parts.list->setObjectName(key + QStringLiteral("_list"));
    // The view measures one row and reuses that size for the rest, so the delegate has to give
    // every row the same height.
    parts.list->setUniformItemSizes(true);
    parts.list->setSelectionMode(QAbstractItemView::NoSelection);
    parts.list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    parts.list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setModel() does not take ownership; the model stays with the state, hence the detaching in
    // the destructor.
    parts.list->setModel(&m_state->model(listOf(tab)));
    parts.delegate = new HotspotEntryDelegate(parts.list, tab == 0);
    parts.delegate->setTexts(m_strings);
    parts.list->setItemDelegate(parts.delegate);
    connect(parts.delegate, &HotspotEntryDelegate::actionClicked, this, [this, tab](const QString& id, const QString& action) {
        // An edit goes to the bindings whichever tab sent it, and editBinding() does nothing for
        // an id it cannot find there. A delete uses the list of its own tab.
        if (action == HotspotEntryDelegate::kEdit)
            detach(editBinding(id));
        else if (action == HotspotEntryDelegate::kDelete)
            detach(m_state->deleteEntry(listOf(tab), id));
    });
    parts.empty = roleLabel("emptyMessage", key + QStringLiteral("_empty"));
    parts.empty->setAlignment(Qt::AlignCenter);
    parts.body->addWidget(parts.list);
    parts.body->addWidget(parts.empty);
    column->addWidget(parts.body, 1);
    return page;
}

// Redraws both tabs from the state, whichever list has changed. It keeps nothing of its own, so it
// can run at any time after the tabs are built.
void HotspotSettingsSheet::refresh()
{
    for (int tab = 0; tab < 2; ++tab) {
        TabParts& parts = m_parts[tab];
        const List list = listOf(tab);
        const bool loading = m_state->isLoading(list);
        const bool busy = m_state->isBusy(list);
        const std::optional<QString> error = m_state->error(list);
        parts.errorBox->setVisible(error.has_value());
        parts.error->setText(error.value_or(QString()));
        parts.spinner->setVisible(loading || busy);
        // addEntry() tests the same two flags again, because it can also be called without the
        // button.
        parts.add->setEnabled(!loading && !busy);
        parts.delegate->setState(m_state->canDelete(), busy);
        // Loading counts as having rows, so the empty text does not flash up before the router has
        // answered. With 0 rows the list shows during the load and the text after it; 3 rows stay
        // in view even beside an error.
        const bool rows = m_state->model(list).rowCount() > 0 || loading;
        parts.body->setCurrentWidget(rows ? static_cast<QWidget*>(parts.list) : parts.empty);
        // A failed read must not look like a router without entries, so an error changes the
        // wording here too.
        parts.empty->setText(error ? m_strings.rnetHsCouldNotLoad()
                                   : (tab == 0 ? m_strings.rnetHsNoBypass() : m_strings.rnetHsNoWalled()));
    }
}

QCoro::Task<void> HotspotSettingsSheet::addEntry(int tab)
{
    // Taken before the first wait. The sheet can be destroyed while the dialog is open, and `self`
    // has to be tested before any member is used again.
    QPointer<HotspotSettingsSheet> self = this;
    const List list = listOf(tab);
    if (m_state->isBusy(list) || m_state->isLoading(list))
        co_return;
    if (tab == 0) {
        const std::optional<BypassRuleInput> input = co_await showBindingDialog(this, m_strings, std::nullopt);
        // No input means the dialog was cancelled.
        if (!self || !input)
            co_return;
        co_await m_state->addBinding(input->mac, input->alias, input->staticIp);
    } else {
        const std::optional<WalledGardenInput> input = co_await showAddWalledDialog(this, m_strings);
        if (!self || !input)
            co_return;
        co_await m_state->addWalledEntry(input->domain, input->note);
    }
}

// `id` is a value, so it stays valid across the wait whatever happens to the delegate's string.
QCoro::Task<void> HotspotSettingsSheet::editBinding(QString id)
{
    QPointer<HotspotSettingsSheet> self = this;
    // A copy of the row taken before the dialog opens. The state receives it together with the new
    // values, so it knows which entry the edit started from even if the list was reloaded
    // meanwhile.
    const std::optional<HotspotEntry> entry = m_state->bindings().entry(id);
    if (!entry || m_state->isBusy(List::bindings))
        co_return;
    const std::optional<BypassRuleInput> input = co_await showBindingDialog(this, m_strings, entry);
    if (!self || !input)
        co_return;
    co_await m_state->editBinding(*entry, input->mac, input->alias, input->staticIp);
}

void HotspotSettingsSheet::showEvent(QShowEvent* event)
{
    // Placed on each showing, so a host window that has moved or been resized since is measured
    // afresh.
    QDialog::showEvent(event);
    placeAsSheet();
}

// Across the bottom of the window, 80 % of its height.
void HotspotSettingsSheet::placeAsSheet()
{
    // The parent may be a widget deep inside the window; window() finds the top one. Without a
    // parent the sheet keeps its own geometry.
    const QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    if (!host)
        return;
    const QRect area(host->mapToGlobal(QPoint(0, 0)), host->size());
    const int height = int(area.height() * 0.8);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. A window at y = 100 and
    // 1000 high has bottom 1099; the sheet is 800 high and starts at 1099 + 1 - 800 = 300, so both
    // end on the same row.
    setGeometry(area.x(), area.bottom() + 1 - height, area.width(), height);
}

QCoro::Task<void> showHotspotSettingsSheet(QWidget* parent, RouterConfigProvider& router, RbacProvider& rbac,
                                           ApprovalService& approvals, LocaleProvider& locale)
{
    auto* sheet = new HotspotSettingsSheet(router, rbac, approvals, locale, nullptr, parent);
    // Set before the sheet is shown, since changing window flags hides a widget that is already
    // visible.
    sheet->setWindowFlag(Qt::FramelessWindowHint);
    // The result carries no meaning: the lambda answers true however the sheet was closed, and
    // callers only wait for the end.
    co_await showDialog<bool>(sheet, std::function<std::optional<bool>(HotspotSettingsSheet&, int)>(
                                         [](HotspotSettingsSheet&, int) -> std::optional<bool> { return true; }));
}

}  // namespace kiv
