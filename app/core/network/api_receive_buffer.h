#pragma once
// The bytes an API socket has received and not yet taken as sentences. Sentences are read
// through an offset, so taking one never copies the bytes after it; the consumed bytes are
// dropped when everything was taken, or when more than 64 KiB were taken and they make up at
// least half of the buffer. Feeding a long reply in small reads therefore costs time in
// proportion to its length.

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace kiv {

class ApiReceiveBuffer {
public:
    static constexpr qsizetype kCompactAbove = 65'536;

    void append(const QByteArray& bytes) { m_buffer.append(bytes); }
    // Every complete sentence now in the buffer, oldest first; empty sentences are skipped.
    std::vector<QStringList> drain();
    void clear();

    qsizetype size() const { return m_buffer.size(); }
    qsizetype readOffset() const { return m_readOffset; }

private:
    QByteArray m_buffer;
    qsizetype m_readOffset = 0;
};

}  // namespace kiv
