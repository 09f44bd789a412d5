#pragma once
// The in-memory log of the online vending engine and API: "[HH:MM:SS] text" lines (local time),
// newest first, capped, each also printed to the debug log behind its tag.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>

namespace kiv {

class VendingDiagnosticLog {
public:
    VendingDiagnosticLog(QString debugTag, int capacity) : m_tag(std::move(debugTag)), m_capacity(capacity) {}

    // Adds the line; the debug log gets `debugText` in its place when one is given (a line that
    // holds a secret the debug log must not).
    void add(const QString& text, const QString& debugText = {});
    QStringList lines() const;
    int size() const { return int(m_lines.size()); }

private:
    QString m_tag;
    int m_capacity;
    std::deque<QString> m_lines;
    std::int64_t m_stampSecond = -1;
    QString m_stamp;
};

}  // namespace kiv
