#pragma once
// The operator's own description of one access point.

#include <QString>

namespace kiv {

struct ModemAlias {
    QString friendlyName;
    QString zone;
    QString detailedAddress;

    bool operator==(const ModemAlias&) const = default;
};

}  // namespace kiv
