/*
 * Offers two provisioning engines as radio buttons and switches the setting on a press. The dots
 * are not the state: refresh() derives them, the notes and the banner from the saved setting, the
 * router's detected version and the busy and phone flags. A press restores the dots and starts
 * trySwitch(), which locks the tile, awaits the settings provider, passes a refusal on and
 * refreshes again. Changes of the settings or the language lead to the same refresh().
 */
#include "engine_radio_tile.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/network/router_gateway.h"
#include "core/services/i_mikrotik_api_service.h"
#include "core/theme/cleaner_colors.h"
#include "core/utils/detach.h"
#include "providers/settings_provider.h"
#include "widgets/notice_banner.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

// These values are compared with the saved provisioningEngine and passed to
// setProvisioningEngine(), so they must stay equal to what the settings store.
const QString kUserManager = QStringLiteral("usermanager");
const QString kHotspot = QStringLiteral("hotspot");

}  // namespace

EngineRadioTile::EngineRadioTile(SettingsProvider& settings, LocaleProvider& locale, Sources sources, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_locale(locale), m_sources(std::move(sources))
{
    setObjectName(QStringLiteral("engine_radio_tile"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto tile = [&](const QString& title, const QString& key) {
        auto* radio = new QRadioButton(title);
        radio->setObjectName(key);
        // Auto-exclusive buttons would refuse to have the checked one unchecked by code, and
        // refresh() sets each dot on its own.
        radio->setAutoExclusive(false);
        radio->setStyleSheet(QStringLiteral("QRadioButton { color: %1; font-weight: 700; }").arg(AppColors::css(AppColors::onAccent)));
        column->addWidget(radio);
        auto* note = new QLabel;
        note->setWordWrap(true);
        note->setContentsMargins(26, 0, 0, 6);
        column->addWidget(note);
        return std::pair{radio, note};
    };
    std::tie(m_userManager, m_umNote) = tile(QStringLiteral("User Manager"), QStringLiteral("engine_usermanager"));
    std::tie(m_hotspot, m_hsNote) = tile(QStringLiteral("Local Hotspot"), QStringLiteral("engine_hotspot"));
    m_banner = new NoticeBanner;
    m_banner->setObjectName(QStringLiteral("engine_banner"));
    column->addWidget(m_banner);
    m_progress = new QProgressBar;
    // A range of 0 to 0 makes Qt show a moving busy bar without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    column->addWidget(m_progress);

    // A press never moves the dot itself: the shown engine follows the setting.
    for (const auto& [radio, engine] : {std::pair{m_userManager, kUserManager}, std::pair{m_hotspot, kHotspot}}) {
        // A copy for the lambda, since engine refers into the temporary list of this loop.
        const QString value = engine;
        connect(radio, &QRadioButton::clicked, this, [this, value] {
            // Qt has already toggled the pressed button by now; this puts the dots back before the
            // switch is tried.
            refresh();
            detach(trySwitch(value));
        });
    }
    connect(&m_settings, &SettingsProvider::changed, this, &EngineRadioTile::refresh);
    connect(&m_locale, &LocaleProvider::changed, this, &EngineRadioTile::refresh);
    refresh();
}

// True only for a detected version of 6. With no source, no API or no gateway it is false, so a
// router that is not connected leaves both engines open to choice.
bool EngineRadioTile::isV6Router() const
{
    const std::shared_ptr<IMikroTikApiService> api = m_sources.routerApi ? m_sources.routerApi() : nullptr;
    if (!api)
        return false;
    const std::shared_ptr<RouterGateway> gateway = api->gateway();
    return gateway && gateway->detectedVersion() == 6;
}

// On version 6 the hotspot is shown whatever is saved; the setting itself is not changed, and its
// value shows again once another router is connected and the tile refreshes.
QString EngineRadioTile::shownEngine() const { return isV6Router() ? kHotspot : m_settings.settings().provisioningEngine; }

void EngineRadioTile::setPhone(bool phone)
{
    if (phone == m_phone)
        return;
    m_phone = phone;
    refresh();
}

// Sets each part from scratch and starts nothing, so it can be run at any time, also in the middle
// of a switch.
void EngineRadioTile::refresh()
{
    const AppStrings s = AppStrings::of(m_locale);
    const bool v6 = isV6Router();
    const QString shown = shownEngine();
    m_userManager->setChecked(shown == kUserManager);
    m_hotspot->setChecked(shown == kHotspot);
    m_userManager->setEnabled(!m_busy && !v6);
    m_hotspot->setEnabled(!m_busy);
    if (v6) {
        m_umNote->setText(s.cfgRUmV6());
        m_umNote->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::css(AppColors::critical)));
    } else {
        m_umNote->setText(s.cfgRUmHint());
        m_umNote->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::css(AppColors::onDarkMuted)));
    }
    // A phone hides the hints to save room, but the note on version 6 stays, as it explains why
    // the button is disabled.
    m_umNote->setVisible(v6 || !m_phone);
    m_hsNote->setText(s.cfgRHsHint());
    m_hsNote->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::css(AppColors::onDarkMuted)));
    m_hsNote->setVisible(!m_phone);
    // The version 6 banner comes first and shows on phones too. The hotspot hint follows only on
    // wider screens; with User Manager shown there is no banner.
    if (v6) {
        m_banner->setNotice(AppColors::critical, QStringLiteral("lock"), s.cfgRV6Banner());
        m_banner->show();
    } else if (shown == kHotspot && !m_phone) {
        m_banner->setNotice(AppColors::warning, QStringLiteral("info"), s.cfgRHsInfo());
        m_banner->show();
    } else {
        m_banner->hide();
    }
    m_progress->setVisible(m_busy);
}

// Takes the engine by value, because the coroutine goes on after its caller has returned. A press
// during a running switch is dropped, not queued.
QCoro::Task<void> EngineRadioTile::trySwitch(QString engine)
{
    if (m_busy)
        co_return;
    QPointer<EngineRadioTile> self(this);
    m_busy = true;
    refresh();
    std::optional<QString> refusal;
    try {
        // The await yields a refusal text, or nothing if there is no objection.
        refusal = co_await m_settings.setProvisioningEngine(engine, m_sources.countActiveCards);
    } catch (...) {
        // The program's error handler reports it; the tile only frees itself.
        if (self) {
            m_busy = false;
            refresh();
        }
        throw;
    }
    // The tile may have been destroyed during the await; m_sources and the flags are members, so
    // nothing below may run then.
    if (!self)
        co_return;
    if (refusal && m_sources.refuse)
        m_sources.refuse(*refusal);
    m_busy = false;
    // Moves the dots to whatever the setting holds now, and unlocks the buttons.
    refresh();
}

}  // namespace kiv
