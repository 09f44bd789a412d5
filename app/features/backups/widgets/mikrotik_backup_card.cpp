/*
 * Shows the connected router's backups and starts the work on them: create, restore, delete, push
 * to the cloud and sync from it. The provider, the router callback and the user's rights hold the
 * state; refresh() reads them again on every change signal and sets what is visible, enabled and
 * listed. Buttons and tile actions start detached coroutines that ask where needed and then call
 * the provider, whose changed signal leads back to refresh(). A flow can outlive the card, so each
 * keeps a QPointer and tests it after an await before using a member.
 */
#include "mikrotik_backup_card.h"

#include "core/domain/accounts/system_permission.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/platform/file_picker.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/clock.h"
#include "core/utils/detach.h"
#include "features/accounts/data/approval_executors.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/backups/models/backup_tile_model.h"
#include "features/backups/utils/router_backup_texts.h"
#include "features/backups/widgets/backup_tile_delegate.h"
#include "features/backups/widgets/router_backup_dialogs.h"
#include "widgets/busy_spinner.h"
#include "widgets/floating_approval_messages.h"
#include "widgets/floating_message.h"
#include "widgets/form_parts.h"
#include "widgets/kiv_segmented_slicer.h"
#include "widgets/view_size.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

// Hands back the frame and, through rowOut, its row, which the caller fills with an icon and
// texts.
QFrame* banner(const QString& key, const QString& tone, QBoxLayout** rowOut)
{
    auto* frame = new QFrame;
    frame->setObjectName(key);
    frame->setProperty("role", QStringLiteral("backupBanner"));
    frame->setProperty("tone", tone);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    *rowOut = row;
    return frame;
}

QLabel* bannerText(const QString& key, const QString& tone)
{
    auto* label = new QLabel;
    label->setObjectName(key);
    label->setProperty("role", QStringLiteral("backupBannerText"));
    label->setProperty("tone", tone);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void flash(const QString& text, const QColor& colour, int ms, const char* icon)
{
    FloatingMessages::show({text, colour, std::chrono::milliseconds(ms), QString::fromLatin1(icon)});
}

}  // namespace

MikrotikBackupCard::MikrotikBackupCard(Services services, QWidget* parent) : QFrame(parent), m_s(std::move(services))
{
    setObjectName(QStringLiteral("mikrotik_backup_card"));
    setProperty("role", QStringLiteral("backupPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("backup"), AppColors::systemPillar).pixmap(28, 28));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = roleLabel("titleLarge", QStringLiteral("mt_backup_title"));
    m_subtitle = roleLabel("bodyMedium", QStringLiteral("mt_backup_subtitle"));
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    column->addLayout(header);

    // One pointer serves all three banners in turn, so a banner must be filled before the next
    // banner() call redirects it.
    QBoxLayout* row = nullptr;
    m_reboot = banner(QStringLiteral("mt_backup_reboot_banner"), QStringLiteral("amber"), &row);
    auto* rebootIcon = new QLabel;
    rebootIcon->setPixmap(MaterialIcons::icon(QStringLiteral("restart_alt"), AppColors::backupAmber).pixmap(24, 24));
    row->addWidget(rebootIcon, 0, Qt::AlignTop);
    auto* rebootTexts = new QVBoxLayout;
    m_rebootTitle = bannerText(QStringLiteral("mt_backup_reboot_title"), QStringLiteral("amber"));
    QFont bold = m_rebootTitle->font();
    bold.setBold(true);
    m_rebootTitle->setFont(bold);
    m_rebootBody = bannerText(QStringLiteral("mt_backup_reboot_body"), QStringLiteral("amber"));
    rebootTexts->addWidget(m_rebootTitle);
    rebootTexts->addWidget(m_rebootBody);
    row->addLayout(rebootTexts, 1);
    column->addWidget(m_reboot);

    m_progress = banner(QStringLiteral("mt_backup_progress_banner"), QStringLiteral("info"), &row);
    m_spinner = new BusySpinner(AppColors::primary, 3);
    m_spinner->setFixedSize(20, 20);
    row->addWidget(m_spinner);
    m_progressText = bannerText(QStringLiteral("mt_backup_progress_text"), QStringLiteral("info"));
    row->addWidget(m_progressText, 1);
    column->addWidget(m_progress);

    m_error = banner(QStringLiteral("mt_backup_error_banner"), QStringLiteral("error"), &row);
    auto* errorIcon = new QLabel;
    errorIcon->setPixmap(MaterialIcons::icon(QStringLiteral("error"), AppColors::danger).pixmap(22, 22));
    row->addWidget(errorIcon, 0, Qt::AlignTop);
    m_errorText = bannerText(QStringLiteral("mt_backup_error_text"), QStringLiteral("error"));
    row->addWidget(m_errorText, 1);
    m_dismiss = new QToolButton;
    m_dismiss->setObjectName(QStringLiteral("mt_backup_error_dismiss"));
    m_dismiss->setIcon(MaterialIcons::icon(QStringLiteral("close"), AppColors::dangerStrong));
    m_dismiss->setAutoRaise(true);
    connect(m_dismiss, &QToolButton::clicked, this, [this] { m_s.provider.clearError(); });
    row->addWidget(m_dismiss, 0, Qt::AlignTop);
    column->addWidget(m_error);

    m_switch = new KivSegmentedSlicer({{QString(), QStringLiteral("computer")}, {QString(), QStringLiteral("cloud")}}, 0,
                                      KivSlicerTheme::crimsonRed);
    m_switch->setObjectName(QStringLiteral("mt_backup_view_switch"));
    m_switch->setDense(true);
    // Index 0 is the local view and 1 the cloud view; applyTexts() must keep the items in this
    // order, and refresh() selects by the same numbers.
    connect(m_switch, &KivSegmentedSlicer::changed, this, [this](int index) { setView(index == 1); });
    column->addWidget(m_switch);

    m_freqRow = new QWidget;
    auto* freq = new QHBoxLayout(m_freqRow);
    freq->setContentsMargins(0, 0, 0, 0);
    auto* clockIcon = new QLabel;
    clockIcon->setPixmap(MaterialIcons::icon(QStringLiteral("schedule"), AppColors::onSurfaceMuted).pixmap(20, 20));
    freq->addWidget(clockIcon);
    m_freqLabel = roleLabel("bodyMedium", QStringLiteral("mt_backup_freq_label"));
    freq->addWidget(m_freqLabel, 1);
    m_frequency = new QComboBox;
    m_frequency->setObjectName(QStringLiteral("mt_backup_frequency"));
    m_freqLabel->setBuddy(m_frequency);
    // Qt emits activated only for a choice the user makes, so the clear() in applyTexts() and the
    // setCurrentIndex() in refresh() do not write a frequency back to the provider. The item's
    // position is cast straight to BackupFrequency.
    connect(m_frequency, &QComboBox::activated, this,
            [this](int index) { m_s.provider.setAutoFrequency(BackupFrequency(index)); });
    freq->addWidget(m_frequency);
    column->addWidget(m_freqRow);

    m_section = roleLabel("titleSmall", QStringLiteral("mt_backup_section"));
    column->addWidget(m_section);

    m_model = new BackupTileModel(this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("mt_backup_list"));
    // Must come before the delegate is created, because BackupTileDelegate connects to the model
    // the view has at that moment.
    m_list->setModel(m_model);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_delegate = new BackupTileDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    connect(m_delegate, &BackupTileDelegate::actionClicked, this, &MikrotikBackupCard::onAction);
    // The list, the empty message and the not-connected message share this place with equal
    // stretch; refresh() shows exactly one of them.
    column->addWidget(m_list, 1);
    m_empty = roleLabel("emptyMessage", QStringLiteral("mt_backup_empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    column->addWidget(m_empty, 1);
    m_notConnected = roleLabel("emptyMessage", QStringLiteral("mt_backup_not_connected"));
    m_notConnected->setAlignment(Qt::AlignCenter);
    m_notConnected->setWordWrap(true);
    column->addWidget(m_notConnected, 1);

    m_localBar = new QWidget;
    // A plain QBoxLayout, as placeActionBar() switches its direction at run time.
    m_localBarLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_localBar);
    m_localBarLayout->setContentsMargins(0, 0, 0, 0);
    m_create = new QPushButton;
    m_create->setObjectName(QStringLiteral("mt_backup_create"));
    m_create->setProperty("variant", QStringLiteral("crimson"));
    m_create->setIcon(MaterialIcons::icon(QStringLiteral("add"), AppColors::onAccent));
    connect(m_create, &QPushButton::clicked, this, [this] { detach(createFlow()); });
    m_restoreFile = new QPushButton;
    m_restoreFile->setObjectName(QStringLiteral("mt_backup_restore_file"));
    m_restoreFile->setProperty("variant", QStringLiteral("outlined"));
    m_restoreFile->setIcon(MaterialIcons::icon(QStringLiteral("folder_open"), AppColors::primary));
    connect(m_restoreFile, &QPushButton::clicked, this, [this] { detach(restoreFromFileFlow()); });
    m_localBarLayout->addWidget(m_create);
    m_localBarLayout->addWidget(m_restoreFile);
    column->addWidget(m_localBar);
    m_cloudBar = new QWidget;
    auto* cloud = new QVBoxLayout(m_cloudBar);
    cloud->setContentsMargins(0, 0, 0, 0);
    m_sync = new QPushButton;
    m_sync->setObjectName(QStringLiteral("mt_backup_sync"));
    m_sync->setProperty("variant", QStringLiteral("accent"));
    m_sync->setIcon(MaterialIcons::icon(QStringLiteral("cloud_download"), AppColors::onAccent));
    connect(m_sync, &QPushButton::clicked, this, [this] { detach(syncFlow()); });
    cloud->addWidget(m_sync);
    column->addWidget(m_cloudBar);

    connect(&m_s.provider, &MikrotikBackupProvider::changed, this, &MikrotikBackupCard::refresh);
    if (m_s.routerNotifier)
        connect(m_s.routerNotifier, SIGNAL(changed()), this, SLOT(refresh()));
    connect(&m_s.rbac, &RbacProvider::changed, this, &MikrotikBackupCard::refresh);
    connect(&m_s.locale, &LocaleProvider::changed, this, &MikrotikBackupCard::applyTexts);
    // Comes last because it ends in refresh(), which touches nearly all the widgets made above.
    // For the same reason the language signal needs no refresh() connection of its own.
    applyTexts();
}

// Used twice: refresh() turns the controls off by it, and the flows ask again, since the state can
// change between the last refresh and a click.
bool MikrotikBackupCard::isLocked() const { return m_s.provider.isBusy() || m_s.provider.isRebooting(); }

// Gives a connection object even without a router, so a result does not prove that one is
// connected. createFlow() and syncFlow() test m_connected for that.
RouterBackupConnection MikrotikBackupCard::connection() const
{
    if (m_s.router)
        if (const std::optional<RouterBackupConnection> router = m_s.router())
            return *router;
    return {QString(), 443, QString(), QString(), 7};
}

// The pointer leads into the provider's list and is good only until that list changes, so what is
// needed after an await has to be copied first. It is null for an unknown id, such as a row
// removed since its tile was drawn.
const RouterBackupRecord* MikrotikBackupCard::row(std::int64_t id) const
{
    for (const RouterBackupRecord& r : m_s.provider.localBackups())
        if (r.id == id)
            return &r;
    return nullptr;
}

void MikrotikBackupCard::applyTexts()
{
    const AppStrings s = AppStrings::of(m_s.locale);
    m_title->setText(s.bkmTitle());
    m_subtitle->setText(s.bkmSub());
    m_rebootTitle->setText(s.bkmRebooting());
    m_rebootBody->setText(s.bkmRebootingBody());
    m_dismiss->setToolTip(s.bkmDismiss());
    m_dismiss->setAccessibleName(s.bkmDismiss());
    m_switch->setItems({{s.bkLocal(), QStringLiteral("computer")}, {QStringLiteral("Google Cloud"), QStringLiteral("cloud")}});
    m_freqLabel->setText(s.bknAutoFreq());
    m_frequency->clear();
    // The order must match BackupFrequency, because positions and enum values are cast into each
    // other. clear() drops the selection, and the refresh() at the end puts it back from the
    // provider.
    for (const char* value : {"manual", "daily", "weekly"})
        m_frequency->addItem(s.bknFreq(QString::fromLatin1(value), QString::fromLatin1(value)));
    m_notConnected->setText(s.bkmConnectFirst());
    m_create->setText(s.bkmCreateNew());
    m_restoreFile->setText(s.bknRestoreFile());
    m_sync->setText(s.bkmSyncDrive());
    refresh();
}

void MikrotikBackupCard::setView(bool cloud)
{
    m_cloudView = cloud;
    refresh();
}

void MikrotikBackupCard::refresh()
{
    const AppStrings s = AppStrings::of(m_s.locale);
    MikrotikBackupProvider& p = m_s.provider;
    // The router is asked once per refresh; m_connected and m_address keep the answer for the
    // flows, which start between two refreshes.
    const std::optional<RouterBackupConnection> router = m_s.router ? m_s.router() : std::nullopt;
    m_connected = router.has_value();
    m_address = router ? router->host : QString();
    const bool locked = isLocked();

    m_reboot->setVisible(p.isRebooting());
    std::optional<QString> progress;
    // A reboot outranks the other two banners: while it lasts, neither the progress nor the error
    // is shown. A busy provider without a progress event yet, or with one that has no label, shows
    // no progress banner either.
    if (!p.isRebooting() && p.isBusy() && p.lastProgress())
        progress = backupProgressLabel(*p.lastProgress(), s);
    m_progress->setVisible(progress.has_value());
    if (progress)
        m_progressText->setText(*progress);
    const bool showError = p.errorMessage() && !p.isRebooting();
    m_error->setVisible(showError);
    if (showError) {
        m_errorText->setToolTip(*p.errorMessage());
        // Two lines at most, cut with an ellipsis.
        const QFontMetrics fm = m_errorText->fontMetrics();
        // A label 300 pixels wide with characters 7 wide on average cuts the text at 300 * 2 - 7 *
        // 4 = 572 pixels, a little short of two full lines because a wrapped word leaves the first
        // one partly empty. The tooltip set above keeps the whole message.
        const int width = std::max(80, m_errorText->width());
        m_errorText->setText(fm.elidedText(*p.errorMessage(), Qt::ElideRight, width * 2 - fm.averageCharWidth() * 4));
    }

    m_switch->setVisible(m_connected);
    m_switch->setSelectedIndex(m_cloudView ? 1 : 0);
    m_freqRow->setVisible(m_connected && !m_cloudView);
    m_frequency->setCurrentIndex(int(p.autoFrequency()));
    m_section->setVisible(m_connected);
    m_section->setText(m_cloudView ? s.bknCloudBackups() : s.bknDisasterTitle());

    // Rights and lock are handed over as plain values, so the tiles are built again on each
    // refresh, including when only a right or the lock has changed.
    RouterTileControls controls;
    controls.owner = m_s.rbac.isOwner();
    controls.canCreate = m_s.rbac.canAct(SystemPermission::canCreateBackups);
    controls.canDelete = m_s.rbac.canAct(SystemPermission::canDeleteBackups);
    controls.locked = locked;
    m_model->setTiles(routerBackupTiles(p.localBackups(), m_cloudView,
                                        [&p](std::int64_t id) { return p.cloudUploadStateFor(id); }, controls, s));
    const bool empty = m_model->rowCount() == 0;
    m_list->setVisible(m_connected && !empty);
    m_empty->setVisible(m_connected && empty);
    m_empty->setText(m_cloudView ? s.bkmNoDrive() : s.bkmEmpty());
    m_notConnected->setVisible(!m_connected);

    m_localBar->setVisible(m_connected && !m_cloudView);
    m_cloudBar->setVisible(m_connected && m_cloudView);
    // The lock turns off all three buttons. Beyond that, creating needs the right to create
    // backups, restoring from a file needs the owner, and syncing needs neither.
    m_create->setEnabled(!locked && controls.canCreate);
    m_restoreFile->setEnabled(!locked && controls.owner);
    m_sync->setEnabled(!locked);

    // A new router address (or the first one) loads its list, after the first frame.
    if (m_connected && !m_address.isEmpty() && m_address != m_loadedAddress) {
        // Remembered before the load starts, as a refresh() that runs while it is pending would
        // otherwise queue the same load again.
        m_loadedAddress = m_address;
        QPointer<MikrotikBackupCard> self = this;
        const QString address = m_address;
        QTimer::singleShot(0, this, [self, address] {
            if (self)
                detach(self->m_s.provider.loadLocalBackups(address));
        });
    } else if (!m_connected || m_address.isEmpty()) {
        // Forgetting the address lets the same router load again after a break: connected,
        // disconnected and connected again gives two loads, while repeated refreshes on one
        // connection give one.
        m_loadedAddress.clear();
    }
}

void MikrotikBackupCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    placeActionBar();
}

// Acts only when the orientation class changes. Turning the bar and hiding the subtitle cause a
// new layout, and the early return keeps resizes that follow from doing the work again.
void MikrotikBackupCard::placeActionBar()
{
    const bool landscape = AndroidUi::isPhoneLandscape(viewSize(this));
    if (landscape == m_phoneLandscape)
        return;
    m_phoneLandscape = landscape;
    m_localBarLayout->setDirection(landscape ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_subtitle->setVisible(!landscape);
}

// A tile's key is the record id as decimal text, so "42" becomes 42. The ok flag matters because
// toLongLong() returns 0 for text that is no number, which would then pass for an id. An unknown
// action does nothing.
void MikrotikBackupCard::onAction(const QString& key, const QString& action)
{
    bool ok = false;
    const std::int64_t id = key.toLongLong(&ok);
    if (!ok)
        return;
    if (action == QLatin1String("restore"))
        detach(restoreFlow(id));
    else if (action == QLatin1String("push"))
        detach(pushFlow(id));
    else if (action == QLatin1String("delete"))
        detach(deleteFlow(id));
}

QCoro::Task<void> MikrotikBackupCard::createFlow()
{
    if (isLocked() || !m_connected)
        co_return;
    QPointer<MikrotikBackupCard> self = this;
    // Copied before the first await, so the list that is loaded and the suggested name belong to
    // the same router even if a refresh() changes m_address meanwhile.
    const QString address = m_address;
    if (m_s.provider.localBackups().empty()) {
        co_await m_s.provider.loadLocalBackups(address);
        if (!self)
            co_return;
    }
    const std::optional<QString> name =
        co_await showBackupNameDialog(this, AppStrings::of(m_s.locale), defaultBackupName(address, clock().now()));
    // A cancelled dialog and a name made only of blanks both end here. Otherwise the blanks around
    // the name are dropped: "  site  " is saved as "site".
    if (!self || !name || name->trimmed().isEmpty())
        co_return;
    co_await m_s.provider.createBackup(connection(), name->trimmed(), BackupFileType::binary);
}

QCoro::Task<void> MikrotikBackupCard::restoreFlow(std::int64_t backupId)
{
    const RouterBackupRecord* found = row(backupId);
    if (isLocked() || !found)
        co_return;
    QPointer<MikrotikBackupCard> self = this;
    const bool yes = co_await showRouterRestoreConfirmDialog(this, AppStrings::of(m_s.locale), *found);
    // The lock is tested a second time because another operation or a reboot can begin while the
    // question is open.
    if (!self || !yes || isLocked())
        co_return;
    co_await m_s.provider.restoreBackup(connection(), backupId);
}

QCoro::Task<void> MikrotikBackupCard::restoreFromFileFlow()
{
    if (isLocked() || !m_s.filePicker)
        co_return;
    QPointer<MikrotikBackupCard> self = this;
    const AppStrings s = AppStrings::of(m_s.locale);
    const std::optional<PickedBackupFile> picked = co_await pickRouterBackupFile(*m_s.filePicker, s);
    if (!self || !picked)
        co_return;
    // Without a router the dialog gets no version at all, rather than the one in the fallback that
    // connection() returns.
    const std::optional<int> version =
        m_connected ? std::optional<int>(connection().routerOsVersion) : std::optional<int>();
    const bool yes = co_await showRouterFileRestoreConfirmDialog(this, s, picked->name, picked->bytes.size(), version);
    if (!self || !yes || isLocked())
        co_return;
    co_await m_s.provider.restoreFromFile(connection(), picked->bytes, picked->name);
}

QCoro::Task<void> MikrotikBackupCard::deleteFlow(std::int64_t backupId)
{
    const RouterBackupRecord* found = row(backupId);
    if (isLocked() || !found)
        co_return;
    QPointer<MikrotikBackupCard> self = this;
    // The name is copied because the record may be gone from the list by the time the question is
    // answered, and it is needed again for the approval below.
    const QString fileName = found->filename;
    const bool yes = co_await showRouterDeleteConfirmDialog(this, AppStrings::of(m_s.locale), fileName);
    if (!self || !yes)
        co_return;
    ApprovalContext context;
    context.strings = AppStrings::aprStrings(m_s.locale);
    context.messages = std::make_shared<FloatingApprovalMessages>();
    MikrotikBackupProvider* provider = &m_s.provider;
    // The deletion is passed to the approval service as a function instead of being called here,
    // together with the right it needs and a payload that for id 5 reads {"id":5}. The function
    // captures the provider and the id but not the card, so it does not depend on the card still
    // existing when it runs.
    co_await m_s.approvals.guard(
        std::move(context), ApprovalActions::deleteMikrotikBackup, fileName, nlohmann::ordered_json{{"id", backupId}},
        SystemPermission::canDeleteBackups,
        [provider, backupId]() -> QCoro::Task<void> { co_await provider->deleteLocalBackup(backupId); },
        AppStrings::aprStrings(m_s.locale).aprActDeleteMtBackup());
}

QCoro::Task<void> MikrotikBackupCard::pushFlow(std::int64_t backupId)
{
    const RouterBackupRecord* found = row(backupId);
    if (isLocked() || !found || !m_s.rbac.canAct(SystemPermission::canCreateBackups))
        co_return;
    QPointer<MikrotikBackupCard> self = this;
    // A full copy, since the upload can take a while and the list that found points into may be
    // replaced during it.
    const RouterBackupRecord record = *found;
    co_await m_s.provider.pushToCloud(record);
    if (!self)
        co_return;
    const AppStrings s = AppStrings::of(m_s.locale);
    // The outcome is read from the provider's upload state for this id. Idle and uploading are not
    // final results, so they show no message.
    switch (m_s.provider.cloudUploadStateFor(backupId)) {
    case DriveUploadState::success: flash(s.bkmPushed(), AppColors::success, 3000, "cloud_done"); break;
    case DriveUploadState::failed: flash(s.bkmUploadFailed(), AppColors::danger, 4000, "error"); break;
    case DriveUploadState::notConfigured: flash(s.bkmNotConfigured(), AppColors::backupAmber, 5000, "warning"); break;
    case DriveUploadState::idle:
    case DriveUploadState::uploading: break;
    }
}

QCoro::Task<void> MikrotikBackupCard::syncFlow()
{
    if (isLocked() || !m_connected)
        co_return;
    QPointer<MikrotikBackupCard> self = this;
    co_await m_s.provider.syncFromCloud(m_address);
    if (!self)
        co_return;
    const AppStrings s = AppStrings::of(m_s.locale);
    // An error ends the flow before the count is read. After that, a missing count is taken as 0
    // and gives the "nothing new" message, while a count of 3 reports three recovered backups.
    if (const std::optional<QString> error = m_s.provider.errorMessage()) {
        flash(*error, AppColors::danger, 5000, "error");
        co_return;
    }
    const int n = m_s.provider.lastSyncRecovered().value_or(0);
    if (n > 0)
        flash(s.bkmRecovered(n), AppColors::success, 4000, "cloud_done");
    else
        flash(s.bkmNoNew(), AppColors::neutral, 4000, "info");
}

}  // namespace kiv
