// The API socket client's receive path on long replies: a hotspot user list of 5,000 and of
// 50,000 rows, framed as the router sends it, fed to the receive buffer in 4 KiB reads; every
// complete sentence is taken, the reply collected and its rows read, as the client does. The
// time per byte of the larger list against the smaller one (measured in the same run) shows
// whether anything grows faster than the reply (copying the buffer per sentence would).
//
// Prints key=value lines:
//   rows=<n> bytes=<b> ms=<t> ns_per_byte=<x>   (one line per list, best of 5 runs)
//   ratio=<ns_per_byte large / small>          (target: <= 1.5)

#include "core/network/api_receive_buffer.h"
#include "core/network/router_os_api_codec.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

using namespace kiv;

namespace {
constexpr qsizetype kReadBytes = 4096;
constexpr int kRuns = 5;

QByteArray userList(int rows)
{
    QByteArray out;
    for (int i = 0; i < rows; ++i) {
        const QString pin = QString::number(48'392'017 + i * 7);
        out += RouterOsApiCodec::encodeSentence(
            {QStringLiteral("!re"), QStringLiteral("=.id=*") + QString::number(i + 1, 16).toUpper(),
             QStringLiteral("=server=all"), QStringLiteral("=name=") + pin, QStringLiteral("=password=") + pin,
             QStringLiteral("=profile=1GB-30d"), QStringLiteral("=limit-uptime=30d"),
             QStringLiteral("=limit-bytes-total=1073741824"), QStringLiteral("=uptime=2h13m4s"),
             QStringLiteral("=bytes-in=104857600"), QStringLiteral("=bytes-out=20971520"),
             QStringLiteral("=packets-in=81233"), QStringLiteral("=packets-out=40210"),
             QStringLiteral("=dynamic=false"), QStringLiteral("=disabled=false"),
             QStringLiteral("=comment=KIV|batch-2024-12-01|\u0628\u0637\u0627\u0642\u0629")});
    }
    out += RouterOsApiCodec::encodeSentence({QStringLiteral("!done")});
    return out;
}

// Feeds the bytes in 4 KiB reads and reads the reply's rows; the row count.
std::size_t receive(const QByteArray& wire)
{
    ApiReceiveBuffer buffer;
    ApiReply reply;
    bool done = false;
    for (qsizetype at = 0; at < wire.size() && !done; at += kReadBytes) {
        buffer.append(wire.mid(at, kReadBytes));
        for (QStringList& sentence : buffer.drain()) {
            done = done || sentence.contains(QStringLiteral("!done"));
            reply.append(std::move(sentence));
        }
    }
    if (!done)
        throw std::runtime_error("the reply did not end");
    return RouterOsApiCodec::rows(reply).size();
}

double measure(int rows)
{
    const QByteArray wire = userList(rows);
    double bestNs = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        const std::size_t got = receive(wire);
        const double ns = double(timer.nsecsElapsed());
        if (got != std::size_t(rows))
            throw std::runtime_error("wrong row count");
        bestNs = run == 0 ? ns : std::min(bestNs, ns);
    }
    const double perByte = bestNs / double(wire.size());
    std::printf("rows=%d bytes=%lld ms=%.1f ns_per_byte=%.2f\n", rows, static_cast<long long>(wire.size()),
                bestNs / 1e6, perByte);
    std::fflush(stdout);
    return perByte;
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    receive(userList(500));  // warm-up
    const double small = measure(5'000);
    const double large = measure(50'000);
    std::printf("ratio=%.2f\n", large / small);
    return 0;
}
