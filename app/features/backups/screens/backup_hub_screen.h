#pragma once
// "Backup Center": the database backups (SettingsBackupTab) and the router's configuration
// backups (MikrotikBackupCard) on one page, side by side from 1,100 logical pixels of content
// width, else one at a time under a tab bar (the slicer on a phone preview). The header shows
// whether Google Drive is configured and opens the Drive connection dialog. The page's frame shows
// first; the two panels' bodies are built in the turns after it (isBuilt()).

#include "features/backups/utils/backup_hub_layout.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace kiv {

class DriveConnectionForm;
class ElidedLabel;
class RevealInTurns;
class GlassNavBar;
class GoogleDriveBackupService;
class KivTabControllerSlicer;
class SwipePager;
class LocaleProvider;
class Navigator;
class RbacProvider;

class BackupHubScreen : public QWidget {
    Q_OBJECT
public:
    struct Services {
        LocaleProvider& locale;
        RbacProvider& rbac;
        Navigator& navigator;
        std::shared_ptr<GoogleDriveBackupService> drive;
        std::function<std::shared_ptr<DriveConnectionForm>()> driveForm;
        // The two panels' bodies, built by the route (they take their own holders).
        std::function<QWidget*()> databaseTab;
        std::function<QWidget*()> routerCard;
    };
    explicit BackupHubScreen(Services services, QWidget* parent = nullptr);

    // The database tab and the router card are in their panels.
    bool isBuilt() const;
    const BackupHubLayout& currentLayout() const { return m_layout; }
    int currentTab() const;
    void setCurrentTab(int index);
    std::optional<bool> driveConfigured() const { return m_driveConfigured; }
    QPushButton* driveButton() const { return m_driveButton; }
    // The lasting banner that asks for a restart after a restore closed the database.
    void showRestartBanner(const QString& text);
    bool isRestartBannerShown() const;

    QCoro::Task<void> refreshDriveStatus();
    QCoro::Task<void> openDriveConnection();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildDatabasePanel();
    void buildDatabaseTab();
    void buildRouterCard();
    int panelMargin() const;
    void applyTexts();
    void relayout();
    void showDriveStatus();

    Services m_s;
    BackupHubLayout m_layout;
    bool m_layoutSet = false;
    std::optional<bool> m_driveConfigured;

    GlassNavBar* m_rail = nullptr;
    QWidget* m_header = nullptr;
    QBoxLayout* m_headerLayout = nullptr;
    QBoxLayout* m_titleRow = nullptr;
    QLabel* m_title = nullptr;
    ElidedLabel* m_subtitle = nullptr;
    QBoxLayout* m_titles = nullptr;
    QWidget* m_slicerHolder = nullptr;
    QPushButton* m_driveButton = nullptr;
    QLabel* m_driveText = nullptr;
    QLabel* m_driveDot = nullptr;
    QLabel* m_driveStatus = nullptr;
    QFrame* m_restartBanner = nullptr;
    QLabel* m_restartTitle = nullptr;
    QLabel* m_restartText = nullptr;
    QBoxLayout* m_body = nullptr;
    QTabBar* m_tabBar = nullptr;
    KivTabControllerSlicer* m_slicer = nullptr;
    QStackedWidget* m_tabs = nullptr;
    SwipePager* m_swipe = nullptr;
    QWidget* m_wide = nullptr;
    QBoxLayout* m_wideLayout = nullptr;
    QWidget* m_dbPanel = nullptr;
    QBoxLayout* m_dbColumn = nullptr;
    QLabel* m_dbTitle = nullptr;
    QLabel* m_dbSubtitle = nullptr;
    QWidget* m_routerPanel = nullptr;
    QWidget* m_routerCard = nullptr;
    // The last widget of the panels' bodies that Tab reaches, where the next body follows.
    QWidget* m_lastInChain = nullptr;
    RevealInTurns* m_parts = nullptr;
    std::array<QWidget*, 2> m_tabPages{};
    int m_current = 0;
};

}  // namespace kiv
