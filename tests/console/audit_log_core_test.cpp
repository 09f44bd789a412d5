// The logs screen's core: the filter and its date bounds (clock-change days included), the
// severity counts, the colour of an action, the export cells, and the list model that follows
// the trail by insertions and removals only.

#include "support/zone_scope.h"
#include "features/system_management/utils/audit_log_filter.h"
#include "features/system_management/models/audit_log_list_model.h"
#include "core/theme/app_colors.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ctime>

using namespace kiv;
using namespace kiv::test;

namespace {

// The tests build small trails in memory, oldest entry first, and pass them through the filter,
// which returns the matches newest first. Counts, colours, export cells and date bounds are
// checked on their own, without a screen. The last test feeds filtered lists to the list model one
// after another and counts the signals it sends, so each step there depends on the rows left by
// the step before.
AuditLogEntry entryAt(std::int64_t sequence, const QDateTime& time, const QString& action = QStringLiteral("SSH_COMMAND"),
                      const QString& details = QString(), LogSeverity severity = LogSeverity::info,
                      SystemModule module = SystemModule::system)
{
    AuditLogEntry e;
    e.sequence = sequence;
    e.user = QStringLiteral("Ali");
    e.action = action;
    e.details = details;
    // Qt counts milliseconds and DartDateTime is given microseconds, hence the factor 1000.
    e.timestamp = DartDateTime(time.toMSecsSinceEpoch() * 1000, false);
    e.severity = severity;
    e.module = module;
    return e;
}

// The moment depends on the process's time zone, so a test that needs a certain zone must set it
// before calling this.
QDateTime local(int y, int m, int d, int h, int min, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
}

// Keeps the order of the entries, so comparing the result checks the sorting as well as the
// selection.
QStringList actionsOf(const std::vector<AuditLogEntry>& entries)
{
    QStringList out;
    for (const AuditLogEntry& e : entries)
        out << e.action;
    return out;
}

}  // namespace

TEST(LogsScreen, SearchIgnoresCaseButKeepsItsBlanks)
{
    // All three entries share one time, so the expected order cannot come from their timestamps.
    const QDateTime t = local(2025, 3, 5, 12, 0);
    const std::vector<AuditLogEntry> trail{
        entryAt(1, t, QStringLiteral("ROUTER_CREDENTIALS_SAVED")),
        entryAt(2, t, QStringLiteral("SSH_COMMAND"), QStringLiteral("on the router")),
        entryAt(3, t, QStringLiteral("SSH_COMMAND"), QStringLiteral("/interface print")),
    };
    AuditLogFilter f;
    // Matches the upper-case action of entry 1 and the details of entry 2.
    f.search = QStringLiteral("router");
    // Newest first.
    EXPECT_EQ(actionsOf(filterAuditTrail(trail, f)), (QStringList{"SSH_COMMAND", "ROUTER_CREDENTIALS_SAVED"}));
    f.search = QStringLiteral(" router");
    // The leading blank is part of the search: "on the router" contains it, while
    // "ROUTER_CREDENTIALS_SAVED" has nothing before its first letter.
    const auto withBlank = filterAuditTrail(trail, f);
    ASSERT_EQ(withBlank.size(), 1u);
    EXPECT_EQ(withBlank[0].sequence, 2);
}

TEST(LogsScreen, SeverityAndModuleNarrowTheListNotTheCounts)
{
    const QDateTime t = local(2025, 3, 5, 12, 0);
    const std::vector<AuditLogEntry> trail{
        entryAt(1, t, QStringLiteral("A"), {}, LogSeverity::critical, SystemModule::network),
        entryAt(2, t, QStringLiteral("B"), {}, LogSeverity::warning, SystemModule::network),
        entryAt(3, t, QStringLiteral("C"), {}, LogSeverity::critical, SystemModule::auth),
        entryAt(4, t, QStringLiteral("D"), {}, LogSeverity::info, SystemModule::system),
    };
    AuditLogFilter f;
    f.severity = LogSeverity::critical;
    EXPECT_EQ(actionsOf(filterAuditTrail(trail, f)), (QStringList{"C", "A"}));
    // The severity is still set, and an entry must meet both conditions: C is critical but belongs
    // to auth, so only A stays.
    f.module = SystemModule::network;
    EXPECT_EQ(actionsOf(filterAuditTrail(trail, f)), (QStringList{"A"}));
    // The counts take the whole trail and no filter, so the warning and the info entry are counted
    // although the list hides them.
    const AuditSeverityCounts counts = countAuditSeverities(trail);
    EXPECT_EQ(counts.critical, 2);
    EXPECT_EQ(counts.warning, 1);
    EXPECT_EQ(counts.success, 0);
    EXPECT_EQ(counts.info, 1);
    EXPECT_TRUE(f.isActive());
    EXPECT_FALSE(AuditLogFilter{}.isActive());
    EXPECT_TRUE(filterAuditTrail({}, f).empty());
}

TEST(LogsScreen, ADateRangeKeepsTheWholeEndDayAndTheNextMidnight)
{
    const std::vector<AuditLogEntry> trail{
        entryAt(1, local(2025, 3, 4, 23, 59, 59), QStringLiteral("BEFORE")),
        entryAt(2, local(2025, 3, 5, 0, 0), QStringLiteral("START")),
        entryAt(3, local(2025, 3, 5, 23, 59), QStringLiteral("LATE")),
        entryAt(4, local(2025, 3, 6, 0, 0), QStringLiteral("NEXT_MIDNIGHT")),
        entryAt(5, local(2025, 3, 6, 0, 0, 1), QStringLiteral("AFTER")),
    };
    AuditLogFilter f;
    // A single day runs from its own midnight to the next one, both ends included: 6 March
    // 00:00:00 is kept, one second later is not.
    f.range = AuditDateRange{QDate(2025, 3, 5), QDate(2025, 3, 5)};
    EXPECT_EQ(actionsOf(filterAuditTrail(trail, f)), (QStringList{"NEXT_MIDNIGHT", "LATE", "START"}));
}

TEST(LogsScreen, ClockChangeDaysCountTheHoursTheyHave)
{
    // Has to outlive the whole loop, since both the bounds and the entries are worked out in local
    // time.
    const ZoneScope berlin("Europe/Berlin");
    // 30 March 2025 has 23 hours, 26 October 2025 has 25.
    for (const QDate day : {QDate(2025, 3, 30), QDate(2025, 10, 26)}) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        // The bounds are microseconds since the epoch, the same unit as the entries' timestamps.
        const auto [from, to] = auditRangeBounds({day, day});
        EXPECT_EQ(from, day.startOfDay().toMSecsSinceEpoch() * 1000);
        EXPECT_EQ(to, day.addDays(1).startOfDay().toMSecsSinceEpoch() * 1000);
        // An hour is 3,600,000,000 microseconds. Adding a fixed 24 hours instead would end the
        // March day at 01:00 on the 31st, letting 00:01 in, and the October day at 23:00, losing
        // 23:59.
        const std::int64_t hours = (to - from) / 3'600'000'000;
        EXPECT_EQ(hours, day.month() == 3 ? 23 : 25);
        // The last minute of the day is in, the first minute of the day after is out.
        const QDateTime lastMinute = QDateTime(day, QTime(23, 59), Qt::LocalTime);
        const QDateTime nextDay = QDateTime(day.addDays(1), QTime(0, 1), Qt::LocalTime);
        // Guards the lower bound: half an hour before the day starts must stay out.
        const QDateTime previousLate = QDateTime(day.addDays(-1), QTime(23, 30), Qt::LocalTime);
        const std::vector<AuditLogEntry> trail{entryAt(1, previousLate, QStringLiteral("EVE")),
                                               entryAt(2, lastMinute, QStringLiteral("LAST")),
                                               entryAt(3, nextDay, QStringLiteral("NEXT"))};
        AuditLogFilter f;
        f.range = AuditDateRange{day, day};
        EXPECT_EQ(actionsOf(filterAuditTrail(trail, f)), (QStringList{"LAST"}));
    }
}

TEST(LogsScreen, ColourOfAnActionByTheFirstWordFound)
{
    // Case does not matter, and words are found anywhere in the action. DELEGATE does not contain
    // DELETE, so DELEGATE_CREATED still counts as added, and CHANGED is not among the words that
    // give a colour of their own.
    const std::vector<std::pair<QString, QColor>> cases{
        {QStringLiteral("DELEGATE_DELETED"), AppColors::auditRemoved},
        {QStringLiteral("DELEGATE_SIGN_IN_FAILED"), AppColors::auditRemoved},
        {QStringLiteral("DELEGATE_CREATED"), AppColors::auditAdded},
        {QStringLiteral("SSH_COMMAND"), AppColors::auditOther},
        {QStringLiteral("DELEGATE_PASSWORD_CHANGED"), AppColors::auditOther},
        {QStringLiteral("ADD_FAILED"), AppColors::auditRemoved},  // FAIL before ADD
        {QStringLiteral("SHOP_ADDRESS_SET"), AppColors::auditAdded},  // ADD inside a word
        {QStringLiteral("card_updated"), AppColors::auditChanged},
        {QStringLiteral("ram_warning"), AppColors::auditWarned},
        {QStringLiteral("delete_batch"), AppColors::auditRemoved},
    };
    for (const auto& [action, colour] : cases)
        EXPECT_EQ(auditActionColour(action), colour) << action.toStdString();
    // The table only compares with named constants; these two lines pin the actual colour values.
    EXPECT_EQ(AppColors::auditRemoved, QColor(0xEF, 0x44, 0x44));
    EXPECT_EQ(AppColors::auditOther, QColor(0x94, 0xA3, 0xB8));
}

TEST(LogsScreen, ExportCellsInTheirColumns)
{
    AuditLogEntry e = entryAt(1, local(2025, 3, 5, 9, 7, 3), QStringLiteral("ROUTER_CREDENTIALS_SAVED"),
                              QStringLiteral("=1+1"), LogSeverity::warning, SystemModule::network);
    EXPECT_EQ(auditExportHeaders(), (QStringList{"Timestamp", "User", "IP Address", "Module", "Action", "Severity", "Details"}));
    // A missing IP address gives an empty cell, so the later columns keep their places, and the
    // details are passed on unchanged even when they start with an equals sign.
    EXPECT_EQ(auditExportCells(e), (QStringList{"2025-03-05T09:07:03.000", "Ali", "", "NETWORK", "ROUTER_CREDENTIALS_SAVED",
                                                "WARNING", "=1+1"}));
    // Whole milliseconds print three decimals; 250 microseconds more turn .000 into .000250.
    e.timestamp = DartDateTime(e.timestamp.microsecondsSinceEpoch() + 250, false);
    e.ipAddress = QStringLiteral("10.0.0.1");
    EXPECT_EQ(auditExportCells(e).mid(0, 3), (QStringList{"2025-03-05T09:07:03.000250", "Ali", "10.0.0.1"}));
    // The address set above does not appear in this line, which holds only the module and the
    // details.
    EXPECT_EQ(auditDetailLine(e), QStringLiteral("NETWORK \u00B7 =1+1"));
}

TEST(LogsScreen, TheListFollowsTheTrailByInsertionsAndRemovals)
{
    AuditLogListModel model;
    // Attached before the first change, so it checks the model at every signal and aborts the test
    // on an inconsistency.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Never cleared, so the zero at the end covers all the updates. A reset would make a view lose
    // its selection and current row.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);

    const QDateTime t = local(2025, 3, 5, 12, 0);
    std::vector<AuditLogEntry> trail;
    for (int i = 1; i <= 1000; ++i)
        trail.push_back(entryAt(i, t.addSecs(i)));
    model.setEntries(filterAuditTrail(trail, {}));
    EXPECT_EQ(model.rowCount(), 1000);
    // All 1000 rows arrive as one range, not one signal per row.
    EXPECT_EQ(inserts.count(), 1);

    // The 1,001st: one row in at the top, the oldest one out at the bottom.
    inserts.clear();
    // Imitates a trail that stays at 1000 entries: the oldest leaves as the newest arrives.
    trail.erase(trail.begin());
    trail.push_back(entryAt(1001, t.addSecs(1001), QStringLiteral("NEWEST")));
    model.setEntries(filterAuditTrail(trail, {}));
    ASSERT_EQ(inserts.count(), 1);
    // Arguments 1 and 2 of these signals are the first and last row; argument 0 is the parent.
    EXPECT_EQ(inserts[0][1].toInt(), 0);
    EXPECT_EQ(inserts[0][2].toInt(), 0);
    ASSERT_EQ(removals.count(), 1);
    // Row 999 means the old row goes before the new one comes in; after an insertion at the top it
    // would have been row 1000.
    EXPECT_EQ(removals[0][1].toInt(), 999);
    EXPECT_EQ(removals[0][2].toInt(), 999);
    EXPECT_EQ(model.index(0).data(AuditLogListModel::ActionRole).toString(), QStringLiteral("NEWEST"));
    // The rows now run from sequence 1001 down to 2.
    EXPECT_EQ(model.index(999).data(AuditLogListModel::SequenceRole).toLongLong(), 2);

    // Entries restored before all others come in at the end; a filter takes out runs.
    inserts.clear();
    removals.clear();
    // Placed first in the trail, it is the oldest entry and so the last row, 1000, below the
    // existing 0 to 999.
    trail.insert(trail.begin(), entryAt(-1, t.addSecs(-5), QStringLiteral("RESTORED")));
    model.setEntries(filterAuditTrail(trail, {}));
    ASSERT_EQ(inserts.count(), 1);
    EXPECT_EQ(inserts[0][1].toInt(), 1000);
    AuditLogFilter only;
    only.search = QStringLiteral("restored");
    // The match is the bottom row, so the 1000 rows above it are neighbours and leave in a single
    // removal.
    model.setEntries(filterAuditTrail(trail, only));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(removals.count(), 1);
    model.setEntries(filterAuditTrail(trail, {}));
    EXPECT_EQ(model.rowCount(), 1001);
    EXPECT_EQ(resets.count(), 0);
}
