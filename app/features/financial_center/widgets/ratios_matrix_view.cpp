/*
 * Paints a table of ratio rows straight onto the widget, with no child widgets. The setters store
 * their input and ask for both a new layout and a repaint, since the number of rows and the
 * compact flag decide the height. sizeHint adds up the heights that paintEvent later steps
 * through, so a change to a row or divider height has to be made in both. Columns are laid out
 * from the start edge and mirrored by hand for right-to-left.
 */
#include "ratios_matrix_view.h"

#include "core/theme/app_colors.h"
#include "core/theme/color_mix.h"
#include "widgets/ui_font.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <numeric>

namespace kiv {

namespace {

// Relative widths, of which only the proportions count. The regular set adds up to 10.3, so at 720
// wide the period column gets 720 * 1.2 / 10.3, about 84.
std::array<double, 7> weights(bool compact) { return {compact ? 1.5 : 1.2, 1.4, 1.4, 1.5, 1.6, 1.6, 1.6}; }

// Single-line text too wide for its rectangle has its font scaled by the ratio of the two widths:
// 100 wide in a space of 80 turns 12 pt into 9.6 pt. The size stops at 5 pt, so very long text can
// still exceed the rectangle. Wrapped text keeps its size.
void fitText(QPainter& p, const QRectF& rect, const QString& text, QFont font, Qt::Alignment align, bool wrap = false)
{
    if (!wrap) {
        const double w = QFontMetricsF(font).horizontalAdvance(text);
        // Padding can make the rectangle's width negative in a very narrow view; the second test
        // then keeps empty text, 0 wide, from dividing by zero.
        if (w > rect.width() && w > 0)
            font.setPointSizeF(std::max(5.0, font.pointSizeF() * rect.width() / w));
    }
    p.setFont(font);
    p.drawText(rect, int(align | Qt::AlignVCenter | (wrap ? Qt::TextWordWrap : Qt::TextSingleLine)), text);
}

}  // namespace

RatiosMatrixView::RatiosMatrixView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ratios_matrix"));
    // With a fixed vertical policy a layout takes the height from sizeHint, which is why the
    // setters call updateGeometry as well as update.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RatiosMatrixView::setRows(std::vector<RatioRow> rows, QStringList headers)
{
    m_rows = std::move(rows);
    m_headers = std::move(headers);
    updateGeometry();
    update();
}

void RatiosMatrixView::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    updateGeometry();
    update();
}

// A null row stands for the header.
int RatiosMatrixView::rowHeight(const RatioRow* row) const
{
    if (!row)
        return m_compact ? 44 : 52;  // the header, up to two lines
    if (row->kind == RatioRow::Kind::month)
        return m_compact ? 32 : 38;
    return m_compact ? 36 : 42;
}

QSize RatiosMatrixView::sizeHint() const
{
    int h = rowHeight(nullptr);
    // The extra 3 or 1 is the line painted under the row. In the regular form a header, three
    // months and their quarter come to 52 + 3 * 39 + 45 = 214.
    for (const RatioRow& row : m_rows)
        h += rowHeight(&row) + (row.kind == RatioRow::Kind::quarter ? 3 : 1);
    return {m_compact ? 620 : 720, h};
}

QColor RatiosMatrixView::inkOf(RatioTone tone)
{
    switch (tone) {
    case RatioTone::income:
    case RatioTone::profitGain: return AppColors::analyticsGrowthIncome;
    case RatioTone::expense:
    case RatioTone::shareOver:
    case RatioTone::profitLoss: return AppColors::analyticsGrowthExpense;
    case RatioTone::outstanding:
    case RatioTone::shareUnder: return AppColors::analyticsDuesInk;
    case RatioTone::none: break;
    }
    return AppColors::analyticsNone;
}

QColor RatiosMatrixView::backgroundOf(const RatioRow& row)
{
    // The range test also protects the index below: a row without a quarter from 1 to 4 takes the
    // annual colour.
    if (row.kind == RatioRow::Kind::annual || row.quarter < 1 || row.quarter > 4)
        return AppColors::analyticsAnnualRow;
    const int alpha = row.kind == RatioRow::Kind::quarter ? 71 : row.position == 1 ? 33 : 18;
    return blend(AppColors::surface, AppColors::analyticsQuarters[std::size_t(row.quarter - 1)], alpha / 255.0);
}

void RatiosMatrixView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Qt mirrors AlignLeft when the painter runs right-to-left, so the period labels keep to the
    // start edge in both directions.
    p.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const double full = width();
    const std::array<double, 7> w = weights(m_compact);
    const double sum = std::accumulate(w.begin(), w.end(), 0.0);
    // Eight edges bound seven columns, as distances from the start edge; cellRect turns them into
    // real positions, so column 0 ends at the right side in right-to-left.
    std::array<double, 8> lefts{};
    for (std::size_t c = 0; c < 7; ++c)
        lefts[c + 1] = lefts[c] + full * w[c] / sum;
    auto cellRect = [&](std::size_t c, double top, double height) {
        const double width = lefts[c + 1] - lefts[c];
        return rtl ? QRectF(full - lefts[c] - width, top, width, height) : QRectF(lefts[c], top, width, height);
    };
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, full, height()), 12, 12);
    p.setClipPath(clip);
    p.fillRect(rect(), AppColors::surface);
    const double size = m_compact ? 10.5 : 12;
    const double pad = m_compact ? 4 : 8;

    double y = 0;
    const int hh = rowHeight(nullptr);
    p.fillRect(QRectF(0, y, full, hh), AppColors::analyticsDark);
    p.setPen(AppColors::analyticsOnDark);
    for (std::size_t c = 0; c < 7; ++c) {
        const QString text = qsizetype(c) < m_headers.size() ? m_headers.at(qsizetype(c)) : QString();
        fitText(p, cellRect(c, y, hh).adjusted(pad, 2, -pad, -2), text, uiFont(size - 0.5, QFont::Bold),
                c == 0 ? Qt::AlignLeft : Qt::AlignHCenter, true);
    }
    y += hh;

    for (const RatioRow& row : m_rows) {
        const int h = rowHeight(&row);
        const bool dark = row.kind == RatioRow::Kind::annual;
        const bool bold = row.kind != RatioRow::Kind::month;
        p.fillRect(QRectF(0, y, full, h), backgroundOf(row));
        const QRectF period = cellRect(0, y, h);
        double stripWidth = 0;
        if (!dark) {
            stripWidth = m_compact ? 4 : 6;
            const QColor q = AppColors::analyticsQuarters[std::size_t(row.quarter - 1)];
            p.fillRect(rtl ? QRectF(period.right() - stripWidth, y, stripWidth, h) : QRectF(period.left(), y, stripWidth, h),
                       q);
            p.setPen(AppColors::analyticsQuarterLabels[std::size_t(row.quarter - 1)]);
        } else {
            p.setPen(AppColors::analyticsOnDark);
        }
        // The strip's width is added to the padding on the start side only: 8 + 6 on that side and
        // 8 on the other in the regular form.
        const QRectF labelRect = rtl ? period.adjusted(pad, 0, -pad - stripWidth, 0) : period.adjusted(pad + stripWidth, 0, -pad, 0);
        fitText(p, labelRect, row.label, uiFont(size, bold ? QFont::Bold : QFont::DemiBold), Qt::AlignLeft);
        // The order here must match the titles after the first in m_headers, as column c shows
        // cells[c - 1].
        const RatioCell* cells[] = {&row.incomePerDay, &row.expensesPerDay, &row.duesPerDay,
                                    &row.expensesShare, &row.profitShare, &row.duesShare};
        const QFont figure = uiFont(size, bold ? QFont::Bold : QFont::Medium);
        for (std::size_t c = 1; c < 7; ++c) {
            const RatioCell& cell = *cells[c - 1];
            p.setPen(dark ? AppColors::analyticsOnDark : inkOf(cell.tone));
            p.save();
            // Left-to-right keeps signs and digits in order in a right-to-left layout; the restore
            // gives the next period label its own direction back.
            p.setLayoutDirection(Qt::LeftToRight);
            fitText(p, cellRect(c, y, h).adjusted(pad, 0, -pad, 0), cell.text, figure, Qt::AlignHCenter);
            p.restore();
        }
        y += h;
        if (row.kind == RatioRow::Kind::quarter) {
            p.fillRect(QRectF(0, y, full, 3), AppColors::analyticsQuarters[std::size_t(row.quarter - 1)]);
            y += 3;
        } else {
            p.fillRect(QRectF(0, y, full, 1), AppColors::analyticsDivider);
            y += 1;
        }
    }
}

}  // namespace kiv
