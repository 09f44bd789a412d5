#pragma once
// The three pillars of the console with their identity colours (gradient start, gradient end).
// The navigation rail of a pillar's pages and the home screen's pillar cards share them.

#include "core/theme/app_colors.h"
#include <QColor>

namespace kiv {

enum class NavPillar { system, clients, finance };

struct NavPillarColors {
    QColor first;
    QColor second;
};

inline NavPillarColors navPillarColors(NavPillar pillar)
{
    switch (pillar) {
    case NavPillar::system:
        return {AppColors::systemPillar, AppColors::systemPillarEnd};
    case NavPillar::clients:
        return {AppColors::clientsPillar, AppColors::clientsPillarEnd};
    case NavPillar::finance:
        return {AppColors::financePillar, AppColors::financePillarEnd};
    }
    return {};
}

}  // namespace kiv
