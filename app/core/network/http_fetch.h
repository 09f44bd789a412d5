#pragma once
// One HTTP request through a QNetworkAccessManager with the time-outs the LAN sync and the
// update check use: one for connecting (until the request is sent), one for every later pause
// (the reply's head, each part of its body). Never throws for network failures: they come back
// as an error text. gzip replies are taken and decoded by Qt.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kiv {

struct HttpFetchRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int connectTimeoutMs = 5000;
    int stepTimeoutMs = 6000;
    // From the request sent to the reply's head; 0 leaves it to stepTimeoutMs.
    int headTimeoutMs = 0;
    // Called with each part of a 2xx body as it arrives (the result's body then stays empty); a
    // throw aborts the request and reaches the caller.
    std::function<void(const QByteArray& chunk, qint64 received)> onChunk;
};

struct HttpFetchResult {
    int status = 0;     // 0 when no reply head came
    QByteArray body;
    QString error;      // why the request failed; empty when a reply came whole
    bool ok() const { return error.isEmpty() && status > 0; }
};

QCoro::Task<HttpFetchResult> httpFetch(QNetworkAccessManager& manager, HttpFetchRequest request);

}  // namespace kiv
