/*
 * Paints the year's matrix as one table: a band of groups, a band of column labels, twelve month
 * rows, a thin bar, then totals and averages. A frozen view shows only the first column, the other
 * form all of them. setMatrix changes the content and setColumnWidths the size; paintEvent then
 * works downwards with a running y, placing cells through one function that also mirrors them for
 * right-to-left. Each cell's tone picks its background and ink. The height constants serve both
 * painting and totalHeight, so a new band has to go into both.
 */
#include "general_performance_matrix_view.h"

#include "core/theme/app_colors.h"
#include "widgets/ui_font.h"

#include <QPainter>
#include <QPainterPath>

#include <numeric>

namespace kiv {

namespace {

constexpr int kGroupHeight = 38;
constexpr int kLabelHeight = 50;
constexpr int kRowHeight = 34;
constexpr int kBarHeight = 3;
constexpr int kSumHeight = 38;
constexpr int kPad = 8;

// The group a column's header belongs to: month, income, dues, expenses, net.
int groupOf(int column)
{
    if (column == 0)
        return 0;
    // Columns 1 and 2 are groups of their own, so the column number is the group; 3 to 17 share
    // group 3 and whatever follows is group 4.
    if (column <= 2)
        return column;
    return column <= 17 ? 3 : 4;
}

// Draws text in the rect, shrunk to fit on one line.
void fitText(QPainter& p, const QRectF& rect, const QString& text, QFont font, Qt::Alignment align)
{
    QFontMetricsF m(font);
    // Too wide a text scales the font by the ratio of the widths: 120 in a rect of 80 turns 12
    // points into 8. It stops at 5 points, so a very long text can still be wider than its rect.
    // The font needs a point size, since pointSizeF gives -1 for one set in pixels.
    const double w = m.horizontalAdvance(text);
    if (w > rect.width() && w > 0)
        font.setPointSizeF(std::max(5.0, font.pointSizeF() * rect.width() / w));
    p.setFont(font);
    p.drawText(rect, int(align | Qt::AlignVCenter | Qt::TextSingleLine), text);
}

QFont sumFont(int column) { return uiFont(column == 0 ? 12.5 : 12, QFont::Bold); }

// The month column's inset in a summary row: half on a phone's narrow column, for the label's sake.
double sumLabelPad(double columnWidth) { return columnWidth < 100 ? kPad / 2 : kPad; }

// The month column's inner box in a summary row.
QSizeF sumLabelBox(double columnWidth)
{
    // A column of 90 leaves 90 - 2 × 4 = 82, one of 100 leaves 100 - 2 × 8 = 84. The width is at
    // least 1, so that fitLabel is not asked to fit a box of no width.
    return {std::max(1.0, columnWidth - 2 * sumLabelPad(columnWidth)), double(kSumHeight - 4)};
}

}  // namespace

GeneralPerformanceMatrixView::LabelFit GeneralPerformanceMatrixView::fitLabel(const QString& text, QFont font,
                                                                            QSizeF box)
{
    // The scale at which these lines fit the box, at most 1. Measured as drawn: an Arabic label
    // is set in a fallback font whose lines are taller than the primary font's.
    auto scaleOf = [&](const QStringList& lines) {
        const QSizeF size = QFontMetricsF(font)
                                .boundingRect(QRectF(0, 0, 1e6, 1e6), int(Qt::AlignLeft | Qt::AlignTop),
                                              lines.join(QLatin1Char('\n')))
                                .size();
        double scale = 1;
        if (size.width() > box.width() && size.width() > 0)
            scale = box.width() / size.width();
        // The tighter side wins: text of 100 by 40 in a box of 80 by 34 has ratios 0.8 and 0.85
        // and gets 0.8.
        if (size.height() > box.height() && size.height() > 0)
            scale = std::min(scale, box.height() / size.height());
        return scale;
    };
    QStringList best{text};
    double bestScale = scaleOf(best);
    // Two lines only when one would shrink noticeably; broken where the wider line is narrowest.
    if (bestScale < 0.9) {
        // Each space is tried as the one break and is itself dropped. A label without spaces keeps
        // its single line, and so does one for which no break gives a larger scale.
        for (qsizetype at = text.indexOf(QLatin1Char(' ')); at > 0; at = text.indexOf(QLatin1Char(' '), at + 1)) {
            const QStringList lines{text.left(at), text.mid(at + 1)};
            const double scale = scaleOf(lines);
            if (scale > bestScale) {
                best = lines;
                bestScale = scale;
            }
        }
    }
    // Shrinking the font shrinks every width with it; rounding can leave a hair over, so a little more.
    if (bestScale < 1)
        font.setPointSizeF(font.pointSizeF() * bestScale * 0.98);
    return {best, font};
}

GeneralPerformanceMatrixView::LabelFit GeneralPerformanceMatrixView::sumLabelFit(int row) const
{
    const PerformanceRow& cells = row == 0 ? m_matrix.totals : m_matrix.averages;
    return fitLabel(cells[0].text, sumFont(0), sumLabelBox(m_widths.empty() ? 0 : m_widths.front()));
}

// The view starts with the widths for false and 0, so it has a size before setColumnWidths is
// first called.
GeneralPerformanceMatrixView::GeneralPerformanceMatrixView(bool frozen, QWidget* parent)
    : QWidget(parent), m_frozen(frozen), m_widths(GeneralPerformanceMatrix::columnWidths(false, 0))
{
    setObjectName(frozen ? QStringLiteral("fa_matrix_frozen") : QStringLiteral("fa_matrix_grid"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GeneralPerformanceMatrixView::setMatrix(const GeneralPerformanceMatrix& matrix, Headers headers)
{
    m_matrix = matrix;
    m_headers = std::move(headers);
    // A repaint is enough: the height is fixed and the widths come separately through
    // setColumnWidths.
    update();
}

void GeneralPerformanceMatrixView::setColumnWidths(std::vector<double> widths)
{
    if (widths == m_widths)
        return;
    m_widths = std::move(widths);
    updateGeometry();
    // The view takes its new size itself, so it also follows when no layout manages it.
    resize(sizeHint());
    update();
}

double GeneralPerformanceMatrixView::totalWidth() const
{
    // A frozen view uses only the first width, so both forms can be given the same list.
    if (m_frozen)
        return m_widths.empty() ? 0 : m_widths.front();
    return std::accumulate(m_widths.begin(), m_widths.end(), 0.0);
}

int GeneralPerformanceMatrixView::totalHeight() const
{
    // Each month row carries a divider of 1 below it: 38 + 50 + 12 × 35 + 3 + 2 × 38 = 587.
    return kGroupHeight + kLabelHeight + 12 * (kRowHeight + 1) + kBarHeight + 2 * kSumHeight;
}

QSize GeneralPerformanceMatrixView::sizeHint() const { return {int(std::ceil(totalWidth())), totalHeight()}; }

QColor GeneralPerformanceMatrixView::backgroundOf(MatrixTone tone, int column, bool averages)
{
    const auto& row = averages ? AppColors::analyticsAveragesRow : AppColors::analyticsTotalsRow;
    switch (tone) {
    case MatrixTone::income: return AppColors::analyticsIncomeCell;
    case MatrixTone::dues: return AppColors::analyticsDuesCell;
    case MatrixTone::expense:
    case MatrixTone::expenseTotal: return AppColors::analyticsExpenseCell;
    // Gain and loss share a background in the month rows; inkOf tells them apart.
    case MatrixTone::netGain:
    case MatrixTone::netLoss: return AppColors::analyticsGainCell;
    case MatrixTone::sumLabel: return row[0];
    case MatrixTone::sumIncome: return row[1];
    case MatrixTone::sumDues: return row[2];
    case MatrixTone::sumType:
    case MatrixTone::sumTypeEmpty: return row[3];
    case MatrixTone::sumExpenses: return row[4];
    case MatrixTone::sumNetGain: return row[5];
    case MatrixTone::sumNetLoss: return row[6];
    default: break;
    }
    (void)column;
    // An invalid colour means no background of its own: the month rows then leave the stripe
    // visible.
    return QColor();
}

QColor GeneralPerformanceMatrixView::inkOf(MatrixTone tone, int column)
{
    (void)column;
    switch (tone) {
    case MatrixTone::monthName: return AppColors::analyticsMonthInk;
    case MatrixTone::empty: return AppColors::analyticsEmptyInk;
    case MatrixTone::income: return AppColors::analyticsIncomeInk;
    case MatrixTone::dues: return AppColors::analyticsDuesInk;
    case MatrixTone::expense:
    case MatrixTone::expenseTotal:
    case MatrixTone::netLoss: return AppColors::analyticsExpenseInk;
    case MatrixTone::netGain: return AppColors::analyticsGainInk;
    case MatrixTone::sumTypeEmpty: return AppColors::analyticsOnDarkDim;
    default: return AppColors::analyticsOnDark;
    }
}

void GeneralPerformanceMatrixView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double full = totalWidth();
    const int columns = m_frozen ? 1 : kMatrixColumns;
    // Column k's left edge in reading order, mirrored in Arabic.
    std::vector<double> lefts(std::size_t(columns) + 1, 0);
    // A running sum of the widths: 60, 40, 40 gives the edges 0, 60, 100, 140. m_widths is indexed
    // unchecked, so it needs an entry for every column drawn.
    for (int c = 0; c < columns; ++c)
        lefts[std::size_t(c) + 1] = lefts[std::size_t(c)] + m_widths[std::size_t(c)];
    auto cellRect = [&](int c, double top, double height) {
        const double left = lefts[std::size_t(c)];
        const double w = m_widths[std::size_t(c)];
        // With a full width of 300, a first column of 60 goes to x = 0, or to 240 when mirrored.
        return rtl ? QRectF(full - left - w, top, w, height) : QRectF(left, top, w, height);
    };
    const Qt::Alignment start = Qt::AlignLeft;  // with the painter's direction, start edge
    const Qt::Alignment end = Qt::AlignRight;
    p.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    QPainterPath clip;
    // Clipping to a rounded shape cuts the corners of everything painted after it; the frozen
    // column stays square.
    clip.addRoundedRect(QRectF(0, 0, full, totalHeight()), m_frozen ? 0 : 6, m_frozen ? 0 : 6);
    p.setClipPath(clip);
    p.fillRect(rect(), AppColors::surface);

    // The group band.
    double y = 0;
    const QFont groupFont = uiFont(11.5, QFont::Bold);
    for (int g = 0; g < 5; ++g) {
        // -1 stands for no column found yet. A frozen view has only column 0, so groups 1 to 4 are
        // skipped there.
        double left = -1;
        double right = 0;
        for (int c = 0; c < columns; ++c)
            if (groupOf(c) == g) {
                const QRectF r = cellRect(c, y, kGroupHeight);
                left = left < 0 ? r.left() : std::min(left, r.left());
                right = std::max(right, r.right());
            }
        if (left < 0)
            continue;
        const QRectF r(left, y, right - left, kGroupHeight);
        p.fillRect(r, AppColors::analyticsGroupBackground[std::size_t(g)]);
        p.setPen(AppColors::analyticsGroupText[std::size_t(g)]);
        p.setFont(groupFont);
        const QString text = g == 1   ? m_headers.incomeGroup
                             : g == 2 ? m_headers.duesGroup
                             : g == 3 ? m_headers.expensesGroup
                             : g == 4 ? m_headers.netGroup
                                      : QString();
        p.drawText(r.adjusted(4, 2, -4, -2), Qt::AlignCenter | Qt::TextWordWrap, text);
        // The line sits at the group's trailing edge, which is the left one when mirrored; the
        // last group needs none.
        if (g < 4 && !m_frozen) {
            p.setPen(QPen(AppColors::analyticsOnDarkDim, 1));
            const double edge = rtl ? r.left() : r.right();
            p.drawLine(QPointF(edge, r.top()), QPointF(edge, r.bottom()));
        }
    }
    y += kGroupHeight;

    // The column labels on the dark band.
    p.fillRect(QRectF(0, y, full, kLabelHeight), AppColors::analyticsDark);
    const QFont labelFont = uiFont(10.5, QFont::Bold);
    p.setFont(labelFont);
    for (int c = 0; c < columns; ++c) {
        const QRectF r = cellRect(c, y, kLabelHeight).adjusted(3, 2, -3, -2);
        // labels leaves out the month, so column c reads entry c - 1; a list that is too short
        // leaves the cell blank.
        const QString text = c == 0 ? m_headers.month
                                    : (c - 1 < m_headers.labels.size() ? m_headers.labels.at(c - 1) : QString());
        p.setPen(c == 0 ? AppColors::analyticsOnDark : AppColors::analyticsGroupText[std::size_t(groupOf(c))]);
        p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, text);
    }
    y += kLabelHeight;

    // The month rows.
    const QFont figureFont = uiFont(12, QFont::Normal);
    QFont boldFigure = uiFont(12, QFont::Bold);
    for (int m = 0; m < 12; ++m) {
        const QRectF band(0, y, full, kRowHeight);
        p.fillRect(band, m % 2 == 1 ? AppColors::analyticsStripe : AppColors::surface);
        for (int c = 0; c < columns; ++c) {
            const PerformanceCell& cell = m_matrix.months[std::size_t(m)][std::size_t(c)];
            const QRectF r = cellRect(c, y, kRowHeight);
            // The cell colour goes over the stripe, so the band has to be filled first.
            const QColor bg = backgroundOf(cell.tone, c, false);
            if (bg.isValid())
                p.fillRect(r, bg);
            p.setPen(inkOf(cell.tone, c));
            const bool bold = cell.tone == MatrixTone::income || cell.tone == MatrixTone::dues ||
                              cell.tone == MatrixTone::expenseTotal || cell.tone == MatrixTone::netGain ||
                              cell.tone == MatrixTone::netLoss;
            fitText(p, r.adjusted(kPad, 0, -kPad, 0), cell.text, bold ? boldFigure : figureFont, c == 0 ? start : end);
        }
        y += kRowHeight;
        p.fillRect(QRectF(0, y, full, 1), AppColors::analyticsDivider);
        y += 1;
    }
    p.fillRect(QRectF(0, y, full, kBarHeight), AppColors::analyticsYearBar);
    y += kBarHeight;

    // The totals and the averages.
    for (int s = 0; s < 2; ++s) {
        const PerformanceRow& row = s == 0 ? m_matrix.totals : m_matrix.averages;
        for (int c = 0; c < columns; ++c) {
            const PerformanceCell& cell = row[std::size_t(c)];
            const QRectF r = cellRect(c, y, kSumHeight);
            p.fillRect(r, backgroundOf(cell.tone, c, s == 1));
            p.setPen(inkOf(cell.tone, c));
            if (c == 0) {
                // The row's name may take two lines in a narrow month column.
                const LabelFit fit = sumLabelFit(s);
                p.setFont(fit.font);
                // The same inset as in sumLabelBox, so the fitted text is drawn in the width it
                // was measured for.
                const double pad = sumLabelPad(r.width());
                p.drawText(r.adjusted(pad, 0, -pad, 0), int(start | Qt::AlignVCenter), fit.lines.join(QLatin1Char('\n')));
            } else {
                fitText(p, r.adjusted(kPad, 0, -kPad, 0), cell.text, sumFont(c), end);
            }
        }
        y += kSumHeight;
    }
}

}  // namespace kiv
