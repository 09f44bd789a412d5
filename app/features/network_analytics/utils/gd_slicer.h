#pragma once
// The general dashboard's period: today by hours, this week by days, this month by weeks, this
// year by months.

#include <QString>

#include <array>

namespace kiv {

enum class GdSlicer { day, week, month, year };

inline constexpr std::array<GdSlicer, 4> kGdSlicers{GdSlicer::day, GdSlicer::week, GdSlicer::month, GdSlicer::year};

// "GdSlicer.day", "GdSlicer.week", …
QString gdSlicerName(GdSlicer slicer);

}  // namespace kiv
