#pragma once
// The platform's network connectivity: asked once, then followed by change events. "Offline"
// means no connection of any kind; Wi-Fi, Ethernet, mobile, VPN or anything else counts as online.

#include <QCoro/QCoroTask>
#include <QObject>

namespace kiv {

class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether there is no connection now; may throw when the platform cannot tell.
    virtual QCoro::Task<bool> checkOffline() = 0;

Q_SIGNALS:
    // One per connectivity event.
    void connectivityChanged(bool offline);
};

// Qt's network information. Without a backend nothing is known: never offline, no events.
class NetworkInformationMonitor : public ConnectivityMonitor {
    Q_OBJECT
public:
    explicit NetworkInformationMonitor(QObject* parent = nullptr);
    QCoro::Task<bool> checkOffline() override;
};

}  // namespace kiv
