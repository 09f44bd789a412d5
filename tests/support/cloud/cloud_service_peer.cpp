/*
 * Answers HTTP requests from a table of scripts keyed by path. A script's status and body are
 * looked up when a request reaches the handler; silence and delay are instead turned into rules of
 * the HttpTestServer, rebuilt on each call of script(). The handler and script() share the table
 * through one mutex.
 */
#include "cloud_service_peer.h"

#include "core/config/kiv_cloud_config.h"
#include "core/config/preferences.h"

#include <QMap>
#include <QMutex>

namespace kiv::test {

// Keyed by path alone, so a second script for a path replaces the first even if its method
// differs.
struct CloudServicePeer::Scripts {
    QMutex mutex;
    QMap<QByteArray, CloudReplyScript> byPath;
};

CloudServicePeer::CloudServicePeer() : m_scripts(std::make_shared<Scripts>())
{
    // The handler holds its own shared pointer to the scripts, so they live as long as it does.
    m_server = std::make_unique<HttpTestServer>(QStringLiteral("CloudServicePeer"),
                                                [scripts = m_scripts](const PeerRequest& request) {
                                                    QMutexLocker lock(&scripts->mutex);
                                                    const auto it = scripts->byPath.constFind(request.path());
                                                    if (it == scripts->byPath.constEnd() || request.method != it->method)
                                                        return HttpAnswer{404, R"({"ok":false,"error":"no such route"})", "application/json", {}};
                                                    return HttpAnswer{it->status, it->body, it->contentType, {}};
                                                });
    Preferences::instance().setString(KivCloudConfig::kOverridePreference, baseUrl());
}

CloudServicePeer::~CloudServicePeer() = default;

QString CloudServicePeer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server->plainPort()); }

void CloudServicePeer::script(const QByteArray& path, CloudReplyScript reply)
{
    QMutexLocker lock(&m_scripts->mutex);
    m_scripts->byPath.insert(path, std::move(reply));
    // Silence and delays are rules of the server; the rules follow the scripts.
    m_server->clearRules();
    // clearRules() dropped the rules of all paths, so each script is gone through again, not just
    // the new one.
    for (auto it = m_scripts->byPath.constBegin(); it != m_scripts->byPath.constEnd(); ++it) {
        if (!it->silent && it->delayMs == 0)
            continue;
        ReplyRule rule;
        rule.method = it->method;
        rule.path = it.key();
        rule.action = it->silent ? ReplyRule::Action::silence : ReplyRule::Action::reply;
        rule.delayMs = it->delayMs;  // then the script's answer
        m_server->addRule(rule);
    }
}

}  // namespace kiv::test
