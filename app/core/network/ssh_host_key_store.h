#pragma once
// Trust on first use for routers' SSH host keys, beside the certificate pins: the first host key
// seen at a host and port is pinned (SHA-256 of the key's public blob, 64 lowercase hex digits) in
// the secure store under "ssh_pin.<host>_<port>" and in memory. Later connections there go on only
// while the server shows the same key; another key is refused until the pin is reset.
//
// How a client uses it, on the UI thread: open the connection and run the key exchange (in a
// worker), then `check` the fingerprint the server showed, and only on `firstUse` or `matches`
// send the password or key. `mismatchText` is what the user is shown on `mismatch`.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace kiv {

class SecureStorageService;

class SshHostKeyStore {
public:
    enum class Verdict {
        firstUse,  // nothing was pinned: the key is pinned now
        matches,   // the pinned key
        mismatch,  // another key than the pinned one: refuse
    };

    explicit SshHostKeyStore(std::shared_ptr<SecureStorageService> secureStorage);

    // Compares the server's key with the pin of host:port and pins it when none exists. A pin
    // that could not be written is kept in memory (and logged). Throws SecureStoreError when the
    // pin could not be read: the caller must then refuse the connection.
    QCoro::Task<Verdict> check(QString host, int port, QString fingerprint);

    // The pinned fingerprint, or none. Throws SecureStoreError when it could not be read.
    QCoro::Task<std::optional<QString>> readPin(QString host, int port);

    // Forgets host:port's pin; the next connection there pins whatever key it is shown.
    // Throws SecureStoreError when the stored pin could not be removed.
    QCoro::Task<void> resetPin(QString host, int port);

    static QString key(const QString& host, int port);
    static QString mismatchText(const QString& host, int port);

private:
    std::shared_ptr<SecureStorageService> m_secureStorage;
    QHash<QString, QString> m_pinCache;
};

}  // namespace kiv
