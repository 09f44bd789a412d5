#pragma once
// One HTTP/1.x request as the server hands it to a route: the head always, the body only when
// the route asked for it.

#include "http_header_fields.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

namespace kiv {

struct HttpRequest {
    QByteArray method;  // as sent: methods are case-sensitive
    QByteArray target;  // the request target as sent
    QByteArray path;    // the target's path (an absolute-form target reduced to it), never empty
    QByteArray query;   // what follows "?", without it
    int minorVersion = 1;  // HTTP/1.<minorVersion>
    HttpHeaderFields headers;
    QByteArray body;
    QHostAddress peerAddress;
    quint16 peerPort = 0;

    bool isHead() const { return method == "HEAD"; }
    // HTTP/1.1 keeps the connection unless told "close"; HTTP/1.0 only when told "keep-alive".
    bool keepAlive() const
    {
        if (headers.hasToken("Connection", "close"))
            return false;
        return minorVersion >= 1 || headers.hasToken("Connection", "keep-alive");
    }
    QString pathText() const { return QString::fromLatin1(path); }
};

}  // namespace kiv
