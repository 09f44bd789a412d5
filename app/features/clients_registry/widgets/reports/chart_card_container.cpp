/*
 * Frames a chart as a card of fixed height: a title row with optional action widgets, the chart,
 * and a footer, with thin dividers between them. The widgets passed in are placed in the card's
 * layouts and so become its children. The chart sits in a slot of its own, which lets setChart
 * swap it without touching the rest. The card's background is painted behind them in paintEvent.
 */
#include "chart_card_container.h"

#include "core/theme/app_colors.h"
#include "widgets/app_decorations.h"
#include "widgets/ui_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kiv {

namespace {

// A plain widget shows its Window colour only with auto-fill on; the layout stretches the line to
// the card's width.
QWidget* divider()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, AppColors::reportsCardDivider);
    line->setPalette(p);
    return line;
}

}  // namespace

ChartCardContainer::ChartCardContainer(QWidget* chart, std::vector<QWidget*> actions, QWidget* footer, int height,
                                       bool phone, QWidget* parent)
    : QWidget(parent), m_chart(chart), m_hasActions(!actions.empty())
{
    setObjectName(QStringLiteral("chart_card"));
    const QMargins m = AppDecorations::cardMargins();
    // The height passed in is that of the painted card; the margins come on top, and paintEvent
    // takes the same ones off again, so both must use cardMargins().
    setFixedHeight(height + m.top() + m.bottom());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(m.left() + 1, m.top() + 1, m.right() + 1, m.bottom() + 1);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(phone ? 12 : 20, phone ? 7 : 14, phone ? 12 : 20, phone ? 7 : 14);
    titleRow->setSpacing(8);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("chart_card_title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(uiFont(phone ? 13.5 : 15, QFont::Bold));
    QPalette tp = m_title->palette();
    tp.setColor(QPalette::WindowText, AppColors::reportsCardTitle);
    m_title->setPalette(tp);
    // Room for two lines: a line spacing of 18 gives 38 px. It is computed after setFont because
    // it depends on the title's font.
    m_title->setMaximumHeight(m_title->fontMetrics().lineSpacing() * 2 + 2);
    titleRow->addWidget(m_title, 1);
    for (QWidget* action : actions)
        titleRow->addWidget(action, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);
    column->addWidget(divider());

    m_chartSlot = new QVBoxLayout;
    if (phone)
        m_chartSlot->setContentsMargins(4, 12, 12, 6);
    else
        m_chartSlot->setContentsMargins(16, 16, 16, 16);
    m_chartSlot->addWidget(chart);
    // The only stretched row, so the chart takes what the title and footer leave of the fixed
    // height.
    column->addLayout(m_chartSlot, 1);
    column->addWidget(divider());

    auto* footerRow = new QVBoxLayout;
    footerRow->setContentsMargins(phone ? 12 : 16, phone ? 8 : 10, phone ? 12 : 16, phone ? 8 : 10);
    footerRow->addWidget(footer);
    column->addLayout(footerRow);
}

void ChartCardContainer::setTitle(const QString& title) { m_title->setText(title); }

QString ChartCardContainer::title() const { return m_title->text(); }

// Takes over the new chart and destroys the old one at once, so callers must not use their pointer
// to it afterwards. Passing the current chart returns early; otherwise it would be deleted while
// still in use.
void ChartCardContainer::setChart(QWidget* chart)
{
    if (chart == m_chart)
        return;
    m_chartSlot->replaceWidget(m_chart, chart);
    // Replacing a widget in a layout leaves the old one a child of the card, so it has to be
    // deleted explicitly.
    delete m_chart;
    m_chart = chart;
}

void ChartCardContainer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    AppDecorations::paintCardLarge(p, QRectF(rect()).marginsRemoved(AppDecorations::cardMargins()));
}

}  // namespace kiv
