#pragma once
// Bytes and uniform choices from the operating system's cryptographic generator (through
// OpenSSL). Choices are drawn by rejection sampling, so no value is likelier than another.
// One object per job: it buffers bytes and is not shared between threads.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace kiv {

class SecureRandom {
public:
    // Throws std::runtime_error when the generator fails.
    void fill(void* out, std::size_t length);
    QByteArray bytes(int length);
    // A value in [0, bound); bound must be at least 1.
    std::uint32_t below(std::uint32_t bound);

private:
    std::uint8_t nextByte();

    std::uint8_t m_buffer[1024];
    std::size_t m_position = sizeof m_buffer;
};

}  // namespace kiv
