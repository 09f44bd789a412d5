#pragma once
// PBKDF2 with HMAC-SHA256 (RFC 8018). Each iteration costs two SHA-256 compressions on
// precomputed HMAC states. Several keys are derived side by side on one core: in the lanes of the
// 512-bit registers where the processor has AVX-512, else with the SHA instructions (hiding their
// latency), else one by one in portable code.

#include <QByteArray>
#include <QString>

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

    enum class Kernel { Portable, ShaExtensions, Avx512 };
    // The code path in use: the fastest this processor has, unless a test chose another.
    static Kernel kernel();
    static std::vector<Kernel> availableKernels();
    // For tests and benchmarks; throws std::invalid_argument for a path the processor lacks.
    static void setKernel(Kernel kernel);
    static QString kernelName(Kernel kernel);
};

}  // namespace kiv
