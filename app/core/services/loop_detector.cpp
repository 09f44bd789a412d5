/*
 * Turns successive readings of interface counters into a loop verdict. poll compares each
 * interface with its previous reading, rates the share of broadcasts in the difference, and keeps
 * the result as the last signal, with the worst interface first. At least two readings of an
 * interface are needed, because the first one only stores its counters. reset drops the stored
 * counters, so the reading after it starts from nothing again.
 */
#include "loop_detector.h"

#include "core/observability/debug_log.h"
#include "core/utils/clock.h"
#include "core/utils/dart_format.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <memory>

namespace kiv {

namespace {

// Holds the single detector. It is a pointer so that resetForTests can destroy the object and the
// next instance call can build a new one; references taken before that no longer point to a live
// detector.
std::unique_ptr<LoopDetector>& slot()
{
    static std::unique_ptr<LoopDetector> detector;
    return detector;
}

// A missing or unreadable counter is taken as 0.
std::int64_t counterOf(const RouterRow& row, const char* key)
{
    bool ok = false;
    const qlonglong n = rowText(row, key).toLongLong(&ok);
    return ok ? n : 0;
}

}  // namespace

QString loopStatusName(LoopStatus status)
{
    switch (status) {
    case LoopStatus::clear: return QStringLiteral("clear");
    case LoopStatus::warning: return QStringLiteral("warning");
    case LoopStatus::critical: return QStringLiteral("critical");
    }
    return {};
}

QString LoopInterfaceStat::ratioLabel() const
{
    // A ratio of 0.374 becomes 37.4, is rounded to 37 and shown as "37 %".
    return QString::number(DartFormat::round(broadcastRatio * 100)) + QStringLiteral(" %");
}

LoopDetector& LoopDetector::instance()
{
    if (!slot())
        slot() = std::make_unique<LoopDetector>();
    return *slot();
}

void LoopDetector::resetForTests() { slot().reset(); }

QString LoopDetector::friendlyName(const QString& interfaceName)
{
    static const QRegularExpression kLettersDigits(QStringLiteral("([A-Za-z]+)(\\d+)"));
    QString out;
    qsizetype last = 0;
    // Copies the text between matches unchanged and rewrites each match. "ether2-master" first
    // becomes "ETHER-2-master"; the replacement after the loop then turns every hyphen into a
    // space.
    for (auto it = kLettersDigits.globalMatch(interfaceName); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += interfaceName.mid(last, m.capturedStart() - last);
        out += m.captured(1).toUpper() + QLatin1Char('-') + m.captured(2);
        last = m.capturedEnd();
    }
    out += interfaceName.mid(last);
    out.replace(QLatin1Char('-'), QLatin1Char(' '));
    return out.trimmed();
}

QString LoopDetector::summaryOf(LoopStatus status, const std::vector<LoopInterfaceStat>& culprits)
{
    // The empty check also protects the front() calls below. The list must already be sorted with
    // the highest ratio first, since its first entry is quoted as the worst.
    if (status == LoopStatus::clear || culprits.empty())
        return {};
    const QString prefix = status == LoopStatus::critical ? QStringLiteral("🔴 Broadcast storm")
                                                          : QStringLiteral("⚠️ Loop suspected");
    if (culprits.size() == 1)
        return QStringLiteral("%1 on %2 — %3 of traffic is broadcast.")
            .arg(prefix, culprits.front().friendlyName, culprits.front().ratioLabel());
    QStringList names;
    // Names at most three interfaces, so the text stays short even when many are affected.
    for (std::size_t i = 0; i < culprits.size() && i < 3; ++i)
        names << culprits[i].friendlyName;
    return QStringLiteral("%1 on %2 (worst: %3 broadcast ratio).")
        .arg(prefix, names.join(QStringLiteral(", ")), culprits.front().ratioLabel());
}

void LoopDetector::poll(const RouterRows& rows)
{
    if (rows.empty())
        return;
    const QDateTime sampledAt = clock().now();
    LoopStatus status = LoopStatus::clear;
    std::vector<LoopInterfaceStat> culprits;
    for (const RouterRow& row : rows) {
        const QString name = rowText(row, "name");
        if (name.isEmpty())
            continue;
        const Counter now{counterOf(row, "rx-broadcast"), counterOf(row, "rx-packet")};
        const auto previous = m_counters.constFind(name);
        const bool primed = previous != m_counters.cend();
        // Copied before the insert below, which overwrites this entry and may invalidate the
        // iterator.
        const Counter before = primed ? *previous : Counter{};
        // Stored before the checks that skip an interface, so the next poll measures from this
        // reading even when there was too little traffic to rate.
        m_counters.insert(name, now);
        if (!primed)
            continue;
        // A counter that went back (router restart) counts as no traffic.
        const std::int64_t db = std::max<std::int64_t>(0, now.broadcasts - before.broadcasts);
        const std::int64_t dp = std::max<std::int64_t>(0, now.packets - before.packets);
        // Too few packets give no useful ratio, and this also keeps the division below from
        // dividing by zero. With 120 new packets, 30 broadcasts give 0.25, a warning, and 60 give
        // 0.5, which is critical.
        if (dp < kMinPackets)
            continue;
        const double ratio = double(db) / double(dp);
        LoopStatus level = LoopStatus::clear;
        if (ratio >= kCriticalRatio)
            level = LoopStatus::critical;
        else if (ratio >= kWarningRatio)
            level = LoopStatus::warning;
        else
            continue;
        culprits.push_back({name, friendlyName(name), ratio});
        // Relies on the enum's order of severity: one critical interface makes the whole result
        // critical.
        status = std::max(status, level);
    }
    // The stable sort keeps interfaces with equal ratios in the order of the rows.
    std::stable_sort(culprits.begin(), culprits.end(),
                     [](const LoopInterfaceStat& a, const LoopInterfaceStat& b) { return a.broadcastRatio > b.broadcastRatio; });

    // The signal and the status are stored before the emit, so a directly connected slot that
    // reads them sees the new values.
    m_lastSignal = LoopSignal{status, sampledAt, culprits, summaryOf(status, culprits)};
    if (status != m_lastStatus) {
        m_lastStatus = status;
        emit statusChanged(status);
    }
    QStringList labels;
    for (const LoopInterfaceStat& c : culprits)
        labels << c.name + QLatin1Char(':') + c.ratioLabel();
    logLine(QStringLiteral("LoopDetector"),
            QStringLiteral("status=%1 culprits=%2").arg(loopStatusName(status), labels.join(QStringLiteral(", "))));
}

void LoopDetector::reset()
{
    m_counters.clear();
    m_lastStatus = LoopStatus::clear;
    m_lastSignal = LoopSignal::empty();
    // Emitted even when the status was clear already, after the state has been emptied.
    emit statusChanged(LoopStatus::clear);
}

}  // namespace kiv
