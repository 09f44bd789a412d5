#pragma once
// What the home page's router banner and status dot use of the router configuration holder:
// its connection state, the shown configuration, the connects and the disconnect, and its
// change notice. The holder answers through RouterConfigLink; tests script their own.

#include "core/domain/router_session/router_auto_connect_result.h"
#include "core/services/mikrotik_config.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

namespace kiv {

class HomeRouterLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Own session connected, or fresh relayed telemetry.
    virtual bool isRouterConnected() const = 0;
    // Own session connected.
    virtual bool isDirectRouterConnected() const = 0;
    virtual std::optional<MikroTikConfig> config() const = 0;
    // The session gave the router up after it stopped answering; cleared by the next connect.
    virtual bool routerLost() const { return false; }
    virtual QCoro::Task<RouterAutoConnectResult> autoConnectIfNeeded() = 0;
    virtual QCoro::Task<RouterAutoConnectResult> connectFromVault(bool userInitiated) = 0;
    virtual QCoro::Task<bool> connectToRouter(MikroTikConfig config) = 0;
    virtual void disconnectRouter(bool manual) = 0;

signals:
    void changed();
};

}  // namespace kiv
