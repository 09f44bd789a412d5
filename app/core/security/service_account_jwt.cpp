#include "service_account_jwt.h"

#include "core/utils/compact_json_writer.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace kiv {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct InfoFree {
    void operator()(PKCS8_PRIV_KEY_INFO* info) const { PKCS8_PRIV_KEY_INFO_free(info); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// The DER of a PKCS#8 key: the text between the PEM markers, line breaks removed.
QByteArray derOf(const QString& pem)
{
    QString body = pem;
    body.remove(QStringLiteral("-----BEGIN PRIVATE KEY-----"));
    body.remove(QStringLiteral("-----END PRIVATE KEY-----"));
    body.remove(QLatin1Char('\r'));
    body.remove(QLatin1Char('\n'));
    const auto decoded = QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        throw std::runtime_error("the private key is not base64 text");
    return decoded.decoded;
}

std::unique_ptr<EVP_PKEY, KeyFree> rsaKeyOf(const QString& pem)
{
    const QByteArray der = derOf(pem);
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, InfoFree> info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &cursor, der.size()));
    if (!info)
        throw std::runtime_error("the private key is not a PKCS#8 key");
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKCS82PKEY(info.get()));
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        throw std::runtime_error("the private key is not an RSA key");
    return key;
}

}  // namespace

QByteArray ServiceAccountJwt::base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray ServiceAccountJwt::sign(const nlohmann::ordered_json& claims, const QString& privateKeyPem)
{
    nlohmann::ordered_json header = nlohmann::ordered_json::object();
    header["alg"] = "RS256";
    header["typ"] = "JWT";
    const QByteArray input =
        base64Url(CompactJsonWriter::write(header)) + '.' + base64Url(CompactJsonWriter::write(claims));

    const auto key = rsaKeyOf(privateKeyPem);
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    std::size_t length = 0;
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(input.constData()),
                       std::size_t(input.size())) != 1)
        throw std::runtime_error("the token could not be signed");
    QByteArray signature(qsizetype(length), Qt::Uninitialized);
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(input.constData()), std::size_t(input.size())) != 1)
        throw std::runtime_error("the token could not be signed");
    signature.truncate(qsizetype(length));
    return input + '.' + base64Url(signature);
}

}  // namespace kiv
