#pragma once
// Assigns an access point to a zone of the shops registry with a detailed address of at most
// five words, stored as its alias; without zones in the registry it shows how to add them.
// Assign needs the right to act on the router (a user without it sees it disabled).

#include "core/domain/fleet/modem_fleet_stat.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kiv {

class LocaleProvider;
class ModemFleetService;

class ApLocationDialog : public QDialog {
    Q_OBJECT
public:
    // zones: the registry's zones without "No Location".
    ApLocationDialog(const ModemFleetStat& stat, bool hasRealZone, QStringList zones, bool mayAssign,
                     ModemFleetService& fleet, LocaleProvider& locale, std::function<void()> saved,
                     QWidget* parent = nullptr);

    QString selectedZone() const { return m_selected; }
    QComboBox* zoneBox() const { return m_zone; }
    QLineEdit* addressField() const { return m_address; }
    QLabel* wordCountLabel() const { return m_wordCount; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* noZonesNotice() const { return m_notice; }
    QPushButton* assignButton() const { return m_assign; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void validateDetail();
    void assign();

    ModemFleetStat m_stat;
    QStringList m_zones;
    bool m_mayAssign;
    ModemFleetService& m_fleet;
    LocaleProvider& m_locale;
    std::function<void()> m_saved;
    QString m_selected;
    QComboBox* m_zone = nullptr;
    QLineEdit* m_address = nullptr;
    QLabel* m_wordCount = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_notice = nullptr;
    QPushButton* m_assign = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Opens the dialog and returns at once; `saved` runs after a stored assignment.
ApLocationDialog* showApLocationDialog(QWidget* parent, const ModemFleetStat& stat, bool hasRealZone, QStringList zones,
                                       bool mayAssign, ModemFleetService& fleet, LocaleProvider& locale,
                                       std::function<void()> saved);

}  // namespace kiv
