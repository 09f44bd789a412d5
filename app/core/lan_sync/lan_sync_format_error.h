#pragma once
// A snapshot or delta that the sync refuses; the message begins "Sync rejected: " and the LAN
// sync server answers it with status 400.

#include <QString>

#include <stdexcept>
#include <string>

namespace kiv {

class LanSyncFormatError : public std::runtime_error {
public:
    explicit LanSyncFormatError(const std::string& reason) : std::runtime_error("Sync rejected: " + reason) {}
    QString message() const { return QString::fromUtf8(what()); }
};

}  // namespace kiv
