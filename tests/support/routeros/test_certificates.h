#pragma once
// Certificates for the TLS test peers, made once per test process with the openssl tool:
// two self-signed router certificates (a router and the same router after its certificate was
// renewed) and one signed by a test authority that tests may add to the trusted set.
// All are for 127.0.0.1 and localhost.

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace kiv::test {

struct PeerCertificate {
    QSslCertificate certificate;
    QSslKey key;
    QString sha256Hex;  // of the DER bytes, lowercase
};

class TestCertificates {
public:
    static const PeerCertificate& first();
    static const PeerCertificate& second();
    // Signed by authority(), which is not trusted unless a test adds it.
    static const PeerCertificate& authoritySigned();
    static const QSslCertificate& authority();
};

}  // namespace kiv::test
