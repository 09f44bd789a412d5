#pragma once
// The history backfill's diagnostic log: tagged, time-stamped lines appended to
// <Documents>/Kiv/error_logs.txt, so that a backfill can be followed after the fact on the
// operator's PC. The file is rotated to error_logs.old.txt once it grows past 256 KiB.
//
// Callers never wait and never see a failure: each line is stamped with the time of its call and
// appended by one worker thread of its own, in call order; a failed append prints one debug line
// and loses that line only.

#include "core/network/gateway_result.h"

#include <QString>

#include <cstdint>
#include <exception>

namespace kiv {

class BackfillLog {
public:
    static constexpr std::int64_t rotateAboveBytes = 262'144;
    static constexpr const char* fileName = "error_logs.txt";
    static constexpr const char* oldFileName = "error_logs.old.txt";

    // "[<local ISO time>] [<tag>] <text>" and a line feed; the text is written as it stands.
    static void write(const QString& tag, const QString& text);
    // The "run" line "EXCEPTION <class>: <message>", a line feed and `stack`: C++ exceptions
    // carry no stack trace, so callers pass what stands in for one (where the work failed).
    static void writeError(std::exception_ptr error, const QString& stack);
    // "{key: value, …}" in the row's order, the user name masked.
    static QString describeRow(const RouterRow& row);
    // "ab***" for "abcdef"; "***" for anything shorter than three characters.
    static QString mask(const QString& value);

    // Blocks until every line written so far has been appended (tests).
    static void waitForPendingWrites();
};

}  // namespace kiv
