#pragma once
// The "Router" tab of the settings screen: four cards, two by two from 820 wide, else one
// column: the way to the router connection page, the provisioning engine, the hotspot login
// gateway that every card's QR code opens (refused in red when it would break that link; saved
// with all settings), and the way to the hotspot settings sheet.

#include "features/system_management/screens/engine_radio_tile.h"

#include <QCoro/QCoroTask>
#include <QTimer>
#include <QWidget>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace kiv {

class AdminSectionCard;
class ApprovalService;
class Navigator;
class RbacProvider;
class RouterConfigProvider;

class SettingsRouterTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSavedMs = 2000;
    struct Holders {
        SettingsProvider& settings;
        RouterConfigProvider& router;
        RbacProvider& rbac;
        ApprovalService& approvals;
        LocaleProvider& locale;
        Navigator& navigator;
    };
    SettingsRouterTab(Holders holders, EngineRadioTile::Sources engineSources, QWidget* parent = nullptr);

    QLineEdit* gatewayField() const { return m_gateway; }
    QPushButton* saveGatewayButton() const { return m_saveGateway; }
    QPushButton* openConnectionButton() const { return m_openConnection; }
    QPushButton* openHotspotButton() const { return m_openHotspot; }
    EngineRadioTile* engine() const { return m_engine; }
    bool isSaved() const { return m_saved; }
    bool isTwoByTwo() const { return m_twoByTwo; }
    bool isPhone() const { return m_phone; }

    QCoro::Task<void> saveHotspotDns();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyTexts();
    void relayout(bool force = false);
    void showSaveButton();

    Holders m_holders;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QGridLayout* m_grid = nullptr;
    AdminSectionCard* m_cards[4] = {};
    QLabel* m_credNote = nullptr;
    QPushButton* m_openConnection = nullptr;
    QLabel* m_engineDesc = nullptr;
    EngineRadioTile* m_engine = nullptr;
    QLabel* m_gwDesc = nullptr;
    QLabel* m_gwLabel = nullptr;
    QLineEdit* m_gateway = nullptr;
    QLabel* m_gwHelper = nullptr;
    QPushButton* m_saveGateway = nullptr;
    QLabel* m_hsDesc = nullptr;
    QPushButton* m_openHotspot = nullptr;
    QTimer m_savedTimer;
    bool m_saved = false;
    bool m_saving = false;
    bool m_twoByTwo = false;
    bool m_phone = false;
    bool m_layoutSet = false;
};

}  // namespace kiv
