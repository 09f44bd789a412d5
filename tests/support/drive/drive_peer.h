#pragma once
// Google's token endpoint and Drive v3 REST API on loopback, over HTTPS with a certificate signed
// by the test authority (trusted only when a test adds it). The token route checks the JWT
// bearer grant: form fields, RS256 signature against the service account's public key, and
// hands out an access token. The Drive routes serve an in-memory tree of folders and files:
// file listings by query (the clauses the console sends, with Drive's escapes), folder creation,
// multipart uploads, downloads and deletes, each answering 401 without the token or API key.
// Rules of the HTTP server script statuses, delays and silence.

#include "support/http_test_server.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace kiv::test {

struct DriveItem {
    QString id;
    QString name;
    QString mimeType;
    QStringList parents;
    QByteArray content;
    QString createdTime;
};

// One request to the token route, as the peer understood it.
struct TokenExchange {
    QByteArray grantType;
    QByteArray header;  // the JWT's decoded parts
    QByteArray claims;
    bool signatureValid = false;
};

class DrivePeer {
public:
    explicit DrivePeer(QByteArray servicePublicKeyPem);
    ~DrivePeer();
    DrivePeer(const DrivePeer&) = delete;
    DrivePeer& operator=(const DrivePeer&) = delete;

    // https://127.0.0.1:<port>
    QString baseUrl() const;
    QString tokenUrl() const { return baseUrl() + QStringLiteral("/token"); }
    HttpTestServer& server() { return *m_server; }

    // What the token route hands out, and the API key the Drive routes accept besides.
    void setAccessToken(const QString& token);
    QString accessToken() const;
    void setApiKey(const QString& key);
    // Uploads answer this instead (Google's error JSON with the reason), while set.
    void refuseUploads(int status, const QString& reason, const QString& message);

    QString addFolder(const QString& name, const QString& parentId = {});
    QString addFile(const QString& name, const QString& parentId, const QByteArray& content,
                    const QString& mimeType = QStringLiteral("application/x-sqlite3"), const QString& id = {});
    std::optional<DriveItem> item(const QString& id) const;
    std::vector<DriveItem> children(const QString& parentId) const;
    QList<TokenExchange> tokenExchanges() const;

    QList<PeerRequest> requests() const { return m_server->requests(); }
    void addRule(ReplyRule rule) { m_server->addRule(std::move(rule)); }

    static inline const QString kFolderType = QStringLiteral("application/vnd.google-apps.folder");

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::unique_ptr<HttpTestServer> m_server;
};

}  // namespace kiv::test
