#pragma once
// The live hotspot sessions that the fleet attributes to one access point, as a snapshot taken
// when the dialog opens: card (user name), MAC, IP, card type, session time, downloaded volume and
// live speed, as a table or, in the phone preview, as cards. A session's Action closes the dialog,
// then hands its user name to the caller (the jump to the users activity tab).

#include "core/domain/fleet/modem_fleet_stat.h"
#include "core/models/active_session.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kiv {

class LocaleProvider;
class ModemFleetService;
class VoucherProvider;

class ApConnectedUsersDialog : public QDialog {
    Q_OBJECT
public:
    struct Row {
        ActiveSession session;
        std::optional<QString> cardType;
    };
    ApConnectedUsersDialog(const ModemFleetStat& stat, std::vector<Row> rows, bool phone, LocaleProvider& locale,
                           QWidget* parent = nullptr);

    // The user name whose Action was pressed, once the dialog closed.
    std::optional<QString> chosen() const { return m_chosen; }
    const std::vector<Row>& rows() const { return m_rows; }

private:
    QWidget* tableRow(const Row& row, int index, const class AppStrings& s);
    QWidget* phoneCard(const Row& row, const AppStrings& s);
    QWidget* actionButton(const QString& username, bool compact, const AppStrings& s);

    std::vector<Row> m_rows;
    bool m_ar;
    std::optional<QString> m_chosen;
};

// Gathers the sessions, their stored cards and the template names, then (while the parent is
// still shown) opens the dialog and completes without waiting for it to close. `onUser` runs
// after the dialog closed through a session's Action.
QCoro::Task<void> showApConnectedUsersDialog(QWidget* parent, ModemFleetStat stat, std::function<void(QString)> onUser,
                                             ModemFleetService& fleet, VoucherProvider& vouchers, LocaleProvider& locale,
                                             bool phone);

}  // namespace kiv
