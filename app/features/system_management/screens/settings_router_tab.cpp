/*
 * Builds a scrolling page of four cards: a way to the router connection page, the engine choice,
 * the hotspot address with its save button, and a way to the hotspot settings sheet. The address
 * is the one value this code saves itself: saveHotspotDns() checks it, writes it to the settings
 * provider, awaits the save and then lets the button show success for a while. Texts are set again
 * on a language change, and the cards move between one and two columns as the width changes.
 */
#include "settings_router_tab.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/routing/app_routes.h"
#include "core/theme/cleaner_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/system_management/screens/hotspot_settings_sheet.h"
#include "features/system_management/utils/router_cleaner_rules.h"
#include "providers/router_config_provider.h"
#include "providers/settings_provider.h"
#include "widgets/admin_section_card.h"
#include "widgets/floating_message.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"
#include "widgets/view_size.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace kiv {

namespace {

// The label's own style sheet wins over the page's QLabel colour rule, which is how these notes
// stay muted.
QLabel* mutedText()
{
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::css(AppColors::onDarkMuted)));
    return label;
}

// showSaveButton() repeats this style sheet to swap the fill colour, so a change to radius, weight
// or padding has to be made there too, or the save button will differ from the others.
QPushButton* fullButton(const QString& key, const QString& icon, const QColor& fill)
{
    auto* button = new QPushButton;
    button->setObjectName(key);
    button->setMinimumHeight(50);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(MaterialIcons::icon(icon, AppColors::onAccent));
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                         " font-weight: 700; padding: 0 14px; }")
                              .arg(AppColors::css(fill), AppColors::css(AppColors::onAccent)));
    return button;
}

}  // namespace

SettingsRouterTab::SettingsRouterTab(Holders holders, EngineRadioTile::Sources engineSources, QWidget* parent)
    : QWidget(parent), m_holders(holders)
{
    setObjectName(QStringLiteral("settings_router_tab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("router_tab_content"));
    m_content->setAttribute(Qt::WA_StyledBackground);
    m_content->setStyleSheet(QStringLiteral("#router_tab_content { background: %1; } QLabel { color: %2; }")
                                 .arg(AppColors::css(AppColors::darkSurface), AppColors::css(AppColors::onDarkSurface)));
    auto* column = new QVBoxLayout(m_content);
    m_grid = new QGridLayout;
    m_grid->setSpacing(20);
    column->addLayout(m_grid);
    column->addStretch();
    m_scroll->setWidget(m_content);

    // Connection.
    m_cards[0] = new AdminSectionCard(QString(), QStringLiteral("router"), AppColors::routerTabConnection);
    m_credNote = mutedText();
    m_cards[0]->addChild(m_credNote);
    m_openConnection = fullButton(QStringLiteral("settings_open_router_connection"), QStringLiteral("router"),
                                  AppColors::routerTabConnection);
    connect(m_openConnection, &QPushButton::clicked, this, [this] { m_holders.navigator.pushNamed(routes::routerConnection); });
    m_cards[0]->addChild(m_openConnection);

    // Engine.
    m_cards[1] = new AdminSectionCard(QString(), QStringLiteral("hub"), AppColors::routerTabEngine);
    m_engineDesc = mutedText();
    m_cards[1]->addChild(m_engineDesc);
    // A handler given by the caller is kept; otherwise refusals appear as a floating error for 7
    // seconds. This must be settled before engineSources is moved into the tile below.
    if (!engineSources.refuse)
        engineSources.refuse = [](const QString& text) {
            FloatingMessages::show({text, Toast::errorColor(), std::chrono::milliseconds(7000), QStringLiteral("error")});
        };
    m_engine = new EngineRadioTile(holders.settings, holders.locale, std::move(engineSources));
    m_cards[1]->addChild(m_engine);

    // Gateway.
    m_cards[2] = new AdminSectionCard(QString(), QStringLiteral("qr_code"), AppColors::routerTabGateway);
    m_gwDesc = mutedText();
    // Plain text keeps the line break and the login address pattern from applyTexts() as written,
    // with nothing read as markup.
    m_gwDesc->setTextFormat(Qt::PlainText);
    m_cards[2]->addChild(m_gwDesc);
    m_gwLabel = new QLabel;
    m_gwLabel->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 12px;"));
    m_cards[2]->addChild(m_gwLabel);
    m_gateway = new QLineEdit(holders.settings.settings().hotspotDns);
    m_gateway->setObjectName(QStringLiteral("router_gateway_field"));
    m_gateway->setPlaceholderText(QStringLiteral("192.168.88.1"));
    // A hint for on-screen keyboards, not a validator: other characters can still be typed or
    // pasted, so saveHotspotDns() does the real check.
    m_gateway->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    m_gateway->addAction(MaterialIcons::icon(QStringLiteral("lan"), AppColors::onDarkMuted), QLineEdit::LeadingPosition);
    m_gateway->setMinimumHeight(40);
    m_gwLabel->setBuddy(m_gateway);
    m_cards[2]->addChild(m_gateway);
    m_gwHelper = mutedText();
    m_cards[2]->addChild(m_gwHelper);
    m_saveGateway = fullButton(QStringLiteral("router_save_gateway"), QStringLiteral("save"), AppColors::routerTabGateway);
    // The button and the Enter key start the same task; the m_saving flag keeps a second start
    // from overlapping the first.
    connect(m_saveGateway, &QPushButton::clicked, this, [this] { detach(saveHotspotDns()); });
    connect(m_gateway, &QLineEdit::returnPressed, this, [this] { detach(saveHotspotDns()); });
    m_cards[2]->addChild(m_saveGateway);

    // Hotspot settings.
    m_cards[3] = new AdminSectionCard(QString(), QStringLiteral("settings_ethernet"), AppColors::routerTabHotspot);
    m_hsDesc = mutedText();
    m_cards[3]->addChild(m_hsDesc);
    m_openHotspot = fullButton(QStringLiteral("router_open_hotspot"), QStringLiteral("tune"), AppColors::routerTabHotspot);
    connect(m_openHotspot, &QPushButton::clicked, this, [this] {
        detach(showHotspotSettingsSheet(this, m_holders.router, m_holders.rbac, m_holders.approvals, m_holders.locale));
    });
    m_cards[3]->addChild(m_openHotspot);
    for (AdminSectionCard* card : m_cards) {
        // Full-width buttons and notes: the children fill the card's width.
        card->body()->setAlignment(Qt::AlignTop);
        // Cards in one grid row share the height of the taller one. The stretch takes up the spare
        // room, so a shorter card keeps its children together at the top.
        card->body()->addStretch();
    }

    // Single shot, and start() on a running timer begins the interval anew, so a second save shows
    // its success for the full time.
    m_savedTimer.setSingleShot(true);
    m_savedTimer.setInterval(kSavedMs);
    connect(&m_savedTimer, &QTimer::timeout, this, [this] {
        m_saved = false;
        showSaveButton();
    });
    connect(&holders.locale, &LocaleProvider::changed, this, &SettingsRouterTab::applyTexts);
    connect(&holders.router, &RouterConfigProvider::changed, m_engine, &EngineRadioTile::refresh);
    applyTexts();
    relayout(true);
}

void SettingsRouterTab::applyTexts()
{
    const AppStrings s = AppStrings::of(m_holders.locale);
    m_cards[0]->setTitle(s.cfgRConnTitle());
    m_credNote->setText(s.cfgRCredNote());
    m_openConnection->setText(s.cfgROpenConn());
    m_cards[1]->setTitle(s.cfgREngineTitle());
    m_engineDesc->setText(s.cfgREngineDesc());
    m_cards[2]->setTitle(s.cfgRGwTitle());
    m_gwDesc->setText(s.cfgRGwDesc1() + QLatin1Char('\n') + s.cfgRGwDesc2() +
                      s.smLtrLocal(QStringLiteral("http://{IP}/login?username=PIN&password=PIN")));
    m_gwLabel->setText(s.cfgRGwLabel());
    m_gwHelper->setText(s.cfgRGwHelper());
    m_cards[3]->setTitle(s.cfgRHsTitle());
    m_hsDesc->setText(s.cfgRHsDesc());
    m_openHotspot->setText(s.cfgROpenHs());
    // The button's text depends on m_saved, so it is set there; a language change during the
    // success display keeps the tick.
    showSaveButton();
}

void SettingsRouterTab::showSaveButton()
{
    const AppStrings s = AppStrings::of(m_holders.locale);
    m_saveGateway->setText(m_saved ? s.cfgRSavedOk() : s.cfgRSaveGw());
    m_saveGateway->setIcon(MaterialIcons::icon(m_saved ? QStringLiteral("check") : QStringLiteral("save"), AppColors::onAccent));
    m_saveGateway->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                                " font-weight: 700; padding: 0 14px; }")
                                     .arg(AppColors::css(m_saved ? AppColors::routerTabGatewaySaved : AppColors::routerTabGateway),
                                          AppColors::css(AppColors::onAccent)));
}

// Stops early without a save on empty or refused input. Once it awaits, the tab may be destroyed,
// so no member is touched after that until self has been checked.
QCoro::Task<void> SettingsRouterTab::saveHotspotDns()
{
    const QString text = m_gateway->text().trimmed();
    // Both cases end silently: nothing to save, or a save still under way.
    if (text.isEmpty() || m_saving)
        co_return;
    const AppStrings s = AppStrings::of(m_holders.locale);
    // A broken address would go into every card's QR code.
    if (!RouterCleanerRules::acceptedGateway(text)) {
        FloatingMessages::show({s.cfgRGwInvalid(text), Toast::errorColor(), std::chrono::milliseconds(8000), QStringLiteral("error")});
        co_return;
    }
    // A warning and no more: the address is saved all the same.
    if (RouterCleanerRules::looksExternal(text))
        FloatingMessages::show({s.cfgRExternalWarn(text), Toast::errorColor(), std::chrono::milliseconds(8000), QStringLiteral("warning")});
    QPointer<SettingsRouterTab> self(this);
    // Set before the first suspension, since that is when another click or Enter can come in.
    m_saving = true;
    // saveAll() takes no value, so the new address must be in the provider before it runs.
    m_holders.settings.setHotspotDns(text);
    std::optional<QString> failure;
    try {
        co_await m_holders.settings.saveAll();
    } catch (const std::exception& e) {
        // The text is copied because the exception is gone after the handler; it is reported
        // below, once the tab is known to exist.
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // Cleared before the failure branch, so that a failed save can be tried again.
    m_saving = false;
    // Shows what the provider now holds, after a failure too, and replaces anything typed while
    // the save ran.
    m_gateway->setText(m_holders.settings.settings().hotspotDns);
    // A failure leaves m_saved and the button as they were, so success is not claimed.
    if (failure) {
        FloatingMessages::show({*failure, Toast::errorColor(), Toast::kDuration, QStringLiteral("error")});
        co_return;
    }
    m_saved = true;
    showSaveButton();
    m_savedTimer.start();
}

void SettingsRouterTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void SettingsRouterTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
}

// The page width less both margins decides the arrangement: 1000 wide gives 1000 - 2 * 24 = 952.
// The phone class is compared as well, because the margins, the notes and the engine tile depend
// on it even when the column count stays the same.
void SettingsRouterTab::relayout(bool force)
{
    const bool phone = AndroidUi::isPhone(viewSize(this));
    const int side = phone ? 12 : 24;
    const bool twoByTwo = RouterCleanerRules::routerCardsTwoByTwo(width() - 2 * side);
    if (!force && m_layoutSet && twoByTwo == m_twoByTwo && phone == m_phone)
        return;
    m_layoutSet = true;
    m_twoByTwo = twoByTwo;
    m_phone = phone;
    m_content->layout()->setContentsMargins(side, side, side, 96);
    for (AdminSectionCard* card : m_cards)
        m_grid->removeWidget(card);
    // Two by two, card 2 goes to row 1, column 0 and card 3 to row 1, column 1; in a single column
    // the index is the row.
    for (int i = 0; i < 4; ++i)
        m_grid->addWidget(m_cards[i], twoByTwo ? i / 2 : i, twoByTwo ? i % 2 : 0);
    m_grid->setColumnStretch(0, 1);
    // Without the reset to 0 the empty second column would go on claiming half the width after a
    // change to one column.
    m_grid->setColumnStretch(1, twoByTwo ? 1 : 0);
    // Phones drop the five explanatory notes to save height; titles, fields and buttons stay.
    for (QLabel* hint : {m_credNote, m_engineDesc, m_gwDesc, m_gwHelper, m_hsDesc})
        hint->setVisible(!phone);
    m_engine->setPhone(phone);
}

}  // namespace kiv
