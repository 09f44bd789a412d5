/*
 * Shows one month of a year's transactions as a table under a header and a summary strip, or an
 * empty page when nothing matches. New rows, a month step, a type choice and a locale change all
 * end in refilter, which takes a month prepared beforehand if it still fits, or else filters the
 * stored rows itself, and hands the result to the model and the strip. The rows are shared,
 * immutable vectors that setRows swaps as a whole. Separately, relayout arranges the header for
 * the screen form and sizeColumns divides the table's width, on show and on each resize.
 */
#include "detailed_transactions_tab.h"

#include "core/layout/screen_type.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/clock.h"
#include "core/utils/release_off_thread.h"
#include "features/financial_center/models/detailed_transactions_model.h"
#include "features/financial_center/widgets/detailed_transaction_delegate.h"
#include "features/financial_center/widgets/transaction_summary_strip.h"
#include "widgets/export_dropdown_button.h"
#include "widgets/ui_font.h"
#include "widgets/view_size.h"

#include <QEvent>
#include <QStyle>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

constexpr int kRowHeight = 44;
constexpr int kNarrowTableWidth = 780;
// The columns' shares of the width: date, time, type, category, description, amount.
constexpr std::array<int, 6> kColumnWeights{22, 11, 14, 18, 25, 15};

// The order must match TransactionTypeFilter: a button's index is cast to that enum, and the enum
// value indexes m_types. The keys go into object names and the segment property, not into visible
// text.
const char* const kTypeKeys[] = {"all", "income", "expense"};

}  // namespace

// Builds the widgets, then runs relayout and applyTexts once. applyTexts ends in refilter, which
// dereferences m_rows and m_months, so both must point at vectors before the first setRows.
DetailedTransactionsTab::DetailedTransactionsTab(LocaleProvider& locale, int year, QWidget* parent)
    : QWidget(parent), m_locale(locale), m_year(year)
{
    setObjectName(QStringLiteral("detailed_transactions_tab"));
    // The holder's year, at today's month.
    m_stepper.month = today().month();
    m_stepper.year = m_year;

    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("dt_header"));
    m_headerGrid = new QGridLayout(header);
    m_headerGrid->setContentsMargins(0, 0, 0, 0);
    m_headerGrid->setHorizontalSpacing(12);
    m_headerGrid->setVerticalSpacing(8);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("dt_title"));
    m_title->setTextFormat(Qt::PlainText);

    auto* stepper = new QFrame;
    stepper->setProperty("role", QStringLiteral("analyticsStepper"));
    m_stepperBox = stepper;
    m_stepperBox->setObjectName(QStringLiteral("dt_stepper"));
    auto* stepperRow = new QHBoxLayout(m_stepperBox);
    stepperRow->setContentsMargins(4, 2, 4, 2);
    stepperRow->setSpacing(4);
    m_prev = new QToolButton;
    m_prev->setObjectName(QStringLiteral("dt_prev_month"));
    m_prev->setAutoRaise(true);
    m_prev->setIconSize({20, 20});
    m_monthLabel = new QLabel;
    m_monthLabel->setObjectName(QStringLiteral("dt_month"));
    m_monthLabel->setFont(uiFont(14, QFont::Bold));
    m_monthLabel->setAlignment(Qt::AlignCenter);
    // A minimum width keeps the arrows from shifting much as month names change length.
    m_monthLabel->setMinimumWidth(90);
    m_next = new QToolButton;
    m_next->setObjectName(QStringLiteral("dt_next_month"));
    m_next->setAutoRaise(true);
    m_next->setIconSize({20, 20});
    stepperRow->addWidget(m_prev);
    stepperRow->addWidget(m_monthLabel);
    stepperRow->addWidget(m_next);
    connect(m_prev, &QToolButton::clicked, this, &DetailedTransactionsTab::stepBack);
    connect(m_next, &QToolButton::clicked, this, &DetailedTransactionsTab::stepForward);

    auto* typeBar = new QFrame;
    typeBar->setProperty("role", QStringLiteral("analyticsTypeBar"));
    m_typeBar = typeBar;
    m_typeBar->setObjectName(QStringLiteral("dt_type_bar"));
    auto* typeRow = new QHBoxLayout(m_typeBar);
    typeRow->setContentsMargins(3, 3, 3, 3);
    typeRow->setSpacing(2);
    for (std::size_t i = 0; i < 3; ++i) {
        auto* b = new QPushButton;
        b->setObjectName(QStringLiteral("dt_type_") + QLatin1String(kTypeKeys[i]));
        b->setProperty("role", QStringLiteral("analyticsType"));
        b->setProperty("segment", QLatin1String(kTypeKeys[i]));
        b->setCheckable(true);
        // Exclusive among buttons of one parent, which typeRow provides by placing all three in
        // m_typeBar. A click on the checked button leaves it checked.
        b->setAutoExclusive(true);
        b->setCursor(Qt::PointingHandCursor);
        // Uses clicked, which setChecked doesn't emit, so setTypeFilter can check the button
        // without calling itself again.
        connect(b, &QPushButton::clicked, this, [this, i] { setTypeFilter(TransactionTypeFilter(i)); });
        typeRow->addWidget(b, 1);
        m_types[i] = b;
    }
    // Must agree with the initial value of m_type, as no filter call is made here.
    m_types[0]->setChecked(true);
    column->addWidget(header);

    m_strip = new TransactionSummaryStrip;
    column->addWidget(m_strip);

    // The order of pages matters: index 0 is the table and index 1 the empty page, and both
    // refilter and showsEmptyState use these numbers.
    m_body = new QStackedWidget;
    m_body->setObjectName(QStringLiteral("dt_body"));
    m_tableCard = new QFrame;
    m_tableCard->setObjectName(QStringLiteral("dt_table_card"));
    m_tableCard->setProperty("role", QStringLiteral("card"));
    auto* cardColumn = new QVBoxLayout(m_tableCard);
    cardColumn->setContentsMargins(1, 1, 1, 1);
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("dt_table"));
    m_table->setProperty("role", QStringLiteral("analyticsLedger"));
    m_model = new DetailedTransactionsModel(this);
    m_table->setModel(m_model);
    // A view doesn't take ownership of its delegate, so the table is made its parent; the model
    // likewise belongs to the tab.
    m_table->setItemDelegate(new DetailedTransactionDelegate(m_table));
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::StrongFocus);
    m_table->setWordWrap(false);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->hide();
    // Fixed rows of one height spare the view from measuring the content of each row.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // The user can't drag the columns; sizeColumns can still set them from code.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setFixedHeight(40);
    m_table->horizontalHeader()->setHighlightSections(false);
    // The viewport also narrows when the vertical scroll bar appears after new rows, with no
    // resize of the tab, so the columns are fitted from here.
    m_table->viewport()->installEventFilter(this);
    cardColumn->addWidget(m_table);
    m_body->addWidget(m_tableCard);

    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("dt_empty"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    m_emptyIcon = new QLabel;
    m_emptyIcon->setPixmap(MaterialIcons::icon(QStringLiteral("receipt_long"), AppColors::analyticsEmptyInk).pixmap(64, 64));
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyText = new QLabel;
    m_emptyText->setObjectName(QStringLiteral("dt_empty_text"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setFont(uiFont(15, QFont::DemiBold));
    m_emptyText->setWordWrap(true);
    m_clearType = new QPushButton;
    m_clearType->setObjectName(QStringLiteral("dt_clear_type"));
    m_clearType->setFlat(true);
    m_clearType->setCursor(Qt::PointingHandCursor);
    connect(m_clearType, &QPushButton::clicked, this, [this] { setTypeFilter(TransactionTypeFilter::all); });
    emptyColumn->addWidget(m_emptyIcon);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addWidget(m_clearType, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    // On a short window the empty page scrolls instead of being cut off.
    auto* emptyScroll = new QScrollArea;
    emptyScroll->setFrameShape(QFrame::NoFrame);
    emptyScroll->setWidgetResizable(true);
    emptyScroll->setWidget(m_empty);
    m_body->addWidget(emptyScroll);
    column->addWidget(m_body, 1);

    connect(&m_locale, &LocaleProvider::changed, this, &DetailedTransactionsTab::applyTexts);
    relayout();
    applyTexts();
}

// The local date, not UTC, decides the current month, which matters close to midnight at a month's
// end. The time comes from clock(), so replacing that clock moves the tab as well.
QDate DetailedTransactionsTab::today() const { return clock().now().toLocalTime().date(); }

// A null rows or months becomes an empty vector, so refilter can dereference both. Both are
// swapped before refilter runs, so that it doesn't pair new rows with old months.
void DetailedTransactionsTab::setRows(std::shared_ptr<const std::vector<AnalyticsRow>> rows,
                                      std::shared_ptr<const std::vector<int>> months,
                                      std::optional<PreparedMonth> prepared)
{
    // The tab is often the last holder of the year's old rows: tens of thousands of them, freed on
    // a worker.
    releaseOffThread(std::exchange(m_rows, rows ? std::move(rows) : std::make_shared<const std::vector<AnalyticsRow>>()));
    releaseOffThread(std::exchange(m_months, months ? std::move(months) : std::make_shared<const std::vector<int>>()));
    // A prepared month must have been made from the rows passed with it: refilter compares its
    // month and type, but can't tell which rows it came from.
    refilter(std::move(prepared));
}

// Serves both the type buttons and the clear button. Setting the check mark here lets the bar
// follow when the change didn't come from the bar itself.
void DetailedTransactionsTab::setTypeFilter(TransactionTypeFilter type)
{
    m_type = type;
    m_types[std::size_t(type)]->setChecked(true);
    refilter();
}

void DetailedTransactionsTab::stepBack()
{
    const MonthStepper before = m_stepper;
    m_stepper.stepBack();
    // If the stepper didn't move, the texts and rows are still right and the filtering is spared.
    if (!(m_stepper == before))
        applyTexts();
}

void DetailedTransactionsTab::stepForward()
{
    const MonthStepper before = m_stepper;
    // Takes the same date that applyTexts passes to canStepForward, so the arrow's colour and the
    // step go by one limit.
    m_stepper.stepForward(today());
    if (!(m_stepper == before))
        applyTexts();
}

QAbstractButton* DetailedTransactionsTab::previousButton() const { return m_prev; }
QAbstractButton* DetailedTransactionsTab::nextButton() const { return m_next; }

bool DetailedTransactionsTab::showsEmptyState() const { return m_body->currentIndex() == 1; }

// Sets everything that depends on the language or the month, which is why the month steps call it
// too. It finishes with refilter, as the strip and the empty sentence also carry text.
void DetailedTransactionsTab::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    // Children inherit the direction, so in Arabic the previous button sits on the right; the
    // chevrons are swapped below to point outward again.
    setLayoutDirection(s.isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    m_title->setText(s.detailedTransactions());
    m_types[0]->setText(s.filterAll());
    m_types[1]->setText(s.s(QStringLiteral("Income"), QStringLiteral("دخل")));
    m_types[2]->setText(s.s(QStringLiteral("Expense"), QStringLiteral("مصروف")));
    m_clearType->setText(s.clearTypeFilter());
    m_model->setStrings(s);
    // The chevrons point back and forward in the reading direction.
    const bool rtl = s.isArabic();
    const bool forward = m_stepper.canStepForward(today());
    m_prev->setIcon(MaterialIcons::icon(rtl ? QStringLiteral("chevron_right") : QStringLiteral("chevron_left"),
                                        AppColors::analyticsSlate));
    // At the limit the arrow is only greyed, not disabled; a click then leaves the stepper
    // unchanged and stepForward does nothing more.
    m_next->setIcon(MaterialIcons::icon(rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"),
                                        forward ? AppColors::analyticsSlate : AppColors::analyticsChevronOff));
    m_prev->setToolTip(s.s(QStringLiteral("Previous month"), QStringLiteral("الشهر السابق")));
    m_next->setToolTip(s.s(QStringLiteral("Next month"), QStringLiteral("الشهر التالي")));
    // Months count from 1 and the list from 0, so month 3 reads entry 2; value() gives an empty
    // string outside the list. This must come before refilter, which copies the label into the
    // empty sentence.
    m_monthLabel->setText(s.monthAbbreviations().value(m_stepper.month - 1) + QLatin1Char(' ') +
                          QString::number(m_stepper.year));
    refilter();
}

// Uses the prepared month only if both its month and type match the current choice. If March was
// prepared and the user has since stepped to April, it is dropped and April is filtered here, on
// the calling thread.
void DetailedTransactionsTab::refilter(std::optional<PreparedMonth> prepared)
{
    const AppStrings s = AppStrings::of(m_locale);
    // The month and type may have changed since the rows were asked for.
    if (!prepared || !(prepared->month == m_stepper) || prepared->type != m_type)
        prepared = DetailedTransactions::prepareMonth(*m_rows, *m_months, m_year, m_stepper, m_type);
    // Read before the rows are moved into the model on the next line.
    const bool empty = prepared->rows.empty();
    m_model->setRows(std::move(prepared->rows));
    // Only the rows were moved out of the prepared month, so its strip is still intact.
    m_strip->setStrip(prepared->strip, s);
    m_body->setCurrentIndex(empty ? 1 : 0);
    // The month keeps its own direction inside an Arabic sentence.
    m_emptyText->setText(s.noTransactionsInMonth() + QLatin1Char(' ') + QChar(0x2068) + m_monthLabel->text() +
                         QChar(0x2069));
    // With all types shown there is no filter to clear, so an empty month then offers no button.
    m_clearType->setVisible(m_type != TransactionTypeFilter::all);
}

// Rebuilds the header only when the form changes; otherwise only the columns are fitted to the
// width.
void DetailedTransactionsTab::relayout()
{
    const QSizeF view = viewSize(this);
    const bool phone = AndroidUi::isPhone(view);
    const bool landscape = AndroidUi::isPhoneLandscape(view);
    const bool mobile = screenTypeOf(view.width()) == ScreenType::mobile;
    if (m_formSet && phone == m_phone && landscape == m_landscape && mobile == m_mobile) {
        sizeColumns();
        return;
    }
    // Compared before m_phone is overwritten below.
    const bool phoneChanged = !m_formSet || phone != m_phone;
    m_formSet = true;
    m_phone = phone;
    m_landscape = landscape;
    m_mobile = mobile;
    const int side = mobile || phone ? 12 : 24;
    layout()->setContentsMargins(side, side, side, side);
    m_title->setFont(uiFont(phone ? 17 : 22, QFont::Bold));
    for (QPushButton* b : m_types) {
        b->setProperty("compact", phone);
        // A style sheet doesn't react by itself to a changed property; unpolish and polish make it
        // match the compact rule again.
        b->style()->unpolish(b);
        b->style()->polish(b);
    }
    if (phoneChanged) {
        // The button takes the phone form in its constructor, so a change needs a new one.
        // Deleting a widget also takes it out of the grid, and deleting null on the first run does
        // nothing.
        delete m_export;
        // The callback reads m_rows when it is called, so an export follows the latest setRows. It
        // covers all the stored rows, not only the month and type on screen. The callback captures
        // the tab, which must outlive the button.
        m_export = new ExportDropdownButton(
            m_locale, DetailedTransactions::exportTitle(m_year), DetailedTransactions::exportHeaders(),
            [this] { return DetailedTransactions::exportRows(*m_rows); }, AppColors::financePillar, phone);
        m_export->setObjectName(QStringLiteral("dt_export"));
    }
    while (m_headerGrid->count() > 0)
        m_headerGrid->takeAt(0);
    // Stretches outlast the items: landscape leaves one on column 3 and the two-row form one on
    // column 0, and either would distort the next form.
    for (int c = 0; c < 6; ++c)
        m_headerGrid->setColumnStretch(c, 0);
    // Tested before phone, since a phone on its side would otherwise get the two-row form and lose
    // height to it.
    if (landscape) {
        // One row: title, stepper, type bar, free space, export.
        m_headerGrid->addWidget(m_title, 0, 0);
        m_headerGrid->addWidget(m_stepperBox, 0, 1);
        m_headerGrid->addWidget(m_typeBar, 0, 2);
        // Nothing is placed in column 3; it takes the free space and pushes the export to the end.
        m_headerGrid->setColumnStretch(3, 1);
        m_headerGrid->addWidget(m_export, 0, 4);
    } else if (phone || mobile) {
        // Title and stepper; then the type bar over the row and the export.
        m_headerGrid->addWidget(m_title, 0, 0);
        m_headerGrid->addWidget(m_stepperBox, 0, 1, Qt::AlignRight);
        m_headerGrid->setColumnStretch(0, 1);
        m_headerGrid->addWidget(m_typeBar, 1, 0);
        m_headerGrid->addWidget(m_export, 1, 1);
    } else {
        m_headerGrid->addWidget(m_title, 0, 0);
        m_headerGrid->addWidget(m_stepperBox, 0, 1);
        m_headerGrid->addWidget(m_typeBar, 0, 2);
        m_headerGrid->setColumnStretch(3, 1);
        m_headerGrid->addWidget(m_export, 0, 4);
    }
    // m_mobile may have changed, and it decides both the table's least width and its scroll bar.
    sizeColumns();
}

void DetailedTransactionsTab::sizeColumns()
{
    // Below 600 the columns keep 780 together and the table scrolls sideways.
    const int available = m_table->viewport()->width();
    const int total = m_mobile ? std::max(kNarrowTableWidth, available) : available;
    int used = 0;
    for (std::size_t c = 0; c < kColumnWeights.size(); ++c) {
        // The weights add up to 105, the divisor, so changing one means changing both. At 780 the
        // first five columns get 163, 81, 104, 133 and 185 after rounding down, 666 in all, and
        // the last takes the remaining 114, so no gap is left at the edge.
        const int w = c + 1 == kColumnWeights.size() ? total - used : total * kColumnWeights[c] / 105;
        // The floor of 40 keeps a column from vanishing while the viewport has hardly any width.
        m_table->horizontalHeader()->resizeSection(int(c), std::max(40, w));
        used += w;
    }
    m_table->setHorizontalScrollBarPolicy(m_mobile ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

bool DetailedTransactionsTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        sizeColumns();
    // The event is passed on, so the table still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void DetailedTransactionsTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void DetailedTransactionsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The form found in the constructor was based on a size from before the tab was shown, so it
    // is checked again here.
    relayout();
}

}  // namespace kiv
