#pragma once
// The clean slate at the foot of the router cleaner tab: what the reset wipes, what it keeps,
// the owner-only note for everyone else, and the reset button (the owner's only, disabled while
// a reset runs) behind two dialogs, the second wanting the typed "RESET".

#include "features/system_management/widgets/settings_cleaner_panels.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;

namespace kiv {

class ClientsProvider;
class LocaleProvider;
class NoticeBanner;
class RbacProvider;
class VoucherProvider;

class CleanSlatePanel : public QWidget {
    Q_OBJECT
public:
    CleanSlatePanel(RbacProvider& rbac, VoucherProvider& vouchers, ClientsProvider& clients, LocaleProvider& locale,
                    QWidget* parent = nullptr);

    bool isWiping() const { return m_wiping; }
    QPushButton* resetButton() const { return m_button; }
    CleanerPanel* panel() const { return m_panel; }
    int wipeColumns() const { return m_columns; }
    bool ownerNoteShown() const;

    // Both dialogs, then the wipe.
    QCoro::Task<void> doReset();
    // The wipe itself, after the dialogs; the holder refuses anyone but the owner.
    QCoro::Task<void> wipe();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTexts();
    void refreshButton();
    void placeRows(bool force = false);

    RbacProvider& m_rbac;
    VoucherProvider& m_vouchers;
    ClientsProvider& m_clients;
    LocaleProvider& m_locale;
    CleanerPanel* m_panel = nullptr;
    QLabel* m_lead = nullptr;
    QGridLayout* m_grid = nullptr;
    std::vector<std::pair<QWidget*, QLabel*>> m_rows;
    NoticeBanner* m_preserved = nullptr;
    NoticeBanner* m_ownerNote = nullptr;
    QPushButton* m_button = nullptr;
    BusySpinner* m_spinner = nullptr;
    bool m_wiping = false;
    int m_columns = 0;
};

}  // namespace kiv
