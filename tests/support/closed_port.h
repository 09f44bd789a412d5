#pragma once

#include <QHostAddress>
#include <QTcpServer>

namespace kiv::test {

// A loopback port that nothing listens on (a server takes one, then closes it again).
inline quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace kiv::test
