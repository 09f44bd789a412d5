/*
 * Checks and replaces the owner password, holds the process-wide unlocked flag and runs the reset
 * by mailed code. Hashing and comparing go through DelegatedAccount, storage through
 * SecureStorageService; a match or a new password sets the flag on the single instance, which
 * signals the change. A reset takes two calls, requestResetOtp and then verifyResetAndSetPassword:
 * both first compare the address with the stored owner's, then post JSON through postToCloud, and
 * only a successful second reply leads to a new password. The reset calls turn a std::exception
 * into a result text, while the password setters let storage errors through.
 */
#include "owner_auth_service.h"

#include "core/config/kiv_cloud_config.h"
#include "core/di/service_locator.h"
#include "core/domain/accounts/delegated_account.h"
#include "core/security/secure_storage_service.h"
#include "features/accounts/data/rbac_provider.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>

namespace kiv {

namespace {
using Json = nlohmann::ordered_json;

// Lets a unique_ptr hand its object to the event loop instead of destroying it on the spot.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Shared by all cloud exchanges. A change counts for the deadlines started afterwards, not for one
// already running.
std::chrono::milliseconds g_requestLimit = OwnerAuthService::kDefaultRequestLimit;

const QString kForeignEmail = QStringLiteral("Only the Owner account's email can reset the Owner password.");

// Without a registered service each call makes a fresh object; the returned shared_ptr keeps it
// alive until the co_await expression that uses it is done.
std::shared_ptr<SecureStorageService> storage()
{
    if (getIt().isRegistered<SecureStorageService>())
        return getIt().getShared<SecureStorageService>();
    return std::make_shared<SecureStorageService>();
}

// The first user with the owner role, else the first user; nothing before the users are known.
std::optional<QString> storedOwnerEmail()
{
    if (!getIt().isRegistered<RbacProvider>())
        return std::nullopt;
    const std::vector<SystemUser> users = getIt().get<RbacProvider>().systemUsers();
    if (users.empty())
        return std::nullopt;
    for (const SystemUser& user : users)
        if (user.role.id == SystemRole::kOwnerId)
            return DelegatedAccount::normalizeEmail(user.email);
    return DelegatedAccount::normalizeEmail(users.front().email);
}

// Both sides pass through normalizeEmail, so the address need not be typed exactly as stored. An
// unknown or empty owner address matches nothing, not even an empty input.
bool isStoredOwnerEmail(const QString& email)
{
    const std::optional<QString> owner = storedOwnerEmail();
    return owner && !owner->isEmpty() && *owner == DelegatedAccount::normalizeEmail(email);
}

struct CloudReply {
    int status = 0;
    Json body;  // an object
    // Needs HTTP 200 and a member ok that is the boolean true: a 201, or an ok of 1 or "true", is
    // a failure. The type is tested first because get<bool> throws on another type.
    bool succeeded() const
    {
        const auto ok = body.find("ok");
        return status == 200 && ok != body.end() && ok->is_boolean() && ok->get<bool>();
    }
    // A member of the reply as text, or the fallback when it has none.
    QString text(const char* key, const QString& fallback) const
    {
        const auto it = body.find(key);
        if (it == body.end() || it->is_null())
            return fallback;
        // A string comes out without quotes, any other value as its JSON text, so the number 42
        // gives "42". An empty string is returned as it is and does not bring in the fallback.
        return QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump());
    }
};

// POSTs the JSON body to the cloud service and reads a JSON object back, whatever the status.
// Throws on a time-out, a network failure or a body that is not a JSON object.
QCoro::Task<CloudReply> postToCloud(QString path, Json body)
{
    // The reply ends inside its own signal: it and its manager go when the event loop is back.
    const std::unique_ptr<QNetworkAccessManager, LaterDeleter> manager(new QNetworkAccessManager);
    // The path is appended as plain text, so callers pass it with its leading slash.
    QNetworkRequest request(QUrl(KivCloudConfig::resolveBaseUrl() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("User-Agent"), OwnerAuthService::kUserAgent);
    // The reply belongs to the manager, so raw needs no delete of its own and stays valid for the
    // rest of the coroutine.
    QNetworkReply* raw = manager->post(request, QByteArray::fromStdString(body.dump()));

    // Tells an abort by the deadline from other network failures. It lives in the coroutine's
    // frame, as the timer does, so the lambda's reference holds for as long as the timer can fire.
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, raw, [raw, &timedOut] {
        timedOut = true;
        // Not from inside the timer's signal: the abort resumes this coroutine, which ends and
        // destroys the timer.
        QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    deadline.start(g_requestLimit);
    // Resumes when the reply has finished, which an abort also brings about, so a time-out comes
    // back along this same path.
    co_await raw;
    deadline.stop();

    // Tested before the status, since an aborted reply may already have one from its headers.
    if (timedOut)
        throw std::runtime_error(QStringLiteral("no reply within %1 ms").arg(g_requestLimit.count()).toStdString());
    // An HTTP error such as 400 has a status too and goes on, so that its JSON can supply the
    // error text. No status means that no HTTP answer came, and errorString says why.
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw std::runtime_error(raw->errorString().toStdString());
    CloudReply out;
    out.status = status.toInt();
    // The last argument makes parse return a discarded value instead of throwing, so broken JSON
    // and JSON of another kind, such as an array, end in the same exception below.
    out.body = Json::parse(raw->readAll().toStdString(), nullptr, false);
    if (out.body.is_discarded() || !out.body.is_object())
        throw std::runtime_error(
            QStringLiteral("the reply (HTTP %1) is not a JSON object").arg(out.status).toStdString());
    co_return out;
}

// The counterpart of the toStdString calls above, which write UTF-8, so non-ASCII error texts
// survive the way through what().
QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }
}  // namespace

OwnerAuthService& OwnerAuthService::instance()
{
    static OwnerAuthService* service = new OwnerAuthService;  // lives as long as the process
    return *service;
}

bool OwnerAuthService::sessionUnlocked() { return instance().m_sessionUnlocked; }

void OwnerAuthService::setSessionUnlocked(bool unlocked)
{
    OwnerAuthService& s = instance();
    if (s.m_sessionUnlocked == unlocked)
        return;
    // The flag changes before the signal goes out, so a slot that asks sessionUnlocked already
    // sees the new value. Setting the same value again signals nothing.
    s.m_sessionUnlocked = unlocked;
    Q_EMIT s.sessionUnlockedChanged(unlocked);
}

// Checks no password itself, so the delegate's sign-in has to be settled before this call.
void OwnerAuthService::unlockForDelegateSession() { setSessionUnlocked(true); }
void OwnerAuthService::lock() { setSessionUnlocked(false); }

void OwnerAuthService::setRequestLimit(std::chrono::milliseconds limit) { g_requestLimit = limit; }

// Cuts all listeners off the instance's signals and clears the flag directly, so the reset itself
// signals nothing.
void OwnerAuthService::resetForTests()
{
    QObject::disconnect(&instance(), nullptr, nullptr, nullptr);
    instance().m_sessionUnlocked = false;
    g_requestLimit = kDefaultRequestLimit;
}

QCoro::Task<bool> OwnerAuthService::isPasswordConfigured()
{
    try {
        const OwnerPasswordCredentials stored = co_await storage()->loadOwnerPasswordCredentials();
        // Half a pair counts as no password, the same condition that verifyAndUnlock sets before
        // it compares.
        co_return stored.hash && !stored.hash->isEmpty() && stored.salt && !stored.salt->isEmpty();
    } catch (...) {
        co_return true;  // unreadable: stay locked
    }
}

QCoro::Task<void> OwnerAuthService::setOwnerPassword(QString password)
{
    // The length is not checked here; verifyResetAndSetPassword does that before it calls.
    const PasswordHashPair pair = co_await DelegatedAccount::hashPassword(password);
    // Hash and salt are written as one unit: a failed write leaves the old pair in place, since a
    // half-written pair would open the console to no password at all.
    co_await storage()->saveOwnerPasswordCredentials(pair.hash, pair.salt);
    setSessionUnlocked(true);
}

QCoro::Task<void> OwnerAuthService::setFirstOwnerPassword(QString password, std::function<void()> registerOwner)
{
    const std::shared_ptr<SecureStorageService> store = storage();
    // Read before setOwnerPassword overwrites the pair, or there would be nothing to put back. A
    // failing read ends the call at this point.
    const OwnerPasswordCredentials previous = co_await store->loadOwnerPasswordCredentials();
    co_await setOwnerPassword(password);
    // C++ does not allow co_await inside a catch handler, so the exception is parked here and the
    // rollback runs after the try block.
    std::exception_ptr refused;
    try {
        registerOwner();
    } catch (...) {
        refused = std::current_exception();
    }
    if (!refused)
        co_return;
    // Whoever registered meanwhile keeps the password they knew, and the console its lock.
    setSessionUnlocked(false);
    // The console is locked before this wait, so it is not left open while the old pair is
    // written. If the write throws, the caller gets that error instead of the one from
    // registerOwner.
    co_await store->restoreOwnerPasswordCredentials(previous);
    std::rethrow_exception(refused);
}

QCoro::Task<bool> OwnerAuthService::verifyAndUnlock(QString password)
{
    OwnerPasswordCredentials stored;
    try {
        stored = co_await storage()->loadOwnerPasswordCredentials();
    } catch (...) {
        co_return false;
    }
    if (!stored.hash || stored.hash->isEmpty() || !stored.salt || stored.salt->isEmpty())
        co_return false;
    // Only the load above is guarded; an exception from the comparison reaches the caller.
    const bool matches = co_await DelegatedAccount::verifyPassword(password, *stored.hash, *stored.salt);
    // A mismatch leaves the flag alone, so a wrong entry does not lock a console that is already
    // open.
    if (matches)
        setSessionUnlocked(true);
    co_return matches;
}

QCoro::Task<OwnerResetResult> OwnerAuthService::requestResetOtp(QString email)
{
    if (!isStoredOwnerEmail(email))
        co_return OwnerResetResult{kForeignEmail, false};
    try {
        Json body = Json::object();
        body["email"] = DelegatedAccount::normalizeEmail(email).toStdString();
        const CloudReply reply = co_await postToCloud(QStringLiteral("/api/v1/auth/owner-reset-request"), body);
        // A refusal by the service is an ordinary reply and shows its own error member; the
        // network text below is for exceptions.
        if (reply.succeeded())
            co_return OwnerResetResult{reply.text("message", QStringLiteral("6-digit code sent.")), true};
        co_return OwnerResetResult{reply.text("error", QStringLiteral("Could not request reset code.")), false};
    } catch (const std::exception& e) {
        co_return OwnerResetResult{QStringLiteral("Network error contacting cloud verification service: ") + errorText(e),
                                   false};
    }
}

QCoro::Task<OwnerResetResult> OwnerAuthService::verifyResetAndSetPassword(QString code, QString newPassword,
                                                                          QString email)
{
    // The local checks come before the post, so a password such as "abcde", with 5 characters, is
    // turned down before the code is sent.
    if (newPassword.size() < 6)
        co_return OwnerResetResult{QStringLiteral("Password must be at least 6 characters."), false};
    if (!isStoredOwnerEmail(email))
        co_return OwnerResetResult{kForeignEmail, false};
    try {
        Json body = Json::object();
        body["email"] = DelegatedAccount::normalizeEmail(email).toStdString();
        body["code"] = code.trimmed().toStdString();
        const CloudReply reply = co_await postToCloud(QStringLiteral("/api/v1/auth/owner-reset-verify"), body);
        if (!reply.succeeded())
            co_return OwnerResetResult{reply.text("error", QStringLiteral("Invalid or expired 6-digit code.")), false};
        // Reached only once the service has accepted the code. The new password is not part of the
        // posted body, and storing it also unlocks the console.
        co_await setOwnerPassword(newPassword);
        co_return OwnerResetResult{QStringLiteral("Owner password updated successfully."), true};
    } catch (const std::exception& e) {
        co_return OwnerResetResult{QStringLiteral("Network error verifying reset code: ") + errorText(e), false};
    }
}

}  // namespace kiv
