/*
 * Turns a PIN into a self-describing text record and checks a PIN against one. hashPin draws a
 * salt, derives the key and has record join them with the iteration count. verify reads count,
 * salt and key length back from the text and derives with those, so records made with another
 * count still match.
 */
#include "pin_hash.h"

#include "pbkdf2_sha256.h"
#include "secure_random.h"

#include <QStringList>

#include <openssl/crypto.h>

namespace kiv {

QString PinHash::record(const QByteArray& salt, const QByteArray& key)
{
    return QStringLiteral("pbkdf2$%1$%2$%3")
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

QString PinHash::hashPin(const QString& pin)
{
    SecureRandom random;
    const QByteArray salt = random.bytes(kSaltLength);
    return record(salt, Pbkdf2Sha256::derive(pin.toUtf8(), salt, kIterations));
}

bool PinHash::verify(const QString& pin, const QString& record)
{
    const QStringList parts = record.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2"))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > 10'000'000)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An empty key must fail here: comparing zero bytes reports equality, so every PIN would match
    // it.
    if (!salt || !key || key.decoded.isEmpty() || key.decoded.size() > 64)
        return false;
    const QByteArray derived =
        Pbkdf2Sha256::derive(pin.toUtf8(), salt.decoded, iterations, int(key.decoded.size()));
    return CRYPTO_memcmp(derived.constData(), key.decoded.constData(), std::size_t(derived.size())) == 0;
}

}  // namespace kiv
