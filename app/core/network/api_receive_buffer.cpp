/*
 * Turns received bytes into whole sentences, moving a read offset forward and trimming the buffer
 * only once per drain.
 */
#include "api_receive_buffer.h"

#include "core/network/router_os_api_codec.h"

namespace kiv {

std::vector<QStringList> ApiReceiveBuffer::drain()
{
    std::vector<QStringList> sentences;
    while (m_readOffset < m_buffer.size()) {
        std::optional<ApiExtractedSentence> next = RouterOsApiCodec::tryExtractSentence(m_buffer, m_readOffset);
        // Bytes that yield no sentence yet stay for the next drain.
        if (!next)
            break;
        m_readOffset += next->consumed;
        if (!next->words.isEmpty())
            sentences.push_back(std::move(next->words));
    }
    if (m_readOffset >= m_buffer.size()) {
        m_buffer.clear();
        // With 70,000 bytes taken, a 120,000-byte buffer is compacted (140,000 reaches it), a
        // 200,000-byte one is not.
        m_readOffset = 0;
    } else if (m_readOffset > kCompactAbove && m_readOffset * 2 >= m_buffer.size()) {
        m_buffer.remove(0, m_readOffset);
        m_readOffset = 0;
    }
    return sentences;
}

void ApiReceiveBuffer::clear()
{
    m_buffer.clear();
    m_readOffset = 0;
}

}  // namespace kiv
