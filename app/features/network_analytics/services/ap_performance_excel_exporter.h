#pragma once
// The three-year workbook of access-point performance: one sheet per calendar year (this year
// and the two before, newest first), each listing every access point of that year's monthly
// matrix with its GB and peak users per month, their totals, averages, growth and trends. It
// writes no file: it answers the bytes and the file name, and the caller saves them.
//
// The sheets are written with libxlsxwriter in a worker (merged title rows, fills, borders and
// widths, which the plain table writer does not do). Text cells are always strings, never
// formulas, since zones and names come from the operator and the router.

#include "core/domain/fleet/ap_monthly_row.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <vector>

namespace kiv {

class ModemFleetService;

struct ApPerformanceExport {
    QByteArray bytes;
    QString fileName;
    std::vector<int> years;  // newest first
    bool hasData = false;
};

class ApPerformanceExcelExporter {
public:
    static inline const QString kEncodingFailed = QStringLiteral("Failed to encode excel file");

    struct YearSheet {
        int year = 0;
        std::vector<ApMonthlyRow> rows;
    };

    // Reads the three matrices of the fleet's history at once and builds the workbook. Fails
    // with the matrix's error or kEncodingFailed.
    static QCoro::Task<ApPerformanceExport> exportExcel(ModemFleetService& fleet);
    static QCoro::Task<ApPerformanceExport> exportExcel();

    // "kiv_ap_performance_2023-2025_20250105_0930.xlsx".
    static QString fileName(const QDateTime& exportTime);
    // "2025-01-05 09:30:12.345", six decimals when the microseconds are not zero.
    static QString exportedStamp(std::int64_t epochUs);
    // The workbook of the sheets in order (any thread). Throws StateError(kEncodingFailed).
    static QByteArray buildWorkbook(const std::vector<YearSheet>& sheets, std::int64_t exportEpochUs);
};

}  // namespace kiv
