#include "http_fetch.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>

namespace kiv {

namespace {
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};
}  // namespace

QCoro::Task<HttpFetchResult> httpFetch(QNetworkAccessManager& manager, HttpFetchRequest request)
{
    QNetworkRequest networkRequest(request.url);
    for (const auto& header : request.headers)
        networkRequest.setRawHeader(header.first, header.second);
    networkRequest.setTransferTimeout(request.stepTimeoutMs);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    // The reply ends inside its own signal: it goes when the event loop is back.
    const std::unique_ptr<QNetworkReply, LaterDeleter> reply(
        request.method == "GET" ? manager.get(networkRequest)
                                : manager.sendCustomRequest(networkRequest, request.method, request.body));
    QNetworkReply* raw = reply.get();
    // A streamed body is read in bounded steps: without a cap Qt buffers all it can get, and a
    // large body arrives in one chunk written on the calling thread at once.
    if (request.onChunk)
        raw->setReadBufferSize(1 << 20);

    QString timeoutText;
    QTimer connectDeadline;
    connectDeadline.setSingleShot(true);
    QObject::connect(&connectDeadline, &QTimer::timeout, raw, [raw, &timeoutText, &request] {
        timeoutText = QStringLiteral("no connection within %1 ms").arg(request.connectTimeoutMs);
        QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    QObject::connect(raw, &QNetworkReply::requestSent, &connectDeadline, &QTimer::stop);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &connectDeadline, &QTimer::stop);
    connectDeadline.start(request.connectTimeoutMs);

    QTimer headDeadline;
    headDeadline.setSingleShot(true);
    if (request.headTimeoutMs > 0) {
        QObject::connect(&headDeadline, &QTimer::timeout, raw, [raw, &timeoutText, &request] {
            timeoutText = QStringLiteral("no reply within %1 ms").arg(request.headTimeoutMs);
            QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
        });
        QObject::connect(raw, &QNetworkReply::requestSent, &headDeadline, [&headDeadline, &request] {
            headDeadline.start(request.headTimeoutMs);
        });
        QObject::connect(raw, &QNetworkReply::metaDataChanged, &headDeadline, &QTimer::stop);
    }

    HttpFetchResult result;
    qint64 received = 0;
    std::exception_ptr chunkError;
    if (request.onChunk) {
        QObject::connect(raw, &QNetworkReply::readyRead, raw, [&] {
            const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (chunkError || status < 200 || status > 299)
                return;  // another status's body is kept for the result
            const QByteArray chunk = raw->readAll();
            received += chunk.size();
            try {
                request.onChunk(chunk, received);
            } catch (...) {
                chunkError = std::current_exception();
                QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
            }
        });
    }
    co_await raw;
    connectDeadline.stop();
    headDeadline.stop();
    if (chunkError)
        std::rethrow_exception(chunkError);

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.status = status.isValid() ? status.toInt() : 0;
    if (request.onChunk && result.status >= 200 && result.status <= 299) {
        const QByteArray rest = raw->readAll();
        if (!rest.isEmpty()) {
            received += rest.size();
            request.onChunk(rest, received);
        }
    } else {
        result.body = raw->readAll();
    }
    // A status other than 2xx is a reply, not a failure of the request.
    // Qt reports a 4xx or 5xx status as an error of its own (codes from 201 up); that is a reply.
    // Connection errors, time-outs and aborts (below 201) are failures even after a head came.
    if (raw->error() != QNetworkReply::NoError && (result.status == 0 || raw->error() < QNetworkReply::ContentAccessDenied)) {
        result.error = !timeoutText.isEmpty() ? timeoutText : raw->errorString();
    }
    co_return result;
}

}  // namespace kiv
