#pragma once
// The choice of the provisioning engine on the router tab: User Manager or Local Hotspot, with
// their notes. A v6 router shows Local Hotspot (the setting stays as it is) and locks User
// Manager. A switch asks the settings holder, which refuses while cards are in stock; it is
// stored by the next "Save All".

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QRadioButton;

namespace kiv {

class IMikroTikApiService;
class LocaleProvider;
class NoticeBanner;
class SettingsProvider;

class EngineRadioTile : public QWidget {
    Q_OBJECT
public:
    struct Sources {
        // The locator's router session; none when it holds none.
        std::function<std::shared_ptr<IMikroTikApiService>()> routerApi;
        // The cards in stock or with a shop (status 0 or 1).
        std::function<QCoro::Task<int>()> countActiveCards;
        // A refusal, shown red for 7 s.
        std::function<void(const QString&)> refuse;
    };
    EngineRadioTile(SettingsProvider& settings, LocaleProvider& locale, Sources sources, QWidget* parent = nullptr);

    bool isV6Router() const;
    // The engine shown: "hotspot" on a v6 router, else the setting.
    QString shownEngine() const;
    bool isBusy() const { return m_busy; }
    QRadioButton* userManagerTile() const { return m_userManager; }
    QRadioButton* hotspotTile() const { return m_hotspot; }
    NoticeBanner* banner() const { return m_banner; }
    QLabel* userManagerNote() const { return m_umNote; }
    void setPhone(bool phone);

    QCoro::Task<void> trySwitch(QString engine);
    // Reads the router's version and the setting again.
    void refresh();

private:
    SettingsProvider& m_settings;
    LocaleProvider& m_locale;
    Sources m_sources;
    QRadioButton* m_userManager;
    QRadioButton* m_hotspot;
    QLabel* m_umNote;
    QLabel* m_hsNote;
    NoticeBanner* m_banner;
    QProgressBar* m_progress;
    bool m_busy = false;
    bool m_phone = false;
};

}  // namespace kiv
