#pragma once
// Spots a bridging loop or broadcast storm: a sharp rise of the share of broadcast packets among
// the packets an interface receives between two samples of the router's counters. One
// process-wide detector, fed by the router session's state loop and reset on every disconnect.

#include "core/network/gateway_result.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

namespace kiv {

// In order of severity.
enum class LoopStatus { clear, warning, critical };
QString loopStatusName(LoopStatus status);

struct LoopInterfaceStat {
    QString name;
    QString friendlyName;
    double broadcastRatio = 0.0;  // 0 to 1

    // "37 %".
    QString ratioLabel() const;
    bool operator==(const LoopInterfaceStat&) const = default;
};

struct LoopSignal {
    LoopStatus status = LoopStatus::clear;
    QDateTime time = QDateTime::fromMSecsSinceEpoch(0);
    std::vector<LoopInterfaceStat> culprits;  // highest ratio first
    QString summary;

    static LoopSignal empty() { return {}; }
    bool operator==(const LoopSignal&) const = default;
};

class LoopDetector : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kMinPackets = 100;
    static constexpr double kWarningRatio = 0.25;
    static constexpr double kCriticalRatio = 0.5;

    static LoopDetector& instance();
    static void resetForTests();

    // One read of the interfaces' "name", "rx-broadcast" and "rx-packet"; an empty list is ignored.
    void poll(const RouterRows& rows);
    // Forgets every counter and emits clear.
    void reset();

    const LoopSignal& lastSignal() const { return m_lastSignal; }
    LoopStatus lastStatus() const { return m_lastStatus; }

    // "wlan1" → "WLAN 1", "ether2-master" → "ETHER 2 master", "bridge-local" → "bridge local".
    static QString friendlyName(const QString& interfaceName);
    static QString summaryOf(LoopStatus status, const std::vector<LoopInterfaceStat>& culprits);

signals:
    // Once per change of status, and clear on every reset.
    void statusChanged(kiv::LoopStatus status);

private:
    struct Counter {
        std::int64_t broadcasts = 0;
        std::int64_t packets = 0;
    };
    QHash<QString, Counter> m_counters;
    LoopSignal m_lastSignal;
    LoopStatus m_lastStatus = LoopStatus::clear;
};

}  // namespace kiv
