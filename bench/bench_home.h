#pragma once
// A benchmark's own home: a temporary folder as HOME, with the configuration, data and documents
// folders inside it, so preferences, logs and saved files never touch the user's; and secrets kept
// in memory. Make it before the application object, which reads the folders; it prepares the
// process as the program does, too.

#include "core/security/memory_secure_store.h"
#include "core/security/secure_store.h"
#include "platform_startup.h"

#include <QTemporaryDir>

#include <memory>

namespace kiv::bench {

class BenchHome {
public:
    BenchHome()
    {
        pinLocalTimeZone();
        mergeFreedMemoryAtOnce();
        qputenv("HOME", m_dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", filePath(QStringLiteral(".config")).toUtf8());
        qputenv("XDG_DATA_HOME", filePath(QStringLiteral(".local/share")).toUtf8());
        qunsetenv("XDG_DOCUMENTS_DIR");
    }

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Sessions and certificates kept in memory, never in the desktop's keyring.
    static void useMemorySecrets() { SecureStore::setInstance(std::make_shared<MemorySecureStore>()); }

private:
    QTemporaryDir m_dir;
};

}  // namespace kiv::bench
