// The locator's registration of the database.

#include "local_data_helpers.h"

#include "core/data/local/app_database.h"
#include "core/di/modules.h"
#include "core/di/service_locator.h"

#include <QFileInfo>

using namespace kiv;
using namespace kiv::test;

TEST(DatabaseModule, RegistersOneLazyDatabaseInTheDocumentsFolder)
{
    DatabaseModule::registerIn(getIt());
    ASSERT_TRUE(getIt().isRegistered<AppDatabase>());
    EXPECT_FALSE(getIt().isBuilt<AppDatabase>());

    AppDatabase& db = getIt().get<AppDatabase>();
    EXPECT_EQ(&db, &getIt().get<AppDatabase>());
    // Asking the locator for the database has built the object but made no folder. The empty job
    // below is its first query, and that opens the database and creates the folder and file.
    EXPECT_FALSE(QFileInfo::exists(dbFolder()));

    runJob(db, [](DbSession&) {});
    EXPECT_EQ(AppDatabase::defaultFolder(), dbFolder());
    EXPECT_TRUE(QFileInfo::exists(dbPath()));
}
