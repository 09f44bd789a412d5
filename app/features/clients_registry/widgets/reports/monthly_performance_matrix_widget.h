#pragma once
// The "Monthly Performance Matrix" card: for one year, the shops' sales, collections,
// outstanding balance and collection rate month by month with the year's total and monthly
// average, for every shop, the shops of some zones, or one shop. The figures come from the
// matrix of the financial calculations over the registry's ledger index; the cells from
// MonthlyMatrixTable. The table is painted, each cell on one line scaled down to fit; narrower
// than 1,116 it scrolls sideways, wider it stretches every column alike.

#include "features/clients_registry/utils/monthly_matrix_table.h"
#include "widgets/text_layout_cache.h"

#include <QFont>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace kiv {

class ClientsProvider;
class LocaleProvider;

class MonthlyMatrixTableView : public QWidget {
    Q_OBJECT
public:
    MonthlyMatrixTableView(bool phone, QWidget* parent = nullptr);
    void setTable(MatrixTable table);
    const MatrixTable& table() const { return m_table; }
    int headingHeight() const { return m_phone ? 34 : 38; }
    int rowHeight() const { return m_phone ? 40 : 44; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A cell's text in the font that fits it: measured (and the smaller face found) once per
    // text, font and column width, not on every paint.
    struct FittedText {
        QString text;
        QFont font;
        double width = -1;
    };
    static const QFont& fitted(FittedText& cell, const QString& text, const QFont& font, double width);

    bool m_phone;
    MatrixTable m_table;
    // What the cells were fitted for; a new application font (the language's) refits them all.
    QFont m_headingFont, m_bodyFont;
    // The heading's 15, then 15 per row.
    std::vector<FittedText> m_fitted;
    // Their texts laid out in those fonts.
    TextLayoutCache m_text;
};

class MonthlyPerformanceMatrixWidget : public QWidget {
    Q_OBJECT
public:
    MonthlyPerformanceMatrixWidget(ClientsProvider& clients, LocaleProvider& locale, bool phone,
                                   QWidget* parent = nullptr);

    // What to show; refresh() computes it.
    void setYear(int year) { m_year = year; }
    void setShop(std::optional<QString> shopId) { m_shopId = std::move(shopId); }
    void setAllowedLocations(QSet<QString> zones) { m_zones = std::move(zones); }
    // At the end of the title line (the zone filter button).
    void setTrailing(QWidget* trailing);
    // One matrix from the registry's index, then the table's cells.
    void refresh();
    // The same in two steps: the matrix of what is set, over the registry's index and shops as
    // they are now (a job for a worker: it holds its own inputs), then its cells.
    std::function<MonthlyPerformanceMatrix()> matrixJob() const;
    void showMatrix(const MonthlyPerformanceMatrix& matrix);

    const MatrixTable& table() const { return m_view->table(); }
    MonthlyMatrixTableView* tableView() const { return m_view; }
    QScrollArea* tableScroll() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ClientsProvider& m_clients;
    LocaleProvider& m_locale;
    int m_year = 0;
    std::optional<QString> m_shopId;
    QSet<QString> m_zones;
    QLabel* m_title;
    QHBoxLayout* m_titleRow;
    QScrollArea* m_scroll;
    MonthlyMatrixTableView* m_view;
};

}  // namespace kiv
