/*
 * Reads one settings row and decodes its text, turning a missing, empty or undecodable value into
 * nullopt.
 */
#include "branding_repository.h"

#include "core/data/local/app_database.h"
#include "core/data/local/tables/system_settings_table.h"
#include "core/di/service_locator.h"

namespace kiv {

QCoro::Task<std::optional<QByteArray>> BrandingRepository::getLogoBytes()
{
    // The shared pointer stays in the coroutine frame, keeping the database alive across the
    // suspension.
    std::shared_ptr<AppDatabase> db = getIt().getShared<AppDatabase>();
    const std::vector<SystemSettingRecord> rows = co_await db->run([](DbSession& s) {
        return s.select<SystemSettingRecord>(QStringLiteral("SELECT * FROM system_settings WHERE key = ?"),
                                             {QString::fromLatin1(logoKey)});
    });
    if (rows.empty() || rows.front().value.isEmpty())
        co_return std::nullopt;
    // Without the abort option Qt skips invalid characters and would return damaged bytes.
    const auto decoded =
        QByteArray::fromBase64Encoding(rows.front().value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        co_return std::nullopt;
    co_return *decoded;
}

}  // namespace kiv
