#include "settings_screen.h"

#include "core/domain/accounts/system_permission.h"
#include "core/layout/screen_type.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/routing/app_routes.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/system_management/screens/settings_alerts_tab.h"
#include "providers/settings_provider.h"
#include "widgets/floating_message.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/kiv_tab_controller_slicer.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"
#include "widgets/view_size.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kiv {

namespace {

const QString kRouter = QStringLiteral("Router");
const QString kCleaner = QStringLiteral("Router Cleaner");
const QString kAlerts = QStringLiteral("Alerts");
constexpr int kCompactTitleWidth = 190;

QWidget* pageOf(const std::function<QWidget*()>& build, const QString& key)
{
    QWidget* page = build ? build() : nullptr;
    if (!page)
        page = new QWidget;
    if (page->objectName().isEmpty())
        page->setObjectName(key);
    return page;
}

}  // namespace

SettingsScreen::SettingsScreen(LocaleProvider& locale, RbacProvider& rbac, SettingsProvider& settings, Services services,
                               Navigator& navigator, QWidget* parent)
    : QWidget(parent), m_locale(locale), m_rbac(rbac), m_settings(settings)
{
    setObjectName(QStringLiteral("settings_screen"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);

    // The tab list is fixed for the life of the screen.
    if (m_rbac.can(SystemPermission::canAccessRouterAPI))
        m_tabs.push_back({kRouter, QStringLiteral("router")});
    if (m_rbac.can(SystemPermission::canDeleteInventory))
        m_tabs.push_back({kCleaner, QStringLiteral("cleaning_services")});
    m_tabs.push_back({kAlerts, QStringLiteral("notifications")});

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_rail = new GlassNavBar(navigator, locale, NavPillar::system);
    m_rail->setObjectName(QStringLiteral("settings_nav_rail"));
    row->addWidget(m_rail);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addLayout(column, 1);

    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("settings_header"));
    m_headerRow = new QHBoxLayout(m_header);
    m_headerRow->setSpacing(12);
    m_headerIcon = new QLabel;
    m_headerRow->addWidget(m_headerIcon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("settings_title"));
    m_title->setProperty("role", QStringLiteral("headlineSmall"));
    m_subtitle = new QLabel;
    m_subtitle->setObjectName(QStringLiteral("settings_subtitle"));
    m_subtitle->setProperty("role", QStringLiteral("bodyMedium"));
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    m_headerRow->addLayout(titles, 1);
    column->addWidget(m_header);

    std::vector<KivSlicerTabItem> items;
    const AppStrings s = AppStrings::of(m_locale);
    for (const TabConfig& tab : m_tabs)
        items.push_back({s.cfgHTab(tab.name), tab.icon});
    m_strip = new KivTabControllerSlicer(items, KivSlicerTheme::crimsonRed);
    m_strip->setObjectName(QStringLiteral("settings_tabs"));
    m_stripSlot = new QVBoxLayout;
    m_stripSlot->addWidget(m_strip);
    column->addLayout(m_stripSlot);

    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("settings_pages"));
    for (const TabConfig& tab : m_tabs) {
        if (tab.name == kRouter)
            m_pages->addWidget(pageOf(services.routerTab, QStringLiteral("settings_router_tab")));
        else if (tab.name == kCleaner)
            m_pages->addWidget(pageOf(services.cleanerTab, QStringLiteral("settings_cleaner_tab")));
        else
            m_pages->addWidget(new SettingsAlertsTab(m_locale, m_rbac, services.preferences, services.secrets,
                                                     services.powerState));
    }
    m_strip->bind(m_pages);
    column->addWidget(m_pages, 1);

    m_saveAll = new QPushButton(this);
    m_saveAll->setObjectName(QStringLiteral("settings_save_all"));
    m_saveAll->setProperty("variant", QStringLiteral("crimson"));
    m_saveAll->setMinimumHeight(44);
    m_saveAll->setCursor(Qt::PointingHandCursor);
    connect(m_saveAll, &QPushButton::clicked, this, [this] { detach(saveAll()); });

    connect(&m_locale, &LocaleProvider::changed, this, &SettingsScreen::applyTexts);
    applyTexts();
    relayout(true);
}

QStringList SettingsScreen::tabNames() const
{
    QStringList names;
    for (const TabConfig& tab : m_tabs)
        names << tab.name;
    return names;
}

void SettingsScreen::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_title->setText(s.cfgHTitle());
    m_subtitle->setText(s.cfgHSubtitle() + QStringLiteral(" \u2022 ") + m_rbac.activeUser().role.label);
    m_subtitle->setMaximumHeight(m_subtitle->fontMetrics().lineSpacing() * 2 + 2);
    m_saveAll->setText(m_saving ? s.cfgHSaving() : s.cfgHSaveAll());
    m_saveAll->setIcon(MaterialIcons::icon(m_saving ? QStringLiteral("hourglass_top") : QStringLiteral("save"), AppColors::onAccent));
    m_saveAll->adjustSize();
    relayout(true);
}

void SettingsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void SettingsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
}

void SettingsScreen::relayout(bool force)
{
    const QSizeF view = viewSize(this);
    const bool compact = AndroidUi::isPhoneLandscape(view);
    const bool mobile = screenTypeOf(this) == ScreenType::mobile;
    if (!m_layoutSet || compact != m_compact) {
        m_layoutSet = true;
        m_compact = compact;
        // The compact header holds the strip on its own line; the normal one has it below.
        m_stripSlot->removeWidget(m_strip);
        m_headerRow->removeWidget(m_strip);
        if (compact)
            m_headerRow->addWidget(m_strip, 1);
        else
            m_stripSlot->addWidget(m_strip);
        m_subtitle->setVisible(!compact);
    }
    Q_UNUSED(force);
    const int iconSize = compact ? 20 : 28;
    m_headerIcon->setPixmap(MaterialIcons::icon(QStringLiteral("tune"), AppColors::systemPillar).pixmap(iconSize, iconSize));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(compact ? 16 : (mobile ? 18 : 22));
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setMaximumWidth(compact ? kCompactTitleWidth : QWIDGETSIZE_MAX);
    const AppStrings s = AppStrings::of(m_locale);
    m_title->setText(compact ? m_title->fontMetrics().elidedText(s.cfgHTitle(), Qt::ElideRight, kCompactTitleWidth) : s.cfgHTitle());
    if (compact)
        m_header->layout()->setContentsMargins(12, 6, 12, 6);
    else if (mobile)
        m_header->layout()->setContentsMargins(16, 14, 16, 14);
    else
        m_header->layout()->setContentsMargins(32, 20, 32, 20);
    const int side = mobile ? 16 : 32;
    m_stripSlot->setContentsMargins(side, 0, side, 8);
    placeSaveButton();
}

void SettingsScreen::placeSaveButton()
{
    const QSize size = m_saveAll->sizeHint().expandedTo({120, 44});
    const int margin = 24;
    // At the bottom end: the left in a right-to-left page, whose rail stands on the right.
    const int x = layoutDirection() == Qt::RightToLeft ? margin : width() - size.width() - margin;
    m_saveAll->setGeometry(x, height() - size.height() - margin, size.width(), size.height());
    m_saveAll->raise();
}

QCoro::Task<void> SettingsScreen::saveAll()
{
    if (m_saving)
        co_return;
    QPointer<SettingsScreen> self(this);
    m_saving = true;
    m_saveAll->setEnabled(false);
    applyTexts();
    std::optional<QString> failure;
    try {
        co_await m_settings.saveAll();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Written or not, a screen that was left shows nothing.
    if (!self)
        co_return;
    m_saving = false;
    m_saveAll->setEnabled(true);
    applyTexts();
    const AppStrings s = AppStrings::of(m_locale);
    if (failure)
        FloatingMessages::show({*failure, Toast::errorColor(), Toast::kDuration, QStringLiteral("error")});
    else
        FloatingMessages::show({s.cfgHSaved(), Toast::successColor(), Toast::kDuration, QStringLiteral("check_circle")});
}

}  // namespace kiv
