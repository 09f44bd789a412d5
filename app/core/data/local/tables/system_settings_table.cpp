/*
 * Describes a store of text settings looked up by key, with a record and a companion to match;
 * values are plain strings, so converting numbers or flags is left to the caller.
 */
#include "system_settings_table.h"

#include "core/data/local/record_codec.h"

namespace kiv {

const TableInfo& SystemSettingsTable::info()
{
    // The setting's name is the key, so a second plain insert under the same name collides;
    // changing a setting means updating or replacing its row.
    static const TableInfo table(QStringLiteral("system_settings"),
                                 {
                                     textColumn("key", "key"),
                                     textColumn("value", "value")
                                 },
                                 {QStringLiteral("key")});
    return table;
}

KIV_DEFINE_RECORD(SystemSettingRecord,
                  &SystemSettingRecord::key,
                  &SystemSettingRecord::value)

KIV_DEFINE_COMPANION(SystemSettingsCompanion,
                     &SystemSettingsCompanion::key,
                     &SystemSettingsCompanion::value,
                     &SystemSettingsCompanion::rowid)

SystemSettingsCompanion SystemSettingsCompanion::insert(const QString& key,
                                                        const QString& value)
{
    SystemSettingsCompanion row;
    row.key = key;
    row.value = value;
    return row;
}

}  // namespace kiv
