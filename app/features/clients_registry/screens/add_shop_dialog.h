#pragma once
// Registers a new shop: name (required, not taken, case and surrounding blanks ignored),
// address, owner, phone, opening balance and, when custom zones exist, its zone. The entries go
// to ClientsProvider::addShop, which checks the right again; the new shop reaches the registry
// through the holder's watched shops. Escape closes it. Closed while saving, the shop is still
// stored but no message is shown.

#include <QCoro/QCoroTask>
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kiv {

class ClientsProvider;
class LocaleProvider;

class AddShopDialog : public QDialog {
    Q_OBJECT
public:
    AddShopDialog(ClientsProvider& clients, LocaleProvider& locale, QWidget* parent);

    bool isSaving() const { return m_saving; }
    QString nameError() const;
    // Runs the save (the "Save Shop" button).
    void save();

private:
    QCoro::Task<void> runSave();
    void applyTexts();
    void setNameError(const QString& error);

    ClientsProvider& m_clients;
    LocaleProvider& m_locale;
    bool m_saving = false;
    bool m_zoneShown = false;

    QLabel* m_title;
    QLineEdit* m_name;
    QLabel* m_nameLabel;
    QLabel* m_nameError;
    QLineEdit* m_address;
    QLabel* m_addressLabel;
    QLineEdit* m_owner;
    QLabel* m_ownerLabel;
    QLineEdit* m_phone;
    QLabel* m_phoneLabel;
    QLineEdit* m_balance;
    QLabel* m_balanceLabel;
    QComboBox* m_zone = nullptr;
    QLabel* m_zoneLabel = nullptr;
    QPushButton* m_cancel;
    QPushButton* m_saveButton;
};

// Opens the dialog; ends when it closes (true when a shop was saved).
QCoro::Task<std::optional<bool>> showAddShopDialog(QWidget* parent, ClientsProvider& clients, LocaleProvider& locale);

}  // namespace kiv
