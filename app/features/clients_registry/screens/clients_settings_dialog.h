#pragma once
// The registry's settings: a dark header (title, close) over three tabs, Locations, Adjustments
// and Return Cards. It always opens on Locations; a tab's page is made when it is chosen and
// dropped when another is, so that what it held (a typed zone, a return under way) is gone.
// At most 850 × 680, inside the window.

#include <QDialog>

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace kiv {

class AppDatabase;
class ApprovalService;
class ClientsProvider;
class CodeSource;
class KivTabControllerSlicer;
class LocaleProvider;
class RbacProvider;

struct ClientsSettingsServices {
    ClientsProvider& clients;
    RbacProvider& rbac;
    LocaleProvider& locale;
    ApprovalService& approvals;
    AppDatabase& database;
    // Where the card scanner's codes come from; none: the barcode reader that types.
    std::function<CodeSource*(QWidget* dialog)> scannerCodes{};
};

class ClientsSettingsDialog : public QDialog {
    Q_OBJECT
public:
    enum Tab { locations, adjustments, returns, tabCount_ };

    ClientsSettingsDialog(ClientsSettingsServices services, QWidget* parent);

    int currentTab() const;
    void setCurrentTab(int tab);
    // The page of the tab shown now (the others are not made).
    QWidget* currentPage() const;
    KivTabControllerSlicer* tabStrip() const { return m_strip; }

private:
    void showTab(int tab);
    void applyTexts();

    ClientsSettingsServices m_services;
    QLabel* m_title;
    QToolButton* m_close;
    KivTabControllerSlicer* m_strip;
    QStackedWidget* m_pages;
    QWidget* m_page = nullptr;
};

QCoro::Task<void> showClientsSettingsDialog(QWidget* parent, ClientsSettingsServices services);

}  // namespace kiv
