#pragma once
// The value kinds of the synced preferences.

#include <QString>

namespace kiv {

enum class SyncPrefType { string, stringList, intVal, doubleVal, boolVal };

struct SyncedPref {
    QString key;
    SyncPrefType type;
};

}  // namespace kiv
