#pragma once
// The console's route names: the home route and the fourteen named pages.

#include <QString>
#include <QStringList>

namespace kiv::routes {

inline const QString home = QStringLiteral("/");
inline const QString initialSetup = QStringLiteral("/initial_setup");
inline const QString clientsRegistry = QStringLiteral("/clients_registry");
inline const QString clientsReports = QStringLiteral("/clients_reports");
inline const QString financialCenter = QStringLiteral("/financial_center");
inline const QString systemManagement = QStringLiteral("/system_management");
inline const QString systemSettings = QStringLiteral("/system_settings");
inline const QString systemLogs = QStringLiteral("/system_logs");
inline const QString networkDashboard = QStringLiteral("/network_dashboard");
inline const QString sshConsole = QStringLiteral("/ssh_console");
inline const QString userManager = QStringLiteral("/user_manager");
inline const QString accessDenied = QStringLiteral("/access_denied");
inline const QString uad = QStringLiteral("/uad");
inline const QString routerConnection = QStringLiteral("/router_connection");
inline const QString clientRegistry = QStringLiteral("/client_registry");

// The named pages of the route table, in its order (the home route not included).
inline QStringList namedRoutes()
{
    return {initialSetup, clientsRegistry, clientsReports, financialCenter, systemManagement,
            systemSettings, systemLogs, networkDashboard, sshConsole, userManager,
            accessDenied, uad, routerConnection, clientRegistry};
}

}  // namespace kiv::routes
