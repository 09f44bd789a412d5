#pragma once
// The opening balance as the add shop form reads it: a decimal number (no grouping commas);
// empty or unreadable text is 0. A number too large for a double reads as infinite, so the
// registry refuses it instead of storing 0.

#include <QString>

namespace kiv {

double openingBalanceFromText(const QString& text);

}  // namespace kiv
