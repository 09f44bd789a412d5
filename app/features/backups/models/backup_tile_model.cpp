/*
 * Turns router backup rows, archive records and Drive file listings into display tiles, each with
 * a title, a subtitle and a row of buttons. The three builders are free functions that keep no
 * state: they read the rows, the permission flags and the current upload state passed in and
 * return a fresh vector, so tiles must be rebuilt when any of those change. The model then serves
 * such tiles by role, flattening the buttons into short strings.
 */
#include "backup_tile_model.h"

#include "core/locale/app_strings.h"
#include "features/backups/data/mikrotik_backup_provider.h"
#include "features/backups/utils/router_backup_texts.h"

namespace kiv {

BackupTileModel::BackupTileModel(QObject* parent) : KeyedListModel<BackupTile>(parent) {}

QVariant BackupTileModel::data(const QModelIndex& index, int role) const
{
    // Null when the index matches no row; the caller then gets an invalid QVariant.
    const BackupTile* tile = rowAt(index);
    if (!tile)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return tile->title;
    case KeyRole: return tile->id;
    case SubtitleRole: return tile->subtitle;
    case ChipRole: return tile->chip;
    // Each button becomes its action plus optional suffixes, always in the order ":off", ":busy".
    // A running upload, which is disabled and spinning, reads "push:off:busy"; an available one is
    // just "push".
    case ActionsRole: {
        QStringList actions;
        for (const BackupTileButton& b : tile->buttons)
            actions << b.action + (b.enabled ? QString() : QStringLiteral(":off")) +
                           (b.spinner ? QStringLiteral(":busy") : QString());
        return actions;
    }
    default: return {};
    }
}

QHash<int, QByteArray> BackupTileModel::roleNames() const
{
    return {{Qt::DisplayRole, "title"}, {KeyRole, "key"}, {SubtitleRole, "subtitle"}, {ChipRole, "chip"},
            {ActionsRole, "actions"}};
}

namespace {

// A disabled button loses its tone and its tooltip here, so callers pass the enabled look only.
// Buttons that must keep a colour or tooltip while disabled, or show a spinner, are built directly
// as aggregates instead.
BackupTileButton button(QString action, QString icon, TileTone tone, QString tooltip, bool enabled)
{
    return {std::move(action), std::move(icon), enabled ? tone : TileTone::grey, enabled ? std::move(tooltip) : QString(),
            enabled, false};
}

}  // namespace

std::vector<BackupTile> routerBackupTiles(const std::vector<RouterBackupRecord>& rows, bool cloudView,
                                          const std::function<DriveUploadState(std::int64_t)>& uploadState,
                                          const RouterTileControls& c, const AppStrings& s)
{
    std::vector<BackupTile> tiles;
    for (const RouterBackupRecord& row : rows) {
        // The cloud view is the same row list narrowed to backups that have a Drive file id.
        if (cloudView && !row.cloudFileId)
            continue;
        BackupTile tile;
        // The row id travels as decimal text, so a handler has to convert it back to an integer
        // before using it with the provider.
        tile.id = QString::number(row.id);
        // Any file type other than "binary" gets the code icon and the blue tone.
        const bool binary = row.fileType == QLatin1String("binary");
        tile.icon = binary ? QStringLiteral("save") : QStringLiteral("code");
        tile.tone = binary ? TileTone::burgundy : TileTone::blue;
        tile.title = row.filename;
        // Shown in the viewer's time zone on a 24-hour clock, for example "04 Mar 25 · 05:06".
        tile.subtitle = row.capturedAt.toLocalTime().toString(QStringLiteral("dd MMM yy \u00b7 HH:mm"));
        tile.chip = QStringLiteral("ROS v") + QString::number(row.routerOsVersion);
        // Without ownership the restore button is left out; with it, a lock only greys the button.
        if (c.owner)
            tile.buttons.push_back(button(QStringLiteral("restore"), QStringLiteral("restore"), TileTone::blue,
                                          s.bknTipRestoreThis(), !c.locked));
        const bool mayPush = !c.locked && c.canCreate;
        // Every state adds exactly one button, which keeps the cloud button between restore and
        // delete. A new state needs its own case, or its tile would have no cloud button.
        switch (uploadState(row.id)) {
        case DriveUploadState::uploading:
            // Built directly so that it stays teal and spins while it cannot be pressed.
            tile.buttons.push_back({QStringLiteral("push"), QStringLiteral("cloud_upload"), TileTone::teal, {}, false, true});
            break;
        case DriveUploadState::success:
            tile.buttons.push_back({QStringLiteral("uploaded"), QStringLiteral("cloud_done"), TileTone::green,
                                    s.bkmTipUploaded(), false, false});
            break;
        case DriveUploadState::notConfigured:
            tile.buttons.push_back({QStringLiteral("notConfigured"), QStringLiteral("cloud_off"), TileTone::grey,
                                    s.bkmTipNotConfigured(), false, false});
            break;
        case DriveUploadState::failed:
            // The action is still "push", so a retry takes the same route as a first upload; only
            // the icon, tone and tooltip differ.
            tile.buttons.push_back(
                button(QStringLiteral("push"), QStringLiteral("cloud_off"), TileTone::red, s.bkmTipRetry(), mayPush));
            break;
        case DriveUploadState::idle:
            tile.buttons.push_back(
                button(QStringLiteral("push"), QStringLiteral("cloud_upload"), TileTone::teal, s.bknTipPush(), mayPush));
            break;
        }
        if (c.canDelete)
            tile.buttons.push_back(button(QStringLiteral("delete"), QStringLiteral("delete"), TileTone::red,
                                          s.bkmTipDeleteDevice(), !c.locked));
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

std::vector<BackupTile> archiveTiles(const std::vector<ArchiveRecord>& archives, const ArchiveTileControls& c,
                                     const AppStrings& s)
{
    std::vector<BackupTile> tiles;
    for (const ArchiveRecord& archive : archives) {
        BackupTile tile;
        // The file path is the key here, and it is also what pushingPath is compared with below.
        tile.id = archive.filePath;
        tile.icon = QStringLiteral("archive");
        tile.tone = TileTone::blue;
        tile.title = archive.name;
        tile.subtitle = archive.dateFormatted() + QStringLiteral(" \u00b7 ") + archive.sizeFormatted();
        if (c.owner)
            tile.buttons.push_back(button(QStringLiteral("restore"), QStringLiteral("restore"), TileTone::blue,
                                          s.bknTipRestoreLocal(), !c.blocked));
        // One push at a time: the archive being pushed shows a spinner, and while pushingPath is
        // set every other archive's push button is disabled.
        if (c.pushingPath == archive.filePath)
            tile.buttons.push_back({QStringLiteral("push"), QStringLiteral("cloud_upload"), TileTone::teal, {}, false, true});
        else
            tile.buttons.push_back(button(QStringLiteral("push"), QStringLiteral("cloud_upload"), TileTone::teal,
                                          s.bknTipPush(), !c.pushingPath && c.canCreate && !c.blocked));
        if (c.canDelete)
            tile.buttons.push_back(
                button(QStringLiteral("delete"), QStringLiteral("delete"), TileTone::red, s.bknTipDeleteFile(), true));
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

QString driveFileSubtitle(const GDriveFile& file)
{
    // Keeps the date part of the timestamp, so "2025-03-04T05:06:07Z" gives "2025-03-04". The text
    // is cut, not parsed, so the date is not shifted to local time.
    return file.createdTime.left(10) + QStringLiteral(" \u00b7 ") + kilobyteText(file.size);
}

std::vector<BackupTile> driveFileTiles(const std::vector<GDriveFile>& files, bool owner, bool restoring,
                                       const AppStrings& s)
{
    std::vector<BackupTile> tiles;
    for (const GDriveFile& file : files) {
        BackupTile tile;
        tile.id = file.id;
        tile.icon = QStringLiteral("cloud");
        tile.tone = TileTone::teal;
        tile.title = file.name;
        tile.subtitle = driveFileSubtitle(file);
        // Unlike the other two lists, restore is present for everyone and merely disabled for
        // non-owners or while a restore is running.
        tile.buttons.push_back(button(QStringLiteral("restore"), QStringLiteral("restore"), TileTone::blue,
                                      s.bknTipRestoreThis(), owner && !restoring));
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

}  // namespace kiv
