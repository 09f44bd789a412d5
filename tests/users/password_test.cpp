// The account password hash: PBKDF2 vectors, agreement with the openssl program, the check of a
// stored pair, and temporary passwords.

#include "core/domain/accounts/delegated_account.h"
#include "core/security/password_hash.h"
#include "core/security/pbkdf2_sha256.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSet>

using namespace kiv;

namespace {

// The key that `openssl kdf … PBKDF2` derives, as lower-case hex.
QString opensslKdf(const QByteArray& password, const QString& saltHex, int iterations)
{
    QProcess openssl;
    // Password and salt are passed as hex, so non-ASCII bytes reach the program unchanged by the
    // argument encoding. A key length of 32 bytes gives the 64 hex digits of a stored hash.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("kdf"), QStringLiteral("-keylen"), QStringLiteral("32"), QStringLiteral("-kdfopt"),
                   QStringLiteral("digest:SHA256"), QStringLiteral("-kdfopt"),
                   QStringLiteral("hexpass:") + QString::fromLatin1(password.toHex()), QStringLiteral("-kdfopt"),
                   QStringLiteral("hexsalt:") + saltHex, QStringLiteral("-kdfopt"),
                   QStringLiteral("iter:%1").arg(iterations), QStringLiteral("PBKDF2")});
    // These checks do not stop the function, so after a failure it still returns whatever was
    // printed and the caller's comparison fails as well.
    EXPECT_TRUE(openssl.waitForFinished(30000));
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    // The program prints upper-case pairs joined by colons, so "55:AC:04" becomes "55ac04", the
    // form of the stored hash.
    return QString::fromLatin1(openssl.readAllStandardOutput()).trimmed().remove(QLatin1Char(':')).toLower();
}

}  // namespace

TEST(AccountPassword, Rfc7914Vectors)
{
    // RFC 7914 section 11, first 32 bytes of each 64-byte key.
    EXPECT_EQ(Pbkdf2Sha256::derive("passwd", "salt", 1).toHex(),
              QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"));
    // One iteration cannot reveal a mistake in how rounds are chained; 80000 of them can.
    EXPECT_EQ(Pbkdf2Sha256::derive("Password", "NaCl", 80000).toHex(),
              QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"));
}

TEST(AccountPassword, HashAgreesWithTheOpensslProgramAndVerifies)
{
    // Arabic letters and digits take several bytes each in UTF-8, so agreement with openssl also
    // fixes the encoding that is hashed.
    const QString arabic = QStringLiteral("كلمة سر المالك ١٢٣");
    const PasswordHashPair pair = test::sync(DelegatedAccount::hashPassword(arabic));
    // Two hex digits per byte: 64 stand for a 32-byte key and 32 for a 16-byte salt.
    ASSERT_EQ(pair.hash.size(), 64);
    ASSERT_EQ(pair.salt.size(), 32);
    EXPECT_EQ(pair.hash, pair.hash.toLower());
    EXPECT_EQ(opensslKdf(arabic.toUtf8(), pair.salt, PasswordHash::kIterations), pair.hash);

    EXPECT_TRUE(test::sync(DelegatedAccount::verifyPassword(arabic, pair.hash, pair.salt)));
    EXPECT_FALSE(test::sync(DelegatedAccount::verifyPassword(arabic + QLatin1Char(' '), pair.hash, pair.salt)));
    // Keys are compared as bytes: the same hash in capitals still matches.
    EXPECT_TRUE(PasswordHash::verify(arabic, pair.hash.toUpper(), pair.salt.toUpper()));

    // The same password is hashed again with a fresh salt, so equal passwords do not give equal
    // stored pairs.
    const PasswordHashPair again = PasswordHash::hash(arabic);
    EXPECT_NE(again.salt, pair.salt);
    EXPECT_NE(again.hash, pair.hash);
}

TEST(AccountPassword, MalformedStoredPairsNeverMatch)
{
    const QString password = QStringLiteral("owner-pass");
    const PasswordHashPair pair = PasswordHash::hash(password);
    const std::int64_t before = PasswordHash::derivationCount();
    // Each case damages one half of a valid pair and keeps the other, so a refusal can be traced
    // to that half. For example, 31 salt digits do not make whole bytes, and 62 hash digits give
    // 31 bytes instead of 32.
    const struct {
        QString hash;
        QString salt;
    } cases[] = {
        {pair.hash, pair.salt.left(31)},                               // odd salt
        {pair.hash, pair.salt.left(30) + QStringLiteral("zz")},        // not hex
        {pair.hash.left(62), pair.salt},                               // short hash
        {pair.hash + QStringLiteral("00"), pair.salt},                 // long hash
        {pair.hash.left(63) + QStringLiteral("g"), pair.salt},         // not hex
        {QString(), pair.salt},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(test::sync(DelegatedAccount::verifyPassword(password, c.hash, c.salt)))
            << c.hash.toStdString() << " / " << c.salt.toStdString();
    EXPECT_EQ(PasswordHash::derivationCount(), before);  // refused before any hashing
}

TEST(AccountPassword, TemporaryPasswordsUseTheUnambiguousAlphabetUniformly)
{
    // 10000 passwords of 10 characters make 100000 draws, about 1818 for each of 55 characters, so
    // a character that can be drawn will practically always turn up.
    QSet<QChar> seen;
    for (int i = 0; i < 10000; ++i) {
        const QString password = DelegatedAccount::generatePassword();
        ASSERT_EQ(password.size(), 10);
        for (QChar c : password) {
            ASSERT_TRUE(DelegatedAccount::kPasswordAlphabet.contains(c)) << password.toStdString();
            seen.insert(c);
        }
    }
    // The 62 letters and digits less the seven banned ones leave 55.
    EXPECT_EQ(DelegatedAccount::kPasswordAlphabet.size(), 55);
    for (QChar banned : QStringLiteral("IOilo01"))
        EXPECT_FALSE(seen.contains(banned));
    // Together with the alphabet check in the loop, this shows that every character of the
    // alphabet can be drawn.
    EXPECT_EQ(seen.size(), 55);
}
