/*
 * Generates a 2048-bit RSA key, keeps both halves as PEM text and writes the private one into a
 * service account's key file. The public half is in the form that PEM_read_bio_PUBKEY reads, so a
 * test can hand it to a peer that verifies what was signed with the private half.
 */
#include "service_account_key.h"

#include <nlohmann/json.hpp>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>

namespace kiv::test {

namespace {
QByteArray bioText(BIO* bio)
{
    // The BIO keeps ownership of this memory, so the bytes are copied out before it is freed.
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}
}  // namespace

const ServiceAccountKey& ServiceAccountKey::shared()
{
    // Built on the first call, even with several threads calling; if the constructor throws, the
    // next call tries again.
    static const ServiceAccountKey key;
    return key;
}

ServiceAccountKey::ServiceAccountKey()
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    if (!key)
        throw std::runtime_error("cannot make an RSA key");
    std::unique_ptr<BIO, decltype(&BIO_free)> privateBio(BIO_new(BIO_s_mem()), BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> publicBio(BIO_new(BIO_s_mem()), BIO_free);
    if (PEM_write_bio_PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_PUBKEY(publicBio.get(), key.get()) != 1)
        throw std::runtime_error("cannot write the RSA key");
    m_privatePem = QString::fromLatin1(bioText(privateBio.get()));
    m_publicPem = bioText(publicBio.get());
}

QString ServiceAccountKey::keyFileJson(const QString& clientEmail, const QString& tokenUri) const
{
    nlohmann::ordered_json file = nlohmann::ordered_json::object();
    file["type"] = "service_account";
    file["project_id"] = "kiv-tests";
    file["private_key_id"] = "0123456789abcdef";
    file["private_key"] = m_privatePem.toStdString();
    file["client_email"] = clientEmail.toStdString();
    file["client_id"] = "100000000000000000001";
    if (!tokenUri.isEmpty())
        file["token_uri"] = tokenUri.toStdString();
    return QString::fromStdString(file.dump(2));
}

}  // namespace kiv::test
