#pragma once
// A table as the report screens export it: a header row and rows of values. Numbers are numeric
// cells in a workbook; a date-time is written as ISO 8601 text; a missing value is an empty
// field; a row may hold more or fewer values than there are headers.

#include "core/utils/dart_date_time.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <variant>
#include <vector>

namespace kiv {

enum class ExportFormat { csv = 0, excel = 1 };

using ExportValue = std::variant<std::monostate, std::int64_t, double, DartDateTime, QString>;
using ExportRow = std::vector<ExportValue>;
using ExportRows = std::vector<ExportRow>;

// The value's text as a CSV field or a workbook's text cell shows it (before any escaping):
// "" for a missing value, 1500.0 for a real, ISO 8601 for a date-time.
QString exportValueText(const ExportValue& value);

}  // namespace kiv
