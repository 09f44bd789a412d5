/*
 * Turns the sync client's current state into a text, an icon name and a colour for two places: a
 * one-line strip and the status in a sheet. Both functions only read the client and keep nothing,
 * so they must be called again after it changes. The strip has a text for each connection state,
 * while the sheet distinguishes only linked from not linked.
 */
#include "lan_sync_banner_view.h"

#include "core/theme/app_colors.h"
#include "lan_sync_client.h"

namespace kiv {

namespace {

// A missing and an empty address are treated alike and shown as "auto".
QString hostLabel(const LanSyncClient& client)
{
    const std::optional<QString> host = client.hostAddress();
    return host && !host->isEmpty() ? *host : QStringLiteral("auto");
}

}  // namespace

// Syncing counts as linked, so the status does not drop to unlinked while a sync is running.
bool lanSyncIsLinked(const LanSyncClient& client)
{
    return client.state() == LanSyncConnectionState::connected || client.state() == LanSyncConnectionState::syncing;
}

LanSyncBannerView lanSyncStripView(const LanSyncClient& client)
{
    const QString host = hostLabel(client);
    switch (client.state()) {
    case LanSyncConnectionState::idle:
    case LanSyncConnectionState::discovering:
        return {QStringLiteral("Searching Wi-Fi for Desktop Kiv\u2026 (Tap to set IP)"), QStringLiteral("radar"),
                AppColors::lanSearching};
    case LanSyncConnectionState::syncing:
        return {QStringLiteral("Syncing live with Desktop Kiv (") + host + QStringLiteral(")\u2026"), QStringLiteral("sync"),
                AppColors::lanSyncing};
    case LanSyncConnectionState::connected: {
        const std::optional<QString> name = client.hostName();
        // With a host name the label reads "name (host)", otherwise just the host label, which may
        // be "auto".
        const QString pc = name && !name->isEmpty() ? *name + QStringLiteral(" (") + host + QLatin1Char(')') : host;
        return {QStringLiteral("Linked to Desktop Kiv: ") + pc + QStringLiteral(" \u2022 Live (v") +
                    QString::number(client.revision()) + QLatin1Char(')'),
                QStringLiteral("wifi_tethering"), AppColors::lanLinked};
    }
    // Leaves the switch because the offline text also depends on the host name and the key,
    // examined below.
    case LanSyncConnectionState::offline:
        break;
    }
    const std::optional<QString> name = client.hostName();
    // The key is blamed only when a host name is known and the key is empty or has a problem.
    // Without a name the text says "not reached" even if the key is empty too, and a known name
    // with a good key gives the same text.
    const bool noHostName = !name || name->isEmpty();
    const bool keyFine = !client.syncKey().isEmpty() && !client.hasKeyProblem();
    if (noHostName || keyFine)
        return {QStringLiteral("Desktop Kiv not reached (") + host + QLatin1Char(':') + QString::number(client.port()) +
                    QStringLiteral(") \u2022 Tap to configure"),
                QStringLiteral("wifi_find"), AppColors::lanNotReached};
    return {QStringLiteral("Sync key needed or wrong \u2022 Tap to enter it"), QStringLiteral("wifi_find"), AppColors::lanNotReached};
}

// While linked, a missing name becomes "Desktop PC" and a missing address is left empty, not
// "auto" as in the strip. Otherwise the client's own message takes precedence and the Wi-Fi advice
// is shown only when that is missing or empty.
LanSyncBannerView lanSyncSheetStatus(const LanSyncClient& client)
{
    if (lanSyncIsLinked(client)) {
        const std::optional<QString> name = client.hostName();
        return {QStringLiteral("Connected to ") + (name && !name->isEmpty() ? *name : QStringLiteral("Desktop PC")) +
                    QStringLiteral(" (") + client.hostAddress().value_or(QString()) + QLatin1Char(':') +
                    QString::number(client.port()) + QStringLiteral(") \u2022 Revision #") + QString::number(client.revision()),
                QStringLiteral("check_circle"), AppColors::lanLinked};
    }
    const std::optional<QString> message = client.message();
    return {message && !message->isEmpty()
                ? *message
                : QStringLiteral("Ensure Desktop Kiv is open on your PC and both devices are on the same Wi-Fi."),
            QStringLiteral("wifi_tethering"), AppColors::lanNotReached};
}

}  // namespace kiv
