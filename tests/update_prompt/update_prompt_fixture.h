/*
 * Gives each test a fake clock, an installed version 3.6.0 build 6, a Documents folder of its own
 * and a loopback cloud whose answers the test scripts. offerBuild publishes the size and hash of
 * m_package, serveDownload supplies the bytes, and an update source built from settings() fetches
 * them and hands the result to the recording file manager. Offer and download body are scripted
 * separately, so a test can make them disagree. m_package must have its final content before
 * offerBuild reads it.
 */
#pragma once
// The update prompt's tests: the loopback cloud peer with a package to offer, the update service
// over the test's Documents folder, a file manager that records what it was shown.

#include "lan_sync/lan_sync_devices.h"

#include "core/platform/file_revealer.h"
#include "core/update/app_update_prompt.h"
#include "core/update/app_update_source.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "support/cloud/cloud_service_peer.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace kiv::test {

class RecordingRevealer : public FileRevealer {
public:
    QCoro::Task<void> reveal(QString path) override
    {
        // A throw inside a coroutine is kept in the task and reaches whoever awaits it; the
        // refused path is not recorded.
        if (refuse)
            throw std::runtime_error("no file manager");
        shown << path;
        co_return;
    }
    QStringList shown;
    bool refuse = false;
};

// The service, except that the installer may first ask for permission (as a phone's does).
class ScriptedInstallSource : public AppUpdateServiceSource {
public:
    using AppUpdateServiceSource::AppUpdateServiceSource;
    // Scripted answers are used up in order before the real install runs. With one needsPermission
    // in answers, the first call returns it and the second goes to the service; installs lists
    // both.
    QCoro::Task<AppInstallResult> install(QString packageFile) override
    {
        installs << packageFile;
        if (!answers.isEmpty())
            co_return answers.takeFirst();
        co_return co_await AppUpdateServiceSource::install(packageFile);
    }
    QList<AppInstallResult> answers;
    QStringList installs;
};

class UpdateFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        setClock(&m_clock);
        QCoreApplication::setApplicationVersion(QStringLiteral("3.6.0+6"));
        FileRevealer::setInstance(m_revealer);
        // 5 x 1,048,576 bytes, which the dialog shows as 5.0 MB. The pattern repeats every 251
        // bytes, out of step with power-of-two blocks, so a block written at the wrong place would
        // change the hash.
        for (int i = 0; i < 5'242'880; ++i)
            m_package += char(i % 251);
    }
    void TearDown() override { FileRevealer::setInstance(nullptr); }

    AppUpdateSettings settings()
    {
        AppUpdateSettings s;
        s.isDesktop = true;
        s.documentsFolder = PerTestEnvironment::home() + QStringLiteral("/Documents");
        s.tempFolder = PerTestEnvironment::home() + QStringLiteral("/tmp");
        s.database = m_device.db.get();
        return s;
    }

    QString sha256() const { return QString::fromLatin1(QCryptographicHash::hash(m_package, QCryptographicHash::Sha256).toHex()); }

    // The cloud offers `build` of the package (or nothing).
    void offerBuild(std::int64_t build, const QByteArray& version = "3.7.0")
    {
        // The version goes into the JSON unescaped, so it must hold no quote or backslash.
        const QByteArray body = build <= 0 ? QByteArray(R"({"windows":{"available":false}})")
                                           : "{\"version\":\"" + version + "\",\"windows\":{\"available\":true,\"build\":" +
                                                 QByteArray::number(build) + ",\"size\":" + QByteArray::number(m_package.size()) +
                                                 ",\"sha256\":\"" + sha256().toLatin1() + "\",\"url\":\"" +
                                                 m_cloud.baseUrl().toLatin1() + "/dl/windows\"}}";
        m_cloud.script("/api/v1/releases/latest", {200, body, "application/json", false, "GET"});
    }
    void serveDownload(const QByteArray& body, int delayMs = 0)
    {
        m_cloud.script("/dl/windows", {200, body, "application/octet-stream", false, "GET", delayMs});
    }
    int requestsTo(const QByteArray& path) const
    {
        int n = 0;
        for (const PeerRequest& r : m_cloud.requests())
            n += r.path() == path;
        return n;
    }

    FakeClock m_clock{1'710'000'000'000};
    Device m_device{QStringLiteral("pc")};
    CloudServicePeer m_cloud;
    std::shared_ptr<RecordingRevealer> m_revealer = std::make_shared<RecordingRevealer>();
    QByteArray m_package;
};

}  // namespace kiv::test
