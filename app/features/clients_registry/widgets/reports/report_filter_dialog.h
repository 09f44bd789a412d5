#pragma once
// The reports' filter dialog (card types or zones): its title, a checkable list over a copy of
// the caller's selection with "Select All" / "Deselect All" first, Cancel and Done. Done hands
// the copy back; Cancel, Escape or closing hand back nothing.

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QSet>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class QListView;
class QPushButton;

namespace kiv {

class FilterSelectionModel;
class LocaleProvider;

class ReportFilterDialog : public QDialog {
    Q_OBJECT
public:
    ReportFilterDialog(LocaleProvider& locale, QString title, QStringList labels, QSet<int> selected,
                       QWidget* parent = nullptr);

    FilterSelectionModel& selection() const { return *m_model; }
    QListView* list() const { return m_list; }
    QPushButton* doneButton() const { return m_done; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FilterSelectionModel* m_model;
    QListView* m_list;
    QPushButton* m_done;
    QPushButton* m_cancel;
};

// The positions ticked when Done was pressed; none otherwise.
QCoro::Task<std::optional<QSet<int>>> showReportFilterDialog(QWidget* parent, LocaleProvider& locale, QString title,
                                                             QStringList labels, QSet<int> selected);

// The dialog over card types (rows "<type> Card"): the types ticked when Done was pressed.
QCoro::Task<std::optional<QSet<std::int64_t>>> chooseCardTypes(QWidget* parent, LocaleProvider& locale, QString title,
                                                               std::vector<std::int64_t> offered,
                                                               QSet<std::int64_t> selected);

}  // namespace kiv
