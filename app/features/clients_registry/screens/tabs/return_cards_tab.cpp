/*
 * Takes cards back from a shop, either by quantities typed per card type or by scanning single
 * cards. Both ways follow one path: a press sets the busy flag, a detached coroutine asks for
 * confirmation, the approval guard runs or files the action, and the coroutine clears the flag and
 * reports. The selected shop, its watched inventory, the row list, the error text and the busy
 * flag are the shared state, and rebuild draws the whole tab from them. Code that changes this
 * state therefore ends in rebuild, directly or through setError or setBusy.
 */
#include "return_cards_tab.h"

#include "core/data/local/vouchers_database.h"
#include "core/data/local/watched_query.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/observability/debug_log.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/dart_format.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "features/accounts/data/approval_executors.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/screens/card_scanner_dialog.h"
#include "features/clients_registry/screens/return_confirm_dialog.h"
#include "features/clients_registry/utils/card_return_request.h"
#include "widgets/floating_approval_messages.h"
#include "widgets/floating_message.h"
#include "widgets/form_parts.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kiv {

namespace {

const QString kCardsTabTag = QStringLiteral("ReturnCardsTab");

QString fixed2(double v) { return DartFormat::toStringAsFixed(v, 2); }

// A checkable button toggles itself on a click, so pressing the active chip would uncheck it;
// rebuild, reached through setManualMode, sets both chips from m_manual again.
QPushButton* chip(const QString& key, const QString& icon)
{
    auto* button = new QPushButton;
    button->setObjectName(key);
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setProperty("variant", QStringLiteral("zoneFilter"));
    button->setIcon(MaterialIcons::icon(icon, AppColors::primary));
    return button;
}

}  // namespace

ReturnCardsTab::ReturnCardsTab(ClientsProvider& clients, RbacProvider& rbac, LocaleProvider& locale, ApprovalService& approvals,
                               AppDatabase& database, CodeSourceFactory scannerCodes, QWidget* parent)
    : QWidget(parent), m_clients(clients), m_rbac(rbac), m_locale(locale), m_approvals(approvals), m_database(database),
      m_scannerCodes(std::move(scannerCodes)),
      m_digits(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this))
{
    setObjectName(QStringLiteral("return_cards_tab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // rebuild picks the pages of the three stacks by number, so the order of the addWidget calls
    // counts: here 0 is the view-only message and 1 the form. In m_modes 0 is scanning and 1
    // manual entry; in m_manualState 0 asks for a shop, 1 holds the rows and 2 says there are no
    // cards.
    m_access = new QStackedWidget;
    outer->addWidget(m_access);

    m_viewOnly = roleLabel("emptyMessage", QStringLiteral("returns_view_only"));
    m_viewOnly->setAlignment(Qt::AlignCenter);
    m_access->addWidget(m_viewOnly);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    scroll->setWidget(body);
    m_access->addWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    m_title = roleLabel("titleMedium", QStringLiteral("returns_title"));
    m_info = roleLabel("infoBox", QStringLiteral("returns_info"));
    column->addWidget(m_title);
    column->addWidget(m_info);

    // Shop selector and the two mode chips.
    m_selector = new QBoxLayout(QBoxLayout::LeftToRight);
    QBoxLayout* selector = m_selector;
    auto* shopColumn = new QVBoxLayout;
    m_shopLabel = roleLabel("labelMedium", QStringLiteral("returns_shop_label"));
    m_shopField = new QComboBox;
    m_shopField->setObjectName(QStringLiteral("returns_shop"));
    m_shopField->setMinimumWidth(200);
    m_shopLabel->setBuddy(m_shopField);
    shopColumn->addWidget(m_shopLabel);
    shopColumn->addWidget(m_shopField);
    selector->addLayout(shopColumn, 1);
    m_scanChip = chip(QStringLiteral("returns_mode_scan"), QStringLiteral("qr_code_scanner"));
    m_manualChip = chip(QStringLiteral("returns_mode_manual"), QStringLiteral("edit_note"));
    auto* chips = new QHBoxLayout;
    chips->addWidget(m_scanChip, 1);
    chips->addWidget(m_manualChip, 1);
    selector->addLayout(chips);
    column->addLayout(selector);

    m_modes = new QStackedWidget;
    column->addWidget(m_modes, 1);

    // Scan mode.
    auto* scanCard = new QFrame;
    scanCard->setProperty("role", QStringLiteral("card"));
    auto* scanColumn = new QVBoxLayout(scanCard);
    auto* scanHead = new QHBoxLayout;
    scanHead->addWidget(iconLabel(QStringLiteral("qr_code_scanner"), AppColors::primary, 28));
    m_scanHeading = roleLabel("titleSmall", QStringLiteral("returns_scan_heading"));
    scanHead->addWidget(m_scanHeading, 1);
    scanColumn->addLayout(scanHead);
    m_scanText = roleLabel("bodyMedium", QStringLiteral("returns_scan_text"));
    scanColumn->addWidget(m_scanText);
    m_scanError = roleLabel("errorBox", QStringLiteral("returns_scan_error"));
    m_scanError->hide();
    scanColumn->addWidget(m_scanError);
    m_scan = mainButton(QStringLiteral("returns_scan"));
    m_scan->setIcon(MaterialIcons::icon(QStringLiteral("qr_code_scanner"), AppColors::surface));
    m_scan->setAutoDefault(false);
    scanColumn->addWidget(m_scan, 0, Qt::AlignTrailing);
    auto* scanPage = new QWidget;
    auto* scanPageColumn = new QVBoxLayout(scanPage);
    scanPageColumn->setContentsMargins(0, 0, 0, 0);
    scanPageColumn->addWidget(scanCard);
    scanPageColumn->addStretch(1);
    m_modes->addWidget(scanPage);

    // Manual mode: no shop, the rows, or no cards.
    m_manualState = new QStackedWidget;
    m_modes->addWidget(m_manualState);
    m_selectFirst = roleLabel("emptyMessage", QStringLiteral("returns_select_first"));
    m_selectFirst->setAlignment(Qt::AlignCenter);
    m_manualState->addWidget(m_selectFirst);
    auto* rowsPage = new QWidget;
    auto* rowsColumn = new QVBoxLayout(rowsPage);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_hint = roleLabel("warningNote", QStringLiteral("returns_hint"));
    rowsColumn->addWidget(m_hint);
    // The rows sit in a host of their own so that rebuild can hide them together while it reveals
    // several widgets.
    m_rowsHost = new QWidget;
    m_rowsHost->setObjectName(QStringLiteral("returns_rows"));
    m_grid = new QGridLayout(m_rowsHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(rowsColumn->spacing());
    // Spare width is shared two to one between the tile and the field; the chip in the third
    // column keeps its natural width.
    m_grid->setColumnStretch(0, 2);
    m_grid->setColumnStretch(1, 1);
    rowsColumn->addWidget(m_rowsHost);
    m_total = roleLabel("successBox", QStringLiteral("returns_total"));
    rowsColumn->addWidget(m_total);
    m_manualError = roleLabel("errorBox", QStringLiteral("returns_error"));
    m_manualError->hide();
    rowsColumn->addWidget(m_manualError);
    m_confirmManual = mainButton(QStringLiteral("returns_confirm_manual"));
    m_confirmManual->setIcon(MaterialIcons::icon(QStringLiteral("assignment_return"), AppColors::surface));
    m_confirmManual->setAutoDefault(false);
    rowsColumn->addWidget(m_confirmManual);
    rowsColumn->addStretch(1);
    m_manualState->addWidget(rowsPage);
    m_noCards = roleLabel("emptyMessage", QStringLiteral("returns_no_cards"));
    m_noCards->setAlignment(Qt::AlignCenter);
    m_manualState->addWidget(m_noCards);

    // activated comes from the user's choice only, not from setCurrentIndex, so refreshShops and
    // showSelectedShop do not start a new selection.
    connect(m_shopField, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            selectShop(m_shopField->itemData(index).toString());
    });
    connect(m_scanChip, &QPushButton::clicked, this, [this] { setManualMode(false); });
    connect(m_manualChip, &QPushButton::clicked, this, [this] { setManualMode(true); });
    connect(m_confirmManual, &QPushButton::clicked, this, &ReturnCardsTab::submitManual);
    connect(m_scan, &QPushButton::clicked, this, &ReturnCardsTab::openScanner);
    // rebuild runs even when the shop list is unchanged, since card prices are read from the same
    // provider.
    connect(&m_clients, &ClientsProvider::changed, this, [this] {
        refreshShops();
        rebuild();
    });
    connect(&m_rbac, &RbacProvider::changed, this, &ReturnCardsTab::rebuild);
    connect(&m_locale, &LocaleProvider::changed, this, &ReturnCardsTab::applyTexts);
    refreshShops();
    applyTexts();
}

ReturnCardsTab::~ReturnCardsTab() = default;

void ReturnCardsTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Compact below 600 wide or 640 high: the selector above the chips.
    const QSize window = this->window()->size();
    const bool compact = window.width() < 600 || window.height() < 640;
    m_selector->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

bool ReturnCardsTab::isViewOnly() const { return !m_rbac.canAct(SystemPermission::canReturnCards); }

// False until the first result has arrived, which is different from a shop that holds no cards.
bool ReturnCardsTab::hasInventory() const { return m_watch && m_watch->latest().has_value(); }

void ReturnCardsTab::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_viewOnly->setText(s.aprViewOnly());
    m_title->setText(s.returnCardsToWarehouse());
    m_info->setText(s.returnCardsInfoBanner());
    m_shopLabel->setText(s.selectShopToReturnFrom());
    m_scanChip->setText(s.scanCards());
    m_manualChip->setText(s.manualEntry());
    m_scanHeading->setText(s.barcodeQrScan());
    m_scanText->setText(s.scanBarcodeDesc());
    m_scan->setText(s.scanReturnCards());
    m_selectFirst->setText(s.selectShopFirst());
    m_hint->setText(s.enterQtyPerCard());
    m_noCards->setText(s.noCardsInInventory());
    // Parked rows are translated too, because takeRow hands them back without setting their texts
    // again.
    for (std::vector<QuantityRow>* rows : {&m_rows, &m_spareRows})
        for (QuantityRow& row : *rows) {
            row.label->setText(s.qtyToReturn());
            row.field->setAccessibleName(s.qtyToReturn() + QLatin1Char(' ') + row.cardType);
        }
    rebuild();
}

void ReturnCardsTab::refreshShops()
{
    // The holder tells of every new ledger too: the list is filled again only when the shops
    // it shows changed, not on each figure update.
    const std::shared_ptr<const std::vector<Shop>> shops = m_clients.shops();
    const auto sameEntries = [](const std::vector<Shop>& a, const std::vector<Shop>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const Shop& x, const Shop& y) { return x.id == y.id && x.name == y.name; });
    };
    // The pointer is compared first because it costs nothing; otherwise ids and names are compared
    // in order, so a renamed, added or moved shop refills the list. Keeping the new pointer lets
    // the next notification with the same list stop at the first test.
    if (m_listedShops && (shops == m_listedShops || sameEntries(*shops, *m_listedShops))) {
        m_listedShops = shops;
        return;
    }
    m_listedShops = shops;
    const QSignalBlocker quiet(m_shopField);
    m_shopField->clear();
    int current = -1;
    const QIcon icon = MaterialIcons::icon(QStringLiteral("storefront"), AppColors::onSurfaceMuted);
    for (const Shop& shop : *shops) {
        // If an id occurs twice, the first entry is taken.
        if (m_selectedShop && current < 0 && shop.id == m_selectedShop->id)
            current = m_shopField->count();
        m_shopField->addItem(icon, shop.name, shop.id);
    }
    // Adding to an empty combo box selects its first entry. Without this line the field would name
    // a shop although none is picked; -1 leaves it blank.
    m_shopField->setCurrentIndex(current);
}

void ReturnCardsTab::showSelectedShop()
{
    const QSignalBlocker quiet(m_shopField);
    // findData answers -1 for an id that is not listed, which leaves the field blank as well.
    m_shopField->setCurrentIndex(m_selectedShop ? m_shopField->findData(m_selectedShop->id) : -1);
}

// The fields are cleared first, so that quantities typed for one shop are not carried over to
// another. An id the provider does not know leaves no shop selected. The watch is changed before
// rebuild, which reads its latest result.
void ReturnCardsTab::selectShop(const QString& shopId)
{
    clearFields();
    m_selectedShop.reset();
    for (const Shop& shop : *m_clients.shops())
        if (shop.id == shopId) {
            m_selectedShop = shop;
            break;
        }
    m_error.clear();
    watchSelectedShop();
    showSelectedShop();
    rebuild();
}

// Both modes share one error text, so it is dropped on a switch; otherwise a scanning error would
// appear under the typed quantities. The quantities themselves stay.
void ReturnCardsTab::setManualMode(bool manual)
{
    m_manual = manual;
    m_error.clear();
    rebuild();
}

void ReturnCardsTab::watchSelectedShop()
{
    const QString id = m_selectedShop ? m_selectedShop->id : QString();
    // Nothing to do when the shop is already watched, or when there was no shop before and there
    // is none now.
    if (id == m_watchShopId && (m_watch || id.isEmpty()))
        return;
    // The old watch goes before the new one is made, so rebuild cannot read the former shop's
    // inventory under the new shop's name. With no shop, m_watch stays null and the code reading
    // it treats that as no inventory.
    delete m_watch;
    m_watch = nullptr;
    m_watchShopId = id;
    if (id.isEmpty())
        return;
    m_watch = VouchersDatabase(m_database).watchShopInventory(id, this);
    ++m_watches;
    m_watch->onResult(this, [this](const ShopHoldings& inventory) { onInventory(inventory); });
}

// Rows are only added here. With A at 3 and B at 0, only A gets a row. A type that later drops to
// 0 keeps its row, which rebuild hides, and quantityField then finds it, so the type does not get
// a second one when its cards come back.
void ReturnCardsTab::onInventory(const ShopHoldings& inventory)
{
    for (const auto& [type, count] : inventory)
        if (count > 0 && !quantityField(type))
            m_rows.push_back(takeRow(type));
    rebuild();
}

ReturnCardsTab::QuantityRow ReturnCardsTab::takeRow(const QString& cardType)
{
    const auto spare =
        std::find_if(m_spareRows.begin(), m_spareRows.end(), [&](const QuantityRow& row) { return row.cardType == cardType; });
    if (spare == m_spareRows.end())
        return makeRow(cardType);
    // A row is a set of pointers to widgets: copying it and erasing the spare entry leaves the
    // widgets alive. Its gridRow comes along, so rebuild need not place it again if it returns to
    // the same line.
    QuantityRow row = *spare;
    m_spareRows.erase(spare);
    return row;
}

// The tile, the row widget and the chip have no parent yet; they get one when rebuild puts them
// into the grid.
ReturnCardsTab::QuantityRow ReturnCardsTab::makeRow(const QString& cardType)
{
    const AppStrings s = AppStrings::of(m_locale);
    QuantityRow row;
    row.cardType = cardType;
    row.tile = roleLabel("bodyMedium", QStringLiteral("returns_tile_") + cardType);
    // The card type is shown as typed, even if it contains something that looks like markup.
    row.tile->setTextFormat(Qt::PlainText);
    row.tile->setWordWrap(false);
    row.row = new QWidget;
    auto* fieldColumn = new QVBoxLayout(row.row);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(2);
    auto* fieldLabel = roleLabel("labelMedium");
    row.label = fieldLabel;
    fieldLabel->setText(s.qtyToReturn());
    row.field = new QLineEdit;
    row.field->setObjectName(QStringLiteral("returns_qty_") + cardType);
    row.field->setPlaceholderText(QStringLiteral("0"));
    // Only digits can be typed, so there is no minus sign or decimal point. An empty field is
    // valid, and the length is not limited; a quantity above the stock is reported by the figures
    // in rebuild.
    row.field->setValidator(m_digits);
    row.field->setLayoutDirection(Qt::LeftToRight);
    row.field->setAccessibleName(s.qtyToReturn() + QLatin1Char(' ') + cardType);
    fieldLabel->setBuddy(row.field);
    row.error = roleLabel("fieldError", QStringLiteral("returns_max_") + cardType);
    row.error->setWordWrap(false);
    row.error->hide();
    fieldColumn->addWidget(fieldLabel);
    fieldColumn->addWidget(row.field);
    fieldColumn->addWidget(row.error);
    row.chip = roleLabel("successText", QStringLiteral("returns_chip_") + cardType);
    row.chip->setWordWrap(false);
    // Each keystroke recalculates the chip, the limit message and the total. While clearFields
    // empties the rows, m_filling holds this back.
    connect(row.field, &QLineEdit::textChanged, this, [this] {
        if (!m_filling)
            rebuild();
    });
    connect(row.field, &QLineEdit::returnPressed, this, &ReturnCardsTab::submitManual);
    return row;
}

// Rows are hidden and parked for reuse by takeRow rather than destroyed. clear() emits
// textChanged, which would run rebuild halfway through the loop, on a mix of emptied and filled
// rows; callers run rebuild themselves when their state is complete. The former flag is put back,
// not simply false, so a surrounding fill stays in force.
void ReturnCardsTab::clearFields()
{
    const bool filling = std::exchange(m_filling, true);
    for (QuantityRow& row : m_rows) {
        row.field->clear();
        row.error->hide();
        row.tile->hide();
        row.row->hide();
        row.chip->hide();
        m_spareRows.push_back(row);
    }
    m_filling = filling;
    m_rows.clear();
}

QLineEdit* ReturnCardsTab::quantityField(const QString& cardType) const
{
    for (const QuantityRow& row : m_rows)
        if (row.cardType == cardType)
            return row.field;
    // Null means the type has no active row; onInventory uses this to decide whether to add one.
    return nullptr;
}

QString ReturnCardsTab::quantityError(const QString& cardType) const
{
    for (const QuantityRow& row : m_rows)
        if (row.cardType == cardType)
            return row.error->isHidden() ? QString() : row.error->text();
    return {};
}

// The texts come in the order of m_rows. rebuild relies on it when it reads the figures of a row
// by the row's index.
std::vector<std::pair<QString, QString>> ReturnCardsTab::fieldTexts() const
{
    std::vector<std::pair<QString, QString>> texts;
    for (const QuantityRow& row : m_rows)
        texts.emplace_back(row.cardType, row.field->text());
    return texts;
}

QString ReturnCardsTab::errorText() const { return m_error; }

void ReturnCardsTab::setError(const QString& text)
{
    m_error = text;
    rebuild();
}

void ReturnCardsTab::setBusy(bool busy)
{
    m_busy = busy;
    rebuild();
}

// Draws the whole tab from the current state, so it may be called at any time and repeatedly. The
// general part comes first; the rows, the total and the confirm button follow only with a shop
// selected.
void ReturnCardsTab::rebuild()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_access->setCurrentIndex(isViewOnly() ? 0 : 1);
    m_scanChip->setChecked(!m_manual);
    m_manualChip->setChecked(m_manual);
    m_modes->setCurrentIndex(m_manual ? 1 : 0);
    // The shop cannot be changed while a return is under way.
    m_shopField->setEnabled(!m_busy);
    m_scan->setEnabled(!m_busy && m_selectedShop.has_value());
    m_scanError->setText(m_error);
    m_scanError->setVisible(!m_manual && !m_error.isEmpty());
    m_manualError->setText(m_error);
    m_manualError->setVisible(m_manual && !m_error.isEmpty());

    // Without a shop the page shown covers the rows, the total and the confirm button, so they are
    // left as they were.
    if (!m_selectedShop) {
        m_manualState->setCurrentIndex(0);
        return;
    }
    // No result yet and an empty stock are kept apart: until the first result the rows page is
    // shown, and only a known inventory without a positive count, such as A at 0, brings the "no
    // cards" page.
    const std::optional<ShopHoldings> inventory = m_watch ? m_watch->latest() : std::nullopt;
    const ShopHoldings held = inventory.value_or(ShopHoldings{});
    bool anyHeld = false;
    for (const auto& [type, count] : held)
        anyHeld = anyHeld || count > 0;
    m_manualState->setCurrentIndex(!inventory || anyHeld ? 1 : 2);

    // Recalculated on each call from the typed texts, the latest stock and the provider's current
    // prices, so a price or stock change shows without typing.
    const ManualReturnFigures figures =
        manualReturnFigures(fieldTexts(), held, [this](const QString& type) { return m_clients.getProfilePrice(type); });
    // Showing a widget inside a shown window lays out every layout above it there and then: the
    // rows a delivery brings back show while their host is hidden, so that the tab is laid out
    // once, not once per widget. Not while a field of theirs has the focus (hiding would move it).
    bool hostHidden = false;
    const bool mayHideHost = m_rowsHost->isVisible() && !m_rowsHost->isAncestorOf(focusWidget());
    // Hiding a widget, or showing one that is not hidden, is done directly. Only the first widget
    // that really has to appear hides the host, and at most once per rebuild.
    const auto reveal = [&](QWidget* widget, bool visible) {
        if (!visible || !widget->isHidden()) {
            widget->setVisible(visible);
            return;
        }
        if (mayHideHost && !hostHidden) {
            m_rowsHost->hide();
            hostHidden = true;
        }
        widget->show();
    };
    // The rows of the types the shop holds, in the inventory's order.
    int gridRow = 0;
    bool placed = false;
    std::vector<QWidget*> reading;
    for (const auto& [type, count] : held) {
        if (count < 1)
            continue;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            QuantityRow& row = m_rows[i];
            if (row.cardType != type)
                continue;
            const ManualReturnRow& f = figures.rows[i];
            row.tile->setText(type + QLatin1Char('\n') + DartFormat::doubleToString(f.unitPrice) + s.pricePerCard() +
                              QLatin1Char('\n') + s.inShopPrefix() + QLatin1Char(' ') + QString::number(count) + QLatin1Char(' ') +
                              s.pcsUnit());
            row.error->setText(QStringLiteral("Max ") + QString::number(count));
            reveal(row.error, f.over);
            // A quantity of 3 at a price of 2.5 reads −7.50. The left-to-right mark keeps the
            // minus sign before the amount in a right-to-left language.
            row.chip->setText(QString(QChar(0x200E)) + QChar(0x2212) + fixed2(double(f.quantity) * f.unitPrice));
            // The chip and the limit message exclude each other: a quantity above the stock shows
            // no value.
            reveal(row.chip, f.quantity > 0 && !f.over);
            // Placed again only when its line moved: re-adding relays out the whole grid.
            if (row.gridRow != gridRow) {
                m_grid->addWidget(row.tile, gridRow, 0);
                m_grid->addWidget(row.row, gridRow, 1);
                m_grid->addWidget(row.chip, gridRow, 2);
                row.gridRow = gridRow;
                placed = true;
            }
            reading.push_back(row.field);
            // Shown only after being placed: a widget without a parent would open as a window of
            // its own.
            reveal(row.tile, true);
            reveal(row.row, true);
            ++gridRow;
        }
    }
    if (hostHidden)
        m_rowsHost->show();
    // Reused rows keep their old place in the focus chain: Tab follows the lines as shown.
    if (placed && !reading.empty()) {
        // The chain runs from the manual chip through the fields to the confirm button. It is
        // linked from front to back, since each call puts the second widget directly behind the
        // first.
        reading.insert(reading.begin(), m_manualChip);
        reading.push_back(m_confirmManual);
        for (std::size_t i = 1; i < reading.size(); ++i)
            QWidget::setTabOrder(reading[i - 1], reading[i]);
    }
    // Rows whose type is no longer in stock are hidden but stay in m_rows with their text. The
    // limit message lies inside the row widget and disappears with it.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const auto it = held.find(m_rows[i].cardType);
        if (it == held.end() || it->second < 1) {
            m_rows[i].tile->hide();
            m_rows[i].row->hide();
            m_rows[i].chip->hide();
        }
    }
    m_total->setText(s.totalRefundValue() + QStringLiteral("   ") + fixed2(figures.value) + QLatin1Char('\n') + s.systemComputedCards());
    m_total->setVisible(figures.value > 0);
    setButtonBusy(m_confirmManual, m_busy, m_busy ? s.processing() : s.confirmManualReturn());
    // Set after setButtonBusy so that this line decides whether the button can be pressed.
    m_confirmManual->setEnabled(!m_busy && figures.canConfirm());
}

// Reached from the button and from Enter in a quantity field. Enter works even while the button is
// disabled, so the tests are made again here. An inventory that has not arrived counts as empty.
void ReturnCardsTab::submitManual()
{
    if (m_busy || !m_selectedShop)
        return;
    const ManualReturnFigures figures =
        manualReturnFigures(fieldTexts(), m_watch && m_watch->latest() ? *m_watch->latest() : ShopHoldings{},
                            [this](const QString& type) { return m_clients.getProfilePrice(type); });
    if (figures.breakdown.empty()) {
        setError(AppStrings::of(m_locale).pleaseEnterQty());
        return;
    }
    // No message here: rebuild has already disabled the button by the same test.
    if (!figures.canConfirm())
        return;
    // Busy from the press: a second press finds it set.
    setBusy(true);
    detach(runManual());
}

void ReturnCardsTab::openScanner()
{
    if (m_busy || !m_selectedShop)
        return;
    // Busy from the press until the outcome, the scanner's time included.
    setBusy(true);
    detach(scanAndReturn());
}

QCoro::Task<void> ReturnCardsTab::scanAndReturn()
{
    // The tab may be closed while the scanner is open, so this is tested before any member is used
    // again.
    QPointer<ReturnCardsTab> self = this;
    CardScannerServices services = CardScannerServices::of(m_database, m_locale);
    services.codeSource = m_scannerCodes;
    const std::optional<std::vector<ScannedCartItem>> cart =
        co_await showCardScannerDialog(this, services, m_selectedShop->id, m_selectedShop->name, true);
    if (!self)
        co_return;
    // A cancelled scanner and an empty cart both just release the tab; no error is shown.
    if (!cart || cart->empty()) {
        setBusy(false);
        co_return;
    }
    std::vector<ReturnScannedCard> cards;
    for (const ScannedCartItem& item : *cart)
        cards.push_back({item.id, item.profileName, item.price});
    // Called directly and with the busy flag still set: returnScannedCards would refuse because of
    // the flag. From here runScanned is the one that clears it.
    co_await runScanned(std::move(cards));
}

// Starts a return for cards that are already known, without the scanner; it is ignored while
// another return runs, with no cards or with no shop.
void ReturnCardsTab::returnScannedCards(std::vector<ReturnScannedCard> cards)
{
    if (m_busy || cards.empty() || !m_selectedShop)
        return;
    setBusy(true);
    detach(runScanned(std::move(cards)));
}

// Expects a selected shop and the busy flag set by submitManual. Each way out clears the flag
// again, unless the tab is gone.
QCoro::Task<void> ReturnCardsTab::runManual()
{
    const AppStrings s = AppStrings::of(m_locale);
    QPointer<ReturnCardsTab> self = this;
    // The shop and the figures are fixed before the first wait. What the user confirms is what is
    // sent, even if a new inventory or price arrives while the dialog is open.
    const Shop shop = *m_selectedShop;
    const ManualReturnFigures figures =
        manualReturnFigures(fieldTexts(), m_watch && m_watch->latest() ? *m_watch->latest() : ShopHoldings{},
                            [this](const QString& type) { return m_clients.getProfilePrice(type); });
    const double due = m_clients.shopDue(shop.id);
    // The first preview amount is passed with its sign turned: -30 reaches the dialog as 30.
    const double cash = -m_clients.previewReturnAmounts(shop.id, figures.value).first;
    const std::optional<bool> include =
        co_await showReturnConfirmDialog(this, m_locale, {shop.name, figures.count, figures.value, due, cash});
    if (!self)
        co_return;
    // No value means the dialog was cancelled. A value of false is an answer too: the return goes
    // on, but without the amounts.
    if (!include) {
        setBusy(false);
        co_return;
    }
    m_error.clear();
    const ManualCardReturn cardReturn{.cardBreakdown = figures.breakdown,
                                      .includeAmounts = *include,
                                      .shopId = shop.id,
                                      .shopName = shop.name};
    ApprovalContext context;
    context.strings = AppStrings::aprStrings(m_locale);
    context.messages = std::make_shared<FloatingApprovalMessages>();
    ClientsProvider& clients = m_clients;
    // Carries the provider's answer out of the action: a text is a refusal, no value means none
    // was given. It is shared, so the action and this coroutine both keep it alive, and it stays
    // without a value if the action does not run.
    auto refusal = std::make_shared<std::optional<QString>>();
    ApprovalOutcome outcome = ApprovalOutcome::denied;
    QString failure;
    try {
        outcome = co_await m_approvals.guard(
            std::move(context), ApprovalActions::returnCardsManual, manualReturnDescription(shop.name, figures.breakdown),
            manualReturnPayload(cardReturn), SystemPermission::canReturnCards,
            [&clients, cardReturn, refusal]() -> QCoro::Task<void> { *refusal = co_await clients.processManualReturnCards(cardReturn); },
            s.aprActReturnCards());
    } catch (...) {
        failure = exceptionText(std::current_exception());
        logLine(kCardsTabTag, QStringLiteral("manual return failed: ") + failure);
    }
    if (!self)
        co_return;
    // Only the flag is set, without setBusy, since each way below redraws the tab itself.
    m_busy = false;
    // An exception's text goes before a refusal. In both cases the shop and the typed quantities
    // stay for another try.
    if (!failure.isEmpty() || *refusal) {
        setError(failure.isEmpty() ? **refusal : failure);
        co_return;
    }
    // A denial also keeps the form as it is, but shows no error.
    if (outcome == ApprovalOutcome::denied) {
        rebuild();
        co_return;
    }
    // Only an executed return reports success here; any other outcome that is not a denial still
    // empties the form below.
    if (outcome == ApprovalOutcome::executed)
        FloatingMessages::show({s.cardsReturnedSuccess(), AppColors::success, std::chrono::milliseconds(3000), QStringLiteral("check_circle")});
    clearFields();
    // The shop is reset before watchSelectedShop, which then finds none and ends the watch.
    m_selectedShop.reset();
    m_error.clear();
    watchSelectedShop();
    showSelectedShop();
    rebuild();
}

// Like runManual, it expects a selected shop and the busy flag set. It differs in naming single
// cards by their ids.
QCoro::Task<void> ReturnCardsTab::runScanned(std::vector<ReturnScannedCard> cards)
{
    const AppStrings s = AppStrings::of(m_locale);
    QPointer<ReturnCardsTab> self = this;
    const Shop shop = *m_selectedShop;
    ScannedCardReturn cardReturn{.shopId = shop.id, .shopName = shop.name};
    std::vector<QString> types;
    // The refund adds up the prices that came with the cards, not the provider's current ones:
    // cards at 10, 10 and 25 give 45. The types are collected with one entry per card, as input
    // for the breakdown.
    for (const ReturnScannedCard& card : cards) {
        cardReturn.voucherIds.push_back(card.id);
        types.push_back(card.cardType);
        cardReturn.totalRefundValue += card.price;
    }
    cardReturn.cardBreakdown = breakdownOf(types);
    const auto n = std::int64_t(cards.size());
    const double due = m_clients.shopDue(shop.id);
    const double cash = -m_clients.previewReturnAmounts(shop.id, cardReturn.totalRefundValue).first;
    const std::optional<bool> include =
        co_await showReturnConfirmDialog(this, m_locale, {shop.name, n, cardReturn.totalRefundValue, due, cash});
    if (!self)
        co_return;
    if (!include) {
        setBusy(false);
        co_return;
    }
    // Has to be set before the guard is called, because the payload is made from cardReturn and
    // the action takes a copy of it.
    cardReturn.includeAmounts = *include;
    ApprovalContext context;
    context.strings = AppStrings::aprStrings(m_locale);
    context.messages = std::make_shared<FloatingApprovalMessages>();
    // The action captures the provider and the copied return, not the tab, so it can finish after
    // the tab is closed.
    ClientsProvider& clients = m_clients;
    ApprovalOutcome outcome = ApprovalOutcome::denied;
    QString failure;
    try {
        outcome = co_await m_approvals.guard(
            std::move(context), ApprovalActions::returnCardsScan, scanReturnDescription(shop.name, n, cardReturn.totalRefundValue),
            scanReturnPayload(cardReturn), SystemPermission::canReturnCards,
            [&clients, cardReturn]() -> QCoro::Task<void> { co_await clients.processReturnCards(cardReturn); },
            s.aprActReturnCards());
    } catch (...) {
        failure = exceptionText(std::current_exception());
        logLine(kCardsTabTag, QStringLiteral("scanned return failed: ") + failure);
    }
    if (!self)
        co_return;
    m_busy = false;
    if (!failure.isEmpty()) {
        setError(failure);
        co_return;
    }
    // The shop stays selected after a denial, but the scanned cards live only in this coroutine
    // and are not kept for another try.
    if (outcome == ApprovalOutcome::denied) {
        rebuild();
        co_return;
    }
    if (outcome == ApprovalOutcome::executed)
        FloatingMessages::show({s.scanReturnedSuccess() + QLatin1Char(' ') + QString::number(n) + QLatin1Char(' ') + s.cardsToWarehouse(),
                                AppColors::success, std::chrono::milliseconds(3000), QStringLiteral("check_circle")});
    // The form returns to no shop, as after a manual return. Quantities typed in manual mode are
    // not cleared here; selectShop does that at the next choice.
    m_selectedShop.reset();
    m_error.clear();
    watchSelectedShop();
    showSelectedShop();
    rebuild();
}

}  // namespace kiv
