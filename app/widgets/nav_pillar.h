#pragma once
// The three pillars of the console with their identity colours (gradient start, gradient end).
// The navigation rail of a pillar's pages and the home screen's pillar cards share them.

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
        return {QColor(0x80, 0x00, 0x20), QColor(0xBC, 0x2A, 0x3E)};
    case NavPillar::clients:
        return {QColor(0x37, 0x30, 0xA3), QColor(0x4F, 0x46, 0xE5)};
    case NavPillar::finance:
        return {QColor(0x00, 0x5E, 0x38), QColor(0x05, 0x96, 0x69)};
    }
    return {};
}

}  // namespace kiv
