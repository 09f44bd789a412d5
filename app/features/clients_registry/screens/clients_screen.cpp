/*
 * Shows the shops in a filtered table under an inventory panel and a top bar. The search text, the
 * zone, the provider, the holdings query and the user's rights all lead to refreshRows, which
 * filters the shops, joins them with their figures and holdings and hands the rows to the model.
 * The user's own filter changes call it directly, while most deliveries pass through
 * scheduleRefresh, which merges them. buildHeader replaces the whole top bar when the language,
 * the rights or the narrow form change, and the today pill's labels are replaced with it. The
 * sale, free cards and add shop actions check the right again when they run.
 */
#include "clients_screen.h"

#include "core/data/local/vouchers_database.h"
#include "core/data/local/watched_query.h"
#include "core/layout/screen_type.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/observability/debug_log.h"
#include "core/preview/device_capabilities.h"
#include "core/routing/app_routes.h"
#include "core/security/app_router.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "core/utils/kiv_format.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/models/shop_table_model.h"
#include "features/clients_registry/screens/add_shop_dialog.h"
#include "features/clients_registry/utils/shop_list_filter.h"
#include "features/clients_registry/utils/shop_row_figures.h"
#include "features/clients_registry/widgets/global_inventory_stream_cell.h"
#include "features/clients_registry/widgets/shop_table_delegates.h"
#include "providers/settings_provider.h"
#include "widgets/floating_message.h"
#include "widgets/form_parts.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/navigator.h"
#include "widgets/premium_responsive_table.h"
#include "widgets/unified_top_action_bar.h"
#include "widgets/view_size.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QStyle>
#include <QVBoxLayout>

#include <array>

namespace kiv {

namespace {

const QString kClientsScreenTag = QStringLiteral("ClientsScreen");
constexpr int kSearchDelayMs = 300;
// The columns in the phone form: the action beside the name.
constexpr std::array<int, ShopTableModel::columnCount_> kPhoneOrder{
    ShopTableModel::details,   ShopTableModel::action,      ShopTableModel::totalSold,    ShopTableModel::collected,
    ShopTableModel::dueAmount, ShopTableModel::collectRate, ShopTableModel::liveInventory};

// Wraps the text in the left-to-right isolate marks U+2066 and U+2069, so that a date or an amount
// keeps its order inside right-to-left text. The marks remain in the label's text, and
// todaysCollectionsText takes them out again.
QString clientsScreenIsolated(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

QLabel* pillIcon(const QString& name)
{
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(name, AppColors::onAccent).pixmap(16, 16));
    return icon;
}

}  // namespace

ClientsScreen::ClientsScreen(ClientsScreenServices services, ClientsScreenHooks hooks, QWidget* parent)
    : QWidget(parent),
      m_clients(services.clients),
      m_rbac(services.rbac),
      m_settings(services.settings),
      m_locale(services.locale),
      m_navigator(services.navigator),
      m_database(services.database),
      m_pick(services.pick ? std::move(services.pick) : cardPickerOf(services.database)),
      m_hooks(std::move(hooks)),
      m_model(new ShopTableModel(this))
{
    setObjectName(QStringLiteral("clients_screen"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_rail = new GlassNavBar(m_navigator, m_locale, NavPillar::clients);
    m_rail->setObjectName(QStringLiteral("clients_nav_rail"));
    row->addWidget(m_rail);
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    row->addLayout(m_column, 1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("clients_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("clients_body"));
    body->setProperty("role", QStringLiteral("page"));
    auto* bodyColumn = m_bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(24, 20, 24, 24);
    bodyColumn->setSpacing(14);
    m_inventoryTitle = roleLabel("registrySection", QStringLiteral("clients_inventory_title"));
    // The percentage is passed as a function, so the panel gets the setting as it is at each call
    // and not as it was when the screen was built.
    m_panel = new GlobalInventoryStreamCell(
        m_database, [settings = &m_settings] { return settings->settings().lowStockPercent; }, m_locale);
    m_shopsTitle = roleLabel("registrySection", QStringLiteral("clients_shops_title"));
    bodyColumn->addWidget(m_inventoryTitle);
    bodyColumn->addWidget(m_panel);
    bodyColumn->addSpacing(8);
    bodyColumn->addWidget(m_shopsTitle);
    bodyColumn->addWidget(buildSearchCard());

    m_table = new PremiumResponsiveTable(m_locale);
    m_table->setObjectName(QStringLiteral("clients_shop_table"));
    m_table->setSourceModel(m_model);
    QTableView* view = m_table->view();
    // Stretching and resizing by the user are both off, so fitColumns alone decides the widths.
    view->horizontalHeader()->setStretchLastSection(false);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_details = new ShopDetailsDelegate(view);
    m_transact = new TransactButtonDelegate(view);
    m_pills = new ShopInventoryStreamCell(view);
    m_table->setColumnDelegate(ShopTableModel::details, m_details);
    m_table->setColumnDelegate(ShopTableModel::action, m_transact);
    m_table->setColumnDelegate(ShopTableModel::liveInventory, m_pills);
    // The press carries the shop's id and not a row number, so it still names the same shop if the
    // rows were rebuilt in the meantime.
    connect(m_transact, &RowStampDelegate::actionClicked, this, [this](const QString& shopId, const QString& action) {
        if (action == TransactButtonDelegate::kTransact)
            openUnifiedTransactDialog(shopId);
    });
    bodyColumn->addWidget(m_table);
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    m_column->addWidget(scroll, 1);

    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchDelayMs);
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        m_searchText = m_search->text();
        refreshRows();
    });
    // Each edit restarts the single-shot timer, so the filter runs once the typing pauses. Keys at
    // 0, 100 and 200 ms give one refresh, at 500 ms.
    connect(m_search, &QLineEdit::textChanged, this, [this] { m_searchTimer->start(); });

    // One grouped query for every shop's cards, for the screen's life.
    m_shopInventories = VouchersDatabase(m_database).watchAllShopInventories(this);
    // Only notes that something arrived. The holdings themselves are read from latest() in
    // refreshRows, so merged deliveries use the newest result.
    m_shopInventories->onResult(this, [this](const ShopHoldingsByShop&) {
        m_holdingsArrived = true;
        scheduleRefresh();
    });

    connect(&m_clients, &ClientsProvider::changed, this, [this] {
        // A dropped zone shows the whole list at once: never "No Location" over a filtered one.
        if (refreshZones())
            refreshRows();
        else
            scheduleRefresh();
        // Updated at once and apart from the rows: the pill's sum is taken from the transaction
        // index and does not depend on the search or the zone.
        refreshTodayPill();
    });
    // The rights decide which top bar buttons get a handler, and they also go into the rows
    // through rowsFor, so both are renewed.
    connect(&m_rbac, &RbacProvider::changed, this, [this] {
        buildHeader();
        scheduleRefresh();
    });
    connect(&m_locale, &LocaleProvider::changed, this, &ClientsScreen::applyTexts);
    // The order matters. relayout settles m_narrow, which applyTexts needs when it builds the
    // first top bar, and refreshZones fills the zone box before refreshRows filters by the zone.
    relayout(true);
    applyTexts();
    refreshZones();
    refreshRows();
}

ClientsScreen::~ClientsScreen() = default;

// ---- the top bar ----

void ClientsScreen::buildHeader()
{
    const AppStrings& s = AppStrings::of(m_locale);
    const bool dense = AndroidUi::isPhoneLandscape(viewSize(this));
    const QColor accent = AppColors::registryAccent;
    QAbstractButton* settings = UnifiedTopActionBar::secondaryButton(accent, m_narrow, dense, QStringLiteral("settings"),
                                                                     s.settings(), [this] { showSettingsDialog(); });
    settings->setObjectName(QStringLiteral("clients_action_settings"));
    QAbstractButton* reports = UnifiedTopActionBar::secondaryButton(
        accent, m_narrow, dense, QStringLiteral("insights"), s.pillarReports(),
        [this] { AppRouter::guardedPush(m_navigator, routes::clientsReports); });
    reports->setObjectName(QStringLiteral("clients_action_reports"));
    // An empty function stands for a missing right: the button is still built and placed in the
    // bar, with nothing to run. A change of rights rebuilds the bar, so the handler appears or
    // goes with the right.
    std::function<void()> freeCards;
    if (m_rbac.canAct(SystemPermission::canSellCards))
        freeCards = [this] { openAnonymousFreeCardsDialog(); };
    QAbstractButton* free = UnifiedTopActionBar::primaryButton(accent, m_narrow, dense, QStringLiteral("card_giftcard"),
                                                               s.freeCards(), freeCards);
    free->setObjectName(QStringLiteral("clients_action_free_cards"));
    std::function<void()> addShop;
    if (m_rbac.canAct(SystemPermission::canAddShops))
        addShop = [this] { openAddShopDialog(); };
    QAbstractButton* add = UnifiedTopActionBar::primaryButton(accent, m_narrow, dense, QStringLiteral("add_business"),
                                                              s.addShop(), addShop);
    add->setObjectName(QStringLiteral("clients_action_add_shop"));

    auto* bar = new UnifiedTopActionBar(accent, s.clientsRegistry(), {settings, reports}, {free, add}, m_narrow,
                                        buildTodayPill());
    bar->setObjectName(QStringLiteral("clients_header"));
    if (m_header) {
        // A press may be running in the old bar: it goes on the next turn.
        m_header->setObjectName(QString());
        m_header->hide();
        // replaceWidget puts the new bar in the old one's place and returns the old layout item,
        // which belongs to the caller and is deleted here. That does not delete the old bar, which
        // stays a hidden child until deleteLater takes effect.
        delete m_column->replaceWidget(m_header, bar);
        m_header->deleteLater();
    } else {
        // The first bar is built after the scroll area was added to the column, so it has to be
        // inserted at the top and not appended.
        m_column->insertWidget(0, bar);
    }
    m_header = bar;
    // The new pill's labels have not been filled yet.
    refreshTodayPill();
}

// Points m_todayDate, m_todayLabel and m_todayAmount at new labels. The labels of an earlier pill
// are no longer updated and go away with their bar. The pill has no parent yet: buildHeader hands
// it to the new bar and then calls refreshTodayPill to fill it.
QWidget* ClientsScreen::buildTodayPill()
{
    auto* pill = new QFrame;
    pill->setObjectName(QStringLiteral("clients_today_pill"));
    pill->setProperty("role", QStringLiteral("todayPill"));
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);
    m_todayDate = roleLabel("todayPillText", QStringLiteral("clients_today_date"));
    m_todayDate->setWordWrap(false);
    m_todayLabel = roleLabel("todayPillText", QStringLiteral("clients_today_label"));
    m_todayLabel->setWordWrap(false);
    m_todayAmount = roleLabel("todayAmount", QStringLiteral("clients_today_amount"));
    m_todayAmount->setWordWrap(false);
    row->addWidget(pillIcon(QStringLiteral("calendar_month")));
    row->addWidget(m_todayDate);
    row->addSpacing(6);
    row->addWidget(pillIcon(QStringLiteral("payments")));
    row->addWidget(m_todayLabel);
    row->addWidget(m_todayAmount);
    return pill;
}

void ClientsScreen::refreshTodayPill()
{
    // Without an amount label there is no pill to fill.
    if (!m_todayAmount)
        return;
    const AppStrings& s = AppStrings::of(m_locale);
    // One instant serves both the date and the sum, so around midnight the pill cannot pair one
    // day's date with the next day's amount.
    const QDateTime now = clock().now();
    // English conventions in both languages.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    m_todayDate->setText(clientsScreenIsolated(english.toString(now.toLocalTime().date(), QStringLiteral("MMM d, yyyy"))));
    m_todayLabel->setText((m_narrow ? s.collectionsLabel() : s.todaysCollections()) + QStringLiteral(":"));
    const double amount = todaysCollections(*m_clients.transactionIndex(), now);
    m_todayAmount->setText(clientsScreenIsolated(KivFormat::money(amount)));
    const SignClass sign = signClassOf(amount);
    const QString tone = sign == SignClass::above ? QStringLiteral("above") : sign == SignClass::below ? QStringLiteral("below") : QString();
    // Changing a property does not make Qt apply the style sheet's property rules again, so the
    // label is unpolished and polished by hand. That is skipped while the tone is the same. A new
    // label has no tone and reads as an empty string, so an amount that is neither above nor below
    // needs no restyling.
    if (m_todayAmount->property("tone").toString() != tone) {
        m_todayAmount->setProperty("tone", tone);
        m_todayAmount->style()->unpolish(m_todayAmount);
        m_todayAmount->style()->polish(m_todayAmount);
    }
}

// The amount as the pill shows it, without the isolate marks, or an empty string while there is no
// pill.
QString ClientsScreen::todaysCollectionsText() const
{
    QString text = m_todayAmount ? m_todayAmount->text() : QString();
    text.remove(QChar(0x2066));
    text.remove(QChar(0x2069));
    return text;
}

// ---- the search card ----

QWidget* ClientsScreen::buildSearchCard()
{
    m_searchCard = new QFrame;
    m_searchCard->setObjectName(QStringLiteral("clients_search_card"));
    m_searchCard->setProperty("role", QStringLiteral("card"));
    m_searchRow = new QBoxLayout(QBoxLayout::LeftToRight, m_searchCard);
    m_searchRow->setContentsMargins(16, 8, 16, 8);
    m_searchRow->setSpacing(10);
    auto* field = new QHBoxLayout;
    field->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("search"), AppColors::onSurfaceMuted).pixmap(22, 22));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("clients_search"));
    m_search->setProperty("density", QStringLiteral("compact"));
    m_search->setClearButtonEnabled(true);
    field->addWidget(icon);
    field->addWidget(m_search, 1);
    m_searchDivider = new QFrame;
    m_searchDivider->setProperty("role", QStringLiteral("registryDivider"));
    m_zone = new QComboBox;
    m_zone->setObjectName(QStringLiteral("clients_zone_filter"));
    m_zone->setMinimumWidth(180);
    // activated comes from the user's choice and not from setCurrentIndex, so refreshZones can
    // refill the box and select an entry without starting a refresh from here.
    connect(m_zone, &QComboBox::activated, this, [this](int index) {
        const QVariant zone = m_zone->itemData(index);
        // The first entry carries a null value, which means no zone filter. The other entries
        // carry their own text.
        m_selectedZone = zone.isNull() ? std::nullopt : std::optional<QString>(zone.toString());
        refreshRows();
    });
    m_searchRow->addLayout(field, 1);
    m_searchRow->addWidget(m_searchDivider);
    m_searchRow->addWidget(m_zone);
    return m_searchCard;
}

// Brings the zone box in line with the provider. The result is true only when a selected zone has
// just been dropped, which tells the caller that the rows on screen are still filtered by it.
bool ClientsScreen::refreshZones()
{
    const QStringList zones = m_clients.availableLocations();
    // A selection that is no longer a custom zone filters nothing and is dropped.
    const bool hadZone = m_selectedZone.has_value();
    m_selectedZone = effectiveZone(m_selectedZone, m_clients.customLocations());
    QStringList shown;
    for (int i = 0; i < m_zone->count(); ++i)
        shown << m_zone->itemText(i);
    // The box is refilled only when the list differs, as provider changes often have nothing to do
    // with zones. For a list of All, North and South, entry 0 gets null data and entry 1 gets
    // North.
    if (shown != zones) {
        m_zone->clear();
        for (int i = 0; i < zones.size(); ++i)
            m_zone->addItem(MaterialIcons::icon(QStringLiteral("location_on"), AppColors::onSurfaceMuted), zones[i],
                            i == 0 ? QVariant() : QVariant(zones[i]));
    }
    const int index = m_selectedZone ? m_zone->findData(*m_selectedZone) : 0;
    // findData gives -1 when it finds nothing, and max turns that into the first entry.
    m_zone->setCurrentIndex(std::max(0, index));
    return hadZone && !m_selectedZone;
}

// ---- the table ----

void ClientsScreen::scheduleRefresh()
{
    // Deliveries that arrive together (the ledger, the holdings, the rights) refresh once.
    if (m_refreshQueued)
        return;
    // Set until the next refreshRows, so further calls in between add nothing to the queue. Qt
    // discards the queued call if the screen is destroyed first.
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, &ClientsScreen::refreshRows, Qt::QueuedConnection);
}

void ClientsScreen::refreshRows()
{
    // Cleared before the work, so a delivery that comes later queues a new pass. A direct call
    // clears it too, and a refresh already in the queue then still runs.
    m_refreshQueued = false;
    ++m_refreshes;
    // Counts the refreshes that brought in new holdings and not the deliveries themselves: two
    // deliveries merged into one pass add 1.
    if (std::exchange(m_holdingsArrived, false))
        ++m_holdingsDeliveries;
    const std::optional<QString> zone = effectiveZone(m_selectedZone, m_clients.customLocations());
    const std::vector<Shop> listed = filterShops(*m_clients.shops(), m_searchText, zone);
    // Every shop's figures at once: asking per shop would look at the clock (a local time) 500 times.
    const ClientsProvider::FiguresSnapshot figures = m_clients.figuresSnapshot();
    // Returns a pointer into the snapshot above, so the snapshot has to stay alive until rowsFor
    // is done. A shop the index does not know gives null.
    const auto figuresOf = [&figures](const QString& id) -> const ShopFinancials* {
        const int slot = figures.index->shopIndex(id);
        return slot < 0 ? nullptr : &(*figures.figures)[std::size_t(slot)];
    };
    // Used until the query has its first result, so the shops are listed at once with no holdings.
    // It is static because holdings is a reference to it.
    static const ShopHoldingsByShop kNone;
    const ShopHoldingsByShop& holdings = m_shopInventories && m_shopInventories->latest() ? *m_shopInventories->latest() : kNone;
    m_model->setRows(ShopTableModel::rowsFor(listed, figuresOf, holdings, clock().now(), m_rbac.canAct(SystemPermission::canSellCards)));
    // Comes after setRows, because the live inventory column is measured from the new rows.
    fitColumns();
}

void ClientsScreen::fitColumns()
{
    QTableView* view = m_table->view();
    QHeaderView* header = view->horizontalHeader();
    // Minimum widths by logical column and not by place on screen, so the phone order of the
    // columns does not matter here. Both lists need one entry for each column before
    // liveInventory.
    const int wide[] = {280, 140, 140, 150, 130, 150};
    const int phone[] = {180, 110, 110, 110, 110, 130};
    const int* widths = m_phoneForm ? phone : wide;
    int used = 0;
    for (int c = 0; c < ShopTableModel::liveInventory; ++c) {
        const int headingRoom = header->fontMetrics().horizontalAdvance(m_model->headerData(c, Qt::Horizontal).toString()) + 32;
        // A long heading wins over the minimum: one 125 pixels wide needs 125 + 32 = 157, more
        // than the 140 listed for the second column.
        const int w = std::max(widths[c], headingRoom);
        if (header->sectionSize(c) != w)
            header->resizeSection(c, w);
        used += w;
    }
    // The live inventory column is as wide as its widest line, at least what is left. A row's
    // line is measured again only when its pills or the font changed.
    int widest = header->fontMetrics().horizontalAdvance(m_model->headerData(ShopTableModel::liveInventory, Qt::Horizontal).toString()) + 32;
    // The stored widths were measured with the old font, so all of them are dropped when it
    // changes.
    if (m_lineWidthsFont != view->font()) {
        m_lineWidths.clear();
        m_lineWidthsFont = view->font();
    }
    const std::vector<ShopTableRow>& rows = m_model->rows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Kept by shop id, so sorting or filtering does not mix up the entries, and a shop that is
        // filtered out and comes back is not measured again. A negative width marks an entry that
        // has not been measured.
        LineWidth& cached = m_lineWidths[rows[r].id];
        if (cached.width < 0 || cached.pills != rows[r].pills) {
            cached.pills = rows[r].pills;
            cached.width = ShopInventoryStreamCell::lineWidth(
                m_model->index(int(r), ShopTableModel::liveInventory).data(ShopTableModel::PillsRole).toList(), view->font());
        }
        widest = std::max(widest, cached.width);
    }
    const int left = view->viewport()->width() - used;
    // Example for the wide form with short headings: the other columns use 990 pixels, so a
    // viewport of 1200 leaves 210. A widest line of 180 gives a column of 210, while one of 300
    // gives 300 and the table becomes 90 pixels wider than its viewport. A negative remainder
    // loses to the widest line.
    const int live = std::max(widest, left);
    if (header->sectionSize(ShopTableModel::liveInventory) != live)
        header->resizeSection(ShopTableModel::liveInventory, live);
}

// ---- texts and layout ----

void ClientsScreen::applyTexts()
{
    const AppStrings& s = AppStrings::of(m_locale);
    // Right to left follows the language here too when the screen stands alone (tests, previews).
    setLayoutDirection(m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    m_inventoryTitle->setText(s.cardsInventory());
    m_shopsTitle->setText(s.shopManagement());
    m_search->setPlaceholderText(s.searchShopNameOwner());
    m_table->setTitle(s.registeredShops());
    m_model->setHeadings({s.colShopDetails(), s.colTotalSold(), s.colCollected(), s.colDueAmount(), s.colCollectRate(),
                          s.action(), s.colLiveInventory()});
    m_details->setInactiveTooltip(s.inactiveTooltip());
    m_transact->setText(s.transact());
    // The button texts are passed in when the buttons are made, so a new language needs a new bar.
    // This also rewrites the today pill.
    buildHeader();
    // Headings in another language have other widths, and these count towards the columns'
    // minimum.
    fitColumns();
}

void ClientsScreen::relayout(bool force)
{
    const bool narrow = screenTypeOf(this) == ScreenType::mobile;
    // Two separate flags. narrow drives the margins, the search card and the top bar, while
    // phoneForm drives the column order, the column widths and the details cells. phoneForm holds
    // whenever narrow does, and also for a phone whose view is too wide to be narrow.
    const bool phoneForm = narrow || AndroidUi::isPhone(viewSize(this));
    if (!force && m_laidOut && narrow == m_narrow && phoneForm == m_phoneForm)
        return;
    // Worked out before m_narrow is overwritten. It is false on the first pass, because the
    // constructor builds the first bar through applyTexts right afterwards.
    const bool headerChanges = m_laidOut && narrow != m_narrow;
    m_laidOut = true;
    m_narrow = narrow;
    m_phoneForm = phoneForm;

    m_bodyColumn->setContentsMargins(narrow ? QMargins(12, 12, 12, 16) : QMargins(24, 20, 24, 24));
    m_searchRow->setContentsMargins(narrow ? QMargins(12, 8, 12, 8) : QMargins(16, 8, 16, 8));
    m_zone->setMinimumWidth(narrow ? 0 : 180);
    // The search field and the zone box are stacked when narrow, so the divider between them turns
    // from an upright line of 1 by 28 into a flat one of full width.
    m_searchRow->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (narrow) {
        m_searchDivider->setMinimumSize(0, 1);
        m_searchDivider->setMaximumSize(QWIDGETSIZE_MAX, 1);
    } else {
        m_searchDivider->setMinimumSize(1, 28);
        m_searchDivider->setMaximumSize(1, 28);
    }
    QHeaderView* header = m_table->view()->horizontalHeader();
    // Places are filled from the left, so the columns before visual are already right and a move
    // never disturbs them. Bringing the action column to place 1 pushes the columns it passes one
    // place to the right, where the phone order wants them.
    for (int visual = 0; visual < ShopTableModel::columnCount_; ++visual) {
        const int logical = phoneForm ? kPhoneOrder[std::size_t(visual)] : visual;
        const int from = header->visualIndex(logical);
        if (from != visual)
            header->moveSection(from, visual);
    }
    m_details->setPhoneForm(phoneForm);
    if (headerChanges)
        buildHeader();
    fitColumns();
    // The details cells can change form without any change in the model, so the repaint is asked
    // for here.
    m_table->view()->viewport()->update();
}

void ClientsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout(false);
    // Needed even when relayout returns early: the live inventory column takes the room that is
    // left, which changes with the width while the form stays the same.
    fitColumns();
}

void ClientsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The sizes used before the screen was shown may not be the final ones, so the form and the
    // widths are checked again.
    relayout(false);
    fitColumns();
}

// ---- actions ----

void ClientsScreen::openUnifiedTransactDialog(const QString& shopId)
{
    // While one press is still being checked, further presses are ignored, so a double press opens
    // one dialog. The right is asked again because it may have changed since the row was drawn.
    if (m_opening || !m_rbac.canAct(SystemPermission::canSellCards))
        return;
    for (const Shop& shop : *m_clients.shops())
        if (shop.id == shopId) {
            // Set before the task starts: a check that ends without waiting clears the flag during
            // the call, and setting it afterwards would leave the button dead. An id that matches
            // no shop leaves the flag alone.
            m_opening = true;
            detach(preflightAndOpenTransact(shop));
            return;
        }
}

// Checks the stock, then opens the sale dialog. The shop is taken by value, so the coroutine keeps
// its own copy while it waits and the provider's list may be replaced meanwhile.
QCoro::Task<void> ClientsScreen::preflightAndOpenTransact(Shop shop)
{
    // Becomes null when the screen is destroyed. After the wait, no member may be touched before
    // this has been tested.
    QPointer<ClientsScreen> self = this;
    // Cleared however the check ends, while the screen lives.
    struct ClearOpening {
        QPointer<ClientsScreen> screen;
        ~ClearOpening()
        {
            if (screen)
                screen->m_opening = false;
        }
    } clear{self};
    const std::optional<std::vector<CardInventorySummary>> inStock =
        co_await cardTypesInStock(m_clients.getDetailedInventory(), m_pick, [self] { return !self.isNull(); });
    // No value ends the attempt without a word, whereas an empty list is a real answer and gets
    // the message below.
    if (!self || !inStock)
        co_return;
    if (inStock->empty()) {
        FloatingMessages::show({AppStrings::of(m_locale).noCardsInWarehouse(), AppColors::danger, std::chrono::milliseconds(4000),
                                QStringLiteral("warning")});
        co_return;
    }
    // The opening flag is still set during this call, as clear is destroyed when the coroutine's
    // body ends. Presses that arrive before the hook returns are therefore ignored.
    if (m_hooks.openSaleDialog)
        m_hooks.openSaleDialog(this, shop, *inStock);
    else
        logLine(kClientsScreenTag, QStringLiteral("the sale dialog is not built yet"));
}

void ClientsScreen::openAnonymousFreeCardsDialog()
{
    // The bar already leaves out the handler without this right. The test here also covers a call
    // that does not come from that button.
    if (!m_rbac.canAct(SystemPermission::canSellCards))
        return;
    // The provider's inventory is handed over as it stands, without the cardTypesInStock check of
    // the sale path.
    std::vector<CardInventorySummary> cardTypes = m_clients.getDetailedInventory();
    if (m_hooks.openFreeCardsDialog)
        m_hooks.openFreeCardsDialog(this, std::move(cardTypes));
    else
        logLine(kClientsScreenTag, QStringLiteral("the free cards dialog is not built yet"));
}

void ClientsScreen::openAddShopDialog()
{
    if (!m_rbac.canAct(SystemPermission::canAddShops))
        return;
    detach(showAddShopDialog(this, m_clients, m_locale));
}

void ClientsScreen::showSettingsDialog()
{
    // The dialog comes from the hook given to the constructor. Without one, the press only writes
    // a log line.
    if (m_hooks.openSettingsDialog)
        m_hooks.openSettingsDialog(this);
    else
        logLine(kClientsScreenTag, QStringLiteral("the registry settings dialog is not built yet"));
}

}  // namespace kiv
