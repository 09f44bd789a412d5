/*
 * Builds a metric card once from its look and afterwards only exchanges texts, chart data and
 * sizes. setContent() derives the axis from the series and gives the chart the same scale top, so
 * ticks and bars agree. setPhoneLayout() changes the plot height and the size of the figures. The
 * chart's data carries the plot height from one method to the other, so they can be called in
 * either order. The card paints the tints of its icon and period chip itself, beneath those child
 * widgets.
 */
#include "gd_metric_card.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/network_analytics/widgets/trend_bar_chart.h"
#include "widgets/ui_font.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kiv {

// The five tick labels of the y axis, spread from 20 px under its top to 40 px above its bottom,
// so they line up with the chart's plot.
class GdAxisColumn : public QWidget {
public:
    GdAxisColumn()
    {
        // Alignment in a painter follows the widget's direction, so left to right is forced to
        // keep the labels against the chart on their right.
        setLayoutDirection(Qt::LeftToRight);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setLabels(QStringList labels, double chartHeight, int width)
    {
        m_labels = std::move(labels);
        m_chartHeight = chartHeight;
        // The height is the plot plus both label bands, 20 + 200 + 40 = 260 for a plot of 200, so
        // the ticks can use the chart's own offsets.
        setFixedSize(width, int(kTrendTopBand + chartHeight + kTrendBottomBand));
        update();
    }
    const QStringList& labels() const { return m_labels; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QFont f = font();
        f.setPixelSize(9);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(AppColors::chartBucketLabel);
        const int n = int(m_labels.size());
        for (int i = 0; i < n; ++i) {
            // Five labels over a plot of 200 land at 20, 70, 120, 170 and 220. A single label
            // stays at the top, which avoids dividing by zero.
            const double y = kTrendTopBand + (n > 1 ? m_chartHeight * i / (n - 1) : 0);
            p.drawText(QRectF(0, y - 8, width() - 4, 16), Qt::AlignRight | Qt::AlignVCenter, m_labels[i]);
        }
    }

private:
    QStringList m_labels;
    double m_chartHeight = 200;
};

// A figure that shrinks to fit its cell, never grows past its size; left to right in its cell's
// reading direction.
class GdFitValue : public QWidget {
public:
    // The Ignored policy keeps a long figure from widening the card; paintEvent() shrinks the text
    // instead.
    GdFitValue() { setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed); }
    void setLook(double px, QColor ink)
    {
        m_px = px;
        m_ink = std::move(ink);
        // The height comes from the full size, so the row does not jump when a long figure is
        // drawn smaller.
        setFixedHeight(QFontMetrics(fontAt(px)).height());
        update();
    }
    void setText(const QString& text)
    {
        m_text = text;
        setAccessibleName(text);
        update();
    }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QFont f = fontAt(m_px);
        // The first pass tries the full size again, then goes down in half steps that fontAt()
        // rounds to whole pixels. The loop stops at 8, so the smallest font tried is 8.5 rounded
        // to 9 px; wider text is not shrunk further.
        for (double px = m_px; px > 8 && QFontMetrics(f).horizontalAdvance(m_text) > width(); px -= 0.5)
            f = fontAt(px);
        p.setFont(f);
        p.setPen(m_ink);
        p.drawText(rect(), Qt::AlignLeading | Qt::AlignVCenter, m_text);
    }

private:
    QFont fontAt(double px) const
    {
        QFont f = font();
        // Qt accepts only pixel sizes above zero, hence the lower limit of 1.
        f.setPixelSize(qMax(1, qRound(px)));
        f.setWeight(QFont::ExtraBold);
        return f;
    }
    QString m_text;
    double m_px = 20;
    QColor m_ink;
};

namespace {

QLabel* label(const QString& key, int px, QFont::Weight weight, const QString& role = {})
{
    auto* l = new QLabel;
    l->setObjectName(key);
    l->setTextFormat(Qt::PlainText);
    l->setFont(uiFont(px, weight));
    if (!role.isEmpty())
        l->setProperty("role", role);
    return l;
}

QFrame* rule(Qt::Orientation orientation)
{
    auto* line = new QFrame;
    line->setProperty("role", orientation == Qt::Horizontal ? QStringLiteral("divider") : QStringLiteral("vertDivider"));
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    return line;
}

// A small legend swatch: the grey of a no-data stub.
class GapSwatch : public QWidget {
public:
    GapSwatch() { setFixedSize(14, 4); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::chartNoData);
        p.drawRoundedRect(rect(), 2, 2);
    }
};

}  // namespace

GdMetricCard::GdMetricCard(Look look, QWidget* parent) : QWidget(parent), m_look(std::move(look))
{
    // The look's key goes into the object names of the card's main parts, so the same part can be
    // found separately in cards with different keys.
    const QString k = QStringLiteral("gd_") + m_look.key;
    setObjectName(k + QStringLiteral("_card"));
    // Without this attribute a QWidget subclass does not draw a background given by a style sheet.
    setAttribute(Qt::WA_StyledBackground);
    setProperty("role", QStringLiteral("card"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_iconTile = new QLabel;
    m_iconTile->setObjectName(k + QStringLiteral("_icon"));
    m_iconTile->setFixedSize(34, 34);
    m_iconTile->setAlignment(Qt::AlignCenter);
    m_iconTile->setPixmap(MaterialIcons::icon(m_look.icon, m_look.accent).pixmap(20, 20));
    header->addWidget(m_iconTile);
    m_title = label(k + QStringLiteral("_title"), 15, QFont::Bold);
    m_title->setWordWrap(true);
    header->addWidget(m_title, 1);
    m_chip = new QWidget;
    m_chip->setObjectName(k + QStringLiteral("_period_chip"));
    auto* chipRow = new QHBoxLayout(m_chip);
    chipRow->setContentsMargins(8, 3, 8, 3);
    chipRow->setSpacing(4);
    auto* chipIcon = new QLabel;
    chipIcon->setPixmap(MaterialIcons::icon(QStringLiteral("calendar_today"), m_look.accent).pixmap(13, 13));
    chipRow->addWidget(chipIcon);
    m_chipText = label(k + QStringLiteral("_period_text"), 11, QFont::DemiBold);
    chipRow->addWidget(m_chipText);
    header->addWidget(m_chip);
    column->addLayout(header);
    column->addWidget(rule(Qt::Horizontal));

    auto* cells = new QHBoxLayout;
    cells->setSpacing(10);
    // This order, average, maximum, minimum, must match the cell arrays of Content and the inks in
    // styleValues().
    static const char* const cellKeys[] = {"avg", "max", "min"};
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            cells->addWidget(rule(Qt::Vertical));
        auto* cell = new QVBoxLayout;
        cell->setSpacing(4);
        m_cellLabels[std::size_t(i)] = label(k + QStringLiteral("_%1_label").arg(QLatin1String(cellKeys[i])), 10, QFont::DemiBold,
                                             QStringLiteral("captionMuted"));
        // Long labels (Arabic) wrap inside their third of the card instead of widening it.
        m_cellLabels[std::size_t(i)]->setWordWrap(true);
        // A small explicit minimum replaces the label's own, which would otherwise hold the cell
        // at the width of its longest word.
        m_cellLabels[std::size_t(i)]->setMinimumWidth(10);
        m_cellValues[std::size_t(i)] = new GdFitValue;
        m_cellValues[std::size_t(i)]->setObjectName(k + QStringLiteral("_%1").arg(QLatin1String(cellKeys[i])));
        cell->addWidget(m_cellLabels[std::size_t(i)]);
        cell->addWidget(m_cellValues[std::size_t(i)]);
        // Equal stretch gives the three cells the same share whatever their texts are.
        cells->addLayout(cell, 1);
    }
    column->addLayout(cells);

    m_chartTitle = label(k + QStringLiteral("_chart_title"), 12, QFont::ExtraBold);
    m_chartTitle->setWordWrap(true);
    column->addWidget(m_chartTitle);
    m_detail = label(k + QStringLiteral("_detail"), 11, QFont::Medium, QStringLiteral("captionMuted"));
    column->addWidget(m_detail);

    auto* chartRow = new QWidget;
    chartRow->setObjectName(k + QStringLiteral("_chart_row"));
    chartRow->setLayoutDirection(Qt::LeftToRight);  // also in Arabic
    auto* chartLayout = new QHBoxLayout(chartRow);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->setSpacing(4);
    m_axis = new GdAxisColumn;
    m_axis->setObjectName(k + QStringLiteral("_axis"));
    // Axis and chart are both aligned to the top, so their 20 px bands start at the same height
    // and the ticks meet the plot.
    chartLayout->addWidget(m_axis, 0, Qt::AlignTop);
    m_chart = new TrendBarChart;
    m_chart->setObjectName(k + QStringLiteral("_chart"));
    chartLayout->addWidget(m_chart, 1, Qt::AlignTop);
    column->addWidget(chartRow);

    m_legend = new QWidget;
    m_legend->setObjectName(k + QStringLiteral("_gap_legend"));
    auto* legendRow = new QHBoxLayout(m_legend);
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->setSpacing(6);
    legendRow->addWidget(new GapSwatch, 0, Qt::AlignVCenter);
    m_legendText = label(k + QStringLiteral("_gap_legend_text"), 10, QFont::Medium, QStringLiteral("captionMuted"));
    m_legendText->setWordWrap(true);
    legendRow->addWidget(m_legendText, 1);
    column->addWidget(m_legend);
    column->addStretch(1);
    // Hidden until setContent() finds a gap in the data.
    m_legend->hide();
    // Gives the figures their height and ink before any content arrives; it needs the value
    // widgets created above.
    styleValues();
}

void GdMetricCard::setContent(const Content& c)
{
    m_title->setText(c.title);
    m_chipText->setText(c.periodChip);
    for (std::size_t i = 0; i < 3; ++i) {
        m_cellLabels[i]->setText(c.cellLabels[i]);
        m_cellValues[i]->setText(c.cellValues[i]);
    }
    m_chartTitle->setText(c.chartTitle);
    m_detail->setText(c.detail);
    m_legendText->setText(c.gapLegend);

    // The axis is computed first because its top becomes the chart's scale below.
    const TrendYAxis axis = trendYAxis(c.series, m_look.isUsers);
    TrendBarChart::Data data;
    data.values = c.series;
    data.color = m_look.accent;
    data.isUsers = m_look.isUsers;
    data.slicer = c.slicer;
    // The data is built afresh, so the height that setPhoneLayout() may have stored in the chart
    // has to be carried over.
    data.chartHeight = m_chart->data().chartHeight;
    data.scaleTop = axis.scaleTop;
    data.gaps = c.gaps;
    m_chart->setEmptyText(c.emptyText);
    m_chart->setAccessibleName(c.chartTitle);
    m_chart->setData(std::move(data));
    m_axis->setLabels(QStringList(axis.labelsTopDown.begin(), axis.labelsTopDown.end()), m_chart->data().chartHeight, m_phone ? 30 : 36);
    // One gap is enough to show the legend; an empty list hides it.
    m_legend->setVisible(std::find(c.gaps.begin(), c.gaps.end(), true) != c.gaps.end());
}

void GdMetricCard::setPhoneLayout(bool phone, double chartHeight)
{
    m_phone = phone;
    m_chip->setVisible(!phone);
    // Works on a copy of the chart's data, so values, gaps and scale survive the change of height.
    TrendBarChart::Data data = m_chart->data();
    data.chartHeight = chartHeight;
    m_chart->setData(std::move(data));
    // The tick texts depend on the series and not on the height, so the present ones are reused.
    // setLabels() takes its list by value, which makes it fine to pass the column's own labels.
    m_axis->setLabels(m_axis->labels(), chartHeight, phone ? 30 : 36);
    styleValues();
}

QString GdMetricCard::cellValue(int i) const
{
    // The index is not checked: 0 is the average, 1 the maximum and 2 the minimum.
    return m_cellValues[std::size_t(i)]->text();
}

QStringList GdMetricCard::axisLabels() const
{
    return m_axis->labels();
}

void GdMetricCard::styleValues()
{
    // Outside the phone layout: the average in the accent, the maximum near-black, the minimum
    // in the accent at 65 %. In the phone layout all three dark grey and a little smaller.
    QColor faded = m_look.accent;
    faded.setAlphaF(0.65);
    const std::array<QColor, 3> inks{m_look.accent, AppColors::onSurface, faded};
    for (std::size_t i = 0; i < 3; ++i)
        m_cellValues[i]->setLook(m_phone ? 16 : 20, m_phone ? AppColors::iconInk : inks[i]);
}

void GdMetricCard::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // The icon tile's tint and the period chip's outline, under their children.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_look.accentContainer);
    // geometry() is in the parent's coordinates, so the icon tile and the chip must stay direct
    // children of the card for the tints to lie under them.
    p.drawRoundedRect(QRectF(m_iconTile->geometry()), 9, 9);
    // A hidden chip keeps its last geometry, so without this test its tint would remain in the
    // phone layout.
    if (m_chip->isVisible()) {
        p.setBrush(m_look.accentContainer);
        p.drawRoundedRect(QRectF(m_chip->geometry()), 10, 10);
    }
}

}  // namespace kiv
