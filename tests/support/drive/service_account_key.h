#pragma once
// A service account for the Drive tests: an RSA key made with OpenSSL once per test process and
// the key file Google would hand out for it.

#include <QByteArray>
#include <QString>

namespace kiv::test {

class ServiceAccountKey {
public:
    // The same key for the whole process (making one takes a moment).
    static const ServiceAccountKey& shared();

    const QString& privateKeyPem() const { return m_privatePem; }  // PKCS#8
    const QByteArray& publicKeyPem() const { return m_publicPem; }

    // The key file as JSON text; `tokenUri` empty leaves token_uri out.
    QString keyFileJson(const QString& clientEmail, const QString& tokenUri) const;

private:
    ServiceAccountKey();
    QString m_privatePem;
    QByteArray m_publicPem;
};

}  // namespace kiv::test
