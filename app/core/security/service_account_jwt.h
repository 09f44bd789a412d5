#pragma once
// A JSON Web Token signed RS256 with a service account's RSA key (PKCS#8, PEM), for the OAuth 2.0
// JWT bearer grant. Errors name what went wrong and never quote the key.

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace kiv {

class ServiceAccountJwt {
public:
    // header.claims.signature, each part base64url without padding; the header is
    // {"alg":"RS256","typ":"JWT"} and the claims are written compactly in their order.
    // Throws std::runtime_error.
    static QByteArray sign(const nlohmann::ordered_json& claims, const QString& privateKeyPem);

    static QByteArray base64Url(const QByteArray& bytes);
};

}  // namespace kiv
