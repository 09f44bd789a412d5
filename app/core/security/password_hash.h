#pragma once
// The password hash of the owner and of delegated accounts: PBKDF2-HMAC-SHA256 over the
// password's UTF-8 bytes, 100,000 iterations, a fresh 16-byte salt and a 32-byte key, both kept
// as lower-case hex. Every function here blocks for the whole derivation: callers run it on a
// worker (DelegatedAccount::hashPassword and verifyPassword do).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

struct PasswordHashPair {
    QString hash;  // 64 lower-case hex characters
    QString salt;  // 32 lower-case hex characters
};

class PasswordHash {
public:
    static constexpr int kIterations = 100'000;
    static constexpr int kSaltLength = 16;
    static constexpr int kKeyLength = 32;

    static PasswordHashPair hash(const QString& password);
    // The pairs of several passwords in one pass (keys derived side by side), in order.
    static std::vector<PasswordHashPair> hashAll(const QStringList& passwords);
    // True when the password derives the stored key. The keys are compared as bytes in constant
    // time; a stored hash that is not 64 hex characters or a salt that is not hex gives false.
    static bool verify(const QString& password, const QString& hash, const QString& salt);

    // Strict hex: an odd length or a character outside 0-9, a-f, A-F gives nothing.
    static std::optional<QByteArray> decodeHex(const QString& text);

    // How many keys this process has derived, for tests that must see whether a check hashed.
    static std::int64_t derivationCount();
};

}  // namespace kiv
