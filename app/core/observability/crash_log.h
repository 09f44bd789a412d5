#pragma once
// The crash log on the user's desktop: one block per unhandled error of the UI thread.

#include <QString>

#include <cstdint>
#include <optional>

namespace kiv {

class CrashLog {
public:
    // <USERPROFILE, else HOME, else "."> /Desktop/kiv_crash.log
    static QString filePath();
    // "2024-05-01T14:03:22.123456" in local time; the microsecond digits only when not zero.
    static QString formatLocalIso(std::int64_t microsSinceEpoch);
    static QString formatBlock(std::int64_t microsSinceEpoch, const QString& error,
                               const std::optional<QString>& library, const std::optional<QString>& stack);
    // Appends a block (synchronously, flushed). Every failure is swallowed.
    static void append(const QString& error, const std::optional<QString>& library,
                       const std::optional<QString>& stack);
};

}  // namespace kiv
