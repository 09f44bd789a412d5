/*
 * Connects Qt's process-wide QNetworkInformation to the monitor's signal and its one-off question.
 * Both get it through the same lazy loader, and Disconnected alone counts as offline: Unknown,
 * Local and Site read as online.
 */
#include "connectivity_monitor.h"

#include <QNetworkInformation>

namespace kiv {

namespace {
QNetworkInformation* loadedInformation()
{
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    return QNetworkInformation::instance();
}
}  // namespace

NetworkInformationMonitor::NetworkInformationMonitor(QObject* parent) : ConnectivityMonitor(parent)
{
    if (QNetworkInformation* info = loadedInformation()) {
        // `this` as the context ends the connection with the monitor; the information object
        // belongs to Qt and lives on.
        connect(info, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability r) {
            emit connectivityChanged(r == QNetworkInformation::Reachability::Disconnected);
        });
    }
}

QCoro::Task<bool> NetworkInformationMonitor::checkOffline()
{
    QNetworkInformation* info = loadedInformation();
    co_return info && info->reachability() == QNetworkInformation::Reachability::Disconnected;
}

}  // namespace kiv
