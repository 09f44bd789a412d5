/*
 * Shows a sales desk for cards: four summary chips, a filter bar and two tables behind tabs, one
 * for available stock and one for history. Data takes one path, refresh(), which fetches the
 * cards, summarizes and filters them, and fills the chips, the blueprint list and both tables;
 * provider signals, filter changes and layout changes all lead there. relayout() rebuilds the
 * chips and rearranges the filters when the width class changes, and applyTexts() forces this by
 * clearing the stored class. Selling and giving away are coroutines that wait for a dialog and
 * then pass the card's user name to the inventory controller.
 */
#include "client_registry_screen.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "providers/inventory_controller.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/dart_format.h"
#include "core/utils/detach.h"
#include "features/cards/data/voucher_provider.h"
#include "features/cards/models/card_desk_model.h"
#include "features/cards/widgets/card_desk_delegate.h"
#include "features/cards/widgets/distribute_free_dialog.h"
#include "features/cards/widgets/sell_card_dialog.h"
#include "features/cards/widgets/summary_chip.h"
#include "widgets/floating_message.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/toast.h"
#include "widgets/view_size.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace kiv {

namespace {

constexpr QColor kDeskOrange = AppColors::deskAccent;
constexpr QColor kAvailableBlue = AppColors::deskAvailable;
constexpr QColor kSoldGreen = AppColors::deskSold;
constexpr QColor kPromoAmber = AppColors::deskPromotional;
constexpr QColor kRevenueGreen = AppColors::deskRevenue;
constexpr int kRowHeight = 52;
// The narrowest phone screen the desk is laid out for.
constexpr int kNarrowestWidth = 320;

// The statuses the status list offers, in its order: every one but available.
constexpr VoucherStatus kFilterStatuses[] = {VoucherStatus::sold, VoucherStatus::promotional, VoucherStatus::activated,
                                             VoucherStatus::expired, VoucherStatus::creditSale};

// The label has no parent yet; the layout it is added to gives it one. Plain text keeps a "<" or
// "&" in a text from being read as markup.
QLabel* label(const char* role, const QString& key = QString())
{
    auto* l = new QLabel;
    if (!key.isEmpty())
        l->setObjectName(key);
    l->setProperty("role", QString::fromLatin1(role));
    l->setTextFormat(Qt::PlainText);
    return l;
}

QString money(double value) { return DartFormat::toStringAsFixed(value, 2); }

}  // namespace

// Forwards to the model, so the status filter and the tables use the same wording.
QString ClientRegistryScreen::statusLabel(VoucherStatus status, const AppStrings& s)
{
    return CardDeskModel::statusLabel(status, s);
}

ClientRegistryScreen::ClientRegistryScreen(VoucherProvider& vouchers, InventoryController& inventory,
                                           LocaleProvider& locale, Navigator& navigator, CardSource cards,
                                           QWidget* parent)
    : QWidget(parent), m_vouchers(vouchers), m_inventory(inventory), m_locale(locale), m_cards(std::move(cards))
{
    setObjectName(QStringLiteral("client_registry_screen"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    // The inventory's registry is the source when the caller gives none. Capturing `this` is
    // sound, as m_cards is a member and goes with the screen.
    if (!m_cards)
        m_cards = [this] { return m_inventory.clientsRegistryInventory(); };

    auto* row = new QHBoxLayout(this);
    // The arrangement follows the width; a window is never held at the wide one's minimum.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new GlassNavBar(navigator, locale, NavPillar::system));
    auto* body = new QWidget;
    m_content = new QVBoxLayout(body);
    m_content->setContentsMargins(24, 20, 24, 16);
    m_content->setSpacing(16);
    buildHeader(m_content);
    buildSummary(m_content);
    buildFilters(m_content);
    buildTabs(m_content);
    row->addWidget(body, 1);

    // Connected after the build steps, because refresh() and applyTexts() use the widgets made
    // there.
    connect(&m_vouchers, &VoucherProvider::changed, this, &ClientRegistryScreen::refresh);
    connect(&m_inventory, &InventoryController::changed, this, &ClientRegistryScreen::refresh);
    connect(&m_locale, &LocaleProvider::changed, this, &ClientRegistryScreen::applyTexts);
    // Also makes the first chips, since it clears the width class and calls relayout(). The
    // relayout() that follows does nothing when the class is still the same.
    applyTexts();
    relayout();
}

// ---- building ----

void ClientRegistryScreen::buildHeader(QVBoxLayout* column)
{
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* tile = new QLabel;
    tile->setObjectName(QStringLiteral("crd_header_icon"));
    tile->setProperty("role", QStringLiteral("deskHeaderTile"));
    tile->setFixedSize(48, 48);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(MaterialIcons::icon(QStringLiteral("storefront"), kDeskOrange).pixmap(26, 26));
    header->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = label("headlineSmall", QStringLiteral("crd_title"));
    m_subtitle = label("bodyMedium", QStringLiteral("crd_subtitle"));
    // Wrapping lets the subtitle give way in a narrow window instead of setting the column's
    // width.
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    header->addLayout(texts, 1);
    column->addLayout(header);
}

void ClientRegistryScreen::buildSummary(QVBoxLayout* column)
{
    m_summaryBar = new QWidget;
    m_summaryBar->setObjectName(QStringLiteral("crd_summary"));
    // The grid stays empty here; relayout() makes the chips, whose places depend on the width.
    m_summaryGrid = new QGridLayout(m_summaryBar);
    m_summaryGrid->setContentsMargins(0, 0, 0, 0);
    m_summaryGrid->setHorizontalSpacing(0);  // the chips keep their own gap
    m_summaryGrid->setVerticalSpacing(12);
    column->addWidget(m_summaryBar);
}

void ClientRegistryScreen::buildFilters(QVBoxLayout* column)
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("crd_filters"));
    // The controls are only created in this method. relayout() places them in the grid, which is
    // why the grid is kept as a member.
    m_filterGrid = new QGridLayout(bar);
    m_filterGrid->setContentsMargins(0, 0, 0, 0);
    m_filterGrid->setHorizontalSpacing(12);
    m_filterGrid->setVerticalSpacing(10);

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("crd_search"));
    m_search->setProperty("density", QStringLiteral("compact"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(MaterialIcons::icon(QStringLiteral("search"), AppColors::onSurfaceMuted), QLineEdit::LeadingPosition);
    // textChanged also fires for setText() and clear(), and both searchChanged() and
    // resetFilters() count on that to update the query.
    connect(m_search, &QLineEdit::textChanged, this, &ClientRegistryScreen::searchChanged);

    m_statusLabel = label("labelMedium", QStringLiteral("crd_status_label"));
    m_status = new QComboBox;
    m_status->setObjectName(QStringLiteral("crd_status_filter"));
    m_status->setProperty("role", QStringLiteral("blueprintChoice"));
    m_status->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_status->setMinimumContentsLength(6);
    // `activated` is emitted for the user's choice and not for setCurrentIndex(), so moving the
    // list from code does not come back here.
    connect(m_status, &QComboBox::activated, this, [this](int index) {
        // The entry for all statuses carries -1 and the others their enum value, so a status must
        // not have a negative value.
        const int code = m_status->itemData(index).toInt();
        setStatusFilter(code < 0 ? std::nullopt : std::optional(static_cast<VoucherStatus>(code)));
    });
    m_blueprintLabel = label("labelMedium", QStringLiteral("crd_blueprint_label"));
    m_blueprint = new QComboBox;
    m_blueprint->setObjectName(QStringLiteral("crd_blueprint_filter"));
    m_blueprint->setProperty("role", QStringLiteral("blueprintChoice"));
    // The width hint follows the six characters set below and not the longest entry, so a long
    // blueprint name cannot widen the filter row.
    m_blueprint->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_blueprint->setMinimumContentsLength(6);
    connect(m_blueprint, &QComboBox::activated, this, [this](int index) {
        // The first entry has no data, so an invalid QVariant means that no blueprint filter is
        // wanted.
        const QVariant id = m_blueprint->itemData(index);
        setBlueprintFilter(id.isValid() ? std::optional(id.toString()) : std::nullopt);
    });
    m_reset = new QPushButton;
    m_reset->setObjectName(QStringLiteral("crd_reset"));
    m_reset->setProperty("variant", QStringLiteral("outlined"));
    m_reset->setProperty("density", QStringLiteral("compact"));
    m_reset->setIcon(MaterialIcons::icon(QStringLiteral("filter_alt_off"), AppColors::primary));
    connect(m_reset, &QPushButton::clicked, this, &ClientRegistryScreen::resetFilters);
    column->addWidget(bar);
}

// Builds the stack of one tab and hands its parts back through the reference parameters, so the
// same steps serve both tabs. `key` begins the object names of the stack, the empty text and the
// table, and has to differ between the tabs to keep those names apart.
QWidget* ClientRegistryScreen::buildTable(QTableView*& view, CardDeskModel*& model, QLabel*& empty,
                                          QStackedWidget*& stack, const QString& key, bool availableTab)
{
    stack = new QStackedWidget;
    stack->setObjectName(key);

    auto* emptyPage = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->addStretch(1);
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("inbox"), AppColors::neutral).pixmap(56, 56));
    icon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(icon);
    empty = label("bodyMedium", key + QStringLiteral("_empty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    emptyColumn->addWidget(empty);
    emptyColumn->addStretch(1);
    // Must be added before the table: fillTable() shows page 0 when there are no cards and page 1
    // otherwise.
    stack->addWidget(emptyPage);

    auto* card = new QFrame;
    card->setProperty("role", QStringLiteral("card"));
    auto* cardColumn = new QVBoxLayout(card);
    // One pixel on each side keeps the table from covering the frame's edge.
    cardColumn->setContentsMargins(1, 1, 1, 1);
    model = new CardDeskModel(availableTab, this);
    view = new QTableView;
    view->setObjectName(key + QStringLiteral("_table"));
    view->setModel(model);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab reaches the rows; the arrows walk them and Enter or Space sells the current card.
    view->setTabKeyNavigation(false);
    auto* delegate = new CardDeskDelegate(view);
    view->setItemDelegate(delegate);
    connect(delegate, &CardDeskDelegate::actionClicked, this, &ClientRegistryScreen::rowAction);
    // Only this delegate is remembered, because applyTexts() has to give it the texts of its
    // buttons.
    if (availableTab)
        m_availableDelegate = delegate;
    view->setShowGrid(false);
    view->setAlternatingRowColors(true);
    view->verticalHeader()->hide();
    // Every row keeps the height set below; neither the user nor a row's contents can change it.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    view->setFrameShape(QFrame::NoFrame);
    cardColumn->addWidget(view);
    stack->addWidget(card);
    return stack;
}

void ClientRegistryScreen::buildTabs(QVBoxLayout* column)
{
    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("crd_tabs"));
    m_tabs->setProperty("role", QStringLiteral("deskTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    // A narrow window shortens the labels instead of scrolling the two tabs.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideRight);
    // The tabs start without text; applyTexts() fills them in, now and after each language change.
    m_tabs->addTab(MaterialIcons::icon(QStringLiteral("inventory_2"), kDeskOrange), QString());
    m_tabs->addTab(MaterialIcons::icon(QStringLiteral("history"), kDeskOrange), QString());
    column->addWidget(m_tabs);
    m_pages = new QStackedWidget;
    m_pages->addWidget(buildTable(m_availableView, m_availableModel, m_availableEmpty, m_availableStack,
                                  QStringLiteral("crd_available"), true));
    m_pages->addWidget(buildTable(m_historyView, m_historyModel, m_historyEmpty, m_historyStack,
                                  QStringLiteral("crd_history"), false));
    // The tab's number is used directly as the page's number, so tabs and pages have to be added
    // in the same order: 0 available, 1 history.
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    column->addWidget(m_pages, 1);
}

void ClientRegistryScreen::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    // Set on the screen itself, from which child widgets without a direction of their own inherit
    // it.
    setLayoutDirection(m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    m_title->setText(s.crdCrTitle());
    m_subtitle->setText(s.crdCrSubtitle());
    m_statusLabel->setText(s.status());
    m_blueprintLabel->setText(s.crdCrBlueprint());
    m_reset->setText(s.reset());
    m_tabs->setTabText(0, s.crdCrTabAvailable());
    m_tabs->setTabText(1, s.crdCrTabHistory());
    m_availableModel->setStrings(s);
    m_historyModel->setStrings(s);
    m_availableDelegate->setTexts(s.crdCrSell(), s.crdCrSellTooltip(), s.exportFree(), s.crdCrPromoTooltip());
    m_availableEmpty->setText(s.crdCrEmptyAvailable());
    m_historyEmpty->setText(s.crdCrEmptyHistory());
    {
        // Clearing the list loses its choice, so the index is restored from m_filters, which is
        // the real state; the widget only shows it.
        const QSignalBlocker quiet(m_status);
        m_status->clear();
        m_status->addItem(s.crdCrAllStatuses(), -1);
        for (VoucherStatus status : kFilterStatuses)
            m_status->addItem(statusLabel(status, s), static_cast<int>(status));
        m_status->setCurrentIndex(m_filters.status ? m_status->findData(static_cast<int>(*m_filters.status)) : 0);
    }
    m_layoutClass.reset();  // chips and the search hint take the new texts
    relayout();
    refresh();
}

// ---- state ----

int ClientRegistryScreen::currentTab() const { return m_tabs->currentIndex(); }

// Any number other than 1 selects the first tab, so the index is always valid.
void ClientRegistryScreen::setTab(int tab) { m_tabs->setCurrentIndex(tab == 1 ? 1 : 0); }

void ClientRegistryScreen::searchChanged(const QString& text)
{
    // The query can differ from the typed text, as the rules may extract it from a pasted address;
    // filtering uses the query at once, before the field is rewritten.
    const DeskSearch search = CardSalesDeskRules::search(text);
    m_filters.query = search.query;
    refresh();
    if (search.fieldText) {
        // The pasted address gives way to its user name once this change is drawn.
        QPointer<ClientRegistryScreen> self = this;
        // The zero delay lets the current textChanged handler finish first. setText() then runs
        // searchChanged() again on the new text; the comparison avoids a needless write when the
        // field already holds it.
        QTimer::singleShot(0, this, [self, value = *search.fieldText] {
            if (self && self->m_search->text() != value)
                self->m_search->setText(value);
        });
    }
}

void ClientRegistryScreen::setStatusFilter(std::optional<VoucherStatus> status)
{
    m_filters.status = status;
    // The filter may also be set from code, so the list is moved to match; index 0 is the entry
    // for all statuses.
    const QSignalBlocker quiet(m_status);
    m_status->setCurrentIndex(status ? m_status->findData(static_cast<int>(*status)) : 0);
    refresh();
}

void ClientRegistryScreen::setBlueprintFilter(std::optional<QString> blueprintId)
{
    // m_filters is updated first, since refreshBlueprintList() takes the entry to select from it.
    m_filters.blueprintId = std::move(blueprintId);
    refreshBlueprintList();
    refresh();
}

void ClientRegistryScreen::resetFilters()
{
    m_filters.status.reset();
    m_filters.blueprintId.reset();
    {
        const QSignalBlocker quiet(m_status);
        m_status->setCurrentIndex(0);
    }
    // The other two filters are emptied before this, because clearing a filled field refreshes the
    // tables at once. An empty field emits nothing, so the refresh() below is still needed.
    m_search->clear();  // empties the query through the search
    refreshBlueprintList();
    refresh();
}

void ClientRegistryScreen::refreshBlueprintList()
{
    const AppStrings s = AppStrings::of(m_locale);
    // The list is rebuilt at every refresh, as blueprints may have been added, renamed or removed
    // since the last one.
    const QSignalBlocker quiet(m_blueprint);
    m_blueprint->clear();
    m_blueprint->addItem(s.crdCrAllBlueprints());
    for (const CardTemplate& t : m_vouchers.cardTemplates())
        m_blueprint->addItem(t.cardName, t.id);
    const int index = m_filters.blueprintId ? m_blueprint->findData(*m_filters.blueprintId) : 0;
    // An id that is not listed gives -1, which would leave the box blank; the first entry is shown
    // instead.
    m_blueprint->setCurrentIndex(std::max(0, index));
}

void ClientRegistryScreen::refresh()
{
    // One copy of the list feeds the summary and both tables, so all three describe the same
    // moment.
    const std::vector<Voucher> cards = m_cards();
    // Summarized before filtering: the chips count the whole stock and do not move with the search
    // or the lists.
    m_summary = CardSalesDeskRules::summarize(cards);
    m_available = CardSalesDeskRules::filter(cards, m_filters, true);
    m_history = CardSalesDeskRules::filter(cards, m_filters, false);
    refreshChips();
    refreshBlueprintList();
    fillTable(m_availableView, m_availableModel, m_availableStack, m_available);
    fillTable(m_historyView, m_historyModel, m_historyStack, m_history);
}

void ClientRegistryScreen::refreshChips()
{
    // The indexes below need all four chips, so nothing is written until relayout() has made them.
    if (m_chips.size() != 4)
        return;
    m_chips[0]->setValue(QString::number(m_summary.available));
    m_chips[1]->setValue(QString::number(m_summary.sold));
    m_chips[2]->setValue(QString::number(m_summary.promotional));
    m_chips[3]->setValue(money(m_summary.revenue));
}

void ClientRegistryScreen::fillTable(QTableView* view, CardDeskModel* model, QStackedWidget* stack,
                                     const std::vector<Voucher>& cards)
{
    model->setCards(cards);
    stack->setCurrentIndex(cards.empty() ? 0 : 1);
    // Wide layouts share the width among the columns. On mobile each column starts at 130 pixels
    // and can be dragged; the six columns of the available tab then take 780 pixels, so the table
    // scrolls sideways.
    view->horizontalHeader()->setSectionResizeMode(m_layoutClass == ScreenType::mobile ? QHeaderView::Interactive
                                                                                        : QHeaderView::Stretch);
    if (m_layoutClass == ScreenType::mobile)
        view->horizontalHeader()->setDefaultSectionSize(130);
}

void ClientRegistryScreen::rowAction(const QString& cardId, const QString& action)
{
    // Only the available model is asked, so a click on a card that has left that list in the
    // meantime ends here.
    const std::optional<Voucher> card = m_availableModel->card(cardId);
    if (!card)
        return;
    // The card goes into the coroutine by value, because the coroutine is still waiting for its
    // dialog when this function and its local copy are gone.
    if (action == CardDeskDelegate::kSell)
        detach(sell(*card));
    else if (action == CardDeskDelegate::kFree)
        detach(distributeFree(*card));
}

void ClientRegistryScreen::relayout()
{
    const ScreenType type = screenTypeOf(this);
    // Runs at every resize, so it stops unless the class has changed. An empty m_layoutClass
    // equals no type, which is how applyTexts() gets past this test.
    if (m_layoutClass == type)
        return;
    // Stored before the work, since fillTable() reads it in the refresh() at the end.
    m_layoutClass = type;
    const bool mobile = type == ScreenType::mobile;
    const AppStrings s = AppStrings::of(m_locale);

    // Chips: one row, or two rows of two whose second chip ends its row.
    for (SummaryChip* chip : m_chips)
        chip->deleteLater();
    // The old chips live on until the event loop deletes them; emptying the list now keeps
    // refreshChips() from writing to them.
    m_chips.clear();
    struct ChipSpec {
        QString label;
        QString icon;
        QColor colour;
    };
    // The order is fixed by refreshChips(), which writes available, sold, promotional and revenue
    // to chips 0 to 3.
    const ChipSpec specs[] = {{s.available(), QStringLiteral("inventory_2"), kAvailableBlue},
                              {s.sold(), QStringLiteral("sell"), kSoldGreen},
                              {s.crdCrPromoFree(), QStringLiteral("card_giftcard"), kPromoAmber},
                              {s.crdCrRevenue(), QStringLiteral("payments"), kRevenueGreen}};
    for (int i = 0; i < 4; ++i) {
        auto* chip = new SummaryChip(specs[i].label, QString(), specs[i].icon, specs[i].colour, mobile && i % 2 == 1);
        chip->setObjectName(QStringLiteral("crd_chip_") + QString::number(i));
        // On mobile, chip 3 goes to row 3 / 2 = 1 and column 3 % 2 = 1; on wider screens it stays
        // in row 0, column 3.
        m_summaryGrid->addWidget(chip, mobile ? i / 2 : 0, mobile ? i % 2 : i);
        m_chips.push_back(chip);
    }
    refreshChips();

    // Filters: one row (3 : 2 : 2, then Reset), or the search over the two lists over Reset.
    for (QWidget* w : {static_cast<QWidget*>(m_search), static_cast<QWidget*>(m_status),
                       static_cast<QWidget*>(m_blueprint), static_cast<QWidget*>(m_reset)})
        m_filterGrid->removeWidget(w);
    // Stretch factors belong to the grid and stay when its widgets are removed. Without this,
    // column 2 of the wide arrangement would still claim its share on mobile, where it is empty.
    for (int c = 0; c < 4; ++c)
        m_filterGrid->setColumnStretch(c, 0);
    // Both labels are hidden in either arrangement; the tool tips set below name the two lists
    // instead.
    m_statusLabel->hide();
    m_blueprintLabel->hide();
    m_search->setPlaceholderText(mobile ? s.crdCrSearchShort() : s.crdCrSearchLong());
    m_status->setToolTip(s.status());
    m_blueprint->setToolTip(s.crdCrBlueprint());
    if (mobile) {
        m_filterGrid->addWidget(m_search, 0, 0, 1, 2);
        m_filterGrid->addWidget(m_status, 1, 0);
        m_filterGrid->addWidget(m_blueprint, 1, 1);
        m_filterGrid->addWidget(m_reset, 2, 0, 1, 2);
        m_filterGrid->setColumnStretch(0, 1);
        m_filterGrid->setColumnStretch(1, 1);
        m_content->setContentsMargins(12, 12, 12, 8);
    } else {
        m_filterGrid->addWidget(m_search, 0, 0);
        m_filterGrid->addWidget(m_status, 0, 1);
        m_filterGrid->addWidget(m_blueprint, 0, 2);
        m_filterGrid->addWidget(m_reset, 0, 3);
        m_filterGrid->setColumnStretch(0, 3);
        m_filterGrid->setColumnStretch(1, 2);
        m_filterGrid->setColumnStretch(2, 2);
        m_content->setContentsMargins(24, 20, 24, 16);
    }
    m_tabs->setExpanding(mobile);
    // Sideways scrolling is needed only where fillTable() gives the columns their own widths;
    // stretched columns fit the view.
    for (QTableView* view : {m_availableView, m_historyView})
        view->setHorizontalScrollBarPolicy(mobile ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Needed even when no card has changed, because fillTable() chooses the column sizing from the
    // new class.
    refresh();
}

void ClientRegistryScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

QSize ClientRegistryScreen::minimumSizeHint() const
{
    const QSize hint = QWidget::minimumSizeHint();
    // Caps the width and never raises it: a hint of 900 becomes 320, one of 280 stays. Otherwise
    // the wide arrangement's own minimum could stop the window before it is narrow enough to
    // switch to the mobile one.
    return {std::min(hint.width(), kNarrowestWidth), hint.height()};
}

// ---- the two actions ----

QCoro::Task<void> ClientRegistryScreen::sell(Voucher card)
{
    QPointer<ClientRegistryScreen> self = this;
    // The suggested price comes from the blueprints as they are when the dialog opens; what is
    // sold is the price the dialog returns.
    const std::int64_t offered = CardSalesDeskRules::offeredPrice(m_vouchers.cardTemplates(), card.profileId);
    const AppStrings s = AppStrings::of(m_locale);
    const std::optional<double> price = co_await showSellCardDialog(this, m_locale, card, offered);
    // The screen can be destroyed while the dialog is open, so the pointer is tested before any
    // member is used. No price means no sale.
    if (!self || !price)
        co_return;
    // The desk's card id is the user name, which is what the controller marks.
    m_inventory.sellCard(card.username, *price);
    // The message takes an int, and converting a double beyond its range is undefined, so the
    // amount is capped at 2000000000. Decimals are dropped in the text only: 12.75 is shown as 12,
    // while the sale keeps the full price.
    FloatingMessages::show({s.crdCrSoldSnack(card.username, static_cast<int>(std::min(*price, 2.0e9))),
                            Toast::successColor(), Toast::kDuration, QStringLiteral("check_circle")});
}

QCoro::Task<void> ClientRegistryScreen::distributeFree(Voucher card)
{
    QPointer<ClientRegistryScreen> self = this;
    const AppStrings s = AppStrings::of(m_locale);
    const bool confirmed = co_await showDistributeFreeDialog(this, m_locale, card);
    // As in sell(), the screen may be gone by now; declining leaves the card untouched.
    if (!self || !confirmed)
        co_return;
    // `card` is the coroutine's own copy, so its user name is still there for the message even if
    // this call makes the desk refresh its lists.
    m_inventory.distributePromotionalCard(card.username);
    FloatingMessages::show(
        {s.crdCrPromoSnack(card.username), Toast::warningColor(), Toast::kDuration, QStringLiteral("card_giftcard")});
}

}  // namespace kiv
