#pragma once
// What every table file's row and insert types are built from.

#include "sql_value.h"
#include "table_info.h"
#include "value.h"

#include <nlohmann/json_fwd.hpp>

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kiv {
class SqlBinder;
}  // namespace kiv
