#pragma once
// PBKDF2 with HMAC-SHA256 (RFC 8018). Each iteration costs two SHA-256 compressions on
// precomputed HMAC states; on processors with the SHA extensions several keys are derived side
// by side on one core, which hides the latency of the SHA instructions.

#include <QByteArray>

#include <vector>

namespace kiv {

class Pbkdf2Sha256 {
public:
    static constexpr int kBlockLength = 32;

    // keyLength bytes of key (several blocks when longer than 32). Throws std::invalid_argument
    // for fewer than one iteration or a negative length.
    static QByteArray derive(const QByteArray& password, const QByteArray& salt, int iterations,
                             int keyLength = kBlockLength);

    struct Job {
        QByteArray password;
        QByteArray salt;
    };
    // The 32-byte key of every job, in order; cheaper per key than derive() one at a time.
    static std::vector<QByteArray> deriveBlocks(const std::vector<Job>& jobs, int iterations);

    // How many keys deriveBlocks works on at once on one core.
    static int lanesPerCore();
    static bool usesShaExtensions();
    // For tests: false forces the portable code path.
    static void setShaExtensionsAllowed(bool allowed);
};

}  // namespace kiv
