#pragma once
// Money amounts must be finite numbers before they reach a row: SQLite stores NaN as NULL and
// keeps infinities, and either would poison every sum that reads the row.

#include <QString>

namespace kiv {

// Throws std::invalid_argument ("<argument> must be a finite number") for NaN and infinities.
void requireFiniteAmount(double value, const char* argument);

}  // namespace kiv
