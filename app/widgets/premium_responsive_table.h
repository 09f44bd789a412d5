#pragma once
// A titled table in a card: zebra rows, a dark heading row, horizontal scrolling with the
// scrollbar always shown, and "No data found." on an empty table. The rows live in a
// PremiumTableModel; updates are diffed by row key.

#include "core/layout/screen_type.h"
#include "core/models/premium_table_model.h"

#include <QFrame>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QLabel;
class QStackedLayout;
class QStyledItemDelegate;
class QTableView;
class QVBoxLayout;

namespace kiv {

class LocaleProvider;

class PremiumResponsiveTable : public QFrame {
    Q_OBJECT
public:
    explicit PremiumResponsiveTable(LocaleProvider& locale, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setColumns(const QStringList& columns);
    void setRows(std::vector<PremiumTableRow> rows);

    PremiumTableModel& model() { return *m_model; }
    // Shows another model's rows instead of the table's own (which setColumns and setRows fill),
    // keeping the table's look. The model outlives the table or is its child.
    void setSourceModel(QAbstractItemModel* model);
    // A column painted by its own delegate (badges, buttons, pills); the others keep the padded
    // text cells, which take the model's colour and alignment.
    void setColumnDelegate(int column, QAbstractItemDelegate* delegate);
    QTableView* view() const { return m_view; }

    static constexpr int kHeadingHeight = 56;
    static constexpr int kRowHeight = 64;
    static constexpr int kRowsShownAtLeast = 8;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTexts();
    void applyLayoutClass();
    void showEmptyOrTable();

    LocaleProvider& m_locale;
    PremiumTableModel* m_model;
    QAbstractItemModel* m_shown;
    QLabel* m_title;
    QLabel* m_empty;
    QTableView* m_view;
    QStyledItemDelegate* m_cells;
    QStackedLayout* m_body;
    std::optional<std::pair<ScreenType, bool>> m_layoutClass;
};

}  // namespace kiv
