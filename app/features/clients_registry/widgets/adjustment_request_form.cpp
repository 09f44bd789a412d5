/*
 * Lets the user pick a shop and then either propose corrected card counts and cash for one of its
 * transactions, or propose new shop details. The two picks, m_shop and m_transaction, are the main
 * state: the handlers change them and call refresh, which works out from them what is listed,
 * shown and hidden. The count rows belong to the picked transaction and are destroyed and rebuilt
 * with it. Typing a count or an amount runs refreshFigures, which shows the same proposal that a
 * submission files. Both submissions are coroutines that wait on the clients provider, so they
 * check that the form still exists before touching it again.
 */
#include "adjustment_request_form.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/observability/debug_log.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "core/utils/kiv_format.h"
#include "core/utils/state_error.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/models/adjustable_transaction_model.h"
#include "features/clients_registry/models/shop_picker_model.h"
#include "features/clients_registry/widgets/adjustable_transaction_delegate.h"
#include "features/clients_registry/widgets/count_change_chip.h"
#include "widgets/floating_message.h"
#include "widgets/form_parts.h"
#include "widgets/notice_banner.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

namespace kiv {

namespace {

const QString kTag = QStringLiteral("AdjustmentRequestForm");
// The adjustmentStatus, on a shop or on a transaction, for which refresh hides the matching
// editing block and shows a notice.
const QString kPending = QStringLiteral("pending");
constexpr std::chrono::milliseconds kMessageTime{4000};

QString toneName(AdjustmentTone tone)
{
    switch (tone) {
    case AdjustmentTone::positive: return QStringLiteral("positive");
    case AdjustmentTone::negative: return QStringLiteral("negative");
    default: return QStringLiteral("neutral");
    }
}

// Stores the tone as a dynamic property and polishes the widget again, because a style sheet rule
// that selects on a property is not applied anew when the property changes. An unchanged tone
// returns early, which spares the restyling on most keystrokes.
void setTone(QWidget* w, AdjustmentTone tone)
{
    const QString name = toneName(tone);
    if (w->property("tone").toString() == name)
        return;
    w->setProperty("tone", name);
    w->style()->unpolish(w);
    w->style()->polish(w);
}

// Reads back what setTone stored. A widget that was never given a tone has an empty property and
// counts as neutral.
AdjustmentTone toneOf(const QWidget* w)
{
    const QString name = w->property("tone").toString();
    return name == QLatin1String("positive")   ? AdjustmentTone::positive
           : name == QLatin1String("negative") ? AdjustmentTone::negative
                                               : AdjustmentTone::neutral;
}

QLineEdit* lineField(const QString& key)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(key);
    return edit;
}

QPushButton* sendButton(const QString& key)
{
    QPushButton* button = mainButton(key);
    // In a dialog, Enter would click an auto-default button, on top of the submission that the
    // fields start from their own returnPressed.
    button->setAutoDefault(false);
    button->setIcon(MaterialIcons::icon(QStringLiteral("send"), AppColors::onAccent));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

}  // namespace

AdjustmentRequestForm::AdjustmentRequestForm(ClientsProvider& clients, RbacProvider& rbac, LocaleProvider& locale, QWidget* parent)
    : QWidget(parent), m_clients(clients), m_rbac(rbac), m_locale(locale)
{
    setObjectName(QStringLiteral("adjustment_request_form"));
    // The widgets must exist before applyTexts writes to them. applyTexts ends in refresh, which
    // also gives the form its first visible state.
    build();
    connect(&m_clients, &ClientsProvider::changed, this, &AdjustmentRequestForm::refresh);
    connect(&m_locale, &LocaleProvider::changed, this, &AdjustmentRequestForm::applyTexts);
    applyTexts();
}

AdjustmentRequestForm::~AdjustmentRequestForm() { disposeCountControllers(); }

// Creates the fixed widgets once and connects them. The count rows are not among them, since
// selectTransaction makes those for each transaction. Nearly all wording is left to applyTexts,
// and which blocks are visible to refresh.
void AdjustmentRequestForm::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_title = roleLabel("titleMedium", QStringLiteral("adjust_title"));
    column->addWidget(m_title);
    m_info = new NoticeBanner;
    m_info->setObjectName(QStringLiteral("adjust_info"));
    column->addWidget(m_info);

    m_searchLabel = roleLabel("labelMedium", QStringLiteral("adjust_search_label"));
    column->addWidget(m_searchLabel);
    m_search = lineField(QStringLiteral("adjust_search"));
    m_search->addAction(MaterialIcons::icon(QStringLiteral("search"), AppColors::onSurfaceMuted), QLineEdit::LeadingPosition);
    m_clear = m_search->addAction(MaterialIcons::icon(QStringLiteral("close"), AppColors::onSurfaceMuted), QLineEdit::TrailingPosition);
    m_clear->setObjectName(QStringLiteral("adjust_search_clear"));
    m_clear->setVisible(false);
    column->addWidget(m_search);
    // Suggestions by a part of the name, case ignored, in the holder's order and without a cap.
    m_completer = new QCompleter(this);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setFilterMode(Qt::MatchContains);
    m_completer->setCompletionRole(Qt::DisplayRole);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setMaxVisibleItems(6);
    // Attached with setWidget and not with QLineEdit::setCompleter, so the field neither starts
    // the completion nor takes over the chosen text by itself. onSearchEdited sets the prefix and
    // opens the popup, and pickShop writes the name.
    m_completer->setWidget(m_search);
    m_completer->popup()->setObjectName(QStringLiteral("adjust_suggestions"));
    m_completer->popup()->setMaximumHeight(220);
    m_error = roleLabel("errorBox", QStringLiteral("adjust_error"));
    m_error->hide();
    column->addWidget(m_error);

    // The transaction choice and its notice.
    m_txBlock = new QWidget;
    auto* txColumn = new QVBoxLayout(m_txBlock);
    txColumn->setContentsMargins(0, 0, 0, 0);
    txColumn->setSpacing(6);
    auto* txHead = new QHBoxLayout;
    txHead->addWidget(iconLabel(QStringLiteral("receipt_long"), AppColors::onSurfaceMuted, 18));
    m_txLabel = roleLabel("labelMedium", QStringLiteral("adjust_tx_label"));
    txHead->addWidget(m_txLabel, 1);
    txColumn->addLayout(txHead);
    m_txModel = new AdjustableTransactionModel(this);
    m_txChoice = new QComboBox;
    m_txChoice->setObjectName(QStringLiteral("adjust_tx_choice"));
    m_txChoice->setProperty("role", QStringLiteral("adjustChoice"));
    m_txChoice->setModel(m_txModel);
    // The combo box is the delegate's parent because an item view does not own its delegate. The
    // pointer is kept so that resizeEvent can switch the layout.
    m_txDelegate = new AdjustableTransactionDelegate(m_txChoice);
    m_txChoice->setItemDelegate(m_txDelegate);
    // The width follows the minimum of 12 characters and not the longest row, so a long
    // transaction title does not widen the form.
    m_txChoice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_txChoice->setMinimumContentsLength(12);
    txColumn->addWidget(m_txChoice);
    column->addWidget(m_txBlock);
    m_notice = new NoticeBanner;
    m_notice->setObjectName(QStringLiteral("adjust_notice"));
    column->addWidget(m_notice);

    // The correction editor.
    m_editor = new QWidget;
    m_editor->setObjectName(QStringLiteral("adjust_editor"));
    auto* editor = new QVBoxLayout(m_editor);
    editor->setContentsMargins(0, 0, 0, 0);
    editor->setSpacing(10);
    m_editorHeading = roleLabel("stepTitle", QStringLiteral("adjust_editor_heading"));
    editor->addWidget(m_editorHeading);
    m_rowsBox = new QVBoxLayout;
    m_rowsBox->setSpacing(8);
    editor->addLayout(m_rowsBox);
    auto* totalBox = new QFrame;
    totalBox->setObjectName(QStringLiteral("adjust_total_box"));
    totalBox->setProperty("role", QStringLiteral("adjustTotalBox"));
    auto* totalRow = new QHBoxLayout(totalBox);
    totalRow->setContentsMargins(14, 12, 14, 12);
    auto* totalStart = new QVBoxLayout;
    m_totalCaption = roleLabel("captionMuted", QStringLiteral("adjust_total_caption"));
    m_total = roleLabel("adjustTotal", QStringLiteral("adjust_total"));
    m_totalNote = roleLabel("fieldHelper", QStringLiteral("adjust_total_note"));
    totalStart->addWidget(m_totalCaption);
    totalStart->addWidget(m_total);
    totalStart->addWidget(m_totalNote);
    totalRow->addLayout(totalStart, 1);
    auto* totalEnd = new QVBoxLayout;
    m_totalWas = roleLabel("captionMuted", QStringLiteral("adjust_total_was"));
    m_totalChange = roleLabel("adjustTone", QStringLiteral("adjust_total_change"));
    m_totalWas->setWordWrap(false);
    m_totalChange->setWordWrap(false);
    totalEnd->addWidget(m_totalWas, 0, Qt::AlignTrailing);
    totalEnd->addWidget(m_totalChange, 0, Qt::AlignTrailing);
    totalEnd->addStretch();
    totalRow->addLayout(totalEnd);
    editor->addWidget(totalBox);
    m_amountLabel = roleLabel("labelMedium", QStringLiteral("adjust_amount_label"));
    editor->addWidget(m_amountLabel);
    m_amount = lineField(QStringLiteral("adjust_amount"));
    // The validator also governs Enter: QLineEdit emits returnPressed only while the validator
    // accepts the text.
    m_amount->setValidator(new QRegularExpressionValidator(AdjustmentRequestText::amountPattern(), m_amount));
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    editor->addWidget(m_amount);
    m_amountHelper = roleLabel("fieldHelper", QStringLiteral("adjust_amount_helper"));
    editor->addWidget(m_amountHelper);
    m_due = roleLabel("adjustTone", QStringLiteral("adjust_due"));
    editor->addWidget(m_due);
    m_submit = sendButton(QStringLiteral("adjust_submit"));
    editor->addWidget(m_submit);
    column->addWidget(m_editor);

    // The shop details block.
    m_details = new QWidget;
    m_details->setObjectName(QStringLiteral("adjust_details"));
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(6);
    m_detailsHeading = roleLabel("stepTitle", QStringLiteral("adjust_details_heading"));
    details->addWidget(m_detailsHeading);
    // Takes the two pointers by reference, so that each call fills the members named in it. The
    // label's object name is the field's key with "_label" added.
    auto addField = [&](QLabel*& label, QLineEdit*& edit, const QString& key) {
        label = roleLabel("labelMedium", key + QStringLiteral("_label"));
        edit = lineField(key);
        details->addWidget(label);
        details->addWidget(edit);
    };
    addField(m_nameLabel, m_name, QStringLiteral("adjust_name"));
    addField(m_ownerLabel, m_owner, QStringLiteral("adjust_owner"));
    addField(m_phoneLabel, m_phone, QStringLiteral("adjust_phone"));
    addField(m_addressLabel, m_address, QStringLiteral("adjust_address"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_zoneLabel = roleLabel("labelMedium", QStringLiteral("adjust_zone_label"));
    m_zoneChoice = new QComboBox;
    m_zoneChoice->setObjectName(QStringLiteral("adjust_zone"));
    details->addWidget(m_zoneLabel);
    details->addWidget(m_zoneChoice);
    details->addSpacing(6);
    m_submitInfo = sendButton(QStringLiteral("adjust_submit_info"));
    details->addWidget(m_submitInfo);
    column->addWidget(m_details);
    column->addStretch(1);

    // textEdited fires for the user's typing only, so the name that pickShop writes into the field
    // does not open the suggestions again.
    connect(m_search, &QLineEdit::textEdited, this, &AdjustmentRequestForm::onSearchEdited);
    // textChanged also fires for text set by code, so the clear button appears after a pick and
    // goes when clearShop empties the field.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_clear->setVisible(!text.isEmpty()); });
    connect(m_search, &QLineEdit::returnPressed, this, &AdjustmentRequestForm::pickFirstSuggestion);
    connect(m_clear, &QAction::triggered, this, &AdjustmentRequestForm::clearShop);
    connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& index) { pickShop(index.data(ShopPickerModel::KeyRole).toString()); });
    // activated is emitted for a user's choice and not for setCurrentIndex, so refresh can move
    // the choice without coming back here. The row is checked against the model before it is used
    // as an index.
    connect(m_txChoice, qOverload<int>(&QComboBox::activated), this, [this](int row) {
        if (row >= 0 && row < m_txModel->rowCount())
            selectTransaction(m_txModel->transactions()[std::size_t(row)].id);
    });
    // Only a choice by the user changes m_zone; the index that refresh sets leaves it alone.
    connect(m_zoneChoice, qOverload<int>(&QComboBox::activated), this, [this](int row) { m_zone = m_zoneChoice->itemText(row); });
    connect(m_amount, &QLineEdit::textChanged, this, &AdjustmentRequestForm::refreshFigures);
    connect(m_amount, &QLineEdit::returnPressed, this, [this] { detach(submitAdjustment()); });
    connect(m_submit, &QPushButton::clicked, this, [this] { detach(submitAdjustment()); });
    connect(m_submitInfo, &QPushButton::clicked, this, [this] { detach(submitShopInfoAdjustment()); });
    for (QLineEdit* edit : {m_name, m_owner, m_phone, m_address})
        connect(edit, &QLineEdit::returnPressed, this, [this] { detach(submitShopInfoAdjustment()); });
}

void AdjustmentRequestForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Measured on the form's own width: at 459 px the badges take their own line, at 460 px they
    // stay beside the text.
    m_txDelegate->setNarrow(width() < AdjustableTransactionDelegate::kNarrowWidth);
}

// Writes the texts that depend on the language, at the start and after each change of locale.
// Texts that also depend on the picks, such as the notices, the editor's heading and the figures,
// come from the refresh at the end.
void AdjustmentRequestForm::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_title->setText(s.requestAdjustment());
    m_info->setNotice(AppColors::info, QStringLiteral("info"), s.adjustmentInfoBanner());
    m_searchLabel->setText(s.selectShopLabel());
    m_search->setAccessibleName(s.selectShopLabel());
    m_clear->setToolTip(s.cancel());
    m_clear->setText(s.cancel());
    m_txLabel->setText(s.selectTransaction());
    m_txChoice->setAccessibleName(s.selectTransaction());
    m_txChoice->setPlaceholderText(s.pickTransaction());
    m_txModel->setLanguage(s.languageCode());
    m_totalCaption->setText(s.systemCalculatedTotal());
    m_totalNote->setText(s.cannotBeOverridden());
    m_amountLabel->setText(s.amountCollected());
    m_amount->setAccessibleName(s.amountCollected());
    m_amountHelper->setText(s.actualCashHelper());
    m_submit->setText(s.submitForOwnerReview());
    m_detailsHeading->setText(s.shopInfoAdjustTitle());
    m_nameLabel->setText(s.shopName());
    m_ownerLabel->setText(s.ownerName());
    m_phoneLabel->setText(s.ownerPhone());
    m_addressLabel->setText(s.address());
    m_zoneLabel->setText(s.locationZoneLabel());
    // Has to follow the setText calls above, because each field's accessible name is read from its
    // label.
    for (auto [label, edit] : {std::pair{m_nameLabel, m_name}, {m_ownerLabel, m_owner}, {m_phoneLabel, m_phone},
                               {m_addressLabel, m_address}})
        edit->setAccessibleName(label->text());
    m_zoneChoice->setAccessibleName(s.locationZoneLabel());
    m_submitInfo->setText(s.submitInfoAdjustment());
    // Rows that already exist were given their words by selectTransaction in the language of that
    // moment. Their labels are not members, so they are found again by object name inside the
    // row's box; the typed counts stay untouched.
    for (CountRow& r : m_rows) {
        if (auto* was = r.box->findChild<QLabel*>(QStringLiteral("adjust_count_was")))
            was->setText(s.wasPrefix() + QLatin1Char(' ') + QString::number(r.row.original) + QLatin1Char(' ') + s.pcsUnit());
        if (auto* unit = r.box->findChild<QLabel*>(QStringLiteral("adjust_count_unit")))
            unit->setText(s.pcsUnit());
        r.field->setAccessibleName(r.row.label + QStringLiteral(" · ") + s.numCardsDelivered());
        if (auto* caption = r.box->findChild<QLabel*>(QStringLiteral("adjust_count_caption")))
            caption->setText(s.numCardsDelivered());
    }
    refresh();
}

void AdjustmentRequestForm::refreshShops()
{
    const ListView<Shop> shops = m_clients.shops();
    const AppStrings s = AppStrings::of(m_locale);
    // Set before the early return below, so that a change of language reaches the placeholder even
    // when the list of shops is the same.
    m_search->setEnabled(!shops->empty());
    m_search->setPlaceholderText(shops->empty() ? s.noShopsRegistered() : s.typeToSearch());
    // With an unchanged list the completer keeps its model, so a refresh for another reason does
    // not disturb suggestions that are open.
    if (shops == m_listedShops)
        return;
    m_listedShops = shops;
    ShopPickerModel* old = m_shopModel;
    // The new model is handed to the completer before the old one is deleted, so the completer
    // does not point at a destroyed model. The form is the parent of these models, which is why
    // the old one has to be deleted by hand.
    m_shopModel = new ShopPickerModel(*shops, {}, this);
    m_completer->setModel(m_shopModel);
    delete old;
}

// Brings the widgets in line with m_shop and m_transaction; called after a pick, a change of
// language and a change in the provider. It can run at any time, because it reads the picks
// without changing them and leaves the typed texts alone. The picks are copies taken when they
// were chosen.
void AdjustmentRequestForm::refresh()
{
    refreshShops();
    const AppStrings s = AppStrings::of(m_locale);
    const bool shopPicked = m_shop.has_value();
    const bool txPicked = m_transaction.has_value();

    // What is offered is read anew; the choice shows the picked one while it is offered.
    std::vector<ShopTransaction> offered;
    if (shopPicked)
        offered = m_clients.getAdjustableTransactions(m_shop->id);
    m_txModel->setTransactions(std::move(offered));
    // A row of -1, for no pick or for one that is no longer offered, leaves the choice without a
    // current item, so its placeholder shows.
    const int row = txPicked ? m_txModel->rowOf(m_transaction->id) : -1;
    if (m_txChoice->currentIndex() != row)
        m_txChoice->setCurrentIndex(row);
    // The closed choice takes the tone of the picked row, and goes back to neutral when nothing is
    // picked.
    setTone(m_txChoice, row >= 0 ? AdjustmentTone(m_txModel->index(row).data(AdjustableTransactionModel::ToneRole).toInt())
                                 : AdjustmentTone::neutral);
    const bool anyOffered = m_txModel->rowCount() > 0;
    m_txBlock->setVisible(shopPicked && anyOffered);

    const bool txPending = txPicked && m_transaction->adjustmentStatus == kPending;
    const bool shopPending = shopPicked && m_shop->adjustmentStatus == kPending;
    // The order decides when several conditions hold: a shop with nothing to adjust comes first,
    // then a pending transaction, then pending shop details. The last one counts only while no
    // transaction is picked.
    if (shopPicked && !anyOffered)
        m_notice->setNotice(AppColors::warning, QStringLiteral("info"), s.noAdjustableTx());
    else if (txPending)
        m_notice->setNotice(AppColors::warning, QStringLiteral("hourglass_top"), s.txAlreadyPending());
    else if (shopPicked && !txPicked && shopPending)
        m_notice->setNotice(AppColors::warning, QStringLiteral("hourglass_top"), s.shopInfoPending());
    // Repeats the three conditions above and must change with them. When none holds, the banner
    // keeps its old text but is hidden, which is why noticeText asks for that first.
    m_notice->setVisible((shopPicked && !anyOffered) || txPending || (shopPicked && !txPicked && shopPending));

    // The two blocks exclude each other, since the editor needs a picked transaction and the
    // details need none. With a shop alone the details show, with a transaction the editor does,
    // and with a pending transaction neither.
    m_editor->setVisible(txPicked && !txPending);
    m_details->setVisible(shopPicked && !txPicked && !shopPending);
    if (txPicked)
        m_editorHeading->setText(AdjustmentRequestText::editorHeading(*m_transaction, s));

    // The zone choices: "No Location" first, then the zones; the held zone shown.
    const QStringList zones = m_clients.availableLocations();
    QStringList listed;
    for (int i = 0; i < m_zoneChoice->count(); ++i)
        listed << m_zoneChoice->itemText(i);
    // Filled again only when the zones differ, so an ordinary refresh does not empty the choice.
    if (listed != zones) {
        m_zoneChoice->clear();
        m_zoneChoice->addItems(zones);
    }
    // indexOf gives -1 for a zone that is not listed, and max turns that into row 0. An empty
    // m_zone is looked up as kNoLocation.
    m_zoneChoice->setCurrentIndex(std::max(0, int(zones.indexOf(m_zone.isEmpty() ? ClientsProvider::kNoLocation : m_zone))));
    refreshFigures();
}

// Computes the figures from what is typed at this moment and writes them to the chips, the total
// and the due line. It runs on each change of a count or of the amount and at the end of refresh,
// and does nothing without a transaction, when there is nothing to compare with.
void AdjustmentRequestForm::refreshFigures()
{
    if (!m_transaction)
        return;
    const AppStrings s = AppStrings::of(m_locale);
    const ShopTransaction& t = *m_transaction;
    // One text per row in the order of m_rows, so index i means the same row in both.
    const QStringList typed = typedCounts();
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i].chip->setChange(AdjustmentRequestText::countChip(m_rows[i].row.original, AdjustmentRequestText::countOf(typed[qsizetype(i)])));
    // The helper functions take the plain rows without their widgets, so these are copied out.
    std::vector<AdjustmentCountRow> rows;
    for (const CountRow& r : m_rows)
        rows.push_back(r.row);
    // submitAdjustment builds its proposal with the same call and the same inputs, so the total
    // shown here is the one that is filed for the same typing.
    const AdjustmentProposal p = AdjustmentRequestText::proposal(t, rows, typed, m_amount->text());
    m_total->setText(KivFormat::moneyFixed(p.total));
    m_totalWas->setText(s.wasPrefix() + QLatin1Char(' ') + KivFormat::moneyFixed(t.totalAmount));
    const ToneText change = AdjustmentRequestText::totalChange(p.total, t.totalAmount, s);
    m_totalChange->setText(change.text);
    setTone(m_totalChange, change.tone);
    const ToneText due = AdjustmentRequestText::dueLine(p.total, p.amountReceived, s);
    m_due->setText(due.text);
    setTone(m_due, due.tone);
}

// Spaces around the typed text are ignored when matching: " gold " finds what "gold" finds. Typing
// does not drop the picked shop; that takes another pick or clearShop.
void AdjustmentRequestForm::onSearchEdited(const QString& text)
{
    m_completer->setCompletionPrefix(text.trimmed());
    if (m_search->isEnabled())
        m_completer->complete();
}

// Enter in the search field takes the first match, so that a shop can be picked without moving
// into the popup.
void AdjustmentRequestForm::pickFirstSuggestion()
{
    // The suggestions' own Enter has picked already when the field shows the picked shop.
    if (m_shop && m_search->text() == m_shop->name)
        return;
    // The prefix is set again from the field, because a text written by code does not pass through
    // onSearchEdited. The completion model then holds the matches only, and its row 0 is the first
    // of them.
    m_completer->setCompletionPrefix(m_search->text().trimmed());
    QAbstractItemModel* found = m_completer->completionModel();
    if (found->rowCount() == 0)
        return;
    m_completer->popup()->hide();
    pickShop(found->index(0, 0).data(ShopPickerModel::KeyRole).toString());
}

// Makes the shop the current one and fills the details from it. The shop is copied out of the
// provider's list, so the pick does not depend on that list staying in place. An id that is not
// found leaves the form as it was.
void AdjustmentRequestForm::pickShop(const QString& shopId)
{
    std::optional<Shop> shop;
    for (const Shop& s : *m_clients.shops())
        if (s.id == shopId)
            shop = s;
    if (!shop)
        return;
    m_shop = shop;
    // The transaction and its count rows belong to the shop before, so both go before refresh
    // reads the picks.
    m_transaction.reset();
    disposeCountControllers();
    m_name->setText(shop->name);
    m_owner->setText(shop->ownerName);
    m_phone->setText(shop->ownerPhone);
    m_address->setText(shop->address);
    // Set before refresh, which selects the matching entry in the zone choice.
    m_zone = AdjustmentRequestText::zoneOf(*shop, m_clients.availableLocations());
    m_search->setText(shop->name);
    setError({});
    refresh();
}

// Back to the state before a pick. The details fields keep their old text while they are hidden;
// the next pickShop overwrites them.
void AdjustmentRequestForm::clearShop()
{
    m_search->clear();
    m_completer->popup()->hide();
    m_shop.reset();
    m_transaction.reset();
    disposeCountControllers();
    setError({});
    refresh();
}

// Opens the editor for one of the offered transactions: the old rows go, a row is built for each
// count, and the final refresh shows the editor and its figures. An id that is not in the list
// ends with no transaction picked.
void AdjustmentRequestForm::selectTransaction(const QString& transactionId)
{
    disposeCountControllers();
    const int row = m_txModel->rowOf(transactionId);
    if (row < 0) {
        m_transaction.reset();
        refresh();
        return;
    }
    m_transaction = m_txModel->transactions()[std::size_t(row)];
    const AppStrings s = AppStrings::of(m_locale);
    {
        // m_transaction is already the new one here while its rows do not exist yet, so a
        // textChanged would run refreshFigures with no counts. The refresh at the end computes the
        // figures once the rows stand.
        const QSignalBlocker quiet(m_amount);
        // Two fixed decimals: 1500 is shown as "1500.00".
        m_amount->setText(QString::number(m_transaction->amountReceived, 'f', 2));
    }
    // The star lets the field be empty, so a count can be deleted before a new one is typed.
    static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    // Inside the loop, row is the count row and hides the integer of the same name above.
    for (const AdjustmentCountRow& row : AdjustmentRequestText::countRows(*m_transaction)) {
        CountRow r{.row = row};
        r.box = new QWidget;
        r.box->setObjectName(QStringLiteral("adjust_count_row"));
        auto* line = new QHBoxLayout(r.box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* tag = new QFrame;
        tag->setProperty("role", QStringLiteral("adjustCountTag"));
        tag->setMinimumWidth(96);
        auto* tagColumn = new QVBoxLayout(tag);
        tagColumn->setContentsMargins(10, 6, 10, 6);
        tagColumn->setSpacing(0);
        QLabel* name = roleLabel("adjustCountName", QStringLiteral("adjust_count_name"));
        name->setText(row.label);
        name->setWordWrap(false);
        QLabel* was = roleLabel("captionMuted", QStringLiteral("adjust_count_was"));
        was->setText(s.wasPrefix() + QLatin1Char(' ') + QString::number(row.original) + QLatin1Char(' ') + s.pcsUnit());
        was->setWordWrap(false);
        tagColumn->addWidget(name);
        tagColumn->addWidget(was);
        line->addWidget(tag);
        auto* fieldColumn = new QVBoxLayout;
        fieldColumn->setSpacing(2);
        QLabel* caption = roleLabel("fieldHelper", QStringLiteral("adjust_count_caption"));
        caption->setText(s.numCardsDelivered());
        fieldColumn->addWidget(caption);
        auto* fieldRow = new QHBoxLayout;
        r.field = lineField(QStringLiteral("adjust_count_field"));
        r.field->setValidator(new QRegularExpressionValidator(digits, r.field));
        r.field->setInputMethodHints(Qt::ImhDigitsOnly);
        // The original count stays readable as the placeholder once the field is emptied.
        r.field->setPlaceholderText(QString::number(row.original));
        // Set before textChanged is connected below, so filling a new row does not compute figures
        // while the later rows are still missing.
        r.field->setText(QString::number(row.original));
        r.field->setAccessibleName(row.label + QStringLiteral(" · ") + s.numCardsDelivered());
        r.field->setMinimumWidth(64);
        fieldRow->addWidget(r.field, 1);
        QLabel* unit = roleLabel("captionMuted", QStringLiteral("adjust_count_unit"));
        unit->setText(s.pcsUnit());
        unit->setWordWrap(false);
        fieldRow->addWidget(unit);
        fieldColumn->addLayout(fieldRow);
        line->addLayout(fieldColumn, 1);
        r.chip = new CountChangeChip;
        line->addWidget(r.chip, 0, Qt::AlignBottom);
        connect(r.field, &QLineEdit::textChanged, this, &AdjustmentRequestForm::refreshFigures);
        connect(r.field, &QLineEdit::returnPressed, this, [this] { detach(submitAdjustment()); });
        // Adding the box to the layout gives it a parent inside the editor. The entry in m_rows
        // holds plain pointers into that box and is valid only as long as the box lives.
        m_rowsBox->addWidget(r.box);
        m_rows.push_back(r);
    }
    // Keyboard order: the choice, the counts, the amount, the button.
    QWidget* previous = m_txChoice;
    // Runs after the boxes were added, since setTabOrder needs both widgets in the same window.
    // Without count rows, the choice is followed directly by the amount.
    for (const CountRow& r : m_rows) {
        setTabOrder(previous, r.field);
        previous = r.field;
    }
    setTabOrder(previous, m_amount);
    setTabOrder(m_amount, m_submit);
    setError({});
    refresh();
}

// Deleting a box also deletes the field, the labels and the chip in it, and takes it out of the
// layout. The list is cleared in the same step because its pointers are dangling from then on.
void AdjustmentRequestForm::disposeCountControllers()
{
    for (CountRow& r : m_rows)
        delete r.box;
    m_rows.clear();
}

QStringList AdjustmentRequestForm::typedCounts() const
{
    QStringList typed;
    for (const CountRow& r : m_rows)
        typed << r.field->text();
    return typed;
}

// Files the correction of the picked transaction. The checks run in order: a pick, the permission,
// a real change. A failed check ends the attempt before anything is sent, and what was typed
// stays.
QCoro::Task<void> AdjustmentRequestForm::submitAdjustment()
{
    if (!m_transaction)
        co_return;
    const AppStrings s = AppStrings::of(m_locale);
    if (!m_rbac.canAct(SystemPermission::canRequestAdjustments)) {
        showMessage(s.aprNoPermission());
        co_return;
    }
    // The transaction, rows and typed texts are copied, and the proposal is made from these
    // copies. The values live in the coroutine, so picking something else during the wait does not
    // alter what was sent.
    const ShopTransaction t = *m_transaction;
    std::vector<AdjustmentCountRow> rows;
    for (const CountRow& r : m_rows)
        rows.push_back(r.row);
    const QStringList typed = typedCounts();
    if (!AdjustmentRequestText::changed(t, rows, typed, m_amount->text())) {
        showMessage(s.noChange());
        co_return;
    }
    const AdjustmentProposal p = AdjustmentRequestText::proposal(t, rows, typed, m_amount->text());
    // The form can be destroyed while the request is pending. The pointer then turns null, and the
    // code after the wait must test it before using a member.
    QPointer<AdjustmentRequestForm> self = this;
    std::optional<QString> refused;
    try {
        // An empty result means the request was filed; a text is the reason for a refusal.
        // Exceptions are a third outcome and are handled apart.
        refused = co_await m_clients.submitAdjustmentRequest(t.id, p.cardCounts, p.amountReceived, p.kivCounts, p.total);
    } catch (...) {
        // Nothing was filed: the form keeps what was typed for another try.
        const QString error = exceptionText(std::current_exception());
        // Logged before the test of self, so the failure is recorded even when the form is gone.
        logLine(kTag, QStringLiteral("adjustment not filed: ") + error);
        if (self)
            setError(error);
        co_return;
    }
    if (!self)
        co_return;
    setError({});
    // A refusal keeps the picks and the typed values, so the request can be changed and sent
    // again.
    if (refused) {
        showMessage(*refused);
        co_return;
    }
    showMessage(s.adjustmentSubmitted());
    m_shop.reset();
    m_transaction.reset();
    // Cleared after the transaction is dropped: the textChanged this emits runs refreshFigures,
    // which then returns at once.
    m_amount->clear();
    disposeCountControllers();
    refresh();
}

// Files new details for the picked shop, with the same permission as the transaction's correction.
// There is no comparison with the present details here, and the form keeps its shop and fields
// whatever the outcome.
QCoro::Task<void> AdjustmentRequestForm::submitShopInfoAdjustment()
{
    if (!m_shop)
        co_return;
    const AppStrings s = AppStrings::of(m_locale);
    if (!m_rbac.canAct(SystemPermission::canRequestAdjustments)) {
        showMessage(s.aprNoPermission());
        co_return;
    }
    // A name of blanks only counts as empty, so "   " is refused before a proposal is built.
    if (m_name->text().trimmed().isEmpty()) {
        showMessage(QStringLiteral("Shop name cannot be empty."));
        co_return;
    }
    nlohmann::ordered_json proposal =
        AdjustmentRequestText::shopInfoProposal(m_name->text(), m_address->text(), m_owner->text(), m_phone->text(), m_zone);
    QPointer<AdjustmentRequestForm> self = this;
    std::optional<QString> refused;
    try {
        // The outcome is read as in submitAdjustment: a text is a refusal, an empty result means
        // filed.
        refused = co_await m_clients.submitShopInfoAdjustment(std::move(proposal), m_shop->id);
    } catch (...) {
        const QString error = exceptionText(std::current_exception());
        logLine(kTag, QStringLiteral("shop details not filed: ") + error);
        if (self)
            setError(error);
        co_return;
    }
    if (!self)
        co_return;
    setError({});
    showMessage(refused ? *refused : s.shopInfoSubmitted());
}

// An empty text hides the box, so setError({}) is how the other methods take an old error away.
void AdjustmentRequestForm::setError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void AdjustmentRequestForm::showMessage(const QString& text)
{
    // The form's outcomes are plain messages, without a status colour.
    FloatingMessages::show({text, AppColors::darkSurfaceRaised, kMessageTime, QStringLiteral("info")});
}

// The first row with this label, or null when there is none, as when no transaction is picked. The
// pointer is good until the rows are disposed of, which a new pick does.
QLineEdit* AdjustmentRequestForm::countField(const QString& label) const
{
    for (const CountRow& r : m_rows)
        if (r.row.label == label)
            return r.field;
    return nullptr;
}

// Same lookup and same lifetime as countField, for the row's chip.
CountChangeChip* AdjustmentRequestForm::countChip(const QString& label) const
{
    for (const CountRow& r : m_rows)
        if (r.row.label == label)
            return r.chip;
    return nullptr;
}

// isHidden asks whether the banner itself was hidden, so the answer is right even while the form
// or its window is not on screen; isVisible would be false then.
QString AdjustmentRequestForm::noticeText() const { return m_notice->isHidden() ? QString() : m_notice->text(); }

// The label keeps the figures of the last transaction after the editor is hidden, so the text is
// given out only while the editor is shown.
QString AdjustmentRequestForm::totalText() const { return editorShown() ? m_total->text() : QString(); }

ToneText AdjustmentRequestForm::totalChangeText() const
{
    // The tone is read from the label's property, so it is the one last set by refreshFigures
    // together with the text.
    return editorShown() ? ToneText{m_totalChange->text(), toneOf(m_totalChange)} : ToneText{};
}

ToneText AdjustmentRequestForm::dueText() const { return editorShown() ? ToneText{m_due->text(), toneOf(m_due)} : ToneText{}; }

QString AdjustmentRequestForm::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

bool AdjustmentRequestForm::editorShown() const { return !m_editor->isHidden(); }

bool AdjustmentRequestForm::detailsShown() const { return !m_details->isHidden(); }

}  // namespace kiv
