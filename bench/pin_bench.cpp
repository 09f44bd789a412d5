// PIN hashing: our PBKDF2-HMAC-SHA256 on one core against OpenSSL's PKCS5_PBKDF2_HMAC in the
// same run (and each other code path the processor has), then a whole PIN batch (generation and
// hashing on every core).
// Usage: pin_bench [--pins N]

#include "core/security/pbkdf2_sha256.h"
#include "core/security/pin_hash.h"
#include "core/security/secure_random.h"
#include "core/utils/dart_format.h"
#include "features/cards/services/pin_batch_generator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>

using namespace kiv;

// Times the same key derivations on several code paths and against OpenSSL, then times a whole
// batch from the generator. One list of jobs feeds every single-core run, so those times compare
// directly. The selected kernel is shared state: the loop changes it, and it has to be back on the
// fastest before the main run and the batch. Keys that differ from OpenSSL's, or a batch that
// fails its check, end the run with exit code 1 before any figures are printed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int pins = 800;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--pins") == 0)
            pins = std::max(8, std::atoi(argv[i + 1]));

    SecureRandom random;
    std::vector<Pbkdf2Sha256::Job> jobs;
    // Each job has its own eight-digit password, counting up from 10000000, and its own random
    // salt. They are made before the timer starts, so the random source isn't measured.
    for (int i = 0; i < pins; ++i)
        jobs.push_back({QByteArray::number(10'000'000 + i), random.bytes(PinHash::kSaltLength)});

    // Every code path this processor has, on one core; the fastest (the default) last.
    QElapsedTimer timer;
    QString paths;
    // Read before the loop, because setKernel() replaces the selection this returns.
    const Pbkdf2Sha256::Kernel fastest = Pbkdf2Sha256::kernel();
    for (const Pbkdf2Sha256::Kernel kernel : Pbkdf2Sha256::availableKernels()) {
        if (kernel == fastest || kernel == Pbkdf2Sha256::Kernel::Portable)
            continue;  // the portable path would take minutes
        Pbkdf2Sha256::setKernel(kernel);
        timer.start();
        // The keys are dropped here; only those of the fastest path are kept and compared below.
        Pbkdf2Sha256::deriveBlocks(jobs, PinHash::kIterations);
        paths += QStringLiteral(" %1_ms=%2").arg(Pbkdf2Sha256::kernelName(kernel),
                                                  DartFormat::toStringAsFixed(timer.nsecsElapsed() / 1e6, 1));
    }
    Pbkdf2Sha256::setKernel(fastest);
    timer.start();
    const auto ours = Pbkdf2Sha256::deriveBlocks(jobs, PinHash::kIterations);
    const double kivMs = timer.nsecsElapsed() / 1e6;

    timer.restart();
    std::vector<QByteArray> reference;
    for (const auto& job : jobs) {
        // Filled completely by the call below, which writes 32 bytes.
        QByteArray key(32, Qt::Uninitialized);
        PKCS5_PBKDF2_HMAC(job.password.constData(), int(job.password.size()),
                          reinterpret_cast<const unsigned char*>(job.salt.constData()), int(job.salt.size()),
                          PinHash::kIterations, EVP_sha256(), 32, reinterpret_cast<unsigned char*>(key.data()));
        reference.push_back(key);
    }
    const double opensslMs = timer.nsecsElapsed() / 1e6;
    // Compares the number of keys, their order and every byte, so a fast but wrong result can't be
    // reported as a speedup.
    if (ours != reference) {
        std::fprintf(stderr, "mismatch against OpenSSL\n");
        return 1;
    }

    timer.restart();
    const auto records = PinBatchGenerator::generate({QStringLiteral("Alphanumeric"), 8, pins, {}});
    const double parallelMs = timer.nsecsElapsed() / 1e6;
    // Checks the record count, but verifies just the first record, since each verification costs a
    // full derivation.
    if (int(records.size()) != pins || !PinHash::verify(records.front().username, records.front().hashedPin)) {
        std::fprintf(stderr, "batch failed\n");
        return 1;
    }

    const QString line = QStringLiteral("pins=%1 kiv_ms=%2 openssl_ms=%3 speedup_per_core=%4 threads=%5 parallel_ms=%6")
                             .arg(pins)
                             .arg(DartFormat::toStringAsFixed(kivMs, 1), DartFormat::toStringAsFixed(opensslMs, 1),
                                  DartFormat::toStringAsFixed(opensslMs / kivMs, 2))
                             .arg(QThreadPool::globalInstance()->maxThreadCount())
                             .arg(DartFormat::toStringAsFixed(parallelMs, 1));
    // Each entry in paths starts with its own space, so it follows the lane count directly and
    // adds nothing when no other path was timed.
    std::printf("%s\nkernel=%s lanes_per_core=%d%s\n", qPrintable(line),
                qPrintable(Pbkdf2Sha256::kernelName(fastest)), Pbkdf2Sha256::lanesPerCore(), qPrintable(paths));
    return 0;
}
