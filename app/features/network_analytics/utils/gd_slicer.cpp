/*
 * Maps each slicer to a fixed, untranslated name; a value outside the enum gives a null string.
 */
#include "gd_slicer.h"

namespace kiv {

QString gdSlicerName(GdSlicer slicer)
{
    switch (slicer) {
    case GdSlicer::day:
        return QStringLiteral("GdSlicer.day");
    case GdSlicer::week:
        return QStringLiteral("GdSlicer.week");
    case GdSlicer::month:
        return QStringLiteral("GdSlicer.month");
    case GdSlicer::year:
        return QStringLiteral("GdSlicer.year");
    }
    return {};
}

}  // namespace kiv
