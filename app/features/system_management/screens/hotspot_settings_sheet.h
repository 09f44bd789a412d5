#pragma once
// The hotspot settings sheet: a modal bottom sheet, 80 % of the window high, with the router's
// IP bindings ("Infrastructure Bypass") and walled-garden entries ("Pre-Auth Domains") read live,
// added and deleted through HotspotSettingsSheetState. It stands alone: whoever opens it hands
// it the router holder, the users holder, the approval service and the language.

#include "core/locale/app_strings.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <memory>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace kiv {

class ApprovalMessageSink;
class ApprovalService;
class BusySpinner;
class HotspotEntryDelegate;
class HotspotSettingsSheetState;
class LocaleProvider;
class RbacProvider;
class RouterConfigProvider;

class HotspotSettingsSheet : public QDialog {
    Q_OBJECT
public:
    // `messages` none: the root window's floating messages.
    HotspotSettingsSheet(RouterConfigProvider& router, RbacProvider& rbac, ApprovalService& approvals,
                         LocaleProvider& locale, std::shared_ptr<ApprovalMessageSink> messages = nullptr,
                         QWidget* parent = nullptr);
    ~HotspotSettingsSheet() override;

    HotspotSettingsSheetState& state() const { return *m_state; }
    QTabWidget* tabs() const { return m_tabs; }
    // The parts of a tab: 0 bindings, 1 walled garden.
    QListView* list(int tab) const { return m_parts[tab].list; }
    HotspotEntryDelegate* delegate(int tab) const { return m_parts[tab].delegate; }
    QPushButton* addButton(int tab) const { return m_parts[tab].add; }
    QPushButton* refreshButton(int tab) const { return m_parts[tab].refresh; }
    QLabel* errorLabel(int tab) const { return m_parts[tab].error; }
    QLabel* emptyLabel(int tab) const { return m_parts[tab].empty; }
    BusySpinner* spinner(int tab) const { return m_parts[tab].spinner; }

    // What the buttons run.
    QCoro::Task<void> addEntry(int tab);
    QCoro::Task<void> editBinding(QString id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct TabParts {
        QLabel* caption = nullptr;
        QLabel* error = nullptr;
        QPushButton* refresh = nullptr;
        QWidget* errorBox = nullptr;
        BusySpinner* spinner = nullptr;
        QPushButton* add = nullptr;
        QStackedWidget* body = nullptr;
        QListView* list = nullptr;
        QLabel* empty = nullptr;
        HotspotEntryDelegate* delegate = nullptr;
    };
    QWidget* buildTab(int tab);
    void refresh();
    void placeAsSheet();

    AppStrings m_strings;
    std::unique_ptr<HotspotSettingsSheetState> m_state;
    QTabWidget* m_tabs = nullptr;
    QLabel* m_banner = nullptr;
    TabParts m_parts[2];
};

// Opens the sheet over `parent`'s window and waits until it closes.
QCoro::Task<void> showHotspotSettingsSheet(QWidget* parent, RouterConfigProvider& router, RbacProvider& rbac,
                                           ApprovalService& approvals, LocaleProvider& locale);

}  // namespace kiv
