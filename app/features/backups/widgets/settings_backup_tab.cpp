/*
 * Shows the app's own database backups, local archives and Drive copies, and runs their creation,
 * upload, deletion and restore. Flows are coroutines that raise a busy flag, await a service,
 * check that the tab still exists, report, and lower the flag; refreshState() derives the widgets
 * from those flags, the lists and the user's rights. Each kind of restore source is turned into a
 * Candidate and goes through confirmAndRestore(), which checks it, asks, saves the live data and
 * then replaces it. Once BackupEngine says a restart is needed, creating, uploading and restoring
 * are refused.
 */
#include "settings_backup_tab.h"

#include "core/data/local/app_database.h"
#include "core/domain/accounts/system_permission.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "core/utils/worker_job.h"
#include "features/accounts/data/approval_executors.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/backups/models/backup_tile_model.h"
#include "features/backups/services/archive_backup_service.h"
#include "features/backups/services/backup_engine.h"
#include "features/backups/services/backup_service.h"
#include "features/backups/services/restore_preview.h"
#include "features/backups/services/sqlite_zip_util.h"
#include "features/backups/widgets/backup_confirm_dialog.h"
#include "features/backups/widgets/backup_tile_delegate.h"
#include "providers/settings_provider.h"
#include "widgets/confirm_dialog.h"
#include "widgets/floating_approval_messages.h"
#include "widgets/floating_message.h"
#include "widgets/form_parts.h"
#include "widgets/kiv_segmented_slicer.h"
#include "widgets/show_dialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kiv {

namespace {

// The kept copy of the last restore of this process, for a tab opened after it.
QString& lastSafetyCopy()
{
    // announceRestart() writes this through the returned reference and the constructor reads it,
    // so the name outlives the tab that ran the restore.
    static QString name;
    return name;
}

// Hands the delegate back through the out parameter because the caller must connect its
// actionClicked signal. The list owns the delegate, while the model belongs to whoever passed it
// in.
QListView* tileList(const QString& key, BackupTileModel* model, BackupTileDelegate** delegate)
{
    auto* list = new QListView;
    list->setObjectName(key);
    list->setModel(model);
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setResizeMode(QListView::Adjust);
    *delegate = new BackupTileDelegate(list);
    list->setItemDelegate(*delegate);
    return list;
}

QLabel* emptyState(const QString& key)
{
    auto* label = roleLabel("emptyMessage", key);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// Local time to the minute; an invalid time gives an empty string, as for a Drive file whose
// creation time is unknown.
QString when(const QDateTime& time)
{
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

QString figuresText(const AppStrings& s, const DatabaseFigures& f)
{
    return s.bknSumFigures(ArchiveRecord::formatSize(f.bytes), f.cards, f.shops,
                           f.lastSale ? when(*f.lastSale) : s.bknSumNoSale());
}

// A picked database is checked where it lies, unless it is not exactly what was read (it changed
// since, or a log beside it holds pages the read left out): then the bytes read, what the restore
// would write, are checked in memory.
DatabaseCandidate inspectPicked(const QByteArray& bytes, const QString& path, const QDateTime& modified)
{
    const QFileInfo info(path);
    // An empty path, as with a Drive download, goes straight to the check in memory. For "shop.db"
    // the log looked for is "shop.db-wal", where SQLite keeps pages not yet written back to the
    // main file.
    if (!path.isEmpty() && info.size() == bytes.size() && info.lastModified() == modified &&
        !QFileInfo::exists(path + QStringLiteral("-wal")))
        return inspectDatabaseFile(path);
    return inspectDatabaseBytes(bytes);
}

// Unpacks the whole database into memory, so it is meant for a worker thread. A read error takes
// the place of the check's own problem text.
DatabaseCandidate inspectZip(const QString& zipPath)
{
    QByteArray bytes;
    if (const QString error = readSqliteFromZipFile(zipPath, bytes); !error.isEmpty())
        return {error, {}};
    DatabaseCandidate candidate = inspectDatabaseBytes(std::move(bytes));
    // The summary should show the size of the archive the user sees in the list, not that of the
    // database unpacked from it.
    candidate.figures.bytes = QFileInfo(zipPath).size();
    return candidate;
}

}  // namespace

// Builds both views and both action bars without texts, then lets applyTexts() fill them. That
// call has to come after the last widget is made, since it ends in refreshState(), which touches
// nearly all of them.
SettingsBackupTab::SettingsBackupTab(Services services, QWidget* parent) : QWidget(parent), m_s(std::move(services))
{
    setObjectName(QStringLiteral("settings_backup_tab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Position 0 is the local view and 1 the cloud view; the two stacked widgets below add their
    // pages in the same order, so one index serves all three.
    m_switch = new KivSegmentedSlicer({{QString(), QStringLiteral("computer")}, {QString(), QStringLiteral("cloud")}}, 0,
                                      KivSlicerTheme::royalBlue);
    m_switch->setObjectName(QStringLiteral("backup_tab_view_switch"));
    m_switch->setDense(true);
    connect(m_switch, &KivSegmentedSlicer::changed, this, [this](int index) { setView(index == 1); });
    column->addWidget(m_switch);

    m_bodies = new QStackedWidget;
    column->addWidget(m_bodies, 1);
    // Local body.
    auto* local = new QWidget;
    auto* localColumn = new QVBoxLayout(local);
    localColumn->setContentsMargins(0, 0, 0, 0);
    auto* freq = new QHBoxLayout;
    m_freqLabel = roleLabel("bodyMedium", QStringLiteral("backup_tab_freq_label"));
    freq->addWidget(m_freqLabel, 1);
    m_frequency = new QComboBox;
    m_frequency->setObjectName(QStringLiteral("backup_tab_frequency"));
    m_freqLabel->setBuddy(m_frequency);
    // activated fires for a choice by the user and not for a change from code, so refilling the
    // box in applyTexts() does not write a setting back. The cast relies on the items standing in
    // the order of the BackupFrequency values.
    connect(m_frequency, &QComboBox::activated, this,
            [this](int index) { m_s.settings.setBackupFrequency(BackupFrequency(index)); });
    freq->addWidget(m_frequency);
    localColumn->addLayout(freq);
    m_localTitle = roleLabel("titleSmall", QStringLiteral("backup_tab_local_title"));
    localColumn->addWidget(m_localTitle);
    m_archivesLoading = emptyState(QStringLiteral("backup_tab_archives_loading"));
    localColumn->addWidget(m_archivesLoading, 1);
    m_archiveModel = new BackupTileModel(this);
    m_archiveList = tileList(QStringLiteral("backup_tab_archives"), m_archiveModel, &m_archiveDelegate);
    connect(m_archiveDelegate, &BackupTileDelegate::actionClicked, this, &SettingsBackupTab::onArchiveAction);
    localColumn->addWidget(m_archiveList, 1);
    m_noArchives = emptyState(QStringLiteral("backup_tab_no_archives"));
    localColumn->addWidget(m_noArchives, 1);
    m_bodies->addWidget(local);
    // Cloud body.
    auto* cloud = new QWidget;
    auto* cloudColumn = new QVBoxLayout(cloud);
    cloudColumn->setContentsMargins(0, 0, 0, 0);
    auto* cloudHeader = new QHBoxLayout;
    m_cloudTitle = roleLabel("titleSmall", QStringLiteral("backup_tab_cloud_title"));
    cloudHeader->addWidget(m_cloudTitle, 1);
    m_refresh = new QPushButton;
    m_refresh->setObjectName(QStringLiteral("backup_tab_refresh"));
    m_refresh->setProperty("variant", QStringLiteral("text"));
    connect(m_refresh, &QPushButton::clicked, this, [this] { detach(refreshCloudList()); });
    cloudHeader->addWidget(m_refresh);
    cloudColumn->addLayout(cloudHeader);
    m_cloudModel = new BackupTileModel(this);
    m_cloudList = tileList(QStringLiteral("backup_tab_cloud_files"), m_cloudModel, &m_cloudDelegate);
    connect(m_cloudDelegate, &BackupTileDelegate::actionClicked, this, &SettingsBackupTab::onCloudAction);
    cloudColumn->addWidget(m_cloudList, 1);
    m_noCloud = emptyState(QStringLiteral("backup_tab_no_cloud"));
    cloudColumn->addWidget(m_noCloud, 1);
    m_bodies->addWidget(cloud);

    // The action bars, under a line.
    auto* line = new QFrame;
    line->setProperty("role", QStringLiteral("divider"));
    line->setFixedHeight(1);
    column->addWidget(line);
    m_bars = new QStackedWidget;
    auto* localBar = new QWidget;
    m_localBar = new QBoxLayout(QBoxLayout::TopToBottom, localBar);
    m_localBar->setContentsMargins(0, 0, 0, 0);
    m_create = new QPushButton;
    m_create->setObjectName(QStringLiteral("backup_tab_create"));
    m_create->setProperty("variant", QStringLiteral("accent"));
    m_create->setIcon(MaterialIcons::icon(QStringLiteral("add"), AppColors::onAccent));
    connect(m_create, &QPushButton::clicked, this, [this] { detach(runManualArchive()); });
    m_restoreFile = new QPushButton;
    m_restoreFile->setObjectName(QStringLiteral("backup_tab_restore_file"));
    m_restoreFile->setProperty("variant", QStringLiteral("outlined"));
    m_restoreFile->setIcon(MaterialIcons::icon(QStringLiteral("folder_open"), AppColors::primary));
    connect(m_restoreFile, &QPushButton::clicked, this, [this] { detach(importLocal()); });
    m_localBar->addWidget(m_create);
    m_localBar->addWidget(m_restoreFile);
    m_bars->addWidget(localBar);
    auto* cloudBar = new QWidget;
    auto* cloudBarColumn = new QVBoxLayout(cloudBar);
    cloudBarColumn->setContentsMargins(0, 0, 0, 0);
    m_lastUploaded = roleLabel("captionMuted", QStringLiteral("backup_tab_last_uploaded"));
    cloudBarColumn->addWidget(m_lastUploaded);
    m_upload = new QPushButton;
    m_upload->setObjectName(QStringLiteral("backup_tab_upload"));
    m_upload->setProperty("variant", QStringLiteral("accent"));
    connect(m_upload, &QPushButton::clicked, this, [this] { detach(uploadCloud()); });
    cloudBarColumn->addWidget(m_upload);
    m_bars->addWidget(cloudBar);
    // With a maximum height of its size hint the bar stays compact, and spare height goes to the
    // list above.
    m_bars->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column->addWidget(m_bars);

    // Taken over from an earlier tab of this process, so that restartText() can still name the
    // copy made before the restore.
    m_safetyCopy = lastSafetyCopy();
    // A change of settings or rights needs only the state redrawn; a change of language needs the
    // texts set again as well.
    connect(&m_s.settings, &SettingsProvider::changed, this, &SettingsBackupTab::refreshState);
    connect(&m_s.rbac, &RbacProvider::changed, this, &SettingsBackupTab::refreshState);
    connect(&m_s.locale, &LocaleProvider::changed, this, &SettingsBackupTab::applyTexts);
    applyTexts();
    // Opening the tab reads the local archives alone. The Drive list is fetched on Refresh or
    // after an upload, so opening does not wait on the network.
    detach(refreshLocalArchives());
}

// Year, month and day, then hour and minute: 14 November 2031 at 16:42 gives
// "kiv_backup_20311114_1642.kivdb". Two uploads within one minute get the same name.
QString SettingsBackupTab::cloudCopyName(const QDateTime& t)
{
    const QDate d = t.date();
    return QStringLiteral("kiv_backup_") + QString::number(d.year()) + ArchiveRecord::pad(d.month()) +
           ArchiveRecord::pad(d.day()) + QLatin1Char('_') + ArchiveRecord::pad(t.time().hour()) +
           ArchiveRecord::pad(t.time().minute()) + QStringLiteral(".kivdb");
}

// Asks a static of BackupEngine and no field of this tab, so a tab opened after the restore is
// blocked too.
bool SettingsBackupTab::isBlocked() const { return BackupEngine::restartRequired(); }

void SettingsBackupTab::setView(bool cloud)
{
    m_cloudView = cloud;
    refreshState();
}

// Shows a floating message. A leading "Exception: " is cut off by its 11 characters, so
// "Exception: disk full" reads "disk full"; the same words further inside a sentence stay. The
// danger colour also selects the error icon, while any other colour, the orange of a warning
// included, gets the info icon.
void SettingsBackupTab::snack(const QString& text, const QColor& colour, int ms)
{
    QString shown = text;
    if (shown.startsWith(QLatin1String("Exception: ")))
        shown = shown.mid(11);
    FloatingMessages::show({shown, colour, std::chrono::milliseconds(ms),
                            colour == AppColors::danger ? QStringLiteral("error") : QStringLiteral("info")});
}

void SettingsBackupTab::applyTexts()
{
    const AppStrings s = AppStrings::of(m_s.locale);
    m_switch->setItems({{s.bkLocal(), QStringLiteral("computer")}, {QStringLiteral("Google Cloud"), QStringLiteral("cloud")}});
    m_freqLabel->setText(s.bknAutoFreq());
    // Clearing loses the selected entry; refreshState() at the end selects it again from the
    // settings. The order manual, daily, weekly must match the enum, because both directions
    // convert by index.
    m_frequency->clear();
    for (const char* value : {"manual", "daily", "weekly"})
        m_frequency->addItem(s.bknFreq(QString::fromLatin1(value), QString::fromLatin1(value)));
    m_localTitle->setText(s.bknDisasterTitle());
    m_noArchives->setText(s.bknNoArchives());
    m_cloudTitle->setText(s.bknCloudBackups());
    m_refresh->setText(s.refresh());
    m_noCloud->setText(s.bknNoCloud());
    refreshState();
}

// Redraws the tab from its fields, the settings and the rights. It awaits nothing and changes no
// flag, so a flow can call it after every change of state. Greying out a control here is for the
// user's eyes; most flows test the same conditions again when they start.
void SettingsBackupTab::refreshState()
{
    const AppStrings s = AppStrings::of(m_s.locale);
    const bool owner = m_s.rbac.isOwner();
    const bool mayCreate = m_s.rbac.canAct(SystemPermission::canCreateBackups);
    const bool mayDelete = m_s.rbac.canAct(SystemPermission::canDeleteBackups);
    const bool blocked = isBlocked();
    m_switch->setSelectedIndex(m_cloudView ? 1 : 0);
    m_bodies->setCurrentIndex(m_cloudView ? 1 : 0);
    m_bars->setCurrentIndex(m_cloudView ? 1 : 0);
    m_frequency->setCurrentIndex(int(m_s.settings.settings().backupFrequency));

    // m_pushing holds the path of the archive being sent, or nothing, which lets the tiles tell
    // that one archive from the others.
    ArchiveTileControls controls{owner, mayCreate, mayDelete, blocked, m_pushing};
    m_archiveModel->setTiles(archiveTiles(m_archives, controls, s));
    m_archivesLoading->setVisible(m_loadingArchives);
    m_archivesLoading->setText(QStringLiteral("\u2026"));
    // The placeholder, the list and the empty message exclude one another: while loading only the
    // placeholder shows, and afterwards the list shows if it has entries.
    m_archiveList->setVisible(!m_loadingArchives && !m_archives.empty());
    m_noArchives->setVisible(!m_loadingArchives && m_archives.empty());
    // Restoring from Drive is offered to the owner alone, and not while a restart is pending.
    m_cloudModel->setTiles(driveFileTiles(m_cloudFiles, owner && !blocked, m_restoringFromCloud, s));
    m_cloudList->setVisible(!m_cloudFiles.empty());
    m_noCloud->setVisible(m_cloudFiles.empty());

    m_create->setText(m_creating ? s.susCreating() : s.bkmCreateNew());
    m_create->setEnabled(!m_creating && mayCreate && !blocked);
    m_restoreFile->setText(m_restoringFromFile ? s.bknRestoring() : s.bknRestoreFile());
    m_restoreFile->setEnabled(!m_restoringFromFile && owner && !blocked);
    m_refresh->setEnabled(!m_loadingCloud);
    m_lastUploaded->setVisible(m_lastUploadedId.has_value());
    if (m_lastUploadedId)
        m_lastUploaded->setText(s.bknLastUploadedId(*m_lastUploadedId));
    m_upload->setText(s.bknUploadToDrive());
    m_upload->setIcon(MaterialIcons::icon(m_uploading ? QStringLiteral("progress_activity") : QStringLiteral("cloud_upload"),
                                          AppColors::onAccent));
    m_upload->setEnabled(!m_uploading && mayCreate && !blocked);
}

// Names the copy to fall back on. Without an archive name it takes the database's file name with a
// suffix, so "shop.db" becomes "shop.db.pre_restore". m_swapFailed selects the wording for a
// restore that did not go through.
QString SettingsBackupTab::restartText() const
{
    const AppStrings s = AppStrings::of(m_s.locale);
    const QString copy = m_safetyCopy.isEmpty() ? QFileInfo(m_s.databaseFile).fileName() + QStringLiteral(".pre_restore")
                                                : m_safetyCopy;
    return m_swapFailed ? s.bknRestartBodyFailed(s.bkLtr(copy)) : s.bknRestartBody(s.bkLtr(copy));
}

// The name and the flag must be set before the signal, since restartText() reads both fields. A
// false argument means a restart is needed although the data was not replaced.
void SettingsBackupTab::announceRestart(bool replaced)
{
    lastSafetyCopy() = m_safetyCopy;
    m_swapFailed = !replaced;
    emit restartRequired(restartText());
    refreshState();
}

// The key is the archive's file path, by which the flows look the record up again. An action that
// matches none of the three is ignored.
void SettingsBackupTab::onArchiveAction(const QString& key, const QString& action)
{
    if (action == QLatin1String("restore"))
        detach(restoreArchive(key));
    else if (action == QLatin1String("push"))
        detach(pushArchiveToCloud(key));
    else if (action == QLatin1String("delete"))
        detach(deleteArchive(key));
}

void SettingsBackupTab::onCloudAction(const QString& key, const QString& action)
{
    if (action == QLatin1String("restore"))
        detach(restoreFromCloud(key));
}

// --- the local view ---------------------------------------------------------------------------

QCoro::Task<void> SettingsBackupTab::refreshLocalArchives()
{
    // The tab may be destroyed while the listing is awaited; the guarded pointer then turns null
    // and the flow ends without touching a member.
    QPointer<SettingsBackupTab> self = this;
    m_loadingArchives = true;
    refreshState();
    std::vector<ArchiveRecord> archives;
    std::optional<QString> failure;
    try {
        archives = co_await m_s.archives.listArchives();
    } catch (const std::exception& e) {
        // The text is only stored here, because this handler can run after the tab is gone; it is
        // shown below, once the pointer has been checked.
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // A failed listing leaves the previous archives in place, so the list does not look empty
    // because of one error.
    if (failure)
        snack(AppStrings::of(m_s.locale).bknCouldNotList(*failure), AppColors::backupOrange);
    else
        m_archives = std::move(archives);
    m_loadingArchives = false;
    refreshState();
}

QCoro::Task<void> SettingsBackupTab::runManualArchive()
{
    // The same conditions that disable the button, tested again for a call that does not come from
    // it. The flag is raised before the first await, so a second click finds it set.
    if (m_creating || isBlocked() || !m_s.rbac.canAct(SystemPermission::canCreateBackups))
        co_return;
    QPointer<SettingsBackupTab> self = this;
    m_creating = true;
    refreshState();
    std::optional<QString> failure;
    std::optional<ArchiveRecord> made;
    try {
        made = co_await m_s.archives.createArchive();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // Read after the await, so the message follows a language change made while the archive was
    // written.
    const AppStrings s = AppStrings::of(m_s.locale);
    // Failure comes in two forms: an exception with a reason to show, or an empty result without
    // one.
    if (failure)
        snack(s.bknArchiveError(*failure), AppColors::danger);
    else if (!made)
        snack(s.bknArchiveFailed(), AppColors::danger);
    else {
        snack(s.bknArchiveCreated(made->name, made->sizeFormatted()), AppColors::backupTeal);
        // The busy flag stays up until the new archive is in the list, so the button comes back
        // together with its result.
        co_await refreshLocalArchives();
        if (!self)
            co_return;
    }
    m_creating = false;
    refreshState();
}

// One archive is sent at a time. The path is taken by value because the tile that supplied it may
// be rebuilt while the upload runs.
QCoro::Task<void> SettingsBackupTab::pushArchiveToCloud(QString path)
{
    if (m_pushing || isBlocked() || !m_s.rbac.canAct(SystemPermission::canCreateBackups))
        co_return;
    const auto found = std::find_if(m_archives.begin(), m_archives.end(),
                                    [&](const ArchiveRecord& r) { return r.filePath == path; });
    if (found == m_archives.end())
        co_return;
    QPointer<SettingsBackupTab> self = this;
    // A copy, since a refresh during the upload replaces m_archives and would leave the iterator
    // dangling.
    const ArchiveRecord record = *found;
    m_pushing = path;
    refreshState();
    const bool sent = co_await m_s.archives.pushToCloud(record);
    if (!self)
        co_return;
    const AppStrings s = AppStrings::of(m_s.locale);
    if (sent)
        snack(s.bknUploadedToCloud(record.name), AppColors::backupTeal);
    else if (m_s.settings.settings().backupFrequency == BackupFrequency::manual)
        // Queued copies are sent again only by the automatic archive, which does not run.
        snack(s.bknCloudUploadFail(), AppColors::danger);
    else
        snack(s.bknUploadQueued(), AppColors::backupOrange, 5000);
    m_pushing.reset();
    refreshState();
}

// The owner deletes directly after the confirmation; anyone else with the right goes through the
// approval service. An archive no longer in the list ends the flow silently.
QCoro::Task<void> SettingsBackupTab::deleteArchive(QString path)
{
    const auto found = std::find_if(m_archives.begin(), m_archives.end(),
                                    [&](const ArchiveRecord& r) { return r.filePath == path; });
    if (found == m_archives.end() || !m_s.rbac.canAct(SystemPermission::canDeleteBackups))
        co_return;
    QPointer<SettingsBackupTab> self = this;
    // Copied before the dialog opens, because the list can be re-read while the question stands.
    const ArchiveRecord record = *found;
    AppStrings s = AppStrings::of(m_s.locale);
    auto* dialog = new ConfirmDialog(s.bknDeleteArchiveTitle(), s.bknDeleteArchiveBody(record.name), s.cancel(), s.bkDelete(),
                                     this);
    dialog->setObjectName(QStringLiteral("backup_tab_delete_dialog"));
    dialog->confirmButton()->setProperty("variant", QStringLiteral("danger"));
    // Enter answers Cancel, so an archive is not deleted by a key pressed in passing.
    dialog->cancelButton()->setDefault(true);
    const std::optional<bool> yes = co_await showDialog<bool, ConfirmDialog>(
        dialog, [](ConfirmDialog&, int result) -> std::optional<bool> { return result == QDialog::Accepted; });
    if (!self || !yes.value_or(false))
        co_return;
    s = AppStrings::of(m_s.locale);
    if (m_s.rbac.isOwner()) {
        const bool deleted = co_await m_s.archives.deleteArchive(record.filePath);
        if (!self)
            co_return;
        if (deleted) {
            snack(s.bknArchiveDeleted(), AppColors::backupTeal);
            co_await refreshLocalArchives();
        } else {
            snack(s.bknDeleteFailed(), AppColors::danger);
        }
        co_return;
    }
    // This branch removes no file itself: the callback handed to the guard does nothing, and the
    // request carries the archive's name for display and its path as JSON data.
    ApprovalContext context;
    context.strings = AppStrings::aprStrings(m_s.locale);
    context.messages = std::make_shared<FloatingApprovalMessages>();
    co_await m_s.approvals.guard(std::move(context), ApprovalActions::deleteKivBackup, record.name,
                                 nlohmann::ordered_json{{"filePath", record.filePath.toStdString()}},
                                 SystemPermission::canDeleteBackups, []() -> QCoro::Task<void> { co_return; },
                                 AppStrings::aprStrings(m_s.locale).aprActDeleteKivBackup());
}

// --- restores ---------------------------------------------------------------------------------

QCoro::Task<void> SettingsBackupTab::confirmAndRestore(Candidate c, QString refusedText, QString successText,
                                                       int successMs)
{
    // The common end of every restore in this tab. refusedText is the one message for a missing
    // database, a pending restart, a failed check and a restore the engine turned down. The
    // candidate is taken by value, as its bytes are needed across all the awaits up to the
    // restore.
    QPointer<SettingsBackupTab> self = this;
    // Holding the shared pointer keeps the database alive until the flow ends; the engine below
    // gets only a reference to it.
    const std::shared_ptr<AppDatabase> db = m_s.database ? m_s.database() : nullptr;
    if (!db || isBlocked()) {
        snack(refusedText, AppColors::danger);
        co_return;
    }
    AppStrings s = AppStrings::of(m_s.locale);
    // 1. The restore's own checks on the candidate: a refused one goes no further.
    std::vector<std::pair<QString, QString>> rows;
    const QString fileLine = s.bknSumFile(c.name, when(c.date), ArchiveRecord::formatSize(c.size));
    if (c.kind == Candidate::Kind::payload) {
        QStringList perTable;
        // Counts the rows really present, while the sum below adds up what the backup states about
        // itself. Stated counts of 3 and 5 show as 8, which the user can compare with the rows
        // listed.
        for (const auto& [key, count] : payloadRowsPerTable(*c.payload))
            perTable << key + QStringLiteral(" ") + QString::number(count);
        qint64 stated = 0;
        for (const auto& entry : c.payload->recordCounts)
            stated += entry.second;
        rows = {{s.bknSumBackup(), fileLine},
                {QString(), s.bknSumRows(perTable.join(QStringLiteral(", ")))},
                {QString(), s.bknSumStated(stated)}};
    } else {
        // Opening a database or unpacking a zip takes time, so both checks run on a worker. The
        // jobs capture copies; for the byte array that shares the data rather than doubling it.
        const DatabaseCandidate checked =
            c.kind == Candidate::Kind::bytes
                ? co_await runWorkerJob([bytes = c.bytes, path = c.path, date = c.date] {
                      return inspectPicked(bytes, path, date);
                  })
                : co_await runWorkerJob([path = c.zipPath] { return inspectZip(path); });
        if (!self)
            co_return;
        // The detailed problem is not shown; the user gets the caller's sentence for this kind of
        // source.
        if (!checked.problem.isEmpty()) {
            snack(refusedText, AppColors::danger);
            co_return;
        }
        rows = {{s.bknSumBackup(), fileLine}, {QString(), figuresText(s, checked.figures)}};
    }
    // 2. What it replaces.
    std::optional<DatabaseFigures> live;
    try {
        live = co_await liveDatabaseFigures(*db, m_s.databaseFile);
    } catch (const std::exception&) {
        // Shown as unknown; the copy below still reads the database.
    }
    if (!self)
        co_return;
    // Put first although it is worked out last: the live data is read only after the candidate has
    // passed, and "?" stands in when reading it failed.
    rows.insert(rows.begin(), {s.bknSumLive(), live ? figuresText(s, *live) : QStringLiteral("?")});

    BackupConfirmContent content;
    content.title = s.bknDestructiveTitle();
    content.warning = s.bknDestructiveBody();
    content.rows = std::move(rows);
    content.note = s.bknSafetyNote();
    content.cancel = s.cancel();
    content.confirm = s.bknYesOverwrite();
    content.width = 440;
    const bool yes = co_await showBackupConfirmDialog(this, std::move(content));
    // The block is tested again because the dialog can stand open for long, and another restore
    // may have asked for a restart meanwhile.
    if (!self || !yes || isBlocked())
        co_return;

    // 3. A copy of the live data first; without it nothing is replaced.
    m_restoring = true;
    // From here until the result is known m_restoring is up, which makes restoreArchive() refuse a
    // second start.
    const std::optional<ArchiveRecord> safety = co_await m_s.archives.createSafetyArchive();
    if (!self)
        co_return;
    s = AppStrings::of(m_s.locale);
    if (!safety) {
        m_restoring = false;
        snack(s.bknSafetyFailed(), AppColors::danger);
        co_return;
    }
    // Kept before the restore begins, as the restart notice has to name this copy whether the
    // restore succeeds or not.
    m_safetyCopy = safety->name;
    co_await refreshLocalArchives();
    if (!self)
        co_return;

    // 4. The restore itself.
    BackupEngine engine(*db, m_s.databaseFile);
    // An optional hook that gets the engine before its first use; an empty one is skipped.
    if (m_s.prepareEngine)
        m_s.prepareEngine(engine);
    bool done = false;
    std::optional<QString> failure;
    int written = 0;
    try {
        // For bytes and zips, done says whether the database was replaced. A payload is written as
        // rows instead, so reaching the line after the await without an exception already counts
        // as done.
        switch (c.kind) {
        case Candidate::Kind::bytes: done = co_await engine.restoreFromBytes(c.bytes); break;
        case Candidate::Kind::zipFile:
            done = (co_await engine.restoreFromZipFile(c.zipPath)) == BackupEngine::ZipRestore::replaced;
            break;
        case Candidate::Kind::payload:
            written = co_await engine.restoreFromPayload(*c.payload);
            done = true;
            break;
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    m_restoring = false;
    s = AppStrings::of(m_s.locale);
    // An exception outranks the rest. A payload reports its number of written rows and ignores
    // successText, and a plain false from the engine reads as a refusal.
    if (failure)
        snack(s.bknRestoreFailed(*failure), AppColors::danger);
    else if (done && c.kind == Candidate::Kind::payload)
        snack(s.bknRecordsRestored(written), AppColors::backupTeal, 6000);
    else if (done)
        snack(successText, AppColors::backupTeal, successMs);
    else
        snack(refusedText, AppColors::danger);
    // Asked of the engine instead of derived from done, since a failed replacement can need a
    // restart too; the notice then uses the failed wording.
    if (isBlocked())
        announceRestart(done);
    else
        refreshState();
}

// Owner only. A pending restart is not tested here, because confirmAndRestore() does so before
// anything else.
QCoro::Task<void> SettingsBackupTab::restoreArchive(QString path)
{
    if (!m_s.rbac.isOwner() || m_restoring)
        co_return;
    const auto found = std::find_if(m_archives.begin(), m_archives.end(),
                                    [&](const ArchiveRecord& r) { return r.filePath == path; });
    if (found == m_archives.end())
        co_return;
    const AppStrings s = AppStrings::of(m_s.locale);
    // The record is copied field by field before the await: confirmAndRestore() re-reads the
    // archives on its way, which would invalidate the iterator.
    Candidate c;
    c.kind = Candidate::Kind::zipFile;
    c.name = found->name;
    c.date = found->date;
    c.size = found->size;
    c.zipPath = found->filePath;
    co_await confirmAndRestore(std::move(c), s.bknInvalidArchive(), s.bknRestoredFrom(found->name), 8000);
}

// Text that does not parse, or is no object, throws and is told apart by origin: a Drive file is
// called unrecognised, a local one shows the reason. A payload that comes back empty without an
// exception is reported as a bad checksum.
QCoro::Task<void> SettingsBackupTab::restoreFromJsonText(QString name, QDateTime date, qint64 size, QString text,
                                                         bool fromCloud)
{
    const AppStrings s = AppStrings::of(m_s.locale);
    std::optional<KivBackupPayload> payload;
    try {
        const auto decoded = nlohmann::ordered_json::parse(text.toStdString());
        // Valid JSON such as "[]" would parse without complaint; throwing here sends it down the
        // same path as broken text.
        if (!decoded.is_object())
            throw std::runtime_error("the backup is not a JSON object");
        payload = KivBackupPayload::fromJson(decoded);
    } catch (const std::exception& e) {
        snack(fromCloud ? s.bknUnrecognised() : s.bknRestoreFailed(QString::fromUtf8(e.what())), AppColors::danger);
        co_return;
    }
    if (!payload) {
        snack(s.bknBadChecksum(), AppColors::danger);
        co_return;
    }
    Candidate c;
    c.kind = Candidate::Kind::payload;
    c.name = name;
    c.date = date;
    c.size = size;
    c.payload = std::move(payload);
    // The success text is empty because a payload's message is built from the row count instead.
    co_await confirmAndRestore(std::move(c), s.bknBadChecksum(), QString(), 6000);
}

// Asks for a database first and for a JSON backup only if that gave nothing, so the user may see
// two pickers in a row. One flag covers both and the restore that follows.
QCoro::Task<void> SettingsBackupTab::importLocal()
{
    if (m_restoringFromFile || !m_s.rbac.isOwner() || isBlocked())
        co_return;
    QPointer<SettingsBackupTab> self = this;
    m_restoringFromFile = true;
    refreshState();
    try {
        const std::optional<PickedBackup> database = co_await BackupService::pickSqliteBackup();
        if (!self)
            co_return;
        const AppStrings s = AppStrings::of(m_s.locale);
        if (database) {
            Candidate c;
            c.kind = Candidate::Kind::bytes;
            c.name = database->name;
            // More than a label: inspectPicked() compares this time with the file's present one to
            // see whether it changed since it was read.
            c.date = database->modified;
            c.size = database->size;
            c.bytes = database->bytes;
            c.path = database->path;
            co_await confirmAndRestore(std::move(c), s.bknInvalidDb(), s.bknDbRestored(), 8000);
        } else {
            const std::optional<PickedBackup> json = co_await BackupService::pickJsonBackup();
            if (!self)
                co_return;
            if (json)
                co_await restoreFromJsonText(json->name, json->modified, json->size, json->text, false);
        }
    } catch (const std::exception& e) {
        // An exception can arrive after the tab was closed, so the pointer is tested before the
        // message needs the locale.
        if (self)
            snack(AppStrings::of(m_s.locale).bknRestoreFailed(QString::fromUtf8(e.what())), AppColors::danger);
    }
    if (!self)
        co_return;
    // Success, refusal, cancel and error all come through here; only a destroyed tab leaves
    // earlier, and its flag no longer matters.
    m_restoringFromFile = false;
    refreshState();
}

// --- the cloud view ---------------------------------------------------------------------------

QCoro::Task<void> SettingsBackupTab::refreshCloudList()
{
    QPointer<SettingsBackupTab> self = this;
    m_loadingCloud = true;
    refreshState();
    std::optional<QString> failure;
    std::vector<GDriveFile> files;
    try {
        files = co_await BackupService::listCloudBackups();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // As with the local archives, a failure keeps the list fetched before and shows the reason in
    // orange.
    if (failure)
        snack(AppStrings::of(m_s.locale).bknCloudListFail(*failure), AppColors::backupOrange);
    else
        m_cloudFiles = std::move(files);
    m_loadingCloud = false;
    refreshState();
}

// Downloads the file and then decides by its content, not its name, whether it is a database, a
// zip or JSON text.
QCoro::Task<void> SettingsBackupTab::restoreFromCloud(QString fileId)
{
    if (m_restoringFromCloud || !m_s.rbac.isOwner() || isBlocked())
        co_return;
    const auto found = std::find_if(m_cloudFiles.begin(), m_cloudFiles.end(),
                                    [&](const GDriveFile& f) { return f.id == fileId; });
    // A file no longer in the list is still fetched by its id, which then serves as its name, with
    // no date. Both values are copied now because the list may be replaced during the download.
    const QString name = found != m_cloudFiles.end() ? found->name : fileId;
    const QDateTime created = found != m_cloudFiles.end()
                                  ? QDateTime::fromString(found->createdTime, Qt::ISODateWithMs)
                                  : QDateTime();
    QPointer<SettingsBackupTab> self = this;
    m_restoringFromCloud = true;
    refreshState();
    try {
        const std::optional<QByteArray> bytes = co_await BackupService::downloadCloudBackupBytes(fileId);
        if (!self)
            co_return;
        const AppStrings s = AppStrings::of(m_s.locale);
        if (!bytes) {
            snack(s.bknDownloadFail(), AppColors::danger);
        } else {
            Candidate c;
            c.kind = Candidate::Kind::bytes;
            c.name = name;
            c.date = created;
            // The size of the download itself. For a zip it stays the packed size, although the
            // bytes checked and restored are those of the database inside.
            c.size = bytes->size();
            // A SQLite file opens with the text "SQLite format 3", so its first six characters are
            // enough to tell it from the other kinds. The candidate gets no path, which makes its
            // check run in memory.
            if (bytes->size() >= 7 && bytes->startsWith("SQLite")) {
                c.bytes = *bytes;
                co_await confirmAndRestore(std::move(c), s.bknInvalidDb(), s.bknDbRestored(), 8000);
            } else if (looksLikeZip(*bytes)) {
                // Unpacked on a worker to keep the window responsive; a zip that yields no
                // database is reported as unrecognised.
                const std::optional<QByteArray> inner =
                    co_await runWorkerJob([zip = *bytes] { return sqliteBytesFromZip(zip); });
                if (!self)
                    co_return;
                if (!inner) {
                    snack(s.bknUnrecognised(), AppColors::danger);
                } else {
                    c.bytes = *inner;
                    co_await confirmAndRestore(std::move(c), s.bknInvalidDb(), s.bknDbRestored(), 8000);
                }
            } else {
                // Stateless makes a character cut off at the end an error instead of something
                // kept for a next call, so a download that stops in mid-character is refused
                // before it is parsed.
                QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString text = utf8.decode(*bytes);
                if (utf8.hasError())
                    snack(s.bknUnrecognised(), AppColors::danger);
                else
                    co_await restoreFromJsonText(name, created, bytes->size(), text, true);
            }
        }
    } catch (const std::exception& e) {
        if (self)
            snack(AppStrings::of(m_s.locale).bknCloudRestoreFail(QString::fromUtf8(e.what())), AppColors::danger);
    }
    if (!self)
        co_return;
    m_restoringFromCloud = false;
    refreshState();
}

// Exports the live database to bytes and sends them to Drive. A missing right, a pending restart
// or no open database ends it without a message.
QCoro::Task<void> SettingsBackupTab::uploadCloud()
{
    if (m_uploading || isBlocked() || !m_s.rbac.canAct(SystemPermission::canCreateBackups))
        co_return;
    // The shared pointer stays in the coroutine's frame, so the database the engine refers to
    // lasts through the export and the upload.
    const std::shared_ptr<AppDatabase> db = m_s.database ? m_s.database() : nullptr;
    if (!db)
        co_return;
    QPointer<SettingsBackupTab> self = this;
    m_uploading = true;
    refreshState();
    try {
        BackupEngine engine(*db, m_s.databaseFile);
        std::optional<QByteArray> bytes = co_await engine.exportDatabaseBytes();
        if (!self)
            co_return;
        const AppStrings s = AppStrings::of(m_s.locale);
        if (!bytes) {
            snack(s.bknExportReadFail(), AppColors::danger);
        } else {
            const QString name = cloudCopyName(clock().now());
            // The copy is the upload's from here on: it is freed off the UI thread once sent.
            const std::optional<QString> id = co_await BackupService::uploadSqliteToCloud(std::move(*bytes), name);
            if (!self)
                co_return;
            // No id means the upload failed without an exception, so the last uploaded id stays as
            // it was.
            if (!id) {
                snack(s.bknCloudUploadFail(), AppColors::danger);
            } else {
                // Set before the list is fetched, whose first refreshState() already shows the id
                // above the button. The upload button itself stays disabled until that listing is
                // done.
                m_lastUploadedId = *id;
                snack(s.bknUploaded(name), AppColors::backupTeal);
                co_await refreshCloudList();
            }
        }
    } catch (const std::exception& e) {
        if (self)
            snack(AppStrings::of(m_s.locale).bknCloudUploadErr(QString::fromUtf8(e.what())), AppColors::danger);
    }
    if (!self)
        co_return;
    m_uploading = false;
    refreshState();
}

}  // namespace kiv
