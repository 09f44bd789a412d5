/*
 * Runs the sale of cards to one shop: a quantity per card type plus the amount collected now. Each
 * edit goes through recalc() and refreshRows(); a scan fills the same quantity fields through
 * applyScan(), and live stock deliveries redraw the rows. Types, rows and stock figures are
 * parallel lists matched by index. A confirm passes through processSale(), which holds the busy
 * state, into runSale(), which checks permission, plans, picks the vouchers, records, logs, closes
 * the dialog and then starts the invoice. The dialog may close during a wait, so the coroutines
 * guard it with a QPointer and keep copies of what they need.
 */
#include "unified_transact_dialog.h"

#include "core/data/local/app_database.h"
#include "core/data/local/finance_database.h"
#include "core/data/local/vouchers_database.h"
#include "core/domain/accounts/system_permission.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "core/utils/kiv_format.h"
#include "core/utils/state_error.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/services/sale_voucher_choice.h"
#include "widgets/floating_message.h"
#include "widgets/form_parts.h"
#include "widgets/show_dialog.h"
#include "widgets/view_size.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

namespace kiv {

namespace {

constexpr int kDesktopWidth = 620;

// Fixed to US English so that grouping stays the same in each app language: 1234 gives "1,234".
QString wholeCount(std::int64_t n) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(n)); }

// Qt does not re-evaluate style sheet rules when a dynamic property changes, so the style has to
// be taken off and put on again.
void repolish(QWidget* w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

}  // namespace

// Builds the form in a fixed order: service defaults, widgets, stock watch, then the first texts
// and figures. The later steps use the widgets made by the earlier ones.
UnifiedTransactDialog::UnifiedTransactDialog(UnifiedTransactServices services, Shop shop,
                                             std::vector<CardInventorySummary> cardTypes, QWidget* parent)
    : QDialog(parent), m_services(std::move(services)), m_shop(std::move(shop)), m_types(std::move(cardTypes))
{
    setUpFormDialog(this, QStringLiteral("unified_transact_dialog"));
    // Services the caller left empty get defaults on the app database. The invoice maker gets
    // none: runSale() simply ends without an invoice when it is empty.
    if (!m_services.pick)
        m_services.pick = cardPickerOf(m_services.database);
    if (!m_services.record) {
        AppDatabase& db = m_services.database;
        m_services.record = [&db](AtomicSaleArgs args) { return FinanceDatabase(db).atomicSaleRecord(std::move(args)); };
    }
    if (!m_services.scan) {
        AppDatabase& db = m_services.database;
        LocaleProvider& locale = m_services.locale;
        m_services.scan = [&db, &locale](QWidget* parent, Shop s) {
            return showCardScannerDialog(parent, CardScannerServices::of(db, locale), s.id, s.name, false);
        };
    }
    // Decided once here; the margins, icon size, banner and width below depend on it. It can be
    // true only with a parent, which the width calculation relies on.
    m_phone = parent && AndroidUi::isPhone(viewSize(parent));
    // The counts passed in stand until the first live delivery. One entry per type, in the same
    // order as m_types, because the rows read it by index.
    for (const CardInventorySummary& t : m_types)
        m_stock.push_back(t.availableCards());

    auto* column = new QVBoxLayout(this);
    const int pad = m_phone ? 14 : 22;
    column->setContentsMargins(pad, pad - 4, pad, pad - 4);
    column->setSpacing(m_phone ? 8 : 12);

    // Header: icon, shop name, owner phone and zone chip.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(iconLabel(QStringLiteral("store"), AppColors::saleAccent, m_phone ? 26 : 32));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    auto* name = roleLabel("saleTitle", QStringLiteral("transact_shop_name"));
    name->setWordWrap(false);
    // Cut to a fixed pixel width, since with word wrap off a long shop name would widen the
    // header.
    name->setText(name->fontMetrics().elidedText(m_shop.name, Qt::ElideRight, (m_phone ? 240 : 440)));
    auto* phone = roleLabel("captionMuted", QStringLiteral("transact_shop_phone"));
    phone->setText(m_shop.ownerPhone);
    // Set on the label itself, so the phone number keeps its order when applyTexts() turns the
    // dialog right to left.
    phone->setLayoutDirection(Qt::LeftToRight);
    names->addWidget(name);
    names->addWidget(phone);
    header->addLayout(names, 1);
    // No zone chip for an empty location or for the provider's marker for having none.
    if (!m_shop.location.isEmpty() && m_shop.location != ClientsProvider::kNoLocation) {
        auto* zone = roleLabel("saleZone", QStringLiteral("transact_zone"));
        zone->setWordWrap(false);
        zone->setText(m_shop.location);
        header->addWidget(zone, 0, Qt::AlignTop);
    }
    column->addLayout(header);
    if (!m_phone) {
        m_banner = roleLabel("infoBox", QStringLiteral("transact_banner"));
        column->addWidget(m_banner);
    }

    m_scan = new QPushButton;
    m_scan->setObjectName(QStringLiteral("transact_scan"));
    m_scan->setProperty("variant", QStringLiteral("saleScan"));
    m_scan->setIcon(MaterialIcons::icon(QStringLiteral("qr_code_scanner"), AppColors::saleAccent));
    // An auto-default button in a QDialog is clicked by Enter in a field. The fields already
    // confirm on Enter, so without this the scanner could open as well.
    m_scan->setAutoDefault(false);
    column->addWidget(m_scan);

    // The card types: heading row, one row per type (6 : 5 : 5 : 6).
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(m_phone ? 6 : 10);
    grid->setVerticalSpacing(m_phone ? 4 : 6);
    const int shares[] = {6, 5, 5, 6};
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, shares[c]);
    m_headType = roleLabel("saleHeading", QStringLiteral("transact_head_type"));
    m_headStock = roleLabel("saleHeading", QStringLiteral("transact_head_stock"));
    m_headQuantity = roleLabel("saleHeading", QStringLiteral("transact_head_quantity"));
    m_headTotal = roleLabel("saleHeading", QStringLiteral("transact_head_total"));
    m_headQuantity->setAlignment(Qt::AlignCenter);
    m_headTotal->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    grid->addWidget(m_headType, 0, 0);
    grid->addWidget(m_headStock, 0, 1);
    grid->addWidget(m_headQuantity, 0, 2);
    grid->addWidget(m_headTotal, 0, 3);
    // The star also accepts an empty field, so a quantity can be cleared while typing; minus signs
    // and decimal points cannot be entered.
    static const QRegularExpression digits(QStringLiteral("[0-9]*"));
    for (std::size_t i = 0; i < m_types.size(); ++i) {
        const QString key = QStringLiteral("transact_row_%1").arg(i);
        Row row{roleLabel("bodyMedium", key + QStringLiteral("_type")), roleLabel("saleStock", key + QStringLiteral("_stock")),
                new QLineEdit, roleLabel("bodyMedium", key + QStringLiteral("_total"))};
        row.name->setText(m_types[i].cardType);
        // Keeps "remaining / stock" in that order in a right-to-left language, where the two
        // figures could otherwise appear swapped.
        row.stock->setLayoutDirection(Qt::LeftToRight);
        row.quantity->setObjectName(key + QStringLiteral("_quantity"));
        row.quantity->setText(QStringLiteral("0"));
        row.quantity->setPlaceholderText(QStringLiteral("0"));
        row.quantity->setAlignment(Qt::AlignCenter);
        row.quantity->setValidator(new QRegularExpressionValidator(digits, row.quantity));
        row.quantity->setInputMethodHints(Qt::ImhDigitsOnly);
        row.total->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        // Grid row 0 holds the headings, so type 0 sits in row 1.
        const int r = int(i) + 1;
        grid->addWidget(row.name, r, 0);
        grid->addWidget(row.stock, r, 1);
        grid->addWidget(row.quantity, r, 2);
        grid->addWidget(row.total, r, 3);
        // Connected after the initial "0" is set: that change would otherwise call recalc() while
        // the revenue label does not exist yet.
        connect(row.quantity, &QLineEdit::textChanged, this, &UnifiedTransactDialog::recalc);
        connect(row.quantity, &QLineEdit::returnPressed, this, &UnifiedTransactDialog::confirm);
        m_rows.push_back(row);
    }
    if (m_types.empty()) {
        m_empty = roleLabel("captionMuted", QStringLiteral("transact_empty"));
        m_empty->setAlignment(Qt::AlignCenter);
        grid->addWidget(m_empty, 1, 0, 1, 4);
    }
    column->addLayout(grid);

    auto* revenue = new QHBoxLayout;
    m_revenueLabel = roleLabel("titleSmall", QStringLiteral("transact_revenue_label"));
    m_revenueValue = roleLabel("saleTotal", QStringLiteral("transact_revenue"));
    m_revenueValue->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    revenue->addWidget(m_revenueLabel);
    revenue->addWidget(m_revenueValue, 1);
    column->addLayout(revenue);

    m_amountLabel = roleLabel("labelMedium", QStringLiteral("transact_amount_label"));
    m_amount = new QLineEdit;
    m_amount->setObjectName(QStringLiteral("transact_amount"));
    m_amount->setText(QStringLiteral("0"));
    m_amount->setPlaceholderText(QStringLiteral("0"));
    m_amount->setLayoutDirection(Qt::LeftToRight);
    // Shapes the on-screen keyboard but does not restrict typing. The text goes to
    // UnifiedTransactRules::plan() as it stands.
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_amountLabel->setBuddy(m_amount);
    m_amountHelper = roleLabel("fieldHelper", QStringLiteral("transact_amount_helper"));
    column->addWidget(m_amountLabel);
    column->addWidget(m_amount);
    column->addWidget(m_amountHelper);
    connect(m_amount, &QLineEdit::returnPressed, this, &UnifiedTransactDialog::confirm);

    m_cancel = textButton(QStringLiteral("transact_cancel"));
    m_confirm = mainButton(QStringLiteral("transact_confirm"));
    m_confirm->setProperty("variant", QStringLiteral("saleConfirm"));
    // Same reason as for the scan button: Enter in a field reaches confirm() through returnPressed
    // and must not also click one of these.
    m_cancel->setAutoDefault(false);
    m_confirm->setAutoDefault(false);
    column->addLayout(dialogButtonRow({m_cancel, m_confirm}));

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &UnifiedTransactDialog::confirm);
    connect(m_scan, &QPushButton::clicked, this, [this] { detach(scanCards()); });
    connect(&m_services.locale, &LocaleProvider::changed, this, &UnifiedTransactDialog::applyTexts);

    // Live stock: free cards outside the online vending pool, per profile.
    auto* query = VouchersDatabase(m_services.database).watchGlobalInventory(this);
    // Rows are matched by profile name, so their order does not matter, and profiles not sold here
    // are passed over. A type missing from a delivery keeps its last figure.
    query->onResult(this, [this](const std::vector<GlobalStockRow>& rows) {
        for (const GlobalStockRow& r : rows)
            for (std::size_t i = 0; i < m_types.size(); ++i)
                if (m_types[i].cardType == r.profileName)
                    m_stock[i] = r.available;
        ++m_deliveries;
        // Stock does not enter the expected revenue, so the rows alone are redrawn and the typed
        // quantities stay.
        refreshRows();
    });

    applyTexts();
    recalc();
    // Without a parent the width is 620. On a phone it is the window less 16; on a desktop the
    // smaller of the two: a 1000 wide window gives 620, a 600 wide one 584.
    const int width = m_phone || !parent ? (parent ? parent->window()->width() - 16 : kDesktopWidth)
                                         : std::min(kDesktopWidth, parent->window()->width() - 16);
    setFixedWidth(width);
    if (!m_rows.empty())
        m_rows.front().quantity->setFocus();
    else
        m_amount->setFocus();
}

UnifiedTransactDialog::~UnifiedTransactDialog() = default;

// Null when the type is not in this dialog.
QLineEdit* UnifiedTransactDialog::quantityField(const QString& cardType) const
{
    for (std::size_t i = 0; i < m_types.size(); ++i)
        if (m_types[i].cardType == cardType)
            return m_rows[i].quantity;
    return nullptr;
}

// The total stock last known for the type, before the typed quantity is taken off; 0 for a type
// not in this dialog.
std::int64_t UnifiedTransactDialog::liveStock(const QString& cardType) const
{
    for (std::size_t i = 0; i < m_types.size(); ++i)
        if (m_types[i].cardType == cardType)
            return m_stock[i];
    return 0;
}

// One text per type in m_types order. The rules functions receive it beside m_types, so the order
// must stay the same.
QStringList UnifiedTransactDialog::quantityTexts() const
{
    QStringList texts;
    for (const Row& row : m_rows)
        texts << row.quantity->text();
    return texts;
}

// Runs at construction, on a language change and whenever the busy state changes. The confirm
// caption goes through setButtonBusy() with m_busy, so a language change during a sale does not
// lose the busy look. The banner is null on a phone and the empty note is null when there are
// types.
void UnifiedTransactDialog::applyTexts()
{
    const AppStrings s = AppStrings::of(m_services.locale);
    setLayoutDirection(m_services.locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(m_shop.name);
    if (m_banner)
        m_banner->setText(s.soldToShopBanner());
    m_scan->setText(s.scanCardsToSell());
    m_headType->setText(s.transactTypeCol());
    m_headStock->setText(s.transactInventoryCol());
    m_headQuantity->setText(s.noOfCards());
    m_headTotal->setText(s.totalAmount());
    if (m_empty)
        m_empty->setText(s.noCardsAvailable());
    m_revenueLabel->setText(s.expectedRevenue());
    m_amountLabel->setText(s.amountCollectedNow());
    m_amountHelper->setText(s.remainderDebt());
    m_cancel->setText(s.cancel());
    setButtonBusy(m_confirm, m_busy, s.confirmSale());
}

void UnifiedTransactDialog::recalc()
{
    m_revenue = UnifiedTransactRules::expectedRevenue(m_types, quantityTexts());
    m_revenueValue->setText(KivFormat::money(m_revenue));
    refreshRows();
}

// Shows what would remain after the typed quantity. With 40 in stock, 15 gives "25 / 40", 40 gives
// "0 / 40" and 45 gives "-5 / 40"; the last two are marked low. Nothing is clamped or refused
// here.
void UnifiedTransactDialog::refreshRows()
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        const std::int64_t quantity = UnifiedTransactRules::quantityOf(row.quantity->text());
        const std::int64_t remaining = m_stock[i] - quantity;
        row.stock->setText(wholeCount(remaining) + QStringLiteral(" / ") + wholeCount(m_stock[i]));
        // Repolishes when the mark flips, not on each keystroke. An unset property reads as false,
        // so a row that starts with stock left needs no repolish.
        if (row.stock->property("low").toBool() != (remaining <= 0)) {
            row.stock->setProperty("low", remaining <= 0);
            repolish(row.stock);
        }
        row.total->setText(KivFormat::money(double(quantity) * m_types[i].price));
    }
}

// Takes over the scanned cards and the new quantity texts together. m_scanned is replaced, not
// added to, and is later handed to resolveVoucherIds() with the planned quantities.
void UnifiedTransactDialog::applyScan(const std::vector<ScannedCartItem>& cart)
{
    const UnifiedTransactRules::ScanApplied applied = UnifiedTransactRules::applyScan(m_types, quantityTexts(), cart);
    m_scanned = applied.scanned;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // Without the blocker each setText() would run recalc() on a half-updated set of rows; one
        // call after the loop covers them all.
        const QSignalBlocker quiet(m_rows[i].quantity);
        m_rows[i].quantity->setText(applied.texts[qsizetype(i)]);
    }
    recalc();
}

QCoro::Task<void> UnifiedTransactDialog::scanCards()
{
    QPointer<UnifiedTransactDialog> self = this;
    // A copy in the coroutine frame, so the function object outlives the dialog if that closes
    // while the scanner is open.
    auto scan = m_services.scan;
    const std::optional<std::vector<ScannedCartItem>> cart = co_await scan(this, m_shop);
    // No cart leaves quantities and earlier scans as they were. The null check comes first because
    // `this` may be gone.
    if (!self || !cart)
        co_return;
    applyScan(*cart);
}

void UnifiedTransactDialog::confirm()
{
    // The task runs at once up to its first wait, so m_busy is already set when a second click or
    // Enter arrives.
    if (m_busy || m_types.empty())
        return;
    detach(processSale());
}

// Wraps runSale() so that the busy state ends on refusal, failure and success alike. An exception
// is held until the button is restored, then passed on.
QCoro::Task<void> UnifiedTransactDialog::processSale()
{
    QPointer<UnifiedTransactDialog> self = this;
    m_busy = true;
    applyTexts();
    std::exception_ptr error;
    try {
        co_await runSale();
    } catch (...) {
        error = std::current_exception();
    }
    // After a successful sale the dialog is already hidden, so its button is left alone.
    if (self && self->isVisible()) {
        m_busy = false;
        applyTexts();
    }
    if (error)
        std::rethrow_exception(error);
}

// Returns early on each refusal with a floating message, leaving the dialog and its entries in
// place for another try.
QCoro::Task<void> UnifiedTransactDialog::runSale()
{
    QPointer<UnifiedTransactDialog> self = this;
    const AppStrings s = AppStrings::of(m_services.locale);
    RbacProvider& rbac = m_services.rbac;
    if (!rbac.canAct(SystemPermission::canSellCards)) {
        FloatingMessages::show({s.aprNoPermission(), AppColors::danger, std::chrono::milliseconds(4000), QStringLiteral("block")});
        co_return;
    }
    const auto planned = UnifiedTransactRules::plan(m_types, quantityTexts(), m_amount->text());
    if (const SaleRefusal* refusal = std::get_if<SaleRefusal>(&planned)) {
        // An empty sale is a mild warning; the other refusals show in the danger colour.
        const QColor colour = *refusal == SaleRefusal::nothingToDo ? AppColors::warning : AppColors::danger;
        FloatingMessages::show({UnifiedTransactRules::refusalText(s, *refusal), colour, std::chrono::milliseconds(4000),
                                QStringLiteral("error")});
        co_return;
    }
    const SalePlan plan = std::get<SalePlan>(planned);
    // What the rest needs, kept apart from the dialog, which may close during the waits.
    const Shop shop = m_shop;
    const std::vector<CardInventorySummary> types = m_types;
    const auto record = m_services.record;
    const auto invoice = m_services.invoice;
    // Copied before the first wait, so the log and the invoice name the user who started the sale
    // even if the active user changes meanwhile.
    const SystemUser actor = rbac.activeUser();
    const bool owner = rbac.isOwner();

    const SaleVoucherChoice choice = co_await resolveVoucherIds(plan.quantities, m_scanned, m_services.pick);
    // Too few cards of a type ends the sale here, before anything is recorded.
    if (choice.shortfall) {
        if (self)
            FloatingMessages::show({UnifiedTransactRules::insufficientText(s, choice.shortfall->cardType, choice.shortfall->requested,
                                                                          choice.shortfall->found),
                                    AppColors::dangerDeep, std::chrono::milliseconds(5000), QStringLiteral("error")});
        co_return;
    }
    // Read once, so the sale record and the invoice carry the same time. The sale id is new on
    // each attempt.
    const QDateTime date = clock().now();
    AtomicSaleArgs args = UnifiedTransactRules::saleRecord(plan, shop, QUuid::createUuid().toString(QUuid::WithoutBraces), date,
                                                           choice.ids);
    try {
        co_await record(std::move(args));
    } catch (...) {
        // The failure is reported here and not passed on, so processSale() sees a normal end. The
        // return also skips the log entry and the invoice.
        if (self)
            FloatingMessages::show({s.saleFailedRolledBack() + QLatin1Char(' ') + exceptionText(std::current_exception()),
                                    AppColors::dangerDeep, std::chrono::milliseconds(6000), QStringLiteral("error")});
        co_return;
    }
    // A delegate's recorded sale is logged whether or not the dialog is still open.
    if (!owner)
        rbac.logDelegatedAction(QStringLiteral("SELL_CARDS"), SystemModule::clients, LogSeverity::success,
                                UnifiedTransactRules::delegatedDetails(shop.name, plan), actor.id, actor.displayName);
    // A dialog closed meanwhile gets no confirmation and no invoice, though the sale stays
    // recorded. isVisible() is reached only while the dialog still exists.
    if (!self || !isVisible())
        co_return;
    const InvoicePayload payload = UnifiedTransactRules::invoicePayload(plan, types, shop, actor.displayName, date);
    // From here on the code uses locals alone, since the dialog may be deleted once it has closed.
    accept();
    FloatingMessages::show({UnifiedTransactRules::confirmationText(s, shop.name, plan), AppColors::saleAccent,
                            std::chrono::milliseconds(5000), QStringLiteral("check_circle")});
    if (!invoice)
        co_return;
    // The lambda captures nothing on purpose: captures live in the lambda object, which is gone
    // after this statement, while parameters are copied into the coroutine frame. Detached, so the
    // sale's task ends without waiting for the invoice.
    detach([](auto make, InvoicePayload p, QString okText) -> QCoro::Task<void> {
        const std::optional<QString> file = co_await make(std::move(p));
        // No file name means no invoice was saved, so no message appears.
        if (!file)
            co_return;
        FloatingMessages::show({QStringLiteral("📄 Invoice saved: ") + QFileInfo(*file).fileName(), AppColors::registryTeal,
                                std::chrono::milliseconds(6000), QStringLiteral("picture_as_pdf"), {}, okText, [] {}});
    }(invoice, payload, QStringLiteral("OK")));
}

// Finishes when the dialog closes. The accepted or rejected result is dropped, so a caller cannot
// tell a sale from a cancel. The arguments are taken by value because a coroutine may outlive the
// caller's own variables.
QCoro::Task<void> showUnifiedTransactDialog(QWidget* parent, UnifiedTransactServices services, Shop shop,
                                            std::vector<CardInventorySummary> cardTypes)
{
    auto* dialog = new UnifiedTransactDialog(std::move(services), std::move(shop), std::move(cardTypes), parent);
    co_await showDialog<bool, UnifiedTransactDialog>(dialog, [](UnifiedTransactDialog&, int result) -> std::optional<bool> {
        return result == QDialog::Accepted;
    });
}

}  // namespace kiv
