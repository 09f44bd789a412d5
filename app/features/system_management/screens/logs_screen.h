#pragma once
// The forensic view of the audit trail on /system_logs: the rail, a header with the export, a
// command bar (search, severity, module, date range, clear), the four severity counts over the
// whole trail and the entries that pass the filters, newest first. It follows the users holder:
// an entry recorded anywhere in the console shows at once. It writes nothing.

#include "features/system_management/utils/audit_log_filter.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace kiv {

class AdminFilterDropdown;
class AuditLogListModel;
class ExportDropdownButton;
class GlassNavBar;
class LocaleProvider;
class Navigator;
class RbacProvider;
class VirtualizedLogsList;
class WrapLayout;

class LogsScreen : public QWidget {
    Q_OBJECT
public:
    LogsScreen(LocaleProvider& locale, RbacProvider& rbac, Navigator& navigator, QWidget* parent = nullptr);
    ~LogsScreen() override;

    const AuditLogFilter& filter() const { return m_filter; }
    void setFilter(AuditLogFilter filter);
    AuditLogListModel& model() const { return *m_model; }
    AuditSeverityCounts counts() const { return m_counts; }
    // The rows an export takes now, newest first.
    std::vector<QStringList> exportCells() const;
    ExportDropdownButton* exportButton() const { return m_export; }
    // Opens the date-range dialog; a picked range becomes the filter's.
    QCoro::Task<void> pickDateRange();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildCommandBar();
    QWidget* buildSummaryStrip();
    void refresh();
    void applyTexts();
    void relayout(bool force = false);
    void updateControls();

    LocaleProvider& m_locale;
    RbacProvider& m_rbac;
    AuditLogFilter m_filter;
    AuditSeverityCounts m_counts;
    AuditLogListModel* m_model;
    GlassNavBar* m_rail = nullptr;
    QWidget* m_headerWidget = nullptr;
    WrapLayout* m_summary = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_headerIcon = nullptr;
    ExportDropdownButton* m_export = nullptr;
    QBoxLayout* m_bar = nullptr;
    QLineEdit* m_search = nullptr;
    AdminFilterDropdown* m_severity = nullptr;
    AdminFilterDropdown* m_module = nullptr;
    QPushButton* m_date = nullptr;
    QPushButton* m_clear = nullptr;
    std::vector<QLabel*> m_chips;
    QLabel* m_total = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_empty = nullptr;
    VirtualizedLogsList* m_list = nullptr;
    bool m_mobile = false;
    bool m_phoneLandscape = false;
    bool m_layoutSet = false;
};

}  // namespace kiv
