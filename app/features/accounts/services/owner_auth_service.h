#pragma once
// The owner password that locks the console: its salted hash in the secure store, the check of a
// typed password, the process-wide flag sessionUnlocked that the first-run guard watches, and the
// forgotten-password exchange with the maker's cloud service (a 6-digit code mailed to the
// owner's address allows a new local password).

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace kiv {

// The outcome of a reset request or verification; `message` is shown as it stands.
struct OwnerResetResult {
    QString message;
    bool ok = false;
};

class OwnerAuthService : public QObject {
    Q_OBJECT
public:
    // The object that signals changes of sessionUnlocked; the operations are static.
    static OwnerAuthService& instance();

    static bool sessionUnlocked();

    // True when a hash and a salt are stored, and also when the store cannot be read, so that
    // the console stays locked.
    static QCoro::Task<bool> isPasswordConfigured();
    // Hashes the password as typed and stores hash and salt as one unit, then unlocks. A failed
    // write leaves the old pair, passes the failure on and leaves the lock as it was.
    static QCoro::Task<void> setOwnerPassword(QString password);
    // The first run: stores the password, unlocks and runs `registerOwner`. When that throws (a
    // user arrived while the password was written), the pair stored before is put back, the
    // console is locked again and the error is passed on. A store that cannot be read stores
    // nothing.
    static QCoro::Task<void> setFirstOwnerPassword(QString password, std::function<void()> registerOwner);
    // False without hashing when nothing is stored or the store cannot be read.
    static QCoro::Task<bool> verifyAndUnlock(QString password);
    static void unlockForDelegateSession();
    // Locks the console again (a delegate session ended).
    static void lock();

    // Only the stored owner's address is served; nothing is sent for another one.
    static QCoro::Task<OwnerResetResult> requestResetOtp(QString email);
    static QCoro::Task<OwnerResetResult> verifyResetAndSetPassword(QString code, QString newPassword, QString email);

    static constexpr std::chrono::milliseconds kDefaultRequestLimit{15000};
    // The limit of one whole cloud exchange (tests shorten it).
    static void setRequestLimit(std::chrono::milliseconds limit);
    static inline const QByteArray kUserAgent = QByteArrayLiteral("Kiv-Controller/3.6 (+https://kiv.example)");

    static void resetForTests();

Q_SIGNALS:
    void sessionUnlockedChanged(bool unlocked);

private:
    OwnerAuthService() = default;
    static void setSessionUnlocked(bool unlocked);
    bool m_sessionUnlocked = false;
};

}  // namespace kiv
