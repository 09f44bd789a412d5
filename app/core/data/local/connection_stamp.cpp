/*
 * Reads the three counters through the session, so a stamp compares meaningfully only with another
 * from the same connection.
 */
#include "connection_stamp.h"

#include "core/data/local/db_session.h"

namespace kiv {

ConnectionStamp ConnectionStamp::of(DbSession& s)
{
    return {s.selectValue(QStringLiteral("PRAGMA data_version")).toInt(),
            s.selectValue(QStringLiteral("PRAGMA main.schema_version")).toInt(),
            s.selectValue(QStringLiteral("PRAGMA temp.schema_version")).toInt()};
}

}  // namespace kiv
