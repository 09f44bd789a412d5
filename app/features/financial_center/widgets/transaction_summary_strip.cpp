/*
 * Shows income, expenses, net and a record count as labels over a gradient band. The constructor
 * builds the labels once, and setStrip then rewrites their texts and the figures' inks. The
 * getters keep no copy: they read the texts and the net's colour back from the labels.
 * Construction, setStrip and the getters share the index order income, expenses, net, so a
 * reordering has to reach all of them.
 */
#include "transaction_summary_strip.h"

#include "core/locale/app_strings.h"
#include "core/theme/app_colors.h"
#include "widgets/ui_font.h"
#include "widgets/wrap_layout.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kiv {

namespace {

// Changes one role in a copy of the label's palette and leaves the rest alone. QLabel draws plain
// text in WindowText, and netColor reads the same role back.
void setInk(QLabel* label, const QColor& colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

}  // namespace

TransactionSummaryStrip::TransactionSummaryStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dt_summary_strip"));
    m_layout = new WrapLayout(28, 8, false, this);
    m_layout->setContentsMargins(18, 12, 18, 12);
    m_chips = {chip("dt_strip_income"), chip("dt_strip_expenses"), chip("dt_strip_net")};
    for (const Chip& c : m_chips)
        m_layout->addWidget(c.box);
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("dt_strip_count"));
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(uiFont(12, QFont::DemiBold));
    setInk(m_count, AppColors::analyticsStripMuted);
    m_layout->addWidget(m_count);
}

// The name goes to the box, and with a suffix to the figure: "dt_strip_net" gives
// "dt_strip_net_value". The label and value stay empty until setStrip fills them.
TransactionSummaryStrip::Chip TransactionSummaryStrip::chip(const char* name)
{
    Chip c;
    c.box = new QWidget;
    c.box->setObjectName(QLatin1String(name));
    auto* column = new QVBoxLayout(c.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    c.label = new QLabel;
    c.label->setTextFormat(Qt::PlainText);
    c.label->setFont(uiFont(11, QFont::DemiBold));
    setInk(c.label, AppColors::analyticsStripMuted);
    c.value = new QLabel;
    c.value->setObjectName(QLatin1String(name) + QStringLiteral("_value"));
    c.value->setTextFormat(Qt::PlainText);
    c.value->setFont(uiFont(17, QFont::Bold));
    column->addWidget(c.label);
    column->addWidget(c.value);
    return c;
}

void TransactionSummaryStrip::setStrip(const TransactionStrip& strip, const AppStrings& strings)
{
    const QString labels[] = {strings.totalIncomeStrip(), strings.totalExpensesStrip(), strings.netStrip()};
    const double values[] = {strip.income, strip.expenses, strip.net};
    // The net's ink follows what is displayed. A tiny negative net whose text comes out the same
    // as that of 0 takes the income ink, so a figure that reads as zero is not marked as a loss.
    const QColor inks[] = {AppColors::analyticsIncome, AppColors::analyticsExpense,
                           strip.net >= 0 || DetailedTransactions::stripText(strip.net) == DetailedTransactions::stripText(0)
                               ? AppColors::analyticsIncome
                               : AppColors::analyticsExpense};
    for (std::size_t i = 0; i < 3; ++i) {
        m_chips[i].label->setText(labels[i]);
        m_chips[i].value->setText(DetailedTransactions::stripText(values[i]));
        setInk(m_chips[i].value, inks[i]);
    }
    m_count->setText(QString::number(strip.count) + QLatin1Char(' ') + strings.recordsLabel());
}

QString TransactionSummaryStrip::incomeText() const { return m_chips[0].value->text(); }
QString TransactionSummaryStrip::expensesText() const { return m_chips[1].value->text(); }
QString TransactionSummaryStrip::netText() const { return m_chips[2].value->text(); }
QColor TransactionSummaryStrip::netColor() const { return m_chips[2].value->palette().color(QPalette::WindowText); }
QString TransactionSummaryStrip::countText() const { return m_count->text(); }

void TransactionSummaryStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Runs from the top left to the bottom right corner, so it is built at each paint from the
    // current size.
    QLinearGradient band(0, 0, width(), height());
    band.setColorAt(0, AppColors::analyticsDark);
    band.setColorAt(1, AppColors::analyticsStripEnd);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    // Only the rounded shape is filled, and the corners outside it keep what lies behind the
    // strip. Child widgets are painted after their parent, so the labels end up on top of the
    // band.
    p.fillPath(path, band);
}

}  // namespace kiv
