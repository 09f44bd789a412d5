/*
 * Presents vouchers as a table, with the card id as the key of a row. A new list is merged into
 * the held one by id, after which a hash from id to row is rebuilt for lookups by key. Display
 * values are translated or formatted, while the sort role gives the underlying values. The
 * constructor flag decides whether the actions column exists, and both the column count and the
 * headers follow it.
 */
#include "card_desk_model.h"

#include "core/utils/dart_format.h"

namespace kiv {

CardDeskModel::CardDeskModel(bool withActions, QObject* parent)
    : KeyedRowsModel(parent), m_withActions(withActions), m_strings(AppStrings::forCode(QStringLiteral("en")))
{
}

QString CardDeskModel::statusLabel(VoucherStatus status, const AppStrings& s)
{
    // Without a default branch, compilers can warn when a new status has no label here. A value
    // outside the enum falls through to the empty text.
    switch (status) {
    case VoucherStatus::available: return s.available();
    case VoucherStatus::sold: return s.sold();
    case VoucherStatus::promotional: return s.crdStPromotional();
    case VoucherStatus::activated: return s.crdStActivated();
    case VoucherStatus::expired: return s.crdStExpired();
    case VoucherStatus::creditSale: return s.creditSaleLabel();
    }
    return QString();
}

// Only the available label is put in upper case; the other statuses appear in the badge just as
// statusLabel() words them.
QString CardDeskModel::badgeText(VoucherStatus status, const AppStrings& s)
{
    return status == VoucherStatus::available ? s.available().toUpper() : statusLabel(status, s);
}

void CardDeskModel::setStrings(const AppStrings& strings)
{
    m_strings = strings;
    // Header titles come from the strings as well, and the change of rows below does not cover
    // them, so views need this signal of their own.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    allRowsChanged();
}

void CardDeskModel::setCards(std::vector<Voucher> cards)
{
    applyRows(m_cards, std::move(cards), [](const Voucher& card, std::size_t) { return card.id; });
    // Must follow the merge, since insertions, removals and moves shift the row numbers held in
    // the hash.
    reindex();
}

void CardDeskModel::reindex()
{
    m_rowOfKey.clear();
    m_rowOfKey.reserve(qsizetype(m_cards.size()));
    // If an id occurs twice, the later row replaces the earlier one in the hash, so lookups find
    // the last.
    for (std::size_t i = 0; i < m_cards.size(); ++i)
        m_rowOfKey.insert(m_cards[i].id, int(i));
}

// Hands out a copy, which stays valid after the next setCards(); an unknown key gives nullopt.
std::optional<Voucher> CardDeskModel::card(const QString& key) const
{
    const int row = rowOf(key);
    return row < 0 ? std::nullopt : std::optional(m_cards[std::size_t(row)]);
}

int CardDeskModel::rowOf(const QString& key) const { return m_rowOfKey.value(key, -1); }

int CardDeskModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_cards.size()); }

int CardDeskModel::columnCount(const QModelIndex& parent) const
{
    // Counts from the last column's number, so the actions column has to stay directly behind the
    // price column.
    return parent.isValid() ? 0 : (m_withActions ? actionsColumn + 1 : priceColumn + 1);
}

QVariant CardDeskModel::data(const QModelIndex& index, int role) const
{
    // Also rejects indexes of another model and rows or columns out of range, which makes the
    // unchecked vector access below valid.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Voucher& card = m_cards[std::size_t(index.row())];
    switch (role) {
    case KeyRole: return card.id;
    case StatusRole: return voucherStatusName(card.status);
    case Qt::DisplayRole:
        switch (index.column()) {
        case cardIdColumn: return card.username;
        case profileColumn: return card.profileName;
        case batchColumn: return card.batchName;
        case statusColumn: return badgeText(card.status, m_strings);
        case priceColumn: return DartFormat::toStringAsFixed(card.price, 2);
        default: return QString();
        }
    // Prices sort as numbers: as text, "10.00" would come before "9.50". The status sorts by its
    // code, so the order does not change with the language.
    case SortRole:
        switch (index.column()) {
        case cardIdColumn: return card.username;
        case profileColumn: return card.profileName;
        case batchColumn: return card.batchName;
        case statusColumn: return voucherStatusCode(card.status);
        case priceColumn: return card.price;
        default: return {};
        }
    default: return {};
    }
}

QVariant CardDeskModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // columnCount() takes the constructor flag into account, so without actions their title is not
    // given out either.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    const AppStrings& s = m_strings;
    switch (section) {
    case cardIdColumn: return s.crdCrColCardId();
    case profileColumn: return s.crdCrColProfile();
    case batchColumn: return s.crdCrColBatch();
    case statusColumn: return s.crdCrColStatus();
    case priceColumn: return s.crdCrColPrice();
    case actionsColumn: return s.crdCrColActions();
    }
    return {};
}

}  // namespace kiv
