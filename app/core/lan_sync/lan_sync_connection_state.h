#pragma once
// The phone's link to the PC, as the LAN sync banner shows it.

namespace kiv {

enum class LanSyncConnectionState { idle, discovering, syncing, connected, offline };

// The app's lifecycle events that the LAN sync client listens to.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

}  // namespace kiv
