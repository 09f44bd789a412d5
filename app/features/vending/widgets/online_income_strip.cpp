/*
 * Builds a card with a heading over two alternative bodies, a line of text and a grid of four
 * statistics, of which one is shown at a time. The constructor leaves the labels without text;
 * setFigures fills in both wording and amounts, so it has to run again after a language change as
 * well as for new figures. setMobile leaves the texts alone and regroups the same four cells.
 * Across the arrays, index 0 is today, 1 the month, 2 the all-time sum and 3 the average.
 */
#include "online_income_strip.h"

#include "core/locale/app_strings.h"
#include "core/theme/app_colors.h"
#include "features/vending/widgets/online_card_frame.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>

namespace kiv {

OnlineIncomeStrip::OnlineIncomeStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ov_income_strip"));
    QVBoxLayout* column = OnlineCardFrame::fill(this, 18, 12);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(onlineIconTile(QStringLiteral("account_balance"), AppColors::vendingAmount, 0.12, 40, 10), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("ov_income_title"));
    m_title->setProperty("role", QStringLiteral("titleSmall"));
    m_subtitle = new QLabel;
    m_subtitle->setObjectName(QStringLiteral("ov_income_sub"));
    m_subtitle->setWordWrap(true);
    m_subtitle->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(AppColors::onSurfaceMuted.name()));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    heading->addLayout(titles, 1);
    column->addLayout(heading);
    m_none = new QLabel;
    m_none->setObjectName(QStringLiteral("ov_income_none"));
    m_none->setWordWrap(true);
    m_none->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AppColors::onSurfaceMuted.name()));
    column->addWidget(m_none);
    m_stats = new QWidget;
    m_grid = new QGridLayout(m_stats);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(12);
    const std::array<QString, 4> keys{QStringLiteral("today"), QStringLiteral("month"), QStringLiteral("accum"), QStringLiteral("avg")};
    const QString grey = QStringLiteral("QLabel { color: %1; font-size: 11px; }").arg(AppColors::onSurfaceMuted.name());
    for (std::size_t i = 0; i < 4; ++i) {
        // The cell has no parent yet; it gets one when arrange() puts it into the grid.
        auto* cell = new QWidget;
        cell->setObjectName(QStringLiteral("ov_income_") + keys[i]);
        auto* v = new QVBoxLayout(cell);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        m_labels[i] = new QLabel;
        m_labels[i]->setStyleSheet(grey);
        m_amounts[i] = new QLabel;
        m_amounts[i]->setObjectName(cell->objectName() + QStringLiteral("_amount"));
        m_amounts[i]->setStyleSheet(
            QStringLiteral("QLabel { color: %1; font-size: 16px; font-weight: 700; }").arg(AppColors::vendingAmount.name()));
        m_captions[i] = new QLabel;
        m_captions[i]->setStyleSheet(grey);
        v->addWidget(m_labels[i]);
        v->addWidget(m_amounts[i]);
        v->addWidget(m_captions[i]);
        m_cells[i] = cell;
    }
    column->addWidget(m_stats);
    // Also the first placement of the cells. It has to come after the loop, since it reads
    // m_cells.
    arrange();
    m_stats->hide();
}

void OnlineIncomeStrip::setFigures(const OnlineIncomeFigures& figures, const AppStrings& s)
{
    m_title->setText(s.ovIncomeTitle());
    m_subtitle->setText(s.ovIncomeSub());
    m_none->setText(s.ovIncomeNone());
    const OnlinePeriodFigures& f = figures.periods;
    // Decided by the count, not the sum, so incomes that add up to 0 still show the statistics.
    const bool none = f.totalCount == 0;
    m_none->setVisible(none);
    m_stats->setVisible(!none);
    const std::array<QString, 4> labels{s.ovStatToday(), s.ovStatMonth(), s.ovStatAccum(), s.ovStatAvg()};
    const std::array<double, 4> amounts{f.todayAmount, f.monthAmount, f.totalAmount, figures.average};
    // The first three captions give the number of incomes behind the amount; the average has a
    // fixed wording.
    const std::array<QString, 4> captions{s.ovCards(f.todayCount), s.ovCards(f.monthCount), s.ovCards(f.totalCount), s.ovPerSale()};
    for (std::size_t i = 0; i < 4; ++i) {
        m_labels[i]->setText(labels[i]);
        m_amounts[i]->setText(s.ovYer(amounts[i]));
        m_captions[i]->setText(captions[i]);
    }
}

void OnlineIncomeStrip::setMobile(bool mobile)
{
    // The constructor has already arranged the wide form, so a first call with false has nothing
    // to do.
    if (mobile == m_mobile)
        return;
    m_mobile = mobile;
    arrange();
}

void OnlineIncomeStrip::arrange()
{
    // The cells leave their old places first; on the first run none is in the grid and this does
    // nothing.
    for (QWidget* cell : m_cells)
        m_grid->removeWidget(cell);
    const int columns = m_mobile ? 2 : 4;
    // Fills row by row: cell 2 goes to row 1, column 0 with two columns, and to row 0, column 2
    // with four.
    for (int i = 0; i < 4; ++i)
        m_grid->addWidget(m_cells[std::size_t(i)], i / columns, i % columns);
    // The grid remembers the stretch of a column that has become empty. Without the reset to 0,
    // columns 2 and 3 would keep claiming half the width on mobile.
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

// Asks for the label's own hidden flag, since isVisible() would also be false while the page
// itself is not shown.
bool OnlineIncomeStrip::showsNone() const { return !m_none->isHidden(); }

// `stat` must be 0 to 3, in the order used by setFigures.
QString OnlineIncomeStrip::amountText(int stat) const { return m_amounts[std::size_t(stat)]->text(); }

QString OnlineIncomeStrip::captionText(int stat) const { return m_captions[std::size_t(stat)]->text(); }

}  // namespace kiv
