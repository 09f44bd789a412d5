/*
 * Builds the console page: a navigation rail on the left, and beside it a header above the vending
 * tab, which takes the remaining height. The constructor repacks the services for the tab's state
 * and adds a factory that makes the card production service when called. Afterwards a language
 * change refills the header's labels, and a resize picks the upright or sideways header. Both need
 * the header's widgets, so buildHeader runs before either.
 */
#include "online_vending_screen.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/repositories/local_data_repository.h"
#include "core/theme/app_colors.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/cards/data/voucher_provider.h"
#include "features/cards/services/production_engine_service.h"
#include "features/cards/services/session_card_router.h"
#include "features/vending/screens/online_vending_tab.h"
#include "features/vending/widgets/online_card_frame.h"
#include "providers/router_config_provider.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/view_size.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>

namespace kiv {

OnlineVendingScreen::OnlineVendingScreen(Services services, QWidget* parent) : QWidget(parent), m_locale(services.locale)
{
    setObjectName(QStringLiteral("online_vending_screen"));
    // A QWidget subclass paints a style sheet background only with this attribute; the object name
    // in the selector keeps the colour from spreading to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#online_vending_screen { background: %1; }").arg(AppColors::vendingPage.name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_rail = new GlassNavBar(services.navigator, services.locale, NavPillar::system);
    m_rail->setObjectName(QStringLiteral("ov_nav_rail"));
    row->addWidget(m_rail);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addLayout(column, 1);
    column->addWidget(buildHeader());

    // The same construction as the cards hub's, at the first run.
    QPointer<RouterConfigProvider> router = services.router;
    // The factory can run after the constructor has returned and its services argument is gone, so
    // it captures pointers to the providers themselves. These two are plain pointers and must
    // outlive the factory, while the router is a QPointer that becomes null when its provider is
    // destroyed.
    VoucherProvider* vouchers = &services.vouchers;
    RbacProvider* rbac = &services.rbac;
    std::shared_ptr<LocalDataRepository> repository = services.repository;
    OnlineVendingTabState::Services state{services.repository, services.engine,  services.daemon, services.finances,
                                          services.vouchers,   services.rbac,    services.locale,
                                          [router, vouchers, rbac, repository] {
                                              // The session is looked up when the factory runs;
                                              // with no router provider the card router is built
                                              // over null.
                                              MikroTikApiService* session = router ? router->apiService() : nullptr;
                                              return std::make_shared<ProductionEngineService>(
                                                  std::make_shared<SessionCardRouter>(session), vouchers,
                                                  [rbac](SystemPermission p) { return rbac->canAct(p); }, repository);
                                          }};
    m_tab = new OnlineVendingTab(std::move(state));
    column->addWidget(m_tab, 1);
    connect(&m_locale, &LocaleProvider::changed, this, &OnlineVendingScreen::applyTexts);
    // The signal reports later changes only, so the first texts are set by hand.
    applyTexts();
    relayout();
}

// The labels stay empty here: applyTexts fills them, and relayout gives the title its style,
// because its font size depends on the orientation.
QWidget* OnlineVendingScreen::buildHeader()
{
    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("ov_header"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    m_header->setStyleSheet(QStringLiteral("#ov_header { background: %1; border-bottom: 1px solid %2; }")
                                .arg(AppColors::surface.name(), AppColors::outline.name()));
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(24, 14, 24, 14);
    row->setSpacing(12);
    m_headerTile = onlineIconTile(QStringLiteral("storefront"), AppColors::cardsAccent, 0.10, 44, 12);
    row->addWidget(m_headerTile);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("ov_title"));
    m_subtitle = new QLabel;
    m_subtitle->setObjectName(QStringLiteral("ov_subtitle"));
    m_subtitle->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(AppColors::onSurfaceMuted.name()));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    row->addLayout(titles, 1);
    return m_header;
}

void OnlineVendingScreen::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_title->setText(s.smModVending());
    m_subtitle->setText(s.smModVendingSub());
}

void OnlineVendingScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void OnlineVendingScreen::relayout()
{
    // A phone held sideways: a smaller bar without the subtitle.
    const bool landscape = AndroidUi::isPhoneLandscape(viewSize(this));
    // Nothing is restyled while the orientation stays the same. m_laidOut lets the first call
    // through: an upright start equals the default false of m_landscapePhone and would otherwise
    // leave the title unstyled.
    if (m_laidOut && landscape == m_landscapePhone)
        return;
    m_laidOut = true;
    m_landscapePhone = landscape;
    m_subtitle->setVisible(!landscape);
    m_headerTile->setFixedSize(landscape ? 32 : 44, landscape ? 32 : 44);
    // Tile and margins together take 44 + 14 + 14 = 72 pixels of height upright, and 32 + 6 + 6 =
    // 44 sideways.
    m_header->layout()->setContentsMargins(landscape ? 12 : 24, landscape ? 6 : 14, landscape ? 12 : 24, landscape ? 6 : 14);
    m_title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2px; font-weight: 700; }")
                               .arg(AppColors::onSurface.name())
                               .arg(landscape ? 15 : 18));
}

}  // namespace kiv
