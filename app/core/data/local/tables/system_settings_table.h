#pragma once
// The `system_settings` table: its description, row type and insert type.

#include "core/data/local/table_type_support.h"

namespace kiv {

struct SystemSettingsTable {
    static const TableInfo& info();
};

struct SystemSettingRecord {
    QString key;
    QString value;

    KIV_RECORD_MEMBERS(SystemSettingRecord, SystemSettingsTable)
};

struct SystemSettingsCompanion {
    Value<QString> key;
    Value<QString> value;
    Value<std::int64_t> rowid;

    // The insert form: the required columns present, every other field absent until set.
    static SystemSettingsCompanion insert(const QString& key,
                                          const QString& value);

    KIV_COMPANION_MEMBERS(SystemSettingsCompanion, SystemSettingsTable)
};

}  // namespace kiv
