#pragma once
// The link to one router: which gateway speaks to it, how it was reached, and how it is reached
// again. A connect tries RouterOS v7 REST over HTTPS first and falls back to the socket API;
// a reconnect repeats the last good connect up to three times, 2 s and 4 s apart; a relink
// connects a gateway that lost its link once more with the address it had. It runs on the UI
// event loop; what the console does around a connect (the monitors, the waiting jobs) hangs on
// its signals.

#include "core/services/mikrotik_config.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kiv {

class RouterGateway;

class RouterSession : public QObject {
    Q_OBJECT
public:
    static inline const QString kTag = QStringLiteral("MikroTikAPI");
    static constexpr std::chrono::seconds kConnectTimeout{25};

    // Builds the gateways of a connect; tests put scripted gateways in their place.
    struct GatewayFactory {
        std::function<std::shared_ptr<RouterGateway>()> rest;
        std::function<std::shared_ptr<RouterGateway>()> socket;
    };

    // Takes the locator's RouterGateway (a REST client, or the demo gateway) when registered.
    explicit RouterSession(QObject* parent = nullptr);
    ~RouterSession() override;

    // The live gateway; replaced on every connect, so read it anew for each operation.
    std::shared_ptr<RouterGateway> gateway() const { return m_gateway; }
    bool isConnected() const;
    std::optional<int> routerVersion() const;
    // True when this session speaks the socket API after a failed REST connect.
    bool usedV6Fallback() const { return m_usedV6Fallback; }
    std::optional<MikroTikConfig> config() const { return m_config; }

    // True on success; otherwise throws RouterConnectTimeout, SslPinMismatchException (the REST
    // port's pin, or with SSL on the API port's pin of the fallback, refused the certificate) or
    // RouterConnectError with the text for the operator.
    QCoro::Task<bool> connectRouter(MikroTikConfig config);
    // Up to three connects with the last good configuration, 2 s and 4 s apart.
    QCoro::Task<bool> tryAutoReconnect();
    // One connect of the same gateway with the address of the last connect, for a gateway that
    // lost its link; true when it is linked again and still the session's gateway.
    QCoro::Task<bool> relink(std::shared_ptr<RouterGateway> gateway);
    // Ends the gateway's link without waiting; the gateway stays until the next connect.
    void disconnect();

    // --- seams ---
    void setGatewayFactory(GatewayFactory factory) { m_factory = std::move(factory); }
    // Where a configured port really is (tests map 443, 80, 8728 and 8729 onto loopback peers).
    void setPortMap(QHash<int, int> map) { m_portMap = std::move(map); }

signals:
    // A connect begins: what ran over the old gateway stops before the gateway is replaced.
    void connectStarting();
    // The router accepted a connect; `connectedLog`, when not empty, is the line that says how.
    void connected(const kiv::MikroTikConfig& config, bool overSocketApi, const QString& connectedLog);

private:
    QCoro::Task<bool> connectOnce(MikroTikConfig config);
    [[noreturn]] void throwRestFailure(const MikroTikConfig& config, const QString& code,
                                       const std::optional<QString>& message);
    static QString fallbackFailureText(const MikroTikConfig& config, int socketPort, bool notFound,
                                       const QString& restMessage, const QString& socketCode,
                                       const QString& socketMessage);
    int mappedPort(int port) const { return m_portMap.value(port, port); }
    std::shared_ptr<RouterGateway> newRestGateway();
    std::shared_ptr<RouterGateway> newSocketGateway();

    std::shared_ptr<RouterGateway> m_gateway;
    std::optional<MikroTikConfig> m_config;
    // Where the gateway of the last successful connect reached the router.
    struct Link {
        QString host;
        int port = 0;
        QString username;
        QString password;
        bool tls = false;
    };
    std::optional<Link> m_link;
    bool m_isReconnecting = false;
    bool m_usedV6Fallback = false;
    bool m_connecting = false;

    GatewayFactory m_factory;
    QHash<int, int> m_portMap;
};

}  // namespace kiv
