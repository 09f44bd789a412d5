/*
 * Supplies random bytes and unbiased small numbers from OpenSSL. Large requests go straight to
 * fill, while below draws single bytes through nextByte, which refills the object's buffer when it
 * runs out.
 */
#include "secure_random.h"

#include <openssl/rand.h>

#include <climits>
#include <cstring>
#include <stdexcept>

namespace kiv {

void SecureRandom::fill(void* out, std::size_t length)
{
    auto* p = static_cast<unsigned char*>(out);
    while (length > 0) {
        // RAND_bytes takes its count as an int, so longer requests are split.
        const int chunk = int(length > INT_MAX ? INT_MAX : length);
        if (RAND_bytes(p, chunk) != 1)
            throw std::runtime_error("The secure random generator failed");
        p += chunk;
        length -= std::size_t(chunk);
    }
}

QByteArray SecureRandom::bytes(int length)
{
    QByteArray out(length, Qt::Uninitialized);
    fill(out.data(), std::size_t(length));
    return out;
}

std::uint8_t SecureRandom::nextByte()
{
    if (m_position == sizeof m_buffer) {
        fill(m_buffer, sizeof m_buffer);
        m_position = 0;
    }
    return m_buffer[m_position++];
}

std::uint32_t SecureRandom::below(std::uint32_t bound)
{
    if (bound <= 1)
        return 0;
    if (bound <= 256) {
        // Accept only bytes below the largest multiple of bound.
        const std::uint32_t limit = 256 - 256 % bound;
        // With bound 10 the limit is 250: bytes 250 to 255 are drawn again, since they would make
        // 0 to 5 likelier.
        for (;;) {
            const std::uint32_t b = nextByte();
            if (b < limit)
                return b % bound;
        }
    }
    // Needs 64 bits: for a power of two the limit is 2^32 itself.
    const std::uint64_t limit = (std::uint64_t(1) << 32) - (std::uint64_t(1) << 32) % bound;
    for (;;) {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w = (w << 8) | nextByte();
        if (w < limit)
            return w % bound;
    }
}

}  // namespace kiv
