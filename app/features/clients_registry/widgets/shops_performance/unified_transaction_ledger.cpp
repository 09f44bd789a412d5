/*
 * Shows one month of a shop's entries and lets the user step between months. The constructor
 * builds the title band, table, empty notice and footer once; after that, new entries, a language
 * change and a month step all end in showMonth(), which derives m_view from m_transactions,
 * m_balances and m_month and pushes it into the widgets. showMonth() finishes with fitHeight(),
 * which also runs on each resize. The bands' dark background is not theirs: paintEvent() draws it
 * under them from their geometry.
 */
#include "unified_transaction_ledger.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/clock.h"
#include "features/clients_registry/models/ledger_table_model.h"
#include "features/clients_registry/widgets/risk_alerts/risk_table_header.h"
#include "features/clients_registry/widgets/shops_performance/report_table_delegate.h"
#include "widgets/app_decorations.h"
#include "widgets/export_dropdown_button.h"
#include "widgets/ui_font.h"
#include "widgets/wrap_layout.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

// Corner radius of the card; the clip for the bands uses one less, as it lies one pixel further
// in.
constexpr int kBandRadius = 16;

// The colour goes into the palette's WindowText, which QLabel draws its text with, so showMonth()
// can recolour a label later the same way. The label has no parent until a layout takes it.
QLabel* bandLabel(const QColor& color, double px, QFont::Weight weight)
{
    auto* label = new QLabel;
    label->setFont(uiFont(px, weight));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

QToolButton* chevron(const QString& icon, const char* name)
{
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("variant", QStringLiteral("chartFilter"));
    button->setIcon(MaterialIcons::icon(icon, AppColors::onAccent));
    button->setIconSize({22, 22});
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// Keeps a reference to the locale, which must therefore outlive the widget. The order matters at
// the end: applyTexts() writes to the labels, the model and the table, so they must all exist by
// then.
UnifiedTransactionLedger::UnifiedTransactionLedger(LocaleProvider& locale, Shop shop, QWidget* parent)
    : QWidget(parent), m_locale(locale), m_shop(std::move(shop))
{
    setObjectName(QStringLiteral("unified_transaction_ledger"));
    const QDate today = clock().now().date();
    m_month = {today.year(), today.month()};
    const QMargins m = AppDecorations::cardMargins();
    auto* column = new QVBoxLayout(this);
    // The extra pixel keeps the children inside the card's edge, in line with the clip in
    // paintEvent().
    column->setContentsMargins(m.left() + 1, m.top() + 1, m.right() + 1, m.bottom() + 1);
    column->setSpacing(0);

    // Title band: the title group and the month-and-export group at the two ends.
    auto* titleBand = new QWidget;
    // paintEvent() looks this band up by its object name, so the two strings must stay the same.
    titleBand->setObjectName(QStringLiteral("ledger_title_band"));
    auto* flow = new WrapLayout(12, 8, true, titleBand);
    flow->setContentsMargins(16, 12, 16, 12);
    auto* titleGroup = new QWidget;
    auto* titleRow = new QHBoxLayout(titleGroup);
    titleRow->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("receipt_long"), AppColors::onAccent).pixmap(20, 20));
    m_title = bandLabel(AppColors::onAccent, 16, QFont::Bold);
    m_title->setObjectName(QStringLiteral("ledger_title"));
    titleRow->addWidget(icon);
    titleRow->addWidget(m_title);
    flow->addWidget(titleGroup);
    auto* monthGroup = new QWidget;
    auto* monthRow = new QHBoxLayout(monthGroup);
    monthRow->setContentsMargins(0, 0, 0, 0);
    monthRow->setSpacing(4);
    // The previous button comes first in the row and so stands at the right in a right-to-left
    // layout; swapping the icons makes both chevrons point outwards.
    const bool rtl = m_locale.isRTL();
    m_prev = chevron(rtl ? QStringLiteral("chevron_right") : QStringLiteral("chevron_left"), "ledger_prev");
    m_next = chevron(rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"), "ledger_next");
    m_monthLabel = bandLabel(AppColors::onAccent, 14, QFont::DemiBold);
    m_monthLabel->setObjectName(QStringLiteral("ledger_month"));
    m_monthLabel->setMinimumWidth(120);
    m_monthLabel->setAlignment(Qt::AlignCenter);
    connect(m_prev, &QToolButton::clicked, this, &UnifiedTransactionLedger::previousMonth);
    connect(m_next, &QToolButton::clicked, this, &UnifiedTransactionLedger::nextMonth);
    // The button gets a callback rather than rows, so an export is built from the entries held
    // when it is called.
    m_export = new ExportDropdownButton(m_locale, ShopLedgerView::exportTitle(m_shop.name), ShopLedgerView::kExportHeaders,
                                        [this] { return exportRows(); }, AppColors::ledgerExport);
    m_export->setObjectName(QStringLiteral("ledger_export"));
    m_export->setProperty("accent", QStringLiteral("ledger"));
    monthRow->addWidget(m_prev);
    monthRow->addWidget(m_monthLabel);
    monthRow->addWidget(m_next);
    monthRow->addSpacing(8);
    monthRow->addWidget(m_export);
    flow->addWidget(monthGroup);
    column->addWidget(titleBand);

    m_model = new LedgerTableModel(this);
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("ledger_table"));
    // The header is replaced first, since the height, resize mode and widths below are set on
    // whichever header the table has. The model also has to precede resizeSection(): a header
    // without a model has no sections to size.
    m_table->setHorizontalHeader(new RiskTableHeader(m_table));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new ReportTableDelegate(m_table));
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(LedgerTableModel::kRowHeight);
    m_table->horizontalHeader()->setFixedHeight(LedgerTableModel::kHeadingHeight);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < LedgerTableModel::columnCount_; ++c)
        m_table->horizontalHeader()->resizeSection(c, LedgerTableModel::kColumnWidths[c]);

    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    // fitHeight() makes the table as tall as its rows, so there is nothing to scroll vertically.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_table);
    m_empty = new QLabel;
    m_empty->setObjectName(QStringLiteral("ledger_empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFixedHeight(64);
    // A label does not paint its Window colour unless it fills its own background.
    m_empty->setAutoFillBackground(true);
    QPalette ep = m_empty->palette();
    ep.setColor(QPalette::Window, AppColors::surface);
    ep.setColor(QPalette::WindowText, AppColors::neutral);
    m_empty->setPalette(ep);
    column->addWidget(m_empty);

    auto* footer = new QWidget;
    // Also found by name in paintEvent().
    footer->setObjectName(QStringLiteral("ledger_footer"));
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 12, 16, 12);
    footerRow->setSpacing(28);
    footerRow->addStretch(1);
    // Same order as the labels in applyTexts() and the values in showMonth(): sales, collected,
    // due, free cost. The colour of the due value is only a start, as showMonth() sets it again.
    const QColor valueColors[4] = {AppColors::onAccent, AppColors::ledgerCollectedLight, AppColors::ledgerDueLight,
                                   AppColors::ledgerFreeLight};
    for (std::size_t i = 0; i < 4; ++i) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(2);
        m_footerLabels[i] = bandLabel(AppColors::onDarkMuted, 10, QFont::DemiBold);
        m_footerValues[i] = bandLabel(valueColors[i], 15, QFont::Bold);
        m_footerValues[i]->setObjectName(QStringLiteral("ledger_footer_%1").arg(i));
        m_footerLabels[i]->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        m_footerValues[i]->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        cell->addWidget(m_footerLabels[i]);
        cell->addWidget(m_footerValues[i]);
        footerRow->addLayout(cell);
    }
    column->addWidget(footer);

    connect(&m_locale, &LocaleProvider::changed, this, &UnifiedTransactionLedger::applyTexts);
    applyTexts();
}

// Rewrites all texts in the current language, at construction and on each locale change. It ends
// in showMonth() because the empty notice is put together there from translated words.
void UnifiedTransactionLedger::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    setLayoutDirection(m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    m_title->setText(s.transactionLedger());
    // The headings go by column position; the second column's is left blank.
    m_model->setTexts({s.s(QStringLiteral("DATE"), QStringLiteral("التاريخ")), QString(), s.colCards(), s.colMonthTotal(),
                       s.colLedgerCollected(), s.colBalance()},
                      s.creditLabel(), s.s(QStringLiteral("Expense"), QStringLiteral("مصروف")));
    m_footerLabels[0]->setText(s.footerSalesTotal());
    m_footerLabels[1]->setText(s.colLedgerCollected());
    m_footerLabels[2]->setText(s.footerDue());
    m_footerLabels[3]->setText(s.footerFreeCost());
    showMonth();
}

// Takes over the whole list. The running balances are worked out here, from the shop's opening
// balance and entries of all months, and a change of month reuses them. m_month is left alone.
void UnifiedTransactionLedger::setTransactions(std::vector<ShopTransaction> transactions)
{
    m_transactions = std::move(transactions);
    m_balances = ShopLedgerView::runningBalances(m_transactions, m_shop.openingBalance);
    showMonth();
}

// Has no early return, unlike nextMonth(): each call rebuilds the view.
void UnifiedTransactionLedger::previousMonth()
{
    m_month = ShopLedgerView::previous(m_month);
    showMonth();
}

void UnifiedTransactionLedger::nextMonth()
{
    // Today is read at each press, so a widget left open past the end of a month can move on to
    // the new one. Getting the same month back means there is no further one to show, and nothing
    // is redrawn.
    const LedgerMonth next = ShopLedgerView::next(m_month, clock().now().date());
    if (next == m_month)
        return;
    m_month = next;
    showMonth();
}

// Rebuilds all that depends on the month. The rows must reach the model before fitHeight(), which
// takes the table's height from the model's row count.
void UnifiedTransactionLedger::showMonth()
{
    m_view = ShopLedgerView::month(m_transactions, m_balances, m_month);
    m_model->setRows(m_view.rows);
    m_monthLabel->setText(ShopLedgerView::monthLabel(m_month));
    const AppStrings s = AppStrings::of(m_locale);
    m_empty->setText(s.s(QStringLiteral("No transactions in"), QStringLiteral("لا توجد معاملات في")) +
                     QLatin1Char(' ') + ShopLedgerView::monthLabel(m_month));
    // The notice takes the place of the rows; the table itself stays visible and shrinks to its
    // heading.
    m_empty->setVisible(m_view.rows.empty());
    const double values[4] = {m_view.salesTotal, m_view.collected, m_view.due, m_view.freeCost};
    for (std::size_t i = 0; i < 4; ++i)
        m_footerValues[i]->setText(ShopLedgerView::footerValue(values[i]));
    // A due above zero is highlighted; zero or a negative one is dimmed. The palette is set on
    // each call because the last month may have left the other colour.
    QPalette due = m_footerValues[2]->palette();
    due.setColor(QPalette::WindowText, m_view.due > 0 ? AppColors::ledgerDueLight : AppColors::ledgerDimWhite);
    m_footerValues[2]->setPalette(due);
    fitHeight();
}

// Sets the cards column's width first and the table's height second, because the height depends on
// whether the columns still overflow. If the other columns took 448 of the 648, a table 800 wide
// would give cards 352, and one 600 wide would leave it at its own 200 and scroll.
void UnifiedTransactionLedger::fitHeight()
{
    // The cards column takes the room beyond the columns' 648; narrower, the table scrolls sideways.
    int others = 0;
    for (int c = 0; c < LedgerTableModel::columnCount_; ++c)
        if (c != LedgerTableModel::cards)
            others += LedgerTableModel::kColumnWidths[c];
    m_table->horizontalHeader()->resizeSection(
        LedgerTableModel::cards, std::max(LedgerTableModel::kColumnWidths[LedgerTableModel::cards], m_table->width() - others));
    // One pixel of excess is tolerated. A real overflow brings up the horizontal bar, whose height
    // is added so that it does not cover the last row.
    const bool sideways = m_table->horizontalHeader()->length() > m_table->viewport()->width() + 1;
    const int height = LedgerTableModel::kHeadingHeight + m_model->rowCount() * LedgerTableModel::kRowHeight +
                       (sideways ? m_table->horizontalScrollBar()->sizeHint().height() : 0);
    // A new height can resize this widget and lead back here through resizeEvent(); the comparison
    // ends that round once the height is right.
    if (m_table->height() != height)
        m_table->setFixedHeight(height);
}

void UnifiedTransactionLedger::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitHeight();
}

void UnifiedTransactionLedger::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).marginsRemoved(AppDecorations::cardMargins());
    AppDecorations::paintCardLarge(p, card, kBandRadius);
    // The dark bands behind the title and the footer, inside the card's rounded corners.
    QPainterPath clip;
    // One pixel inside the card on each side, so the bands leave its edge visible and follow its
    // corners.
    clip.addRoundedRect(card.adjusted(1, 1, -1, -1), kBandRadius - 1, kBandRadius - 1);
    p.setClipPath(clip);
    const QWidget* title = findChild<QWidget*>(QStringLiteral("ledger_title_band"));
    const QWidget* footer = findChild<QWidget*>(QStringLiteral("ledger_footer"));
    // Each band is filled 2 pixels beyond its sides to leave no gap at the card's edge; the clip
    // cuts off the surplus.
    for (const QWidget* band : {title, footer})
        if (band)
            p.fillRect(QRectF(band->geometry()).adjusted(-2, 0, 2, 0), AppColors::riskSlate);
}

QString UnifiedTransactionLedger::monthLabel() const { return m_monthLabel->text(); }

// The index is not checked and must be 0 to 3.
QString UnifiedTransactionLedger::footerText(int i) const { return m_footerValues[std::size_t(i)]->text(); }

QString UnifiedTransactionLedger::emptyText() const { return m_empty->text(); }

bool UnifiedTransactionLedger::isEmptyMonth() const { return m_view.rows.empty(); }

// Works from m_transactions, not m_view, so the export does not depend on the month shown. The
// words for the entry kinds follow the language at the time of the call.
ExportRows UnifiedTransactionLedger::exportRows() const
{
    const AppStrings s = AppStrings::of(m_locale);
    return ShopLedgerView::exportRows(m_transactions, {s.exportSale(), s.exportFree(), s.exportExpense()});
}

}  // namespace kiv
