#pragma once
// The registry settings' zones tab: the custom zones (at most 5) in the order they were added,
// a field to add one and, per zone, a delete button that asks first and then goes through the
// approval guard (the owner deletes at once, a permitted user files a request). A zone list the
// preference store refuses to write shows its error in red here, and the typed name stays.

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace kiv {

class ApprovalService;
class ClientsProvider;
class LocaleProvider;
class RbacProvider;
class ZoneListModel;
class ZoneRowDelegate;

class LocationsTab : public QWidget {
    Q_OBJECT
public:
    LocationsTab(ClientsProvider& clients, RbacProvider& rbac, LocaleProvider& locale, ApprovalService& approvals,
                 QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QPushButton* addButton() const { return m_add; }
    QListView* list() const { return m_list; }
    ZoneRowDelegate* rowDelegate() const { return m_delegate; }
    ZoneListModel& model() const { return *m_model; }
    // The red error line's text; empty when hidden.
    QString errorText() const;
    // The add button and Enter in the field.
    void addLocation();
    // A row's delete button: asks, then goes through the guard.
    QCoro::Task<void> confirmDeleteZone(QString zone);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void applyTexts();
    void setError(const QString& text);
    QStringList shownZones() const;

    ClientsProvider& m_clients;
    RbacProvider& m_rbac;
    LocaleProvider& m_locale;
    ApprovalService& m_approvals;
    bool m_compact = false;

    QLabel* m_heading;
    QLabel* m_description;
    QLineEdit* m_name;
    QPushButton* m_add;
    QLabel* m_error;
    QListView* m_list;
    QLabel* m_empty;
    ZoneListModel* m_model;
    ZoneRowDelegate* m_delegate;
};

}  // namespace kiv
