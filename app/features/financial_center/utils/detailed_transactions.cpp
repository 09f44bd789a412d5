/*
 * Selects the ledger rows of one month and type, adds them up, and turns rows into texts for the
 * list and the export. prepareMonth chains the main steps: filter gives indexes into the rows,
 * strip sums through those indexes, and the matching rows are copied out. Nothing is kept between
 * calls, so indexes are meaningful only for the same unchanged vector they came from. Timestamps
 * are converted to local time before a day, month or year is read from them, so a row's month
 * depends on the machine's time zone.
 */
#include "detailed_transactions.h"

#include "core/locale/app_strings.h"
#include "core/utils/dart_format.h"
#include "core/utils/kiv_format.h"

#include <cmath>

namespace kiv {

namespace {

// Compared exactly, in lower case. A row of another type passes only the `all` filter and adds to
// neither sum of the strip.
const QString kDetailedTransactionsIncome = QStringLiteral("income");
const QString kDetailedTransactionsExpense = QStringLiteral("expense");
constexpr QChar kLrm(0x200E);
constexpr QChar kMinus(0x2212);

}  // namespace

// With today in June 2025, December 2024 and May 2025 may step forward, June 2025 may not.
bool MonthStepper::canStepForward(QDate today) const
{
    if (today.year() < year)
        return false;
    // `>=` rather than `==` also holds back a month that already lies past today's in the same
    // year.
    return !(today.year() == year && month >= today.month());
}

void MonthStepper::stepBack()
{
    if (canStepBack())
        --month;
}

void MonthStepper::stepForward(QDate today)
{
    if (!canStepForward(today))
        return;
    // December gets here only when today's year is later than the shown one, since the check above
    // refuses month 12 of the current year. The year after it is therefore never beyond today's.
    if (month == 12) {
        month = 1;
        ++year;
    } else {
        ++month;
    }
}

std::vector<std::size_t> DetailedTransactions::filter(const std::vector<AnalyticsRow>& rows, int month, int year,
                                                      TransactionTypeFilter type)
{
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const AnalyticsRow& row = rows[i];
        if (type == TransactionTypeFilter::income && row.type != kDetailedTransactionsIncome)
            continue;
        if (type == TransactionTypeFilter::expense && row.type != kDetailedTransactionsExpense)
            continue;
        // The local date decides: a row stamped 31 March 22:30 UTC counts as April on a machine at
        // UTC+2. An invalid date has month 0 and matches no real month.
        const QDate day = row.date.toLocalTime().date();
        if (day.month() == month && day.year() == year)
            shown.push_back(i);
    }
    return shown;
}

std::vector<std::size_t> DetailedTransactions::filter(const std::vector<AnalyticsRow>& rows,
                                                      const std::vector<int>& months, int rowsYear, int month,
                                                      int year, TransactionTypeFilter type)
{
    // Months are paired with rows by index, so a list of another length cannot be used; the dates
    // are converted instead.
    if (months.size() != rows.size())
        return filter(rows, month, year, type);
    std::vector<std::size_t> shown;
    // Every row belongs to `rowsYear`, so another year has nothing to show and needs no scan.
    if (year != rowsYear)
        return shown;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (months[i] != month)
            continue;
        const AnalyticsRow& row = rows[i];
        if (type == TransactionTypeFilter::income && row.type != kDetailedTransactionsIncome)
            continue;
        if (type == TransactionTypeFilter::expense && row.type != kDetailedTransactionsExpense)
            continue;
        shown.push_back(i);
    }
    return shown;
}

// The indexes must come from these same rows, as they are not range-checked. Income 100, expense
// 30 and a row of some other type with 5 give income 100, expenses 30, net 70 and count 3: the
// count covers every shown row, the sums only the two known types.
TransactionStrip DetailedTransactions::strip(const std::vector<AnalyticsRow>& rows,
                                             const std::vector<std::size_t>& shown)
{
    TransactionStrip s;
    for (const std::size_t i : shown) {
        const AnalyticsRow& row = rows[i];
        if (row.type == kDetailedTransactionsIncome)
            s.income += row.amount;
        else if (row.type == kDetailedTransactionsExpense)
            s.expenses += row.amount;
    }
    s.net = s.income - s.expenses;
    s.count = int(shown.size());
    return s;
}

PreparedMonth DetailedTransactions::prepareMonth(const std::vector<AnalyticsRow>& rows, const std::vector<int>& months,
                                                int rowsYear, MonthStepper month, TransactionTypeFilter type)
{
    PreparedMonth prepared{month, type, {}, {}};
    const std::vector<std::size_t> shown = filter(rows, months, rowsYear, month.month, month.year, type);
    prepared.rows.reserve(shown.size());
    for (const std::size_t i : shown)
        prepared.rows.push_back(rows[i]);
    // Sums over the source rows, because `shown` indexes those; positions in `prepared.rows` start
    // again from 0.
    prepared.strip = strip(rows, shown);
    return prepared;
}

QString DetailedTransactions::stripText(double value)
{
    // The zero test is made on the formatted text, not on the value, so that a small negative such
    // as -0.001, which rounds to 0, does not get a minus sign.
    const QString amount = KivFormat::money(std::abs(value));
    if (amount == QLatin1String("0"))
        return QString(kLrm) + amount;
    return QString(kLrm) + (value < 0 ? QString(kMinus) : QString()) + amount;
}

QString DetailedTransactions::amountText(const AnalyticsRow& row)
{
    // The sign follows the type first: an expense of 50 and one of -50 both read as minus 50, and
    // an income gets the minus only when its amount is below 0.
    const bool plus = row.type == kDetailedTransactionsIncome && row.amount >= 0;
    return QString(kLrm) + (plus ? QLatin1Char('+') : kMinus) + KivFormat::money(std::abs(row.amount));
}

QString DetailedTransactions::descriptionText(const AnalyticsRow& row)
{
    QString text = row.description.isEmpty() ? QStringLiteral("—") : row.description;
    if (row.note && !row.note->isEmpty())
        text += QStringLiteral(" — ") + *row.note;
    return text;
}

QString DetailedTransactions::dateText(const QDateTime& date, const AppStrings& strings)
{
    const QDate day = date.toLocalTime().date();
    const QStringList months = strings.monthAbbreviations();
    // A string table with fewer names than the month needs gives an empty name instead of an index
    // past its end.
    const QString month = day.month() - 1 < months.size() ? months.at(day.month() - 1) : QString();
    return QStringLiteral("%1 %2 %3").arg(day.day()).arg(month).arg(day.year(), 4, 10, QLatin1Char('0'));
}

// Matching is exact and case-sensitive. Three categories have their own string-table entries; the
// rest go through the pairs below.
QString DetailedTransactions::localizedCategory(const QString& category, const AppStrings& strings)
{
    if (category == QLatin1String("Shop Sale"))
        return strings.catShopSale();
    if (category == QLatin1String("Cards Promotion"))
        return strings.catCardsPromotion();
    if (category == QLatin1String("Manual Income"))
        return strings.manualIncome();
    struct Pair {
        const char16_t* en;
        const char16_t* ar;
    };
    // The English text is both the key compared with the stored category and the text shown in
    // English, so rewording one here stops existing rows from matching.
    static constexpr Pair kPairs[] = {
        {u"Salaries", u"الرواتب"},         {u"Labour", u"العمالة"},
        {u"Rent", u"الإيجار"},             {u"Internet", u"الإنترنت"},
        {u"Electricity", u"الكهرباء"},      {u"Utilities", u"المرافق"},
        {u"Maintenance", u"الصيانة"},       {u"Hardware", u"الأجهزة"},
        {u"Development", u"التطوير"},       {u"Cards Printing", u"طباعة البطاقات"},
        {u"Cash Withdrawal", u"سحب نقدي"},  {u"Operational", u"تشغيلي"},
        {u"Other", u"أخرى"},
    };
    for (const Pair& p : kPairs) {
        if (category == QStringView(p.en))
            return strings.s(QString::fromUtf16(p.en), QString::fromUtf16(p.ar));
    }
    return category;
}

QString DetailedTransactions::exportTitle(int year) { return QStringLiteral("Financial_Ledger_%1").arg(year); }

// The order must match the cells exportRows writes, since headers and cells are tied only by
// position.
QStringList DetailedTransactions::exportHeaders()
{
    return {QStringLiteral("Date"),     QStringLiteral("Time"),   QStringLiteral("Type"),
            QStringLiteral("Category"), QStringLiteral("Description / Source"), QStringLiteral("Amount"),
            QStringLiteral("Flow")};
}

ExportRows DetailedTransactions::exportRows(const std::vector<AnalyticsRow>& rows)
{
    ExportRows out;
    out.reserve(rows.size());
    for (const AnalyticsRow& row : rows) {
        // The time is taken from the row's own text, not from the timestamp. Category and
        // description go out as stored, without translation or note, and every type other than
        // income is a "Debit".
        out.push_back({row.date.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")), row.time,
                       row.type.toUpper(), row.category, row.description,
                       DartFormat::toStringAsFixed(row.amount, 2),
                       row.type == kDetailedTransactionsIncome ? QStringLiteral("Credit") : QStringLiteral("Debit")});
    }
    return out;
}

}  // namespace kiv
