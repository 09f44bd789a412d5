#include "my_app.h"

#include "core/locale/language_switch.h"
#include "core/locale/locale_provider.h"
#include "core/platform/connectivity_monitor.h"
#include "core/preview/device_preview.h"
#include "core/routing/app_routes.h"
#include "core/security/app_router.h"
#include "core/theme/app_theme.h"
#include "core/theme/font_warmup.h"
#include "core/lan_sync/lan_sync_client.h"
#include "core/update/app_update_prompt.h"
#include "core/utils/detach.h"
#include "providers/app_holders.h"
#include "screens/card_push_toaster.h"
#include "providers/provider_tree.h"
#include "providers/router_config_provider.h"
#include "widgets/back_shortcuts.h"
#include "widgets/device_preview_shell.h"
#include "widgets/lan_sync_banner_host.h"
#include "widgets/navigator.h"
#include "widgets/offline_banner_host.h"
#include "widgets/root_window_presenter.h"
#include "widgets/toast.h"

#include <QApplication>
#include <QPointer>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace kiv {

MyApp::MyApp(AppServices services, QWidget* parent) : MyApp(std::move(services), Options{}, parent) {}

MyApp::MyApp(AppServices services, Options options, QWidget* parent) : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("my_app"));
    setWindowTitle(QStringLiteral("Kiv"));
    m_tree = new ProviderTree(this);
    declareAppHolders(*m_tree);
    LocaleProvider& locale = m_tree->read<LocaleProvider>();
    m_languageSwitch = new LanguageSwitch(locale, this);
    m_tree->build();

    applyTheme();
    applyLocale();
    connect(&locale, &LocaleProvider::changed, this, &MyApp::applyLocale);

    m_connectivity = options.connectivity ? std::move(options.connectivity)
                                          : std::make_unique<NetworkInformationMonitor>();
    // Made before the pages, which hand their messages to it; it raises itself when it shows one.
    m_toast = new Toast(this);
    m_navigator = new Navigator(&m_services.errors);
    m_navigator->setRoutes(appRouteTable({*m_tree, m_services, *m_navigator, *m_toast}, std::move(options.homeChain)));
    m_navigator->setGuard([](const QString& route) {
        return AppRouter::canAccess(route) ? route : routes::accessDenied;
    });

    new BackShortcuts(*m_navigator, [&locale] { return locale.isRTL(); }, this);

    // App-wide dialogs (the update offer, the LAN link sheet) open over this window.
    m_rootWindow = new RootWindowPresenter(m_navigator, this);
    m_services.updatePrompt.setPresenter(m_rootWindow);
    // A phone's sync cycles ask for the update check and relay the PC's router telemetry.
    RouterConfigProvider& router = m_tree->read<RouterConfigProvider>();
    AppUpdatePrompt& prompt = m_services.updatePrompt;
    m_services.lanSync.setHooks({
        .updateCheck = [&prompt](std::optional<QString> pcAddress) { detach(prompt.maybeCheck(std::move(pcAddress))); },
        .resetUpdateThrottle = [&prompt] { prompt.resetThrottle(); },
        .applyRelayedTelemetry = [&router](std::optional<nlohmann::ordered_json> telemetry) {
            router.applyRelayedTelemetry(std::move(telemetry));
        },
        .clearRelayedTelemetry = [&router] { router.clearRelayedTelemetry(); },
    });

    QWidget* content = new LanSyncBannerHost(new OfflineBannerHost(*m_connectivity, m_navigator), &m_services.lanSync, m_rootWindow);
    if (DevicePreview::isPreviewMode())
        content = new DevicePreviewShell(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);

    // Messages that widgets hand over without knowing the root view float here.
    m_previousPresenter = FloatingMessages::setPresenter([toast = QPointer<Toast>(m_toast)](const FloatingMessage& message) {
        if (toast)
            toast->showMessage(message);
    });
    // A push of cards that no page shows floats here.
    new CardPushToaster(locale, m_services.cardPush, this);
    m_navigator->pushNamed(routes::home);
    // The faces the home page did not use are opened while the console waits for its user.
    warmFontsWhenIdle(this);
}

MyApp::~MyApp()
{
    FloatingMessages::setPresenter(std::move(m_previousPresenter));
    // The hooks and the presenter name this view's holders and window.
    m_services.lanSync.setHooks({});
    if (m_services.updatePrompt.presenter() == m_rootWindow)
        m_services.updatePrompt.setPresenter(nullptr);
    // Pages and wrappers first: they hold references to the holders and the monitor.
    delete layout();
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    delete m_languageSwitch;
    delete m_tree;
}

void MyApp::applyTheme()
{
    AppTheme::registerFonts();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(AppTheme::palette());
    // Fonts propagate as without a stylesheet: a rule sets only what it names (a size, a weight),
    // so the family still follows the application font when the language switches.
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
    const QString sheet = AppTheme::styleSheet();
    if (qApp->styleSheet() != sheet)
        qApp->setStyleSheet(sheet);
}

void MyApp::applyLocale()
{
    // Direction and Qt's own texts follow through the language switch; the theme changes only
    // its font. Set on the root view as well: Qt tells existing widgets of a new application font
    // only once its event loop has started; the root view's children follow their parent always.
    const QFont font = AppTheme::font(m_tree->read<LocaleProvider>().isRTL());
    QApplication::setFont(font);
    setFont(font);
}

}  // namespace kiv
