/*
 * Computes a year's matrix, turns it into cells and paints them as a table inside a card that
 * scrolls sideways. The setters only store the year, shop and zones; matrixJob() captures them
 * with the registry's data, and showMatrix() builds the cells and hands them to the view.
 * refresh() runs both at once, while a caller may run the job elsewhere and show its result later.
 * The view keeps the fitted font of each cell between paints, so a repaint measures only what has
 * changed.
 */
#include "monthly_performance_matrix_widget.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/financial_center/services/financial_calculation_service.h"
#include "widgets/app_decorations.h"
#include "widgets/ui_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kiv {

MonthlyMatrixTableView::MonthlyMatrixTableView(bool phone, QWidget* parent) : QWidget(parent), m_phone(phone)
{
    setObjectName(QStringLiteral("matrix_table"));
    setMinimumWidth(int(MonthlyMatrixTable::kNaturalWidth));
    // Room for the heading and four rows, whatever the table holds: 38 + 4 × 44 = 214 on the
    // desktop, 34 + 4 × 40 = 194 on the phone.
    setFixedHeight(headingHeight() + 4 * rowHeight());
}

void MonthlyMatrixTableView::setTable(MatrixTable table)
{
    if (table == m_table)
        return;
    m_table = std::move(table);
    update();
}

// The cached font is reused while text and width are the same. A change of `font` is not noticed
// here: paintEvent() has to empty the cache for that. The returned reference points into `cell`
// and lasts as long as that entry.
const QFont& MonthlyMatrixTableView::fitted(FittedText& cell, const QString& text, const QFont& font, double width)
{
    if (cell.width == width && cell.text == text)
        return cell.font;
    // One line, scaled down to fit the column.
    cell.text = text;
    cell.width = width;
    cell.font = font;
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    // Scales by the ratio of widths, but not below 4 points: a 12 point text 80 wide in a column
    // of 60 gets 9 points. A font sized in pixels reports no positive point size and is left
    // alone.
    if (natural > width && natural > 0 && font.pointSizeF() > 0)
        cell.font.setPointSizeF(std::max(4.0, font.pointSizeF() * width / natural));
    return cell.font;
}

void MonthlyMatrixTableView::paintEvent(QPaintEvent*)
{
    // Nothing is painted before a table is set. The loops below rely on 15 headings, and on 14
    // cells in each row beside its label.
    if (m_table.heading.size() != 15)
        return;
    QPainter p(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto widths = MonthlyMatrixTable::columnWidths(width());
    // Column edges in reading order.
    std::array<QRectF, 15> columns;
    // Right to left, the columns are laid from the right edge: in a width of 1,200 a first column
    // of 100 spans 1,100 to 1,200 instead of 0 to 100.
    double x = rtl ? width() : 0;
    for (std::size_t i = 0; i < 15; ++i) {
        const double w = widths[i];
        columns[i] = QRectF(rtl ? x - w : x, 0, w, 0);
        x += rtl ? -w : w;
    }
    const auto cell = [&](std::size_t column, double top, double height) {
        QRectF r = columns[column];
        r.setTop(top);
        r.setHeight(height);
        return r;
    };
    const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
    const Qt::Alignment end = rtl ? Qt::AlignLeft : Qt::AlignRight;

    const QFont headingFont = uiFont(11, QFont::Bold, 0.6);
    const QFont bodyFont = uiFont(12, QFont::Medium);
    const std::size_t cells = 15 * (1 + m_table.rows.size());
    // A different font or number of rows discards all fitted entries, as their indexes or sizes no
    // longer hold. Four rows need 15 × 5 = 75 entries.
    if (headingFont != m_headingFont || bodyFont != m_bodyFont || m_fitted.size() != cells) {
        m_headingFont = headingFont;
        m_bodyFont = bodyFont;
        m_fitted.assign(cells, {});
    }
    const auto paintCell = [&](std::size_t index, const QRectF& box, const QString& text, Qt::Alignment align,
                               const QFont& font) {
        // The text is fitted to the width inside the padding, so a resized column is noticed by
        // fitted() through this width.
        const QRectF inner = box.adjusted(8, 0, -8, 0);
        p.setFont(fitted(m_fitted[index], text, font, inner.width()));
        m_text.drawText(p, inner, int(align | Qt::AlignVCenter), text);
    };
    p.fillRect(QRectF(0, 0, width(), headingHeight()), AppColors::matrixHeading);
    p.setPen(AppColors::onAccent);
    for (std::size_t i = 0; i < 15; ++i) {
        // Column 0 is the row's name, 1 to 12 are the months, and 13 and 14 the total and the
        // average.
        const Qt::Alignment align = i == 0 ? start : i <= 12 ? Qt::AlignHCenter : end;
        paintCell(i, cell(i, 0, headingHeight()), m_table.heading[qsizetype(i)], align, m_headingFont);
    }
    double top = headingHeight();
    for (std::size_t r = 0; r < m_table.rows.size(); ++r) {
        const MatrixRow& row = m_table.rows[r];
        const QRectF band(0, top, width(), rowHeight());
        p.fillRect(band, r % 2 == 1 ? AppColors::matrixRowAlternate : AppColors::surface);
        for (std::size_t i = 0; i < 15; ++i) {
            const QRectF box = cell(i, top, rowHeight());
            if (i == 0) {
                p.setPen(AppColors::matrixText);
                paintCell(15 * (r + 1), box, row.label, start, m_bodyFont);
                continue;
            }
            const MatrixCell& c = row.cells[i - 1];
            // The highlight has to be filled before the text, or it would cover it.
            if (c.highlighted)
                p.fillRect(box, AppColors::matrixHighlight);
            p.setPen(c.color.value_or(AppColors::matrixText));
            // The heading takes the first 15 entries, hence r + 1: column 3 of row 1 uses entry
            // 33.
            paintCell(15 * (r + 1) + i, box, c.text, end, m_bodyFont);
        }
        p.setPen(QPen(AppColors::matrixRowLine, 1));
        // Half a pixel up puts the line on the band's last pixel row, so the next band does not
        // paint over it.
        p.drawLine(QPointF(0, top + rowHeight() - 0.5), QPointF(width(), top + rowHeight() - 0.5));
        top += rowHeight();
    }
}

MonthlyPerformanceMatrixWidget::MonthlyPerformanceMatrixWidget(ClientsProvider& clients, LocaleProvider& locale,
                                                               bool phone, QWidget* parent)
    : QWidget(parent), m_clients(clients), m_locale(locale)
{
    setObjectName(QStringLiteral("monthly_performance_matrix"));
    const QMargins m = AppDecorations::cardMargins();
    auto* column = new QVBoxLayout(this);
    // paintEvent() draws the card inside the same margins; the extra pixel keeps the contents off
    // its edge.
    column->setContentsMargins(m.left() + 1, m.top() + 1, m.right() + 1, m.bottom() + 8);
    column->setSpacing(0);
    m_titleRow = new QHBoxLayout;
    m_titleRow->setContentsMargins(phone ? 12 : 20, phone ? 10 : 16, phone ? 12 : 20, phone ? 10 : 16);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("matrix_title"));
    m_title->setWordWrap(true);
    m_title->setFont(uiFont(phone ? 13.5 : 18, QFont::Bold));
    // Titled from the start: a card that gets its title with its first figures grows by the
    // title's line, moving and repainting the whole page below it.
    m_title->setText(AppStrings::of(m_locale).monthlyPerformanceMatrix());
    QPalette tp = m_title->palette();
    tp.setColor(QPalette::WindowText, AppColors::reportsCardTitle);
    m_title->setPalette(tp);
    m_titleRow->addWidget(m_title, 1);
    column->addLayout(m_titleRow);
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette lp = line->palette();
    QColor dividerColor = AppColors::neutral;
    dividerColor.setAlphaF(0.1);
    lp.setColor(QPalette::Window, dividerColor);
    line->setPalette(lp);
    column->addWidget(line);

    m_view = new MonthlyMatrixTableView(phone);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("matrix_scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The view grows with the card but not below its minimum width; under that, the sideways bar
    // appears.
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidget(m_view);
    // With the vertical bar switched off, the area must be as tall as the view or the last row
    // would be out of reach.
    m_scroll->setFixedHeight(m_view->height());
    // The sideways bar takes its own room only while the card is narrower than the table.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        m_scroll->setFixedHeight(m_view->height() + (max > 0 ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0));
    });
    column->addWidget(m_scroll);
}

void MonthlyPerformanceMatrixWidget::setTrailing(QWidget* trailing) { m_titleRow->addWidget(trailing, 0, Qt::AlignVCenter); }

// Computes on the calling thread and returns once the table is set.
void MonthlyPerformanceMatrixWidget::refresh() { showMatrix(matrixJob()()); }

std::function<MonthlyPerformanceMatrix()> MonthlyPerformanceMatrixWidget::matrixJob() const
{
    // A chosen shop takes precedence over the zones, and an empty zone set means no limit. With
    // both a shop and two zones set, the job gets the shop and no zones.
    std::optional<QSet<QString>> zones;
    if (!m_shopId && !m_zones.isEmpty())
        zones = m_zones;
    // The year, shop and zones are captured by value and `this` is not captured, so later setter
    // calls do not alter a job already made.
    return [index = m_clients.transactionIndex(), shops = m_clients.shops(), year = m_year, shopId = m_shopId,
            zones = std::move(zones)] {
        return FinancialCalculationService::getMonthlyPerformanceMatrix(*index, year, *shops, shopId, zones);
    };
}

// The column and row names become part of the table here, so after a change of language the matrix
// has to be shown again.
void MonthlyPerformanceMatrixWidget::showMatrix(const MonthlyPerformanceMatrix& matrix)
{
    const AppStrings s = AppStrings::of(m_locale);
    m_title->setText(s.monthlyPerformanceMatrix());
    m_view->setTable(MonthlyMatrixTable::build(matrix, {s.colMetric(), s.colMonthTotal(), s.colMonthAvg(), s.legendSales(),
                                                        s.legendCollected(), s.rowOutstandingBalance(), s.rowRatio()}));
}

void MonthlyPerformanceMatrixWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    AppDecorations::paintCardLarge(p, QRectF(rect()).marginsRemoved(AppDecorations::cardMargins()));
}

}  // namespace kiv
