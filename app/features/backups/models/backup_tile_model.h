#pragma once
// The rows of the three backup lists (router backups, database archives, Drive copies) as tiles:
// an icon on a tint, a title, a line under it, an optional chip and icon buttons. Keyed by the
// backup's id (the archive's path, the Drive file id); the delegate paints them and reports a
// button press by key and action. The builders below decide what each list shows for whom.

#include "core/data/local/tables/local_router_backups_table.h"
#include "core/models/keyed_rows_model.h"
#include "features/backups/services/archive_record.h"
#include "features/backups/services/gdrive_file.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kiv {

class AppStrings;
enum class DriveUploadState;

// Colour names the delegate maps to theme colours.
enum class TileTone { blue, teal, red, green, grey, burgundy };

struct BackupTileButton {
    QString action;  // "restore", "push", "delete"
    QString icon;
    TileTone tone = TileTone::blue;
    QString tooltip;  // empty while disabled
    bool enabled = true;
    bool spinner = false;  // a small spinner stands in its place
    bool operator==(const BackupTileButton&) const = default;
};

struct BackupTile {
    QString id;
    QString icon;
    TileTone tone = TileTone::blue;
    QString title;
    QString subtitle;
    QString chip;
    std::vector<BackupTileButton> buttons;
    bool operator==(const BackupTile&) const = default;
};

class BackupTileModel : public KeyedListModel<BackupTile> {
    Q_OBJECT
public:
    enum Role { SubtitleRole = Qt::UserRole + 10, ChipRole, ActionsRole };
    explicit BackupTileModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setTiles(std::vector<BackupTile> tiles) { setRows(std::move(tiles)); }
    const BackupTile* tileAt(const QModelIndex& index) const { return rowAt(index); }
    const std::vector<BackupTile>& tiles() const { return m_rows; }
};

// --- the router backup card ---

struct RouterTileControls {
    bool owner = false;
    bool canCreate = false;
    bool canDelete = false;
    bool locked = false;
};
// In the cloud view only the rows with a Drive copy, in the same order.
std::vector<BackupTile> routerBackupTiles(const std::vector<RouterBackupRecord>& rows, bool cloudView,
                                          const std::function<DriveUploadState(std::int64_t)>& uploadState,
                                          const RouterTileControls& controls, const AppStrings& strings);

// --- the database tab ---

struct ArchiveTileControls {
    bool owner = false;
    bool canCreate = false;
    bool canDelete = false;
    bool blocked = false;  // a restore needs a restart: nothing more may change the database
    std::optional<QString> pushingPath;
};
std::vector<BackupTile> archiveTiles(const std::vector<ArchiveRecord>& archives, const ArchiveTileControls& controls,
                                     const AppStrings& strings);

// "<first 10 characters of the creation time> · <size / 1,024, one decimal> KB"
QString driveFileSubtitle(const GDriveFile& file);
std::vector<BackupTile> driveFileTiles(const std::vector<GDriveFile>& files, bool owner, bool restoring,
                                       const AppStrings& strings);

}  // namespace kiv
