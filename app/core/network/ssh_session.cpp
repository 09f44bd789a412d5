/*
 * Runs an SSH connection as a series of blocking steps on top of non-blocking sockets and libssh
 * calls. open resolves the name, connects a socket, hands it to libssh and returns the host key
 * fingerprint; one of the authenticate methods must then succeed before run can execute a command.
 * The libssh steps share one pattern: call, and while libssh asks to be called again, let
 * waitForSocket sleep briefly and check the cancel flag and the deadline. close releases the
 * session and the socket and makes the object ready for another open.
 */
#include "ssh_session.h"

#include <libssh/libssh.h>

#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kiv {

namespace {

using Clock = std::chrono::steady_clock;
// How long one wait lasts at most before the step is tried again and the cancel flag read.
constexpr std::chrono::milliseconds kSlice{50};

// Milliseconds to wait next, from 0 to one slice: with 120 ms left it gives 50, with 30 ms left
// 30, and past the deadline 0.
int msUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, kSlice.count()));
}

QString systemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A name look-up that may hang on a silent DNS server runs on a thread of its own; the caller
// stops waiting at its deadline and the thread frees its answer when it ends.
struct Lookup {
    // Guards the fields below, which the look-up thread and the waiting caller both use. Whichever
    // of finished and abandoned is set first decides who frees the result.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    int status = 0;
    addrinfo* result = nullptr;
};

struct AddrInfoFree {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};
using Addresses = std::unique_ptr<addrinfo, AddrInfoFree>;

Addresses resolve(const QString& host, int port, Clock::time_point deadline, const std::atomic<bool>& cancelled)
{
    // Shared ownership keeps the mutex and the condition alive for whichever side ends last, since
    // the detached thread may outlive this call.
    auto lookup = std::make_shared<Lookup>();
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    // The name and service are captured by value for the same reason: the caller's strings may be
    // gone while getaddrinfo still runs.
    std::thread([lookup, name, service] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        // The port is passed as digits, so no service name has to be looked up.
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* result = nullptr;
        const int status = getaddrinfo(name.constData(), service.constData(), &hints, &result);
        std::lock_guard lock(lookup->mutex);
        // The caller has given up and will not read the result, so it is freed here.
        if (lookup->abandoned) {
            if (result)
                freeaddrinfo(result);
            return;
        }
        lookup->status = status;
        lookup->result = result;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();

    std::unique_lock lock(lookup->mutex);
    while (!lookup->finished) {
        if (cancelled || Clock::now() >= deadline) {
            // Set while the lock is held, so the thread cannot store a result in between that
            // nobody would free.
            lookup->abandoned = true;
            if (cancelled)
                throw SshError(SshError::Kind::cancelled, QStringLiteral("The connection was cancelled"));
            throw SshError(SshError::Kind::timeout, QStringLiteral("Name look-up timed out"));
        }
        // Releases the mutex while it waits, which lets the thread deliver. Nothing notifies this
        // condition on a cancel, so the wait is cut into slices to read the flag again.
        lookup->done.wait_for(lock, kSlice);
    }
    if (lookup->status != 0)
        throw SshError(SshError::Kind::network, QString::fromLocal8Bit(gai_strerror(lookup->status)));
    // Ownership of the address list passes to the caller's smart pointer.
    return Addresses(lookup->result);
}

// A TCP connection to the first address that answers before the deadline.
int connectTcp(const QString& host, int port, Clock::time_point deadline, const std::atomic<bool>& cancelled)
{
    // The same deadline covers the look-up and the connection attempts: if the name takes 2 of 10
    // seconds, 8 remain for connecting.
    const Addresses addresses = resolve(host, port, deadline, cancelled);
    int lastError = 0;
    for (addrinfo* address = addresses.get(); address; address = address->ai_next) {
        const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        int error = 0;
        if (::connect(fd, address->ai_addr, address->ai_addrlen) != 0) {
            error = errno;
            // The normal answer of a non-blocking connect: the attempt goes on in the background
            // and its outcome is read below. Another error moves the loop on to the next address.
            if (error == EINPROGRESS) {
                error = 0;
                for (;;) {
                    if (cancelled) {
                        ::close(fd);
                        throw SshError(SshError::Kind::cancelled, QStringLiteral("The connection was cancelled"));
                    }
                    if (Clock::now() >= deadline) {
                        ::close(fd);
                        throw SshError(SshError::Kind::timeout, QStringLiteral("TCP connect timed out"));
                    }
                    pollfd ready{fd, POLLOUT, 0};
                    const int polled = ::poll(&ready, 1, msUntil(deadline));
                    // A wait interrupted by a signal is no failure; the loop goes round and checks
                    // the flag and the deadline again.
                    if (polled < 0 && errno != EINTR) {
                        error = errno;
                        break;
                    }
                    // Readiness only says that the attempt is over, not that it worked. SO_ERROR
                    // holds the outcome: 0 for a connection, otherwise the reason, such as
                    // ECONNREFUSED.
                    if (polled > 0) {
                        socklen_t size = sizeof error;
                        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                            error = errno;
                        break;
                    }
                }
            }
        }
        if (error == 0) {
            // Turns off Nagle's algorithm, so small packets are sent without waiting for earlier
            // ones to be acknowledged.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            // The caller owns the descriptor from here on, and it stays non-blocking.
            return fd;
        }
        lastError = error;
        ::close(fd);
    }
    // Reports the failure of the last address tried; ECONNREFUSED stands in when no error was
    // recorded.
    throw SshError(SshError::Kind::network, systemMessage(lastError ? lastError : ECONNREFUSED));
}

void initLibssh()
{
    static std::once_flag once;
    std::call_once(once, [] { ssh_init(); });
}

}  // namespace

SshSession::SshSession() { initLibssh(); }

SshSession::~SshSession() { close(); }

void SshSession::throwIfCancelled() const
{
    if (m_cancelled)
        throw SshError(SshError::Kind::cancelled, QStringLiteral("The connection was closed"));
}

// Uses libssh's own reason when there is one, otherwise the step's name, as in "Key exchange
// failed". It must run before close, which frees the session that holds the reason.
void SshSession::failFromLibssh(const QString& step) const
{
    const char* reason = m_session ? ssh_get_error(m_session) : nullptr;
    const QString text = reason && *reason ? QString::fromUtf8(reason) : step + QStringLiteral(" failed");
    throw SshError(SshError::Kind::other, text);
}

// Waits until the socket can move what libssh waits for, at most one slice, then lets the
// step try again. Past the deadline the step has timed out.
void SshSession::waitForSocket(Clock::time_point deadline)
{
    // Cancellation is tested before the deadline, so a step that is both cancelled and late
    // reports the cancellation.
    throwIfCancelled();
    if (Clock::now() >= deadline)
        throw SshError(SshError::Kind::timeout, QStringLiteral("The server did not answer in time"));
    const int fd = ssh_get_fd(m_session);
    if (fd < 0)
        throw SshError(SshError::Kind::other, QStringLiteral("The connection is closed"));
    // Writability is asked for only while libssh has output pending. A socket can nearly always be
    // written to, so asking for it each time would end the wait at once and turn the caller's loop
    // into a busy one.
    short events = POLLIN;
    if (ssh_get_poll_flags(m_session) & SSH_WRITE_PENDING)
        events |= POLLOUT;
    // Waits at least 1 ms, even when less than that is left, to avoid spinning. The result of poll
    // is not needed: whatever woke it, the caller repeats its libssh call and learns the state
    // from that.
    pollfd ready{fd, events, 0};
    ::poll(&ready, 1, std::max(1, msUntil(deadline)));
}

QString SshSession::open(const QString& host, int port, Limit stepLimit)
{
    close();
    const int fd = connectTcp(host, port, Clock::now() + stepLimit, m_cancelled);

    // Stored before the session is created, so that close can release the socket if ssh_new fails.
    m_socket = fd;
    m_session = ssh_new();
    if (!m_session) {
        close();
        throw SshError(SshError::Kind::other, QStringLiteral("Could not create an SSH session"));
    }
    const QByteArray hostBytes = host.toUtf8();
    const unsigned int portNumber = unsigned(port);
    const int verbosity = SSH_LOG_NOLOG;
    const int noConfig = 0;
    socket_t socket = fd;
    ssh_options_set(m_session, SSH_OPTIONS_HOST, hostBytes.constData());
    ssh_options_set(m_session, SSH_OPTIONS_PORT, &portNumber);
    ssh_options_set(m_session, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    // Neither ~/.ssh/config nor the system's client settings may change where we connect.
    ssh_options_set(m_session, SSH_OPTIONS_PROCESS_CONFIG, &noConfig);
    // Gives libssh the socket that is already connected, so the name look-up and TCP connect stay
    // under the deadline kept above.
    ssh_options_set(m_session, SSH_OPTIONS_FD, &socket);
    // From here on libssh calls return SSH_AGAIN instead of blocking, which the retry loops in
    // this class depend on.
    ssh_set_blocking(m_session, 0);

    // A fresh deadline for the key exchange: with a limit of 10 seconds, open may take close to 20
    // in total.
    const Clock::time_point deadline = Clock::now() + stepLimit;
    int rc;
    // Repeating the call resumes the exchange where it stopped; it does not start a new one.
    while ((rc = ssh_connect(m_session)) == SSH_AGAIN)
        waitForSocket(deadline);
    if (rc != SSH_OK)
        failFromLibssh(QStringLiteral("Key exchange"));

    ssh_key key = nullptr;
    if (ssh_get_server_publickey(m_session, &key) != SSH_OK || !key)
        failFromLibssh(QStringLiteral("Reading the host key"));
    unsigned char* hash = nullptr;
    size_t length = 0;
    const int hashed = ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length);
    // The hash is a separate buffer, so the key can be freed before the result is checked and no
    // failure path leaks it.
    ssh_key_free(key);
    if (hashed != 0 || !hash)
        failFromLibssh(QStringLiteral("Hashing the host key"));
    // The 32 bytes of SHA-256 become 64 lowercase hex digits, the form in which fingerprints are
    // compared.
    const QString fingerprint =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(hash), qsizetype(length)).toHex());
    ssh_clean_pubkey_hash(&hash);
    return fingerprint;
}

void SshSession::authenticateWithPassword(const QString& username, const QString& password, Limit stepLimit)
{
    if (!m_session)
        throw SshError(SshError::Kind::other, QStringLiteral("Not connected"));
    const QByteArray user = username.toUtf8();
    QByteArray secret = password.toUtf8();
    const Clock::time_point deadline = Clock::now() + stepLimit;
    int rc;
    while ((rc = ssh_userauth_password(m_session, user.constData(), secret.constData())) == SSH_AUTH_AGAIN)
        waitForSocket(deadline);
    secret.fill('\0');
    if (rc == SSH_AUTH_SUCCESS)
        return;
    // A partial success means the server accepted this method but wants another one as well. No
    // second method is tried, so it counts as a refusal.
    if (rc == SSH_AUTH_DENIED || rc == SSH_AUTH_PARTIAL)
        throw SshError(SshError::Kind::authentication, QStringLiteral("Authentication failed"));
    failFromLibssh(QStringLiteral("Authentication"));
}

void SshSession::authenticateWithPasswordOrKeyboard(const QString& username, const QString& password,
                                                    Limit stepLimit)
{
    if (!m_session)
        throw SshError(SshError::Kind::other, QStringLiteral("Not connected"));
    const QByteArray user = username.toUtf8();
    const Clock::time_point deadline = Clock::now() + stepLimit;
    int rc;
    // "none" asks the server which methods it takes.
    while ((rc = ssh_userauth_none(m_session, user.constData())) == SSH_AUTH_AGAIN)
        waitForSocket(deadline);
    if (rc == SSH_AUTH_SUCCESS)
        return;
    if (rc == SSH_AUTH_ERROR)
        failFromLibssh(QStringLiteral("Authentication"));
    // The list is filled in by the server's answer to the "none" request, so it can be read only
    // after that request.
    const int methods = ssh_userauth_list(m_session, user.constData());
    // Password is also tried when the server lists neither method, so that the refusal comes from
    // the server itself.
    if ((methods & SSH_AUTH_METHOD_PASSWORD) || !(methods & SSH_AUTH_METHOD_INTERACTIVE)) {
        // Passes on what is left of the limit, not a new one: if 3 of 10 seconds are used, 7
        // remain. With nothing left, the first wait in there times out.
        authenticateWithPassword(username, password, Clock::now() < deadline ? std::chrono::duration_cast<Limit>(deadline - Clock::now()) : Limit{0});
        return;
    }
    QByteArray secret = password.toUtf8();
    while ((rc = ssh_userauth_kbdint(m_session, user.constData(), nullptr)) == SSH_AUTH_AGAIN)
        waitForSocket(deadline);
    // SSH_AUTH_INFO means the server has sent prompts. Each round answers them and submits; a
    // round may have no prompts and still needs its reply. The cap of 8 stops a server that keeps
    // asking, and a dialogue still open then is reported as a refusal.
    for (int round = 0; rc == SSH_AUTH_INFO && round < 8; ++round) {
        const int prompts = ssh_userauth_kbdint_getnprompts(m_session);
        for (int i = 0; i < prompts; ++i)
            ssh_userauth_kbdint_setanswer(m_session, unsigned(i), secret.constData());
        while ((rc = ssh_userauth_kbdint(m_session, user.constData(), nullptr)) == SSH_AUTH_AGAIN)
            waitForSocket(deadline);
    }
    secret.fill('\0');
    if (rc == SSH_AUTH_SUCCESS)
        return;
    if (rc == SSH_AUTH_DENIED || rc == SSH_AUTH_PARTIAL || rc == SSH_AUTH_INFO)
        throw SshError(SshError::Kind::authentication, QStringLiteral("Authentication failed"));
    failFromLibssh(QStringLiteral("Authentication"));
}

void SshSession::authenticateWithKey(const QString& username, const QString& privateKey, Limit stepLimit)
{
    if (!m_session)
        throw SshError(SshError::Kind::other, QStringLiteral("Not connected"));
    QByteArray pem = privateKey.trimmed().toUtf8();
    ssh_key key = nullptr;
    // No passphrase and no callback to ask for one are given, so an encrypted key fails to import.
    const int imported = ssh_pki_import_privkey_base64(pem.constData(), nullptr, nullptr, nullptr, &key);
    pem.fill('\0');
    if (imported != SSH_OK || !key)
        throw SshError(SshError::Kind::other,
                       QStringLiteral("The private key could not be read (a PEM key without a passphrase is needed)"));
    const QByteArray user = username.toUtf8();
    const Clock::time_point deadline = Clock::now() + stepLimit;
    int rc;
    // waitForSocket throws on a cancel or time-out, and the key is a plain C handle, so it has to
    // be freed on that path too.
    try {
        while ((rc = ssh_userauth_publickey(m_session, user.constData(), key)) == SSH_AUTH_AGAIN)
            waitForSocket(deadline);
    } catch (...) {
        ssh_key_free(key);
        throw;
    }
    ssh_key_free(key);
    if (rc == SSH_AUTH_SUCCESS)
        return;
    if (rc == SSH_AUTH_DENIED || rc == SSH_AUTH_PARTIAL)
        throw SshError(SshError::Kind::authentication, QStringLiteral("Authentication failed"));
    failFromLibssh(QStringLiteral("Authentication"));
}

void SshSession::run(const QString& command, Limit limit, const OutputSink& sink)
{
    if (!m_session)
        throw SshError(SshError::Kind::other, QStringLiteral("Not connected"));
    const Clock::time_point deadline = Clock::now() + limit;
    // The deleter closes and frees the channel on each way out, including exceptions thrown by the
    // sink. The channel belongs to the session, so it must be gone before close runs.
    std::unique_ptr<ssh_channel_struct, void (*)(ssh_channel)> channel(ssh_channel_new(m_session), [](ssh_channel c) {
        ssh_channel_close(c);
        ssh_channel_free(c);
    });
    if (!channel)
        failFromLibssh(QStringLiteral("Opening a channel"));
    int rc;
    while ((rc = ssh_channel_open_session(channel.get())) == SSH_AGAIN)
        waitForSocket(deadline);
    if (rc != SSH_OK)
        failFromLibssh(QStringLiteral("Opening a channel"));
    const QByteArray commandBytes = command.toUtf8();
    while ((rc = ssh_channel_request_exec(channel.get(), commandBytes.constData())) == SSH_AGAIN)
        waitForSocket(deadline);
    if (rc != SSH_OK)
        failFromLibssh(QStringLiteral("Running the command"));

    char buffer[16384];
    // Index 0 is standard output and 1 standard error, the same numbers libssh takes as its stream
    // argument. The loop runs until both have ended; the command's exit status is not read.
    bool ended[2] = {false, false};
    while (!ended[0] || !ended[1]) {
        // Checked on every turn: a command that never stops writing ends at its deadline too.
        throwIfCancelled();
        if (Clock::now() >= deadline)
            throw SshError(SshError::Kind::timeout, QStringLiteral("The command did not end in time"));
        bool moved = false;
        for (int stream = 0; stream < 2; ++stream) {
            if (ended[stream])
                continue;
            const int n = ssh_channel_read_nonblocking(channel.get(), buffer, sizeof buffer, stream);
            if (n > 0) {
                // The sink runs on this thread, so the time it takes counts towards the command's
                // limit.
                sink(QByteArray(buffer, n), stream == 1);
                moved = true;
            } else if (n == SSH_EOF) {
                ended[stream] = true;
            } else if (n == SSH_ERROR) {
                failFromLibssh(QStringLiteral("Reading the output"));
            } else if (ssh_channel_is_eof(channel.get()) || ssh_channel_is_closed(channel.get())) {
                ended[stream] = true;  // nothing buffered and nothing more will come
            }
        }
        // Sleeps only after a turn without data. libssh may already hold more output than one
        // buffer takes, which poll cannot see: 40000 buffered bytes are read as 16384, 16384 and
        // 7232 without a wait in between.
        if (!moved && (!ended[0] || !ended[1]))
            waitForSocket(deadline);
    }
}

void SshSession::close()
{
    // The session goes first, because disconnecting may still send a message over the socket. Both
    // fields are reset, so a repeated call does nothing more to them.
    if (m_session) {
        ssh_disconnect(m_session);
        ssh_free(m_session);
        m_session = nullptr;
    }
    // Tested apart from the session, since a socket exists without one when ssh_new has failed.
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    // A cancellation lasts until this point; clearing it lets the same object be opened again.
    m_cancelled = false;
}

}  // namespace kiv
