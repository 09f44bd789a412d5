#pragma once
// The router connection settings of one connect.

#include <QString>

#include <optional>

namespace kiv {

struct MikroTikConfig {
    QString host;
    int port = 443;  // 443 the usual REST port, 8728 the plain API port
    QString username;
    QString password;
    int version = 7;  // RouterOS major version; 7 until a connect reported the router's own
    bool useSSL = true;

    MikroTikConfig copyWith(std::optional<int> newVersion) const
    {
        MikroTikConfig copy = *this;
        if (newVersion)
            copy.version = *newVersion;
        return copy;
    }
    bool operator==(const MikroTikConfig&) const = default;
};

}  // namespace kiv
