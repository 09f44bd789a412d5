#pragma once
// One file listed on Google Drive, and the result of a Drive connection test.

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>

namespace kiv {

struct GDriveFile {
    QString id;
    QString name;
    QString createdTime;  // RFC 3339, as Drive gives it
    std::int64_t size = 0;

    // Missing texts read as empty; size from a decimal text or a number, else 0.
    static GDriveFile fromJson(const nlohmann::ordered_json& file);
};

struct GDriveTestResult {
    bool ok = false;
    QString message;  // English, shown as it is in both languages
};

}  // namespace kiv
