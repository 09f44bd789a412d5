// Account password check: DelegatedAccount::verifyPassword (PBKDF2-HMAC-SHA256, 100,000
// iterations, on a worker, awaited from the event loop) against OpenSSL's PKCS5_PBKDF2_HMAC on the
// same input in the same run, alternating, medians of the runs. While our checks run, a 1 ms
// timer on the event loop measures the longest gap between its ticks (the UI stall).
// Usage: account_hash_bench [--runs N]

#include "bench_figures.h"
#include "stall_meter.h"
#include "core/security/password_hash.h"
#include "core/utils/dart_format.h"
#include "core/domain/accounts/delegated_account.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace kiv;
using namespace kiv::bench;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 15;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));

    const QString password = QStringLiteral("owner password ١٢٣");
    const PasswordHashPair stored = PasswordHash::hash(password);
    const QByteArray passwordBytes = password.toUtf8();
    const QByteArray salt = *PasswordHash::decodeHex(stored.salt);

    StallMeter stall;
    double maxStallMs = 0;
    std::vector<double> kivMs, opensslMs;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        stall.start();
        t.start();
        const bool ok = await(DelegatedAccount::verifyPassword(password, stored.hash, stored.salt));
        kivMs.push_back(ms(t));
        maxStallMs = std::max(maxStallMs, stall.stopMs());
        if (!ok) {
            std::fprintf(stderr, "verifyPassword refused the right password\n");
            return 1;
        }

        QByteArray key(PasswordHash::kKeyLength, Qt::Uninitialized);
        t.restart();
        PKCS5_PBKDF2_HMAC(passwordBytes.constData(), int(passwordBytes.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          PasswordHash::kIterations, EVP_sha256(), int(key.size()),
                          reinterpret_cast<unsigned char*>(key.data()));
        opensslMs.push_back(ms(t));
        if (QString::fromLatin1(key.toHex()) != stored.hash) {
            std::fprintf(stderr, "OpenSSL derived another key\n");
            return 1;
        }
    }

    const double kiv = median(kivMs), openssl = median(opensslMs);
    std::printf("iterations=%d kiv_ms=%s openssl_ms=%s ratio=%s max_ui_stall_ms=%s\n", PasswordHash::kIterations,
                qPrintable(fixed(kiv)), qPrintable(fixed(openssl)),
                qPrintable(DartFormat::toStringAsFixed(kiv / openssl, 3)), qPrintable(fixed(maxStallMs)));
    return 0;
}
