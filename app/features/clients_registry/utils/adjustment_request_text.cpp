#include "adjustment_request_text.h"

#include "core/locale/app_strings.h"
#include "core/utils/kiv_format.h"
#include "core/utils/number_text.h"
#include "features/clients_registry/data/clients_provider.h"

#include <QLocale>

#include <cmath>

namespace kiv {

namespace {

const QString kDot = QStringLiteral("  ·  ");

QLocale english() { return QLocale(QLocale::English, QLocale::UnitedStates); }

bool hasTypeCounts(const ShopTransaction& t) { return t.kivCounts && !t.kivCounts->empty(); }

double dueOf(const ShopTransaction& t) { return t.totalAmount - t.amountReceived; }

// The cards summary kept left to right inside an Arabic line.
QString summaryIn(const ShopTransaction& t, const AppStrings& s)
{
    const QString summary = AdjustmentRequestText::cardsSummary(t);
    return s.isArabic() ? QChar(0x2066) + summary + QChar(0x2069) : summary;
}

}  // namespace

QString AdjustmentRequestText::shortId(const QString& id) { return id.left(4); }

QString AdjustmentRequestText::cardsSummary(const ShopTransaction& transaction)
{
    QStringList items;
    if (hasTypeCounts(transaction)) {
        for (const auto& [type, count] : *transaction.kivCounts)
            if (count > 0)
                items << QString::number(count) + QStringLiteral("×") + type;
    } else {
        for (const auto& [value, count] : transaction.cardCounts)
            if (count > 0)
                items << QString::number(count) + QStringLiteral("×T-") + QString::number(value);
    }
    return items.join(QStringLiteral(", "));
}

QString AdjustmentRequestText::kindText(const ShopTransaction& transaction, const AppStrings& s)
{
    return transaction.type == TransactionType::creditSale ? s.creditSaleLabel() : s.exportSale();
}

QString AdjustmentRequestText::kindLine(const ShopTransaction& transaction, const AppStrings& s)
{
    return kindText(transaction, s) + QStringLiteral(" · ") + summaryIn(transaction, s);
}

QString AdjustmentRequestText::chipDay(const ShopTransaction& transaction)
{
    return QString::number(transaction.date.date().day());
}

QString AdjustmentRequestText::chipMonth(const ShopTransaction& transaction)
{
    return english().toString(transaction.date.date(), QStringLiteral("MMM"));
}

std::vector<AdjustmentBadge> AdjustmentRequestText::badges(const ShopTransaction& transaction, const AppStrings& s)
{
    std::vector<AdjustmentBadge> shown{
        {s.txRequiredLabel(), KivFormat::wholeMoney(transaction.totalAmount), AdjustmentTone::neutral},
        {s.txPaidLabel(), KivFormat::wholeMoney(transaction.amountReceived), AdjustmentTone::neutral}};
    const double due = dueOf(transaction);
    if (due > 0) {
        shown.push_back({s.txDueLabel(), KivFormat::wholeMoney(due), AdjustmentTone::negative});
    } else {
        QString settled = s.txSettledLabel();
        if (settled.startsWith(QStringLiteral("✓ ")))
            settled.remove(0, 2);
        shown.push_back({settled, due == 0 ? QStringLiteral("✓") : QStringLiteral("+") + KivFormat::wholeMoney(-due),
                         AdjustmentTone::positive});
    }
    return shown;
}

ToneText AdjustmentRequestText::closedLine(const ShopTransaction& transaction, const AppStrings& s)
{
    const QDate day = transaction.date.date();
    const double due = dueOf(transaction);
    QString line = QString::number(day.month()) + QLatin1Char('/') + QString::number(day.day()) + kDot + QStringLiteral("TX-") +
                   shortId(transaction.id) + kDot + summaryIn(transaction, s) + kDot + s.txRequiredLabel() + QLatin1Char(' ') +
                   KivFormat::wholeMoney(transaction.totalAmount) + kDot + s.txPaidLabel() + QLatin1Char(' ') +
                   KivFormat::wholeMoney(transaction.amountReceived) + kDot;
    if (due > 0)
        return {line + s.txDueLabel() + QLatin1Char(' ') + KivFormat::wholeMoney(due), AdjustmentTone::negative};
    return {line + s.txSettledLabel(), AdjustmentTone::positive};
}

QString AdjustmentRequestText::editorHeading(const ShopTransaction& transaction, const AppStrings& s)
{
    const QString date = english().toString(transaction.date, QStringLiteral("dd MMM yyyy, HH:mm"));
    return s.cardCountsLabel() + QStringLiteral(" — ") + (s.isArabic() ? QChar(0x2066) + date + QChar(0x2069) : date);
}

std::vector<AdjustmentCountRow> AdjustmentRequestText::countRows(const ShopTransaction& transaction)
{
    std::vector<AdjustmentCountRow> rows;
    if (hasTypeCounts(transaction)) {
        for (const auto& [type, count] : *transaction.kivCounts)
            rows.push_back({.label = type, .original = count, .cardType = type});
    } else {
        for (const auto& [value, count] : transaction.cardCounts)
            rows.push_back({.label = QStringLiteral("Card ") + QString::number(value), .original = count, .cardValue = value});
    }
    return rows;
}

std::int64_t AdjustmentRequestText::countOf(const QString& text) { return NumberText::integer(text).value_or(0); }

double AdjustmentRequestText::amountOf(const QString& text, double fallback)
{
    const std::optional<double> typed = NumberText::number(text.trimmed());
    return typed && std::isfinite(*typed) ? *typed : fallback;
}

ToneText AdjustmentRequestText::countChip(std::int64_t original, std::int64_t typed)
{
    const std::int64_t change = typed - original;
    if (change == 0)
        return {QStringLiteral("±0"), AdjustmentTone::neutral};
    const QString sign = change > 0 ? QStringLiteral("+") : QString();
    return {QChar(0x200E) + sign + QString::number(change), change > 0 ? AdjustmentTone::positive : AdjustmentTone::negative};
}

AdjustmentProposal AdjustmentRequestText::proposal(const ShopTransaction& transaction, const std::vector<AdjustmentCountRow>& rows,
                                                   const QStringList& typedCounts, const QString& amountText)
{
    AdjustmentProposal p;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::int64_t count = countOf(i < std::size_t(typedCounts.size()) ? typedCounts[qsizetype(i)] : QString());
        if (rows[i].byType()) {
            if (!p.kivCounts)
                p.kivCounts.emplace();
            p.kivCounts->set(rows[i].cardType, count);
        } else {
            if (!p.cardCounts)
                p.cardCounts.emplace();
            p.cardCounts->set(rows[i].cardValue, count);
        }
    }
    p.total = ClientsProvider::calculateAdjustedTotal(transaction, p.cardCounts, p.kivCounts);
    p.amountReceived = amountOf(amountText, transaction.amountReceived);
    return p;
}

bool AdjustmentRequestText::changed(const ShopTransaction& transaction, const std::vector<AdjustmentCountRow>& rows,
                                    const QStringList& typedCounts, const QString& amountText)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (countOf(i < std::size_t(typedCounts.size()) ? typedCounts[qsizetype(i)] : QString()) != rows[i].original)
            return true;
    return amountOf(amountText, transaction.amountReceived) != transaction.amountReceived;
}

ToneText AdjustmentRequestText::totalChange(double calculated, double recorded, const AppStrings& s)
{
    const double change = calculated - recorded;
    if (change == 0)
        return {s.noChange(), AdjustmentTone::neutral};
    if (change > 0)
        return {QStringLiteral("+") + KivFormat::moneyFixed(change), AdjustmentTone::negative};
    return {QStringLiteral("-") + KivFormat::moneyFixed(-change), AdjustmentTone::positive};
}

ToneText AdjustmentRequestText::dueLine(double calculated, double amount, const AppStrings& s)
{
    const double due = calculated - amount;
    return {s.dueAfterAdjustment() + QStringLiteral(": ") + KivFormat::moneyFixed(due),
            due > 0 ? AdjustmentTone::negative : AdjustmentTone::positive};
}

std::vector<int> AdjustmentRequestText::matchingShops(const std::vector<Shop>& shops, const QString& text)
{
    const QString q = text.trimmed().toLower();
    std::vector<int> found;
    for (std::size_t i = 0; i < shops.size(); ++i)
        if (q.isEmpty() || shops[i].name.toLower().contains(q))
            found.push_back(int(i));
    return found;
}

QString AdjustmentRequestText::zoneOf(const Shop& shop, const QStringList& available)
{
    return available.contains(shop.location) ? shop.location : ClientsProvider::kNoLocation;
}

nlohmann::ordered_json AdjustmentRequestText::shopInfoProposal(const QString& name, const QString& address, const QString& ownerName,
                                                               const QString& ownerPhone, const QString& zone)
{
    nlohmann::ordered_json p = nlohmann::ordered_json::object();
    p["name"] = name.trimmed().toStdString();
    p["address"] = address.trimmed().toStdString();
    p["ownerName"] = ownerName.trimmed().toStdString();
    p["ownerPhone"] = ownerPhone.trimmed().toStdString();
    p["location"] = (zone.isEmpty() ? ClientsProvider::kNoLocation : zone).toStdString();
    return p;
}

const QRegularExpression& AdjustmentRequestText::amountPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]*\\.?[0-9]*$"));
    return pattern;
}

}  // namespace kiv
