#pragma once
// The hotspot sheet's two dialogs, 360 px wide: the pre-auth domain (domain, note) and the bypass
// rule (MAC address, device alias, static IP), new or filled from a row. "Save" checks the fields
// first: a refused field is named in the dialog, which stays open. The answers come trimmed, the
// MAC address in upper case with ":".

#include "core/locale/app_strings.h"
#include "features/system_management/models/hotspot_entry.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kiv {

struct WalledGardenInput {
    QString domain;
    QString note;
};

struct BypassRuleInput {
    QString mac;
    QString alias;
    QString staticIp;
};

class HotspotDomainDialog : public QDialog {
    Q_OBJECT
public:
    HotspotDomainDialog(const AppStrings& strings, QWidget* parent = nullptr);
    WalledGardenInput input() const;
    QLineEdit* domainField() const { return m_domain; }
    QLineEdit* noteField() const { return m_note; }
    QPushButton* saveButton() const { return m_save; }
    QString refusal() const;

private:
    void save();

    AppStrings m_strings;
    QLineEdit* m_domain;
    QLineEdit* m_note;
    QLabel* m_error;
    QPushButton* m_save;
};

class HotspotRuleDialog : public QDialog {
    Q_OBJECT
public:
    HotspotRuleDialog(const AppStrings& strings, const std::optional<HotspotEntry>& from, QWidget* parent = nullptr);
    BypassRuleInput input() const;
    QLineEdit* macField() const { return m_mac; }
    QLineEdit* aliasField() const { return m_alias; }
    QLineEdit* staticIpField() const { return m_ip; }
    QPushButton* saveButton() const { return m_save; }
    QString refusal() const;

private:
    void save();

    AppStrings m_strings;
    QLineEdit* m_mac;
    QLineEdit* m_alias;
    QLineEdit* m_ip;
    QLabel* m_error;
    QPushButton* m_save;
};

QCoro::Task<std::optional<WalledGardenInput>> showAddWalledDialog(QWidget* parent, AppStrings strings);
// `from`: the row of an edit; none for a new rule.
QCoro::Task<std::optional<BypassRuleInput>> showBindingDialog(QWidget* parent, AppStrings strings,
                                                             std::optional<HotspotEntry> from);

}  // namespace kiv
