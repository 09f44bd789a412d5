#pragma once
// One entry of the quota watchdog's kick log, as the network operations view lists it.

#include <QDateTime>
#include <QString>

#include <memory>

namespace kiv {

struct WatchdogKick {
    static inline const QString kData = QStringLiteral("data");
    static inline const QString kValidity = QStringLiteral("validity");
    static inline const QString kTime = QStringLiteral("time");
    static inline const QString kPurgeFailed = QStringLiteral("purge_failed");
    static inline const QString kUnblocked = QStringLiteral("unblocked");
    // An operator's Block & Kick of a device in the network operations view.
    static inline const QString kBlock = QStringLiteral("block");

    QString username;
    QString macAddress;
    QString reason;  // one of the constants above
    QString text;    // the line for the operator
    QDateTime time;

    // The same user and MAC, now unblocked, with this text and time.
    WatchdogKick copyWith(QString newText, QDateTime newTime) const
    {
        return WatchdogKick{username, macAddress, kUnblocked, std::move(newText), std::move(newTime)};
    }

    bool operator==(const WatchdogKick&) const = default;
};

// The log holds entries by reference, so that an entry is found again by identity even when
// another one carries the same values.
using WatchdogKickRef = std::shared_ptr<const WatchdogKick>;

}  // namespace kiv
