#pragma once
// The item roles of the reports' tables beyond Qt's own, read by their shared delegate: a second,
// smaller line under the text, italic text, a badge behind the text (its fill colour; square for
// a letter, rounded for a figure) and a button drawn in the cell.

#include <Qt>

namespace kiv::ReportTableRoles {

inline constexpr int SecondLine = Qt::UserRole + 3;
inline constexpr int Italic = Qt::UserRole + 4;
inline constexpr int SquareBadge = Qt::UserRole + 5;
inline constexpr int RoundBadge = Qt::UserRole + 6;
inline constexpr int Button = Qt::UserRole + 7;

}  // namespace kiv::ReportTableRoles
