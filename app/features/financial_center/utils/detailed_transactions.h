#pragma once
// The rules of the detailed transactions list: the month and type it shows, the month stepper,
// the summary strip's figures, a row's texts, and the export of the whole year. Pure.

#include "core/domain/finance/analytics_row.h"
#include "services/export_table.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace kiv {

class AppStrings;

enum class TransactionTypeFilter { all, income, expense };

// The month shown. Never steps back before January of its year; steps forward across December
// into the next year, but never past today's month.
struct MonthStepper {
    int month = 1;
    int year = 0;
    bool canStepBack() const { return month > 1; }
    bool canStepForward(QDate today) const;
    void stepBack();
    void stepForward(QDate today);
    bool operator==(const MonthStepper&) const = default;
};

struct TransactionStrip {
    double income = 0;
    double expenses = 0;
    double net = 0;
    int count = 0;
};

// The shown month's rows and strip for one selection, made off the UI thread with the year's
// rows, so that the list only takes them by diff.
struct PreparedMonth {
    MonthStepper month;
    TransactionTypeFilter type = TransactionTypeFilter::all;
    std::vector<AnalyticsRow> rows;
    TransactionStrip strip;
};

class DetailedTransactions {
public:
    // Indexes of the rows of that month and type, in input order.
    static std::vector<std::size_t> filter(const std::vector<AnalyticsRow>& rows, int month, int year,
                                           TransactionTypeFilter type);
    // The same when each row's local month is known (`months`, all rows of `rowsYear`): no date
    // is converted.
    static std::vector<std::size_t> filter(const std::vector<AnalyticsRow>& rows, const std::vector<int>& months,
                                           int rowsYear, int month, int year, TransactionTypeFilter type);
    static TransactionStrip strip(const std::vector<AnalyticsRow>& rows, const std::vector<std::size_t>& shown);
    // The rows `filter` keeps for that month and type, copied out, with their strip.
    static PreparedMonth prepareMonth(const std::vector<AnalyticsRow>& rows, const std::vector<int>& months,
                                      int rowsYear, MonthStepper month, TransactionTypeFilter type);

    // A strip figure: left-to-right mark, U+2212 when negative, "#,##0.##" of the absolute
    // value; zero (also -0, or what rounds to it) reads "0".
    static QString stripText(double value);
    // The amount column: "+" for an income of 0 or more, U+2212 otherwise.
    static QString amountText(const AnalyticsRow& row);
    // The description, "—" when there is none, then " — " and the note when there is one.
    static QString descriptionText(const AnalyticsRow& row);
    // "5 Mar 2025", the month from the string table.
    static QString dateText(const QDateTime& date, const AppStrings& strings);
    // The stored English category as the interface language shows it; others unchanged.
    static QString localizedCategory(const QString& category, const AppStrings& strings);

    // The export: every row of the year in input order, English headers, the amount as text
    // with two decimals and no grouping.
    static QString exportTitle(int year);
    static QStringList exportHeaders();
    static ExportRows exportRows(const std::vector<AnalyticsRow>& rows);
};

}  // namespace kiv
