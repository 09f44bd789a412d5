/*
 * Hashes each password with its own random salt and checks one by deriving again from the stored
 * salt. hash() is a batch of one; hashAll() derives its keys together, while verify() derives a
 * single key. Keys and salts are bytes inside and hex text outside, with decodeHex as the way
 * back. One atomic counter, shared by all threads, records the derivations.
 */
#include "password_hash.h"

#include "pbkdf2_sha256.h"
#include "secure_random.h"

#include <openssl/crypto.h>

#include <atomic>

namespace kiv {

namespace {
std::atomic<std::int64_t> g_derivations{0};

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

QString lowerHex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }
}  // namespace

// Empty text is valid and gives an empty array, which differs from nullopt.
std::optional<QByteArray> PasswordHash::decodeHex(const QString& text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    QByteArray out(text.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int hi = hexDigit(text[2 * i].unicode());
        const int lo = hexDigit(text[2 * i + 1].unicode());
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // For "4f" the digits are 4 and 15, giving 4 << 4 | 15 = 79.
        out[i] = char(hi << 4 | lo);
    }
    return out;
}

PasswordHashPair PasswordHash::hash(const QString& password)
{
    return hashAll({password}).front();
}

std::vector<PasswordHashPair> PasswordHash::hashAll(const QStringList& passwords)
{
    SecureRandom random;
    std::vector<Pbkdf2Sha256::Job> jobs;
    jobs.reserve(std::size_t(passwords.size()));
    for (const QString& password : passwords)
        jobs.push_back({password.toUtf8(), random.bytes(kSaltLength)});
    const std::vector<QByteArray> keys = Pbkdf2Sha256::deriveBlocks(jobs, kIterations);
    g_derivations += std::int64_t(jobs.size());
    std::vector<PasswordHashPair> out;
    out.reserve(jobs.size());
    // deriveBlocks returns its keys in job order, so index i pairs a key with the salt it was made
    // from.
    for (std::size_t i = 0; i < jobs.size(); ++i)
        out.push_back({lowerHex(keys[i]), lowerHex(jobs[i].salt)});
    return out;
}

bool PasswordHash::verify(const QString& password, const QString& hash, const QString& salt)
{
    // The length is checked first because the comparison below reads exactly 32 bytes from the
    // decoded hash.
    const std::optional<QByteArray> stored = hash.size() == 2 * kKeyLength ? decodeHex(hash) : std::nullopt;
    const std::optional<QByteArray> saltBytes = decodeHex(salt);
    if (!stored || !saltBytes)
        return false;
    // Whatever the derivation throws is reported as a mismatch, and such an attempt is not
    // counted.
    try {
        const QByteArray derived = Pbkdf2Sha256::derive(password.toUtf8(), *saltBytes, kIterations, kKeyLength);
        ++g_derivations;
        return CRYPTO_memcmp(derived.constData(), stored->constData(), std::size_t(kKeyLength)) == 0;
    } catch (...) {
        return false;
    }
}

std::int64_t PasswordHash::derivationCount() { return g_derivations.load(); }

}  // namespace kiv
