#pragma once
// The question before an access point's radio restart: a light orange header with the title and
// the AP's name, a close cross, the AP's server and zone, Cancel and "Yes, Restart AP". A click
// outside does not close it; the cross, Cancel and Escape answer no.

#include "core/domain/fleet/modem_fleet_stat.h"

#include <QCoro/QCoroTask>
#include <QDialog>

class QPushButton;
class QToolButton;

namespace kiv {

class LocaleProvider;

class ApRestartConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ApRestartConfirmDialog(const ModemFleetStat& stat, LocaleProvider& locale, QWidget* parent = nullptr);
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* closeButton() const { return m_close; }

private:
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
    QToolButton* m_close = nullptr;
};

// True only when the confirm button was pressed.
QCoro::Task<bool> showApRestartConfirmDialog(QWidget* parent, ModemFleetStat stat, LocaleProvider& locale);

}  // namespace kiv
