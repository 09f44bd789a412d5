/*
 * Helpers without state of their own: field texts, records and dates go in, and colours, texts,
 * checked numbers and sums come out. Reading a pricing field and judging it are separate steps.
 * readSellingCost and readThreshold fall back to the opening value, so a caller still has to ask
 * isValidSellingCost and priceCollides about the cost, while readQuantity reads and checks at
 * once. The two figures functions make one pass over their records and share the same period
 * struct, with today's part counted inside the month's.
 */
#include "online_vending_rules.h"

#include "core/theme/app_colors.h"
#include "core/utils/dart_format.h"
#include "core/utils/kiv_math.h"
#include "core/utils/number_text.h"

#include <cmath>
#include <limits>

namespace kiv {

QColor OnlineVendingRules::walletColor(const QString& walletName)
{
    const QString name = walletName.toUpper();
    if (name == QLatin1String("JAIB"))
        return AppColors::walletJaib;
    if (name == QLatin1String("JAWALI"))
        return AppColors::walletJawali;
    if (name == QLatin1String("M-FLOOS") || name == QLatin1String("MFLOOS"))
        return AppColors::walletMFloos;
    if (name == QLatin1String("KURAIMI"))
        return AppColors::walletKuraimi;
    return AppColors::walletOther;
}

QString OnlineVendingRules::feedTime(const QDateTime& at)
{
    const QTime t = at.toLocalTime().time();
    return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

double OnlineVendingRules::readSellingCost(const QString& text, double opening)
{
    // A number such as -5 or 0 still passes here; the fallback covers unreadable text, not a bad
    // value.
    return NumberText::number(text.trimmed()).value_or(opening);
}

bool OnlineVendingRules::isValidSellingCost(double cost)
{
    // The finite check comes first because infinity is above 0 and equals its own floor. 250
    // passes, 250.5 does not.
    return std::isfinite(cost) && cost > 0 && std::floor(cost) == cost;
}

std::int64_t OnlineVendingRules::readThreshold(const QString& text, std::int64_t opening)
{
    return NumberText::integer(text.trimmed()).value_or(opening);
}

bool OnlineVendingRules::priceCollides(const std::vector<OnlinePackageConfigRecord>& configs, const QString& templateId,
                                       double cost)
{
    // The template's own row is skipped, so saving a package again at its present price is no
    // collision.
    for (const OnlinePackageConfigRecord& c : configs)
        if (c.templateId != templateId && c.isOnlineEnabled && c.onlinePrice == cost)
            return true;
    return false;
}

QString OnlineVendingRules::costFieldText(double price)
{
    // A NaN or infinite price starts the field at "0", which isValidSellingCost refuses until it
    // is changed.
    return std::isfinite(price) ? QString::number(DartFormat::round(price)) : QStringLiteral("0");
}

std::optional<int> OnlineVendingRules::readQuantity(const QString& text)
{
    const std::optional<std::int64_t> n = NumberText::integer(text.trimmed());
    // The range is tested on the 64-bit value before the cast, so 2147483648 gives no quantity
    // instead of a negative one.
    if (!n || *n < 1 || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

OnlinePeriodFigures OnlineVendingRules::salesFigures(const std::vector<OnlineVendingSaleRecord>& sales, const QDate& today)
{
    // By instants: the bounds of the local day and month, read once.
    const std::int64_t dayStart = QDateTime(today, QTime(0, 0)).toMSecsSinceEpoch();
    // The end is the next date's midnight, not 24 hours later, so a day with a clock change keeps
    // its true length.
    const std::int64_t dayEnd = QDateTime(today.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
    const QDate first(today.year(), today.month(), 1);
    const std::int64_t monthStart = QDateTime(first, QTime(0, 0)).toMSecsSinceEpoch();
    const std::int64_t monthEnd = QDateTime(first.addMonths(1), QTime(0, 0)).toMSecsSinceEpoch();
    OnlinePeriodFigures f;
    for (const OnlineVendingSaleRecord& sale : sales) {
        const double amount = sale.amountPaid;
        const std::int64_t at = sale.createdAt.toMSecsSinceEpoch();
        ++f.totalCount;
        f.totalAmount += amount;
        // Start included, end excluded. With today 15 March, a sale on 31 March counts in the
        // month but not today, and one at 00:00 on 1 April counts in the total alone.
        if (at >= monthStart && at < monthEnd) {
            ++f.monthCount;
            f.monthAmount += amount;
            if (at >= dayStart && at < dayEnd) {
                ++f.todayCount;
                f.todayAmount += amount;
            }
        }
    }
    return f;
}

OnlineIncomeFigures OnlineVendingRules::incomeFigures(const std::vector<ManualIncome>& incomes,
                                                      const std::vector<LocalStamp>& stamps, const QDate& today)
{
    OnlineIncomeFigures out;
    OnlinePeriodFigures& f = out.periods;
    // Stops at the shorter list, so an income without a stamp is left out.
    const std::size_t n = std::min(incomes.size(), stamps.size());
    for (std::size_t i = 0; i < n; ++i) {
        const ManualIncome& income = incomes[i];
        if (income.description != kOnlineIncome && income.description != kCardsSaleIncome)
            continue;
        const LocalStamp& at = stamps[i];
        ++f.totalCount;
        f.totalAmount += income.amount;
        // The year is compared too, or March of last year would count in this March.
        if (at.year == today.year() && at.month == today.month()) {
            ++f.monthCount;
            f.monthAmount += income.amount;
            if (at.day == today.day()) {
                ++f.todayCount;
                f.todayAmount += income.amount;
            }
        }
    }
    out.average = KivMath::safeDivide(f.totalAmount, double(f.totalCount));
    return out;
}

}  // namespace kiv
