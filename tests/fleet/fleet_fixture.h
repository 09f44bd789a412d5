#pragma once
// The fleet tests' fixture: a fresh ModemFleetService under a fake clock, RouterOS-style rows
// and sessions in one line each, a database in the test's documents folder, and a way to wait for
// the fleet's background writes.

#include "local_data/card_store_helpers.h"

#include "core/data/local/app_database.h"
#include "core/fleet/modem_fleet_service.h"
#include "core/utils/clock.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <utility>

namespace kiv {

inline void PrintTo(const ModemFleetStat& s, std::ostream* os)
{
    *os << "{mac=" << s.macAddress.toStdString() << " ip=" << s.ipAddress.toStdString()
        << " key=" << s.apKey.toStdString() << " name=" << s.displayName.toStdString()
        << " zone=" << s.zone.toStdString() << " addr=" << s.detailedAddress.toStdString() << " rx=" << s.rxGb
        << " tx=" << s.txGb << " users=" << s.users << " lastSeen=" << s.lastSeen.toString(Qt::ISODate).toStdString()
        << " linkUp=" << s.linkUpSince.toString(Qt::ISODate).toStdString() << " snr=" << s.avgSnr
        << " ccq=" << s.avgCcq << "}";
}

}  // namespace kiv

namespace kiv::test {

// A router row with text values, members in the order given.
inline RouterRow routerRow(std::initializer_list<std::pair<const char*, const char*>> fields)
{
    RouterRow row = RouterRow::object();
    for (const auto& [key, value] : fields)
        row[key] = value;
    return row;
}

inline std::optional<QString> text(const char* value)
{
    return value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt;
}

// A live session; null pointers leave a field absent.
struct SessionSpec {
    const char* id = "*1";
    const char* user = "u1";
    const char* mac = nullptr;
    const char* nasPortId = nullptr;
    const char* server = nullptr;
    const char* profile = nullptr;
    std::int64_t bytesIn = 0;
    std::int64_t bytesOut = 0;
    std::optional<QDateTime> loginTime;
};

inline ActiveSession session(const SessionSpec& spec)
{
    ActiveSession s;
    s.id = QString::fromUtf8(spec.id);
    s.username = QString::fromUtf8(spec.user);
    s.macAddress = text(spec.mac);
    s.nasPortId = text(spec.nasPortId);
    s.server = text(spec.server);
    s.profile = text(spec.profile);
    s.bytesIn = spec.bytesIn;
    s.bytesOut = spec.bytesOut;
    s.loginTime = spec.loginTime;
    return s;
}

// Sets the process's local time zone while it lives.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) : m_previous(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_had;
};

class FleetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setClock(&m_clock);
        ModemFleetService::resetForTests();
    }
    void TearDown() override
    {
        waitForJobs();
        ModemFleetService::resetForTests();
        m_db.reset();
        setClock(nullptr);
    }

    ModemFleetService& fleet() { return ModemFleetService::instance(); }
    FakeClock& fakeClock() { return m_clock; }

    AppDatabase& db()
    {
        if (!m_db)
            m_db = std::make_unique<AppDatabase>(dbFolder());
        return *m_db;
    }

    bool waitForJobs()
    {
        return QTest::qWaitFor([] { return ModemFleetService::instance().pendingJobs() == 0; }, 10000);
    }

    // The rows of a query as "a|b|c" texts, after the fleet's writes have finished.
    QStringList rowsOf(const QString& sql)
    {
        EXPECT_TRUE(waitForJobs());
        return rowTexts(db(), sql);
    }

    void setLocalTime(int year, int month, int day, int hour, int minute, int second = 0)
    {
        m_clock.setMs(QDateTime(QDate(year, month, day), QTime(hour, minute, second)).toMSecsSinceEpoch());
    }

private:
    FakeClock m_clock;
    std::unique_ptr<AppDatabase> m_db;
};

}  // namespace kiv::test
