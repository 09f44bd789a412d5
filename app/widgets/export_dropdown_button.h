#pragma once
// The "Export" menu button of the report screens: asks for CSV or Excel, exports what the
// screen shows at that moment through ExportEngineService and reports the outcome in a
// floating message. One export at a time per button: a choice while busy is ignored.

#include "services/export_table.h"

#include "core/theme/app_colors.h"
#include <QColor>
#include <QCoro/QCoroTask>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace kiv {

class LocaleProvider;

class ExportDropdownButton : public QPushButton {
    Q_OBJECT
public:
    using RowsCallback = std::function<ExportRows()>;

    ExportDropdownButton(LocaleProvider& locale, QString title, QStringList headers, RowsCallback rows,
                         std::optional<QColor> accentColor = std::nullopt, bool compact = false,
                         QWidget* parent = nullptr);

    static constexpr QColor kDefaultAccent = AppColors::exportAccent;
    static constexpr QColor kSuccessColor = AppColors::successBright;
    static constexpr QColor kFailureColor = AppColors::dangerBright;

    bool isBusy() const { return m_busy; }
    QAction* csvAction() const { return m_csv; }
    QAction* excelAction() const { return m_excel; }

    // A menu choice: ignored while an export of this button runs.
    void choose(ExportFormat format);

private:
    QCoro::Task<void> run(ExportFormat format);
    void setBusy(bool busy);
    void applyTexts();

    LocaleProvider& m_locale;
    QString m_title;
    QStringList m_headers;
    RowsCallback m_rows;
    QColor m_accent;
    bool m_compact;
    bool m_busy = false;
    QMenu* m_menu;
    QAction* m_csv;
    QAction* m_excel;
    QTimer m_spinner;
    int m_spinnerAngle = 0;
};

}  // namespace kiv
