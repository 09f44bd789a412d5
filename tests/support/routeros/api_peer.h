#pragma once
// A RouterOS API peer on loopback for tests and benchmarks: the binary API over plain TCP and
// over real TLS (api-ssl, a self-signed certificate that can be swapped as when a router renews
// it), serving a RouterModel (the same one a REST peer may serve). It logs in the way RouterOS
// does: plainly from 6.43, with an MD5 challenge answered in "!done" before that (or, scripted,
// in a "!trap"), checking the response byte for byte. Rules script what the router does for a
// command: its own sentences in timed steps (a "!trap" and a late "!done", rows that trickle
// in), silence or a closed connection. Replies can be cut into small writes so that they arrive
// over several reads. Every received sentence is recorded with its times. The peer runs on its
// own thread, so a busy test thread never slows it down.

#include "support/routeros/router_model.h"
#include "support/routeros/test_certificates.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

class QThread;

namespace kiv::test {

class PeerThread;

struct ApiPeerSentence {
    QStringList words;
    bool tls = false;
    int connection = 0;     // which connection it came on (numbered from 1)
    qint64 receivedUs = 0;  // steady clock, when the whole sentence had arrived
    qint64 repliedUs = -1;  // just before the last write of its reply; -1 while none
};

// Sentences written together in one write (then cut by the write size), after a delay.
struct ApiReplyStep {
    int delayMs = 0;  // after the previous step, or after the request for the first
    std::vector<QStringList> sentences;
};

struct ApiReplyRule {
    enum class Action { reply, silence, close };
    QString command;  // the first word ("/ip/hotspot/user/print"); a trailing '*' matches a prefix; empty: any
    Action action = Action::reply;
    std::vector<ApiReplyStep> steps;  // none: the router answers as usual
    int delayMs = 0;                  // before the usual answer or the close
    int times = -1;                   // how many sentences it applies to; -1 for every one
};

enum class ApiLoginStyle {
    byVersion,      // challengeInDone before RouterOS 6.43, plain from 6.43
    plain,          // "=name=" + "=password=" checked at once
    challengeDone,  // the first login answers "!done" with "=ret=<challenge>"
    challengeTrap,  // the first login answers "!trap" with "=ret=<challenge>", then "!done"
};

class RouterOsApiPeer {
public:
    explicit RouterOsApiPeer(std::shared_ptr<RouterModel> model = nullptr);
    ~RouterOsApiPeer();
    RouterOsApiPeer(const RouterOsApiPeer&) = delete;
    RouterOsApiPeer& operator=(const RouterOsApiPeer&) = delete;

    quint16 plainPort() const { return m_plainPort; }
    quint16 tlsPort() const { return m_tlsPort; }
    RouterModel& model() { return *m_model; }
    std::shared_ptr<RouterModel> sharedModel() const { return m_model; }

    // The certificate that new TLS connections are shown (TestCertificates::first() at start).
    void useCertificate(const PeerCertificate& certificate);
    void setLoginStyle(ApiLoginStyle style);
    // The challenge bytes of the next logins; empty: 16 random bytes per login.
    void setChallenge(const QByteArray& challenge);
    // Each write cut into pieces of this many bytes, 1 ms apart; 0 writes each step at once.
    void setWriteChunkBytes(int bytes);
    // Each write cut into pieces of `bytes`, each written and flushed on its own (over TLS one
    // record each), `piecesPerPass` of them in one pass of the peer's event loop, the next ones
    // in the next pass. The client then gets several reads per pass of its own loop.
    void setWritePieces(int bytes, int piecesPerPass);

    void addRule(ApiReplyRule rule);
    void clearRules();
    QList<ApiPeerSentence> sentences() const;
    void clearSentences();
    // The commands (first words) received, in order.
    QStringList commands() const;

    // Closes every client connection from the router's side.
    void closeConnections();
    // While on, each new connection is closed as soon as it is accepted.
    void setRefusing(bool refusing);
    int openConnections() const;

    // Words framed as the RouterOS API frames them, written independently of the client's codec.
    static QByteArray frame(const QStringList& words);
    static qint64 nowUs();

private:
    struct Shared;
    class Server;
    std::shared_ptr<RouterModel> m_model;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<PeerThread> m_thread;
    Server* m_server = nullptr;
    quint16 m_plainPort = 0;
    quint16 m_tlsPort = 0;
};

}  // namespace kiv::test
