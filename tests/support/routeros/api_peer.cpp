/*
 * Serves the RouterOS API on two loopback ports, one plain and one TLS, from a server object on
 * its own thread. Bytes from a socket are cut into sentences, recorded and queued per connection;
 * one sentence at a time is matched against the scripted rules or handed to the model, and its
 * reply keeps the connection busy until the last piece is written. Settings, rules and records sit
 * behind one mutex because the calling thread uses them while the server works. Calls that touch
 * the sockets or the TLS server go through the peer's thread instead.
 */
#include "peer_thread.h"
#include "api_peer.h"

#include "support/routeros/api_front.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <deque>
#include <optional>
#include <stdexcept>

namespace kiv::test {

// What the calling thread and the server thread both use; hold the mutex for every access. It is
// not recursive, so release it before calling a method that locks it again.
struct RouterOsApiPeer::Shared {
    mutable QMutex mutex;
    std::vector<ApiReplyRule> rules;
    QList<ApiPeerSentence> sentences;
    ApiLoginStyle loginStyle = ApiLoginStyle::byVersion;
    QByteArray challenge;
    int writeChunk = 0;
    int piecesPerPass = 0;  // 0: pieces 1 ms apart
    int openConnections = 0;
    bool refusing = false;
    qsizetype cleared = 0;  // sentences dropped by clearSentences(): record numbers stay valid
};

namespace {
// The leading one bits of the first byte tell how many bytes follow, and the rest is the length,
// high byte first: 5 is 05, 200 is 80 C8. The four-byte form has 28 bits for the length, so a word
// must be shorter than 0x10000000 bytes.
QByteArray frameLength(quint32 length)
{
    QByteArray out;
    if (length < 0x80) {
        out.append(char(length));
    } else if (length < 0x4000) {
        out.append(char((length >> 8) | 0x80)).append(char(length));
    } else if (length < 0x200000) {
        out.append(char((length >> 16) | 0xC0)).append(char(length >> 8)).append(char(length));
    } else {
        out.append(char((length >> 24) | 0xE0)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
    }
    return out;
}

// The next complete sentence at the front of `buffer` (removed from it), or none.
std::optional<QStringList> takeSentence(QByteArray& buffer)
{
    const auto* d = reinterpret_cast<const unsigned char*>(buffer.constData());
    qsizetype pos = 0;
    QStringList words;
    while (pos < buffer.size()) {
        const unsigned c = d[pos];
        // The reverse of frameLength(): the first byte gives the width, and the mask below strips
        // its marker bits. For 80 C8 the width is 2, 0x80 & 0x3F leaves 0, and the next byte makes
        // it 200.
        int width = c < 0x80 ? 1 : c < 0xC0 ? 2 : c < 0xE0 ? 3 : c < 0xF0 ? 4 : 5;
        // An incomplete sentence leaves the buffer untouched, so the next read parses it again
        // from its first byte.
        if (pos + width > buffer.size())
            return std::nullopt;
        quint64 length = width == 5 ? 0 : (c & (0xFFu >> width));
        for (int i = 1; i < width; ++i)
            length = (length << 8) | d[pos + i];
        pos += width;
        // A zero length ends the sentence, and only here are its bytes removed. A lone zero byte
        // gives an empty list, which is not the same as no sentence.
        if (length == 0) {
            buffer.remove(0, pos);
            return words;
        }
        if (pos + qsizetype(length) > buffer.size())
            return std::nullopt;
        words << QString::fromUtf8(buffer.constData() + pos, qsizetype(length));
        pos += qsizetype(length);
    }
    return std::nullopt;
}

bool commandMatches(const QString& pattern, const QString& command)
{
    if (pattern.isEmpty())
        return true;
    // The prefix is compared as plain text, without regard to path parts: "/ip/hotspot*" also
    // matches "/ip/hotspot/user/print", and "*" alone matches everything.
    if (pattern.endsWith(QLatin1Char('*')))
        return command.startsWith(pattern.left(pattern.size() - 1));
    return pattern == command;
}

QString argument(const QStringList& sentence, const QString& name)
{
    // With both '=' signs in the prefix, "name" does not match "=name2=x". The first matching word
    // wins.
    const QString prefix = QLatin1Char('=') + name + QLatin1Char('=');
    for (const QString& word : sentence)
        if (word.startsWith(prefix))
            return word.mid(prefix.size());
    return {};
}

// Tells an absent word from one with an empty value, for which argument() returns an empty string
// either way.
bool hasArgument(const QStringList& sentence, const QString& name)
{
    const QString prefix = QLatin1Char('=') + name + QLatin1Char('=');
    for (const QString& word : sentence)
        if (word.startsWith(prefix))
            return true;
    return false;
}

QSslConfiguration serverConfiguration(const PeerCertificate& certificate)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate.certificate);
    config.setPrivateKey(certificate.key);
    // The server asks its clients for no certificate of their own.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
}
}  // namespace

// Lives on the peer's thread: accepts connections, reads sentences, answers them one at a time
// per connection in the order they came.
class RouterOsApiPeer::Server : public QObject {
public:
    Server(std::shared_ptr<RouterModel> model, std::shared_ptr<Shared> shared)
        : m_model(std::move(model)), m_shared(std::move(shared))
    {
    }

    void start(quint16& plainPort, quint16& tlsPort)
    {
        // Created here and not in the constructor, which runs on the caller's thread: the servers
        // must belong to the thread whose event loop serves them.
        m_plain = new QTcpServer(this);
        m_tls = new QSslServer(this);
        m_tls->setSslConfiguration(serverConfiguration(TestCertificates::first()));
        // Port 0 lets the system pick a free port, so the numbers can be read only after listen().
        if (!m_plain->listen(QHostAddress::LocalHost, 0) || !m_tls->listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("the API peer cannot listen on loopback");
        QObject::connect(m_plain, &QTcpServer::newConnection, this, [this] { accept(m_plain, false); });
        // QSslServer announces newConnection before the handshake is over; this signal comes once
        // the encrypted socket can be taken from the queue.
        QObject::connect(m_tls, &QTcpServer::pendingConnectionAvailable, this, [this] { accept(m_tls, true); });
        plainPort = m_plain->serverPort();
        tlsPort = m_tls->serverPort();
    }

    void useCertificate(const PeerCertificate& certificate)
    {
        m_tls->setSslConfiguration(serverConfiguration(certificate));
    }

    void closeAll()
    {
        // A copy of the keys, because abort() can emit disconnected, and forget() then removes
        // entries from the map while the loop runs.
        const QList<QTcpSocket*> sockets = m_connections.keys();
        for (QTcpSocket* socket : sockets)
            socket->abort();
    }

    void stop()
    {
        // Aborting before the map is cleared lets forget() find each entry and lower the open
        // count. The sockets are children of their servers and go with them below.
        closeAll();
        m_connections.clear();
        delete m_plain;
        delete m_tls;
        m_plain = nullptr;
        m_tls = nullptr;
    }

private:
    struct Connection {
        int number = 0;
        bool tls = false;
        // Set while a reply is under way; later sentences wait in `pending`, which keeps the
        // replies in order.
        bool busy = false;
        bool loggedIn = false;
        // Set once a refusal has been written; whatever the client still sends is ignored.
        bool closing = false;
        bool spoke = false;  // a sentence has come on it
        QByteArray buffer;
        // The challenge handed out by the last login step, empty when none is outstanding.
        QByteArray challenge;
        std::deque<std::pair<QStringList, qsizetype>> pending;  // sentence and its record index
    };

    // One write of a reply: bytes after a delay; the last one may close the connection.
    struct Write {
        int delayMs = 0;
        QByteArray bytes;
        int pieceBytes = 0;    // written and flushed in pieces of this size; 0: at once
        bool nextPass = false;  // in a later pass of the event loop even without a delay
    };

    void accept(QTcpServer* server, bool tls)
    {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            bool refusing = false;
            {
                QMutexLocker lock(&m_shared->mutex);
                refusing = m_shared->refusing;
            }
            if (refusing) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            Connection c;
            c.number = ++m_connectionCount;
            c.tls = tls;
            m_connections.insert(socket, c);
            {
                QMutexLocker lock(&m_shared->mutex);
                ++m_shared->openConnections;
            }
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); });
            // Some errors leave the socket unconnected without a disconnected signal. If both
            // arrive, forget() runs twice, which it allows for.
            QObject::connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] {
                if (socket->state() == QAbstractSocket::UnconnectedState)
                    forget(socket);
            });
            // Bytes that came before readyRead was connected raise no further signal, so they are
            // read now.
            if (socket->bytesAvailable() > 0)
                readFrom(socket);
        }
    }

    void forget(QTcpSocket* socket)
    {
        // remove() finds the entry only the first time, so a second call does not lower the count
        // again.
        if (m_connections.remove(socket)) {
            QMutexLocker lock(&m_shared->mutex);
            --m_shared->openConnections;
        }
        socket->deleteLater();
    }

    void readFrom(QTcpSocket* socket)
    {
        auto it = m_connections.find(socket);
        if (it == m_connections.end() || it->closing)
            return;
        it->buffer += socket->readAll();
        // A TLS hello on the plain port: refuse it like a router that reads no such sentence.
        if (!it->tls && !it->spoke && !it->buffer.isEmpty() && quint8(it->buffer.front()) == 0x16) {
            // Only the first bytes of a connection are tested this way. Once a sentence has come,
            // 0x16 is an ordinary length: "/ip/hotspot/user/print" has 22 bytes and is framed with
            // just that byte.
            it->buffer.clear();
            sendAndClose(socket, {{QStringLiteral("!fatal"), QStringLiteral("not logged in")}});
            return;
        }
        while (std::optional<QStringList> sentence = takeSentence(it->buffer)) {
            it->spoke = true;
            if (sentence->isEmpty())
                continue;
            ApiPeerSentence record;
            record.words = *sentence;
            record.tls = it->tls;
            record.connection = it->number;
            record.receivedUs = RouterOsApiPeer::nowUs();
            // Held to the end of this pass of the loop, so it is released before handleNext()
            // locks again. The record and its number must be taken under the same lock, or
            // clearSentences() could come between them.
            QMutexLocker lock(&m_shared->mutex);
            m_shared->sentences.append(record);
            it->pending.emplace_back(*sentence, m_shared->cleared + m_shared->sentences.size() - 1);
        }
        handleNext(socket);
    }

    // Starts the reply to the oldest waiting sentence unless one is under way. It is called after
    // each read and again when a reply is complete, so sentences sent in one go are answered one
    // after another.
    void handleNext(QTcpSocket* socket)
    {
        auto it = m_connections.find(socket);
        if (it == m_connections.end() || it->busy || it->closing || it->pending.empty())
            return;
        const QStringList sentence = it->pending.front().first;
        const qsizetype index = it->pending.front().second;
        it->pending.pop_front();

        std::optional<ApiReplyRule> rule;
        {
            QMutexLocker lock(&m_shared->mutex);
            // The first matching rule in the order added wins. It is copied, because the original
            // may be erased here or cleared by the calling thread before the reply is finished.
            for (auto r = m_shared->rules.begin(); r != m_shared->rules.end(); ++r) {
                if (commandMatches(r->command, sentence.value(0))) {
                    rule = *r;
                    // With times 2, the first match leaves 1 and the second reaches 0 and erases
                    // the rule. A negative count is never lowered. The iterator is invalid after
                    // erase(), hence the break right after.
                    if (r->times > 0 && --r->times == 0)
                        m_shared->rules.erase(r);
                    break;
                }
            }
        }
        if (rule && rule->action == ApiReplyRule::Action::silence) {
            handleNext(socket);  // never answered; later sentences still are
            return;
        }
        // Set before any timer starts, so that a read arriving during the delay cannot begin a
        // second reply.
        it->busy = true;
        // Becomes null when the socket is deleted, so a timer that fires later can tell.
        QPointer<QTcpSocket> guarded(socket);
        if (rule && rule->action == ApiReplyRule::Action::close) {
            // `busy` stays set here: sentences that arrive before the abort are recorded but get
            // no reply.
            QTimer::singleShot(rule->delayMs, this, [guarded] {
                if (guarded)
                    guarded->abort();
            });
            return;
        }

        std::vector<Write> writes;
        if (rule && !rule->steps.empty()) {
            for (const ApiReplyStep& step : rule->steps) {
                Write w{step.delayMs, {}};
                for (const QStringList& s : step.sentences)
                    w.bytes += RouterOsApiPeer::frame(s);
                writes.push_back(std::move(w));
            }
            // The rule's own delay comes on top of the first step's: 50 and 20 make the first
            // write wait 70 ms.
            writes.front().delayMs += rule->delayMs;
            QTimer::singleShot(0, this, [this, guarded, writes, index] { send(guarded, writes, 0, false, index); });
            return;
        }
        const int delay = rule ? rule->delayMs : 0;
        // The model is asked when the delay is over, not when the sentence came, so the answer
        // shows any change made in between.
        QTimer::singleShot(delay, this, [this, guarded, sentence, index] {
            if (!guarded)
                return;
            // forget() drops the map entry at once but deletes the socket later, so a live pointer
            // alone does not prove that the connection is still open.
            auto c = m_connections.find(guarded.data());
            if (c == m_connections.end())
                return;
            bool close = false;
            const ApiSentences answer = respond(*c, sentence, close);
            QByteArray bytes;
            for (const QStringList& s : answer)
                bytes += RouterOsApiPeer::frame(s);
            send(guarded, {Write{0, bytes}}, 0, close, index);
        });
    }

    // Writes the reply's pieces in turn, then frees the connection for its next sentence.
    void send(QPointer<QTcpSocket> socket, std::vector<Write> writes, std::size_t at, bool closeAfter,
              qsizetype index)
    {
        // The list is shared between the timer callbacks of one reply, because cutting a write
        // into pieces changes it for all later steps.
        sendFrom(std::move(socket), std::make_shared<std::vector<Write>>(std::move(writes)), at, closeAfter, index);
    }

    // Handles the write at position `at` and calls itself for the next one, through a timer where
    // a pause is wanted. Past the end it closes the connection or frees it for the next sentence.
    void sendFrom(QPointer<QTcpSocket> socket, std::shared_ptr<std::vector<Write>> writes, std::size_t at,
                  bool closeAfter, qsizetype index)
    {
        if (!socket)
            return;
        if (at >= writes->size()) {
            if (closeAfter) {
                // Bytes still waiting are sent before the socket closes. `busy` stays set, so
                // sentences left in the queue are not answered.
                socket->disconnectFromHost();
                return;
            }
            auto c = m_connections.find(socket.data());
            if (c != m_connections.end()) {
                c->busy = false;
                handleNext(socket.data());
            }
            return;
        }
        int chunk = 0;
        int perPass = 0;
        {
            // Read anew for each write, so a change made during a reply applies to the writes not
            // yet reached.
            QMutexLocker lock(&m_shared->mutex);
            chunk = m_shared->writeChunk;
            perPass = m_shared->piecesPerPass;
        }
        Write& current = (*writes)[at];
        // Pieces do not get cut again: those sent 1 ms apart are no longer than the chunk, and
        // those for a shared pass have pieceBytes set.
        if (chunk > 0 && current.bytes.size() > chunk && current.pieceBytes == 0) {
            // Cut this write into pieces: 1 ms apart, so that they arrive in separate reads, or
            // a few per pass, each flushed on its own.
            std::vector<Write> pieces;
            // A copy, since `current` refers into the list and dangles after the erase and insert
            // below; `next` is looked up afresh for the same reason.
            const QByteArray bytes = current.bytes;
            // Ten bytes with a chunk of 3 become writes of 3, 3, 3 and 1. With 2 pieces per pass
            // they become writes of 6 and 4, flushed as 3 and 3, then 3 and 1.
            const qsizetype step = perPass > 0 ? qsizetype(chunk) * perPass : chunk;
            for (qsizetype i = 0; i < bytes.size(); i += step) {
                // Only the first piece keeps the step's delay; the others follow after 1 ms or in
                // the next pass.
                Write piece{i == 0 ? current.delayMs : (perPass > 0 ? 0 : 1), bytes.mid(i, step)};
                piece.pieceBytes = perPass > 0 ? chunk : 0;
                piece.nextPass = i > 0;
                pieces.push_back(std::move(piece));
            }
            // The pieces take the place of the write they came from, so `at` now means the first
            // piece and later steps move back.
            writes->erase(writes->begin() + qsizetype(at));
            writes->insert(writes->begin() + qsizetype(at), pieces.begin(), pieces.end());
        }
        const Write& next = (*writes)[at];
        auto write = [this, socket, writes, at, closeAfter, index] {
            if (!socket)
                return;
            // Taken before the last write: the client cannot have the reply any earlier.
            if (at + 1 == writes->size())
                markReplied(index);
            const Write& w = (*writes)[at];
            // For an empty write the step is 0, but the loop below does not run then.
            const qsizetype piece = w.pieceBytes > 0 ? w.pieceBytes : w.bytes.size();
            for (qsizetype i = 0; i < w.bytes.size(); i += piece) {
                socket->write(w.bytes.mid(i, piece));
                socket->flush();
            }
            sendFrom(socket, writes, at + 1, closeAfter, index);
        };
        // The precise timer keeps the 1 ms gaps close to 1 ms. A write with neither a delay nor a
        // pass of its own goes out at once, in the same call.
        if (next.delayMs > 0)
            QTimer::singleShot(next.delayMs, Qt::PreciseTimer, this, write);
        else if (next.nextPass)
            QTimer::singleShot(0, this, write);
        else
            write();
    }

    void markReplied(qsizetype index)
    {
        QMutexLocker lock(&m_shared->mutex);
        // Record 5 with 3 cleared is now at position 2. A negative position means that the record
        // was cleared while its reply was under way, and nothing is marked.
        const qsizetype at = index - m_shared->cleared;
        if (at >= 0 && at < m_shared->sentences.size())
            m_shared->sentences[at].repliedUs = RouterOsApiPeer::nowUs();
    }

    void sendAndClose(QTcpSocket* socket, const ApiSentences& sentences)
    {
        auto it = m_connections.find(socket);
        // Set before the write, so that a read arriving while the socket closes is ignored. This
        // reply skips the queue and leaves no record.
        if (it != m_connections.end())
            it->closing = true;
        for (const QStringList& s : sentences)
            socket->write(RouterOsApiPeer::frame(s));
        socket->flush();
        socket->disconnectFromHost();
    }

    ApiSentences respond(Connection& c, const QStringList& sentence, bool& close)
    {
        const QString command = sentence.value(0);
        // /quit and /login come before the login check because they must work on a connection that
        // has not logged in.
        if (command == QStringLiteral("/quit")) {
            close = true;
            return {{QStringLiteral("!fatal"), QStringLiteral("session terminated on request")}};
        }
        if (command == QStringLiteral("/login"))
            return login(c, sentence);
        if (!c.loggedIn) {
            close = true;
            return {{QStringLiteral("!fatal"), QStringLiteral("not logged in")}};
        }
        return answerApi(*m_model, sentence);
    }

    ApiSentences login(Connection& c, const QStringList& sentence)
    {
        const QString name = argument(sentence, QStringLiteral("name"));
        const auto [user, password] = m_model->login();
        // A "response" word marks the second step of a challenge login, whatever login style is
        // set at that moment.
        if (hasArgument(sentence, QStringLiteral("response"))) {
            // Taken out of the connection whether or not the answer is right, so each challenge
            // serves one attempt and a retry must ask for a new one.
            const QByteArray challenge = std::exchange(c.challenge, {});
            QCryptographicHash md5(QCryptographicHash::Md5);
            md5.addData(QByteArray(1, '\0'));
            md5.addData(password.toUtf8());
            md5.addData(challenge);
            // MD5 runs over a zero byte, the password and the raw challenge bytes, in that order.
            // With the "00" in front the answer has 34 characters.
            const QByteArray expected = "00" + md5.result().toHex();
            // Byte for byte: upper-case hex, a missing "00" or a stale challenge all fail.
            if (!challenge.isEmpty() && name == user &&
                argument(sentence, QStringLiteral("response")).toUtf8() == expected) {
                c.loggedIn = true;
                return {{QStringLiteral("!done")}};
            }
            return apiTrap(QStringLiteral("cannot log in"));
        }

        ApiLoginStyle style;
        QByteArray fixed;
        {
            QMutexLocker lock(&m_shared->mutex);
            style = m_shared->loginStyle;
            fixed = m_shared->challenge;
        }
        // 6.42 gives the challenge in "!done", 6.43 the plain login.
        if (style == ApiLoginStyle::byVersion)
            style = routerVersionAtLeast(*m_model, 6, 43) ? ApiLoginStyle::plain : ApiLoginStyle::challengeDone;
        if (style == ApiLoginStyle::plain) {
            if (m_model->checkLogin(name, argument(sentence, QStringLiteral("password")))) {
                c.loggedIn = true;
                return {{QStringLiteral("!done")}};
            }
            return apiTrap(QStringLiteral("invalid user name or password (6)"));
        }
        // Without a fixed challenge each login gets its own random one.
        if (fixed.isEmpty()) {
            fixed.resize(16);
            for (char& b : fixed)
                b = char(QRandomGenerator::global()->bounded(256));
        }
        // Kept for the client's second sentence. Name and password in this first one are not
        // checked in the challenge styles.
        c.challenge = fixed;
        const QString ret = QStringLiteral("=ret=") + QString::fromLatin1(fixed.toHex());
        if (style == ApiLoginStyle::challengeDone)
            return {{QStringLiteral("!done"), ret}};
        return {{QStringLiteral("!trap"), QStringLiteral("=message=cannot log in"), ret}, {QStringLiteral("!done")}};
    }

    std::shared_ptr<RouterModel> m_model;
    std::shared_ptr<Shared> m_shared;
    QTcpServer* m_plain = nullptr;
    QSslServer* m_tls = nullptr;
    QHash<QTcpSocket*, Connection> m_connections;
    int m_connectionCount = 0;
};

// Without a model the peer makes its own.
RouterOsApiPeer::RouterOsApiPeer(std::shared_ptr<RouterModel> model)
    : m_model(model ? std::move(model) : std::make_shared<RouterModel>()), m_shared(std::make_shared<Shared>())
{
    TestCertificates::first();  // made before the thread starts: it may take a moment
    m_server = new Server(m_model, m_shared);
    m_thread = std::make_unique<PeerThread>(m_server, QStringLiteral("RouterOsApiPeer"), [this] { m_server->start(m_plainPort, m_tlsPort); });
}

RouterOsApiPeer::~RouterOsApiPeer()
{
    m_thread->shutDown([this] { m_server->stop(); });
}

void RouterOsApiPeer::useCertificate(const PeerCertificate& certificate)
{
    m_thread->run([this, certificate] { m_server->useCertificate(certificate); });
}

void RouterOsApiPeer::setLoginStyle(ApiLoginStyle style)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->loginStyle = style;
}

void RouterOsApiPeer::setChallenge(const QByteArray& challenge)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->challenge = challenge;
}

void RouterOsApiPeer::setWriteChunkBytes(int bytes)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->writeChunk = bytes;
    // Back to pieces 1 ms apart, also after an earlier setWritePieces().
    m_shared->piecesPerPass = 0;
}

void RouterOsApiPeer::setWritePieces(int bytes, int piecesPerPass)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->writeChunk = bytes;
    // With 0 here the pieces go out 1 ms apart, as with setWriteChunkBytes().
    m_shared->piecesPerPass = piecesPerPass;
}

void RouterOsApiPeer::addRule(ApiReplyRule rule)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->rules.push_back(std::move(rule));
}

void RouterOsApiPeer::clearRules()
{
    // A reply already started works from its own copy of the rule and runs to its end.
    QMutexLocker lock(&m_shared->mutex);
    m_shared->rules.clear();
}

QList<ApiPeerSentence> RouterOsApiPeer::sentences() const
{
    QMutexLocker lock(&m_shared->mutex);
    // A copy as of now; reply times set later do not show up in it.
    return m_shared->sentences;
}

void RouterOsApiPeer::clearSentences()
{
    QMutexLocker lock(&m_shared->mutex);
    // Added before the list is emptied, so that numbers held by waiting sentences still lead to
    // the right record or to none.
    m_shared->cleared += m_shared->sentences.size();
    m_shared->sentences.clear();
}

QStringList RouterOsApiPeer::commands() const
{
    QStringList out;
    // sentences() takes the lock itself, so this method must not hold it.
    for (const ApiPeerSentence& s : sentences())
        out << s.words.value(0);
    return out;
}

void RouterOsApiPeer::closeConnections()
{
    m_thread->run([this] { m_server->closeAll(); });
}

void RouterOsApiPeer::setRefusing(bool refusing)
{
    QMutexLocker lock(&m_shared->mutex);
    // Affects only connections accepted from now on; open ones stay.
    m_shared->refusing = refusing;
}

int RouterOsApiPeer::openConnections() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->openConnections;
}

// {"/quit"} becomes 05, the five letters and a closing 00. An empty word would be framed as 00 too
// and end the sentence early, so words must not be empty.
QByteArray RouterOsApiPeer::frame(const QStringList& words)
{
    QByteArray out;
    for (const QString& word : words) {
        // The length counts UTF-8 bytes, not characters: "é" counts as 2.
        const QByteArray bytes = word.toUtf8();
        out += frameLength(quint32(bytes.size())) + bytes;
    }
    out.append('\0');
    return out;
}

qint64 RouterOsApiPeer::nowUs()
{
    // The steady clock does not jump when the system time is set; only differences between two
    // readings mean something.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace kiv::test
