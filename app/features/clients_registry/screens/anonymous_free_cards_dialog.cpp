/*
 * Shows the form for giving out free cards, with or without a shop, and sends it to the clients
 * provider. Quantities are typed or filled in by a scan, and recalc() derives the amounts from the
 * fields on each change. confirm() locks the form and starts runDistribution(), which sends a
 * request() made from the current entries and then either closes the dialog or unlocks it with a
 * message. The chosen shop decides whether notes are marked as required. The scanner, the picker
 * and the distribution are coroutines that may outlive the dialog, so each holds a QPointer to it
 * and checks it after waiting.
 */
#include "anonymous_free_cards_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/dart_format.h"
#include "core/utils/detach.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/models/shop_picker_model.h"
#include "features/clients_registry/screens/shop_picker_dialog.h"
#include "widgets/floating_message.h"
#include "widgets/form_parts.h"
#include "widgets/show_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kiv {

namespace {

// A figure inside an Arabic sentence keeps its own direction.
QString cardsDialogIsolated(const QString& text, bool rtl) { return rtl ? QChar(0x2066) + text + QChar(0x2069) : text; }

// Makes the style sheet look at the widget's dynamic properties again; setting a property alone
// does not change its appearance.
void repolish(QWidget* w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

}  // namespace

// Builds one table row for each card type given, once; types and prices do not change while the
// dialog is open. The phone flag picks tighter margins, smaller titles and a nearly full-width
// window. Texts are left to applyTexts().
AnonymousFreeCardsDialog::AnonymousFreeCardsDialog(ClientsProvider& clients, LocaleProvider& locale, CardScannerServices scanner,
                                                   std::vector<CardInventorySummary> cardTypes, bool phone, QWidget* parent)
    : QDialog(parent), m_clients(clients), m_locale(locale), m_scanner(std::move(scanner)), m_phone(phone)
{
    setUpFormDialog(this, QStringLiteral("afc_dialog"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // Lets the body follow the width of the scroll area, while a form taller than the window
    // scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    scroll->setWidget(body);
    outer->addWidget(scroll);
    auto* column = new QVBoxLayout(body);
    const int gap = phone ? 8 : 12;
    column->setContentsMargins(phone ? 14 : 24, phone ? 14 : 20, phone ? 14 : 24, phone ? 12 : 18);
    column->setSpacing(gap);

    // Header.
    auto* head = new QHBoxLayout;
    head->addWidget(iconLabel(QStringLiteral("card_giftcard"), AppColors::freeCardsDistributed, 28));
    auto* titles = new QVBoxLayout;
    m_title = roleLabel(phone ? "titleMedium" : "titleLarge", QStringLiteral("afc_title"));
    m_subtitle = roleLabel("captionMuted", QStringLiteral("afc_subtitle"));
    m_subtitle->setVisible(!phone);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    head->addLayout(titles, 1);
    column->addLayout(head);

    // Shop field.
    m_shopLabel = roleLabel("labelMedium", QStringLiteral("afc_shop_label"));
    column->addWidget(m_shopLabel);
    auto* shopRow = new QHBoxLayout;
    shopRow->setSpacing(4);
    m_shopField = new QPushButton;
    m_shopField->setObjectName(QStringLiteral("afc_shop_field"));
    m_shopField->setIcon(MaterialIcons::icon(QStringLiteral("storefront"), AppColors::onSurfaceMuted));
    m_shopField->setProperty("variant", QStringLiteral("zoneFilter"));
    // Auto-default is switched off on the push buttons, here and below, because QDialog would
    // click one on Enter, while Enter in a quantity field is meant to confirm.
    m_shopField->setAutoDefault(false);
    m_shopClear = new QToolButton;
    m_shopClear->setObjectName(QStringLiteral("afc_shop_clear"));
    m_shopClear->setProperty("role", QStringLiteral("dialogClose"));
    m_shopClear->setIcon(MaterialIcons::icon(QStringLiteral("close"), AppColors::onSurfaceMuted));
    shopRow->addWidget(m_shopField, 1);
    shopRow->addWidget(m_shopClear);
    column->addLayout(shopRow);
    m_shopHelper = roleLabel("fieldHelper", QStringLiteral("afc_shop_helper"));
    column->addWidget(m_shopHelper);

    // Scan button, with the number of scanned cards.
    auto* scanRow = new QHBoxLayout;
    m_scan = new QPushButton;
    m_scan->setObjectName(QStringLiteral("afc_scan"));
    m_scan->setProperty("variant", QStringLiteral("zoneFilter"));
    m_scan->setIcon(MaterialIcons::icon(QStringLiteral("qr_code_scanner"), AppColors::primary));
    m_scan->setAutoDefault(false);
    m_scanBadge = roleLabel("zoneBadge", QStringLiteral("afc_scan_badge"));
    m_scanBadge->setAlignment(Qt::AlignCenter);
    m_scanBadge->setMinimumWidth(28);
    // Shown by takeScannedCards() once a scan has brought at least one card.
    m_scanBadge->hide();
    scanRow->addWidget(m_scan, 1);
    scanRow->addWidget(m_scanBadge);
    column->addLayout(scanRow);

    // Card table.
    auto* table = new QGridLayout;
    table->setHorizontalSpacing(gap);
    table->setVerticalSpacing(6);
    for (int c = 0; c < 3; ++c)
        table->setColumnStretch(c, 1);
    m_typeHeading = roleLabel("labelMedium", QStringLiteral("afc_type_heading"));
    m_qtyHeading = roleLabel("labelMedium", QStringLiteral("afc_qty_heading"));
    m_amountHeading = roleLabel("labelMedium", QStringLiteral("afc_amount_heading"));
    m_qtyHeading->setAlignment(Qt::AlignCenter);
    m_amountHeading->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    table->addWidget(m_typeHeading, 0, 0);
    table->addWidget(m_qtyHeading, 0, 1);
    table->addWidget(m_amountHeading, 0, 2);
    // One validator serves all quantity fields and belongs to the dialog. The pattern refuses
    // signs, points and letters but accepts an empty text, so a field can be cleared before typing
    // a new number.
    const auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    int r = 1;
    for (const CardInventorySummary& entry : cardTypes) {
        // Sets the type and the price; the widget pointers follow below, before the row is copied
        // into m_rows.
        Row row{entry.cardType, entry.price};
        row.name = new QLabel(entry.cardType);
        row.name->setObjectName(QStringLiteral("afc_name_") + entry.cardType);
        row.name->setWordWrap(false);
        row.name->setMinimumWidth(40);
        row.quantity = new QLineEdit(QStringLiteral("0"));
        row.quantity->setObjectName(QStringLiteral("afc_qty_") + entry.cardType);
        row.quantity->setValidator(digits);
        row.quantity->setAlignment(Qt::AlignCenter);
        row.quantity->setPlaceholderText(QStringLiteral("0"));
        row.quantity->setInputMethodHints(Qt::ImhDigitsOnly);
        // Digits are entered left to right, also in a right-to-left layout.
        row.quantity->setLayoutDirection(Qt::LeftToRight);
        row.amount = new QLabel;
        row.amount->setObjectName(QStringLiteral("afc_amount_") + entry.cardType);
        row.amount->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        table->addWidget(row.name, r, 0);
        table->addWidget(row.quantity, r, 1);
        table->addWidget(row.amount, r, 2);
        // Connected after the field has its initial "0", so no recalculation runs while the table
        // is half built. textChanged also fires for setText(), so counts filled in by a scan
        // update the amounts too.
        connect(row.quantity, &QLineEdit::textChanged, this, &AnonymousFreeCardsDialog::recalc);
        connect(row.quantity, &QLineEdit::returnPressed, this, &AnonymousFreeCardsDialog::confirm);
        m_rows.push_back(row);
        ++r;
    }
    column->addLayout(table);
    // The label exists only for an empty list, which is why applyTexts() tests it first.
    if (m_rows.empty()) {
        m_noCards = roleLabel("emptyMessage", QStringLiteral("afc_no_cards"));
        m_noCards->setAlignment(Qt::AlignCenter);
        column->addWidget(m_noCards);
    }

    // Total bar.
    auto* total = new QHBoxLayout;
    m_totalLabel = roleLabel("titleSmall", QStringLiteral("afc_total_label"));
    m_totalFigure = roleLabel(phone ? "titleSmall" : "titleMedium", QStringLiteral("afc_total"));
    m_totalFigure->setLayoutDirection(Qt::LeftToRight);
    total->addWidget(m_totalLabel, 1);
    total->addWidget(m_totalFigure);
    column->addLayout(total);

    // Notes.
    m_notesLabel = roleLabel("labelMedium", QStringLiteral("afc_notes_label"));
    column->addWidget(m_notesLabel);
    m_notes = new QPlainTextEdit;
    m_notes->setObjectName(QStringLiteral("afc_notes"));
    // Tab moves on to the next control and does not put a tab character into the notes.
    m_notes->setTabChangesFocus(true);
    const int line = m_notes->fontMetrics().lineSpacing();
    // Room for two lines of text: with a line spacing of 16 the height is 2 × 16 + 18 = 50.
    m_notes->setFixedHeight(2 * line + 18);
    m_notesLabel->setBuddy(m_notes);
    column->addWidget(m_notes);
    m_notesError = roleLabel("fieldError", QStringLiteral("afc_notes_error"));
    m_notesError->hide();
    column->addWidget(m_notesError);
    m_notesHelper = roleLabel("fieldHelper", QStringLiteral("afc_notes_helper"));
    column->addWidget(m_notesHelper);
    column->addStretch(1);

    m_cancel = textButton(QStringLiteral("afc_cancel"));
    m_confirm = mainButton(QStringLiteral("afc_confirm"));
    m_confirm->setIcon(MaterialIcons::icon(QStringLiteral("card_giftcard"), AppColors::surface));
    m_cancel->setAutoDefault(false);
    m_confirm->setAutoDefault(false);
    column->addLayout(dialogButtonRow({m_cancel, m_confirm}));

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &AnonymousFreeCardsDialog::confirm);
    connect(m_shopField, &QPushButton::clicked, this, [this] { detach(openShopPicker()); });
    connect(m_scan, &QPushButton::clicked, this, [this] { detach(openScanner()); });
    connect(m_shopClear, &QToolButton::clicked, this, [this] {
        // A shop must not be taken away while a distribution is running.
        if (!m_processing)
            setSelectedShop(std::nullopt);
    });
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        // Typing removes the error. The flag is tested first so that the notes are not restyled on
        // each keystroke.
        if (m_commentError) {
            m_commentError = false;
            refreshNotes();
        }
    });
    connect(&m_locale, &LocaleProvider::changed, this, &AnonymousFreeCardsDialog::applyTexts);
    applyTexts();
    // Gives the amounts and the total their first texts, since the connections above have not
    // fired yet.
    recalc();
    if (parent) {
        const QSize window = parent->window()->size();
        // On a phone the window's width less 16. Otherwise at most 608: a window 1200 wide gives
        // 608, one 500 wide gives 484.
        const int width = phone ? window.width() - 16 : std::min(560 + 48, window.width() - 16);
        // As tall as the content asks for, but kept within the window; the scroll area takes up
        // the rest.
        resize(width, std::min(window.height() - 16, body->sizeHint().height() + 8));
    }
    // front() needs at least one row, and the table may be empty.
    if (!m_rows.empty())
        m_rows.front().quantity->setFocus();
}

// Sets the fixed texts itself and leaves those that depend on the chosen shop to the two refresh
// methods, so a language change keeps the current choice and any shown error.
void AnonymousFreeCardsDialog::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    setLayoutDirection(m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(s.crdAfcTitle());
    m_title->setText(s.crdAfcTitle());
    m_subtitle->setText(s.crdAfcSubtitle());
    m_shopLabel->setText(s.crdAfcShopLabel());
    m_shopClear->setToolTip(s.crdClear());
    m_shopClear->setAccessibleName(s.crdClear());
    m_shopHelper->setText(s.crdAfcShopHelper());
    m_scan->setText(s.scanCardsToDistribute());
    m_typeHeading->setText(s.crdAfcCardTypeCol());
    m_qtyHeading->setText(s.crdAfcQtyCol());
    m_amountHeading->setText(s.amount());
    if (m_noCards)
        m_noCards->setText(s.crdAfcNoCards());
    m_totalLabel->setText(s.totalAmount());
    m_notes->setPlaceholderText(s.crdAfcNotesHint());
    m_notesError->setText(s.crdAfcCommentRequired());
    m_cancel->setText(s.cancel());
    // Passes the running state, so a language change during a distribution keeps the button busy.
    setButtonBusy(m_confirm, m_processing, s.crdAfcConfirm());
    refreshShopField();
    refreshNotes();
}

// Shows either the shop's name in bold with the clear button, or the hint with the helper line
// below. The "chosen" property is there for the style sheet and takes effect through repolish().
void AnonymousFreeCardsDialog::refreshShopField()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_shopField->setText(m_selectedShop ? m_selectedShop->name : s.crdAfcShopHint());
    m_shopField->setProperty("chosen", m_selectedShop.has_value());
    QFont f = m_shopField->font();
    f.setBold(m_selectedShop.has_value());
    m_shopField->setFont(f);
    repolish(m_shopField);
    m_shopClear->setVisible(m_selectedShop.has_value());
    m_shopHelper->setVisible(!m_selectedShop);
}

// Marks the notes as required while no shop is chosen. The error and the helper text take turns,
// so one of them is shown at a time.
void AnonymousFreeCardsDialog::refreshNotes()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_notesLabel->setText(m_selectedShop ? s.crdAfcNotes() : s.crdAfcNotesRequired());
    m_notesHelper->setText(m_selectedShop ? s.crdAfcNotesHelper() : s.crdAfcNotesHelperRequired());
    m_notesError->setVisible(m_commentError);
    m_notesHelper->setVisible(!m_commentError);
    m_notes->setProperty("error", m_commentError);
    repolish(m_notes);
}

// Used for both choosing and clearing, so the shop field and the wording of the notes change
// together. It leaves m_commentError as it is.
void AnonymousFreeCardsDialog::setSelectedShop(std::optional<Shop> shop)
{
    m_selectedShop = std::move(shop);
    refreshShopField();
    refreshNotes();
}

// Reads all fields anew and keeps no running sum, so the order of edits does not matter. It parses
// with freeCardsQuantity() as request() does, so the amounts shown and the quantities sent agree.
// A quantity of 3 at a price of 500 shows 1500 in its row.
void AnonymousFreeCardsDialog::recalc()
{
    std::vector<FreeCardsLine> lines;
    for (const Row& row : m_rows) {
        const int quantity = freeCardsQuantity(row.quantity->text());
        lines.push_back({row.cardType, row.price, quantity});
        row.amount->setText(DartFormat::toStringAsFixed(double(quantity) * row.price, 0));
    }
    m_totalValue = freeCardsTotal(lines);
    m_totalFigure->setText(DartFormat::toStringAsFixed(m_totalValue, 2));
}

QLineEdit* AnonymousFreeCardsDialog::quantityField(const QString& cardType) const
{
    for (const Row& row : m_rows)
        if (row.cardType == cardType)
            return row.quantity;
    // Null for a card type that has no row in the table; callers must test for it.
    return nullptr;
}

int AnonymousFreeCardsDialog::scannedCount() const
{
    int n = 0;
    // Looping over a QHash gives its values, here the list of card ids of each type.
    for (const auto& ids : m_scannedIdsByType)
        n += int(ids.size());
    return n;
}

// Groups the cart by card type and puts each group's size into that type's field. A cart of A, B,
// A gives A the ids of two cards and B one, sets the fields to 2 and 1, and the badge shows 3.
void AnonymousFreeCardsDialog::takeScannedCards(const std::vector<ScannedCartItem>& cart)
{
    // The cards of an earlier scan are dropped; each scanned type's field takes its count. The
    // value stays the card type's price, whatever the cart says.
    QHash<QString, std::vector<std::int64_t>> byType;
    // A QHash has no fixed order, so the types are also kept in the order they first appear in the
    // cart.
    std::vector<QString> order;
    for (const ScannedCartItem& item : cart) {
        if (!byType.contains(item.profileName))
            order.push_back(item.profileName);
        byType[item.profileName].push_back(item.id);
    }
    m_scannedIdsByType = byType;
    for (const QString& type : order)
        if (QLineEdit* field = quantityField(type))
            field->setText(QString::number(byType.value(type).size()));
    const int scanned = scannedCount();
    m_scanBadge->setText(QString::number(scanned));
    // An empty cart gives 0 and hides the badge again.
    m_scanBadge->setVisible(scanned > 0);
    recalc();
}

QCoro::Task<void> AnonymousFreeCardsDialog::openScanner()
{
    QPointer<AnonymousFreeCardsDialog> self = this;
    const QString shopId = m_selectedShop ? m_selectedShop->id : QString();
    // Without a shop the scanner gets an empty id and this dialog's title in place of the shop's
    // name.
    const QString shopName = m_selectedShop ? m_selectedShop->name : AppStrings::of(m_locale).crdAfcTitle();
    const std::optional<std::vector<ScannedCartItem>> cart = co_await showCardScannerDialog(this, m_scanner, shopId, shopName, false);
    // The dialog may have been deleted while the scanner was open. No cart at all leaves the
    // earlier scan and its quantities standing, unlike an empty cart, which replaces the scanned
    // ids.
    if (!self || !cart)
        co_return;
    takeScannedCards(*cart);
}

// Copies the entries out of the widgets, so the request does not depend on the dialog afterwards.
// Rows with a quantity of 0 are included, in table order; whether anything was entered comes back
// as the outcome's kind.
FreeCardsRequest AnonymousFreeCardsDialog::request() const
{
    FreeCardsRequest request;
    for (const Row& row : m_rows)
        request.lines.push_back({row.cardType, row.price, freeCardsQuantity(row.quantity->text())});
    request.shop = m_selectedShop;
    request.notes = m_notes->toPlainText();
    request.scannedIdsByType = m_scannedIdsByType;
    return request;
}

void AnonymousFreeCardsDialog::confirm()
{
    // Enter in a quantity field calls this too and is not stopped by the disabled button, so the
    // flag has to be tested.
    if (m_processing)
        return;
    // Set before the run's first wait, so that a second press finds it.
    m_processing = true;
    setButtonBusy(m_confirm, true, AppStrings::of(m_locale).crdAfcConfirm());
    m_confirm->setEnabled(false);
    m_shopField->setEnabled(false);
    m_shopClear->setEnabled(false);
    detach(runDistribution());
}

// Waits for the provider, unlocks the form and turns the outcome into a message. Strings and
// direction are taken before the wait, so the messages keep the language in which the distribution
// was started.
QCoro::Task<void> AnonymousFreeCardsDialog::runDistribution()
{
    const AppStrings s = AppStrings::of(m_locale);
    const bool rtl = m_locale.isRTL();
    QPointer<AnonymousFreeCardsDialog> self = this;
    ClientsProvider& clients = m_clients;
    FreeCardsOutcome outcome;
    try {
        // request() is evaluated before the wait starts, so edits made in the meantime do not
        // change what is sent.
        outcome = co_await clients.distributeFreeCards(request());
    } catch (...) {
        // Unlocks the form if the dialog still exists, then passes the exception on; without this
        // the form would stay locked after a failure.
        if (self) {
            m_processing = false;
            m_confirm->setEnabled(true);
            m_shopField->setEnabled(true);
            m_shopClear->setEnabled(true);
            setButtonBusy(m_confirm, false, s.crdAfcConfirm());
        }
        throw;
    }
    // Closed meanwhile: the distribution is stored, nothing is shown.
    if (!self || !isVisible())
        co_return;
    // Done before the outcome is looked at: all outcomes but a completed distribution leave the
    // dialog open for another try.
    m_processing = false;
    m_confirm->setEnabled(true);
    m_shopField->setEnabled(true);
    m_shopClear->setEnabled(true);
    setButtonBusy(m_confirm, false, s.crdAfcConfirm());

    using K = FreeCardsOutcome::Kind;
    switch (outcome.kind) {
    case K::noQuantity:
        FloatingMessages::show({s.crdAfcEnterQty(), AppColors::plainMessage, std::chrono::milliseconds(3000), {}});
        break;
    case K::commentRequired:
        // Shown at the notes field and not as a floating message. It goes away when the user types
        // notes or picks a shop.
        m_commentError = true;
        refreshNotes();
        break;
    case K::shortfall:
        // Names the card type that falls short with both figures, for example 5 requested and 2
        // available.
        FloatingMessages::show({QStringLiteral("⚠️ ") + s.insufficientCards() + QStringLiteral(" \"") + outcome.cardType +
                                    QStringLiteral("\". ") + s.requested() + QStringLiteral(": ") +
                                    cardsDialogIsolated(QString::number(outcome.requested), rtl) + QStringLiteral(", ") + s.available() +
                                    QStringLiteral(": ") + cardsDialogIsolated(QString::number(outcome.found), rtl) + QStringLiteral("."),
                                AppColors::freeCardsFailed, std::chrono::milliseconds(5000), QStringLiteral("error")});
        break;
    case K::failed:
        FloatingMessages::show(
            {s.crdAfcFailed(outcome.error), AppColors::freeCardsFailed, std::chrono::milliseconds(6000), QStringLiteral("error")});
        break;
    case K::distributed: {
        QStringList parts;
        // Gives one part per card type, joined by bars: 3 of A and 2 of B read "3× A | 2× B".
        for (const auto& [type, quantity] : outcome.quantities)
            parts << cardsDialogIsolated(QString::number(quantity), rtl) + QStringLiteral("× ") + type;
        const QString text = s.crdAfcDistributed(parts.join(QStringLiteral(" | ")), outcome.recipient, true, outcome.cardCount,
                                                 DartFormat::toStringAsFixed(outcome.totalValue, 2));
        // The text is complete by now, and the lines after closing use locals alone.
        accept();
        FloatingMessages::show({text, AppColors::freeCardsDistributed, std::chrono::milliseconds(5000), QStringLiteral("card_giftcard")});
        break;
    }
    }
}

// Lets the user pick a shop and takes it over. Leaving the picker without a choice keeps the shop
// chosen before.
QCoro::Task<void> AnonymousFreeCardsDialog::openShopPicker()
{
    // m_picking keeps a second press from opening another picker over the first; the form is also
    // closed to changes during a distribution.
    if (m_processing || m_picking)
        co_return;
    m_picking = true;
    QPointer<AnonymousFreeCardsDialog> self = this;
    // Sorts a copy, so the provider's own list keeps its order.
    std::vector<Shop> shops = ShopPickerModel::sortedByName(*m_clients.shops());
    const std::optional<Shop> picked =
        co_await showShopPickerDialog(this, m_locale, std::move(shops), m_selectedShop ? m_selectedShop->id : QString());
    // Checked before m_picking is written, since that is a member of the dialog.
    if (!self)
        co_return;
    // Reset before the choice is tested; otherwise leaving the picker without one would block it
    // from then on.
    m_picking = false;
    if (!picked)
        co_return;
    // With a shop the notes are no longer marked as required, so the error goes. It is cleared
    // first because setSelectedShop() redraws the notes from this flag.
    m_commentError = false;
    setSelectedShop(picked);
}

QCoro::Task<void> showAnonymousFreeCardsDialog(QWidget* parent, ClientsProvider& clients, LocaleProvider& locale,
                                               CardScannerServices scanner, std::vector<CardInventorySummary> cardTypes,
                                               bool phone)
{
    auto* dialog = new AnonymousFreeCardsDialog(clients, locale, std::move(scanner), std::move(cardTypes), phone, parent);
    // The accepted or rejected result is dropped; the caller learns only that the dialog has
    // closed.
    co_await showDialog<bool, AnonymousFreeCardsDialog>(
        dialog, [](AnonymousFreeCardsDialog&, int result) -> std::optional<bool> { return result == QDialog::Accepted; });
}

}  // namespace kiv
