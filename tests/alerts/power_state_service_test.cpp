#include "alert_fixture.h"

#include "core/platform/sysfs_power_source_probe.h"
#include "core/services/power_state_service.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <vector>

using namespace kiv::test;
using kiv::PowerSourceReading;
using kiv::Preferences;
using kiv::SysfsPowerSourceProbe;
using Watcher = kiv::PowerStateService;

// The suite is named after the class it tests, which is called Watcher below.
using PowerStateService = AlertFixture;

namespace {
const QString kAlertLine = QStringLiteral("[AlertDispatcher] EMERGENCY [ac_power_loss] \u26A1 AC Power Lost \u2014 "
                                          "Running on Battery \u2014 cooldown BYPASSED");

// A folder shaped like /sys/class/power_supply.
class FakeSysfs {
public:
    FakeSysfs() : m_root(PerTestEnvironment::home() + QStringLiteral("/power_supply")) { QDir().mkpath(m_root); }

    QString root() const { return m_root; }

    // attributes: name=value pairs; a value of nullptr leaves the file out.
    void supply(const QString& name, std::initializer_list<std::pair<const char*, const char*>> attributes)
    {
        QDir(m_root + QLatin1Char('/') + name).removeRecursively();
        QDir().mkpath(m_root + QLatin1Char('/') + name);
        for (const auto& [key, value] : attributes) {
            if (!value)
                continue;
            QFile f(m_root + QLatin1Char('/') + name + QLatin1Char('/') + QLatin1String(key));
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(value) + '\n');
        }
    }
    void clear()
    {
        QDir(m_root).removeRecursively();
        QDir().mkpath(m_root);
    }

    // A laptop: the charger and its battery.
    void laptop(bool onMains)
    {
        clear();
        supply(QStringLiteral("AC"), {{"type", "Mains"}, {"online", onMains ? "1" : "0"}});
        supply(QStringLiteral("BAT0"), {{"type", "Battery"}, {"status", onMains ? "Charging" : "Discharging"}});
    }

private:
    QString m_root;
};

enum class Power { mains, battery, desktop, unreadable };

void setPower(FakeSysfs& sysfs, Power power)
{
    switch (power) {
    case Power::mains:
        return sysfs.laptop(true);
    case Power::battery:
        return sysfs.laptop(false);
    case Power::desktop:
        sysfs.clear();
        return sysfs.supply(QStringLiteral("AC"), {{"type", "Mains"}, {"online", "1"}});
    case Power::unreadable:
        sysfs.laptop(false);
        return sysfs.supply(QStringLiteral("BAT0"), {{"type", "Battery"}});  // no status file
    }
}

int countOf(const LogCapture& log, const QString& text)
{
    int n = 0;
    for (const QString& line : log.lines())
        n += line.contains(text) ? 1 : 0;
    return n;
}
}  // namespace

TEST_F(PowerStateService, SysfsProbeReadsThePcsPowerSource)
{
    using S = PowerSourceReading::State;
    struct Case {
        const char* name;
        std::vector<std::tuple<const char*, const char*, const char*, const char*>> supplies;  // name, type, field, value
        S state;
    };
    const Case cases[] = {
        {"battery discharging, charger off", {{"AC", "Mains", "online", "0"}, {"BAT0", "Battery", "status", "Discharging"}}, S::battery},
        {"battery discharging, charger on", {{"AC", "Mains", "online", "1"}, {"BAT0", "Battery", "status", "Discharging"}}, S::mains},
        {"battery discharging, USB-C power on", {{"ucsi", "USB", "online", "1"}, {"BAT0", "Battery", "status", "Discharging"}}, S::mains},
        {"UPS discharging, no mains supply", {{"ups", "UPS", "status", "Discharging"}}, S::battery},
        {"battery full", {{"BAT0", "Battery", "status", "Full"}}, S::mains},
        {"only a mouse's battery", {{"hidpp_battery_0", "Battery", "status", "Discharging"}}, S::noBattery},
        {"no supply at all", {}, S::noBattery},
        {"a battery without status", {{"BAT0", "Battery", nullptr, nullptr}}, S::failed},
    };
    FakeSysfs sysfs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sysfs.clear();
        for (const auto& [name, type, field, value] : c.supplies) {
            const bool device = QByteArray(name).startsWith("hidpp");
            sysfs.supply(QString::fromLatin1(name),
                         {{"type", type}, {field ? field : "unused", value}, {"scope", device ? "Device" : nullptr}});
        }
        EXPECT_EQ(SysfsPowerSourceProbe::read(sysfs.root()).state, c.state);
    }
    const PowerSourceReading missing = SysfsPowerSourceProbe::read(sysfs.root() + QStringLiteral("/nowhere"));
    EXPECT_EQ(missing.state, S::failed);
    EXPECT_FALSE(missing.error.isEmpty());
}

TEST_F(PowerStateService, AlertsOnlyOnEachMoveFromMainsToBattery)
{
    struct Poll {
        Power power;
        bool enabled = true;
    };
    struct Case {
        const char* name;
        std::vector<Poll> polls;
        int alerts;
        QString line;  // a line that must have been written
    };
    const Case cases[] = {
        {"started on battery: baseline only", {{Power::battery}, {Power::battery}}, 0,
         QStringLiteral("[POWER] Baseline power state: BATTERY")},
        {"no battery: never", {{Power::desktop}, {Power::desktop}}, 0,
         QStringLiteral("[POWER] No battery detected (desktop PC) \u2014 assuming AC.")},
        {"loss, restore, loss: two alerts", {{Power::mains}, {Power::battery}, {Power::mains}, {Power::battery}}, 2,
         QStringLiteral("[POWER] \u26A1 AC POWER LOST \u2014 transitioning to battery. Firing emergency alert...")},
        {"switched off: polls do nothing and the baseline stays",
         {{Power::mains}, {Power::battery, false}, {Power::battery, false}, {Power::battery}}, 1,
         QStringLiteral("[POWER] Baseline power state: AC")},
        {"a failed read on battery counts as mains, so the next battery read alerts",
         {{Power::battery}, {Power::unreadable}, {Power::battery}}, 1,
         QStringLiteral("[POWER] sysfs query failed (")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSysfs sysfs;
        Watcher service(std::make_unique<SysfsPowerSourceProbe>(sysfs.root()));
        LogCapture log;
        for (const Poll& p : c.polls) {
            Preferences::instance().setBool(Watcher::kEnabledKey, p.enabled);
            setPower(sysfs, p.power);
            sync(service.poll());
        }
        EXPECT_EQ(countOf(log, kAlertLine), c.alerts) << log.lines().join('\n').toStdString();
        EXPECT_EQ(countOf(log, QStringLiteral("[POWER] Baseline power state: ")), 1);
        EXPECT_TRUE(log.contains(c.line)) << log.lines().join('\n').toStdString();
    }
}

TEST_F(PowerStateService, StartTwiceRunsOneTimerAndStopStartTakesANewBaseline)
{
    FakeSysfs sysfs;
    setPower(sysfs, Power::mains);
    Preferences::instance().setBool(Watcher::kEnabledKey, true);
    Watcher service(std::make_unique<SysfsPowerSourceProbe>(sysfs.root()));
    LogCapture log;
    service.start();
    service.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("[POWER] Baseline power state: AC")); }, 5000));
    EXPECT_TRUE(service.isRunning());
    const QList<QTimer*> timers = service.findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_TRUE(timers[0]->isActive());
    EXPECT_EQ(timers[0]->interval(), 60'000);
    EXPECT_EQ(countOf(log, QStringLiteral("[POWER] Power state watcher started (60s interval).")), 1);

    service.stop();
    EXPECT_FALSE(service.isRunning());
    EXPECT_FALSE(timers[0]->isActive());
    EXPECT_TRUE(log.contains(QStringLiteral("[POWER] Power state watcher stopped.")));
    setPower(sysfs, Power::battery);
    service.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("[POWER] Baseline power state: BATTERY")); }, 5000));
    EXPECT_EQ(countOf(log, kAlertLine), 0);
}

TEST_F(PowerStateService, TheAlertIsAnEmergencyWithTheLocalTimeInItsBody)
{
    configureTelegram();
    clock.setMs(QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22, 789)).toMSecsSinceEpoch());
    FakeSysfs sysfs;
    Preferences::instance().setBool(Watcher::kEnabledKey, true);
    Watcher service(std::make_unique<SysfsPowerSourceProbe>(sysfs.root()));
    setPower(sysfs, Power::mains);
    sync(service.poll());
    setPower(sysfs, Power::battery);
    sync(service.poll());
    ASSERT_EQ(settledCount(kTelegramPath, 1), 1);
    EXPECT_EQ(requestsTo(kTelegramPath).front().formFields().value(1).second.section(QStringLiteral("\n\n"), 0, 2),
              QStringLiteral("\U0001F6A8 *\U0001F534 \u26A1 AC Power Lost \u2014 Running on Battery*\n\n"
                             "The Kiv server has lost wall power and is now running on battery backup (UPS). "
                             "Investigate immediately \u2014 network may go offline when battery is depleted.\n\n"
                             "\U0001F552 2024-05-01 14:03:22"));
}
