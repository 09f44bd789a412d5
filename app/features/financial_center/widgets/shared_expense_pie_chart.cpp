/*
 * Shows one distribution of expenses twice, as a ring and as lines of legend text. setData reduces
 * the distribution to a list of entries and gives the same list to the donut and to the legend
 * loop, so both follow one order. An empty list swaps the donut, gap and legend for a message. The
 * donut stores its entries and works out its geometry at each paint from the current size, so a
 * resize leaves nothing stale.
 */
#include "shared_expense_pie_chart.h"

#include "core/theme/app_colors.h"
#include "core/utils/dart_format.h"
#include "core/utils/kiv_math.h"
#include "features/financial_center/utils/expense_donut_geometry.h"
#include "features/financial_center/utils/financial_tiles.h"
#include "features/financial_center/widgets/colour_dot.h"
#include "widgets/ui_font.h"
#include "widgets/wrap_layout.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kiv {

namespace {

// Used both to measure the outside labels and to draw them; with two different fonts the text
// would no longer match the boxes worked out for it.
QFont labelFont() { return uiFont(9.5, QFont::Bold); }

// A legend item: a dot of 10 in the category colour, 4, then the text.
QWidget* legendItem(const QColor& colour, const QString& text)
{
    auto* item = new QWidget;
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* dot = new QLabel;
    dot->setPixmap(colourDot(colour, 10));
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("expense_legend_text"));
    label->setProperty("role", QStringLiteral("financeLegend"));
    // Plain text keeps QLabel from reading a label or a formatted amount as markup.
    label->setTextFormat(Qt::PlainText);
    row->addWidget(dot);
    row->addWidget(label);
    return item;
}

}  // namespace

ExpenseDonutPainter::ExpenseDonutPainter(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("expense_donut"));
}

void ExpenseDonutPainter::setEntries(std::vector<std::pair<ExpenseType, double>> entries, double total, Format formatAmount,
                                     QString centreLabel)
{
    m_format = std::move(formatAmount);
    m_centreLabel = std::move(centreLabel);
    if (entries == m_entries && total == m_total)
        return;
    m_entries = std::move(entries);
    m_total = total;
    // Counts the changes that got past the comparison, not the paints: Qt may merge several
    // updates into one paint, and also paints on its own, for instance after a resize.
    ++m_repaints;
    update();
}

void ExpenseDonutPainter::paintEvent(QPaintEvent*)
{
    const QFontMetricsF labelMetrics(labelFont());
    // The geometry gets a measuring function, so it can place the labels by their real text size
    // without knowing the font.
    const ExpenseDonutGeometry g = ExpenseDonutGeometry::of(m_entries, m_total, size(), [&](const QString& text) {
        return QSizeF(labelMetrics.horizontalAdvance(text), labelMetrics.height());
    });
    if (!g.drawn)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One stroke for every slice, flat ends.
    QPen stroke(AppColors::shadow, g.ringWidth, Qt::SolidLine, Qt::FlatCap);
    // The square around the circle that the pen follows. The stroke spreads half its width to
    // either side, so a radius of 80 with a ring width of 30 covers 65 to 95 from the centre.
    const QRectF ring(g.centre.x() - g.arcRadius, g.centre.y() - g.arcRadius, 2 * g.arcRadius, 2 * g.arcRadius);
    for (const ExpenseDonutGeometry::Arc& arc : g.arcs) {
        stroke.setColor(arc.color);
        p.setPen(stroke);
        // drawArc takes sixteenths of a degree, so a full turn is 5760.
        p.drawArc(ring, arc.qtStart, arc.qtSpan);
    }

    // The centre: the label over the total.
    const QFont centreFont = uiFont(10, QFont::Medium);
    const QFont amountFont = uiFont(14, QFont::Bold);
    const double textWidth = 2 * g.arcRadius;
    p.setFont(centreFont);
    p.setPen(AppColors::financeDonutCentreLabel);
    const double ch = QFontMetricsF(centreFont).height();
    p.drawText(QRectF(g.centreLabelMiddle.x() - textWidth / 2, g.centreLabelMiddle.y() - ch / 2, textWidth, ch),
               Qt::AlignCenter, m_centreLabel);
    p.setFont(amountFont);
    p.setPen(AppColors::financeFigure);
    const double ah = QFontMetricsF(amountFont).height();
    // The left-to-right direction set here lasts until the restore at the end, so it covers the
    // outside labels too: their AlignLeft means the real left of textRect, even in a right-to-left
    // layout.
    p.save();
    p.setLayoutDirection(Qt::LeftToRight);
    p.drawText(QRectF(g.centreAmountMiddle.x() - textWidth / 2, g.centreAmountMiddle.y() - ah / 2, textWidth, ah),
               Qt::AlignCenter, m_format ? m_format(m_total) : QString::number(m_total));

    // The outside labels: a dot, an elbow line and the share.
    p.setFont(labelFont());
    for (const ExpenseDonutGeometry::Label& l : g.labels) {
        QColor line = l.color;
        line.setAlphaF(0.6);
        p.setPen(QPen(line, 1.2));
        p.drawLine(l.p1, l.p2);
        p.drawLine(l.p2, l.p3);
        // Without this the dot would get an outline in the translucent line colour.
        p.setPen(Qt::NoPen);
        p.setBrush(l.color);
        p.drawEllipse(l.p1, 2.5, 2.5);
        p.setPen(l.color);
        p.drawText(l.textRect, Qt::AlignLeft | Qt::AlignVCenter, l.text);
    }
    p.restore();
}

SharedExpensePieChart::SharedExpensePieChart(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("shared_expense_pie_chart"));
    setProperty("role", QStringLiteral("card"));
    m_column = new QVBoxLayout(this);
    m_column->setSpacing(0);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("expense_chart_title"));
    m_title->setProperty("role", QStringLiteral("financeChartTitle"));
    m_column->addWidget(m_title);
    m_column->addSpacing(10);
    m_empty = new QLabel;
    m_empty->setObjectName(QStringLiteral("expense_chart_empty"));
    m_empty->setProperty("role", QStringLiteral("bodyMedium"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_column->addWidget(m_empty);
    m_donut = new ExpenseDonutPainter;
    m_column->addWidget(m_donut);
    // A widget rather than layout spacing, so that setData can hide it together with the donut and
    // legend.
    m_gap = new QWidget;
    m_column->addWidget(m_gap);
    m_legendHost = new QWidget;
    m_legend = new WrapLayout(10, 6, false, m_legendHost);
    m_column->addWidget(m_legendHost);
}

// May be called again on the same card: the texts, visibility and heights are set anew and the
// legend is rebuilt from nothing.
void SharedExpensePieChart::setData(const OrderedMap<ExpenseType, double>& distribution, double total,
                                    ExpenseDonutPainter::Format formatAmount, const AppStrings& strings, bool fill, bool phone)
{
    const int inset = phone ? 12 : 20;
    m_column->setContentsMargins(inset, inset, inset, inset);
    m_title->setText(strings.expenseBreakdown());
    const std::vector<std::pair<ExpenseType, double>> entries = ExpenseDonutGeometry::entriesOf(distribution);
    const bool empty = entries.empty();
    m_empty->setText(strings.noExpenseData());
    m_empty->setVisible(empty);
    m_donut->setVisible(!empty);
    m_gap->setVisible(!empty);
    m_legendHost->setVisible(!empty);
    // Fixed heights unless the chart fills the card.
    auto size = [fill](QWidget* w, int height) {
        // Both limits are set because an earlier call may have fixed the height, and a leftover
        // maximum would stop the widget from growing. With `fill` the donut may shrink to 260 / 2
        // = 130.
        if (fill) {
            w->setMinimumHeight(height / 2);
            w->setMaximumHeight(QWIDGETSIZE_MAX);
            w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        } else {
            w->setFixedHeight(height);
        }
    };
    size(m_empty, 220);
    size(m_donut, 260);
    m_gap->setFixedHeight(phone ? 8 : 12);
    m_donut->setEntries(entries, total, formatAmount, strings.pieCentreTotal());

    // takeAt passes the item to the caller, and deleting a layout item does not delete its widget,
    // so both are deleted. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = m_legend->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& [type, amount] : entries) {
        // The share is of the total passed in, not of the entries' sum: 2000 of 5000 gives 2000 *
        // 100 / 5000, shown as 40.0%.
        const double share = KivMath::safeDivide(amount * 100, total);
        const QString text = strings.expenseLabel(expenseTypeName(type)) + QStringLiteral("  ") +
                             DartFormat::toStringAsFixed(share, 1) + QStringLiteral("%  (") +
                             (formatAmount ? formatAmount(amount) : QString::number(amount)) + QLatin1Char(')');
        m_legend->addWidget(legendItem(expenseTypeColor(type), text));
    }
}

// Reads the text back from the labels on screen, finding them by the object name that legendItem
// sets; the two names must stay the same.
QStringList SharedExpensePieChart::legendTexts() const
{
    QStringList out;
    for (int i = 0; i < m_legend->count(); ++i)
        if (QWidget* item = m_legend->itemAt(i)->widget())
            if (auto* label = item->findChild<QLabel*>(QStringLiteral("expense_legend_text")))
                out << label->text();
    return out;
}

// isHidden reports the label's own state, while isVisible would also be false whenever the card
// itself is not on screen.
bool SharedExpensePieChart::showsNoData() const { return !m_empty->isHidden(); }

}  // namespace kiv
