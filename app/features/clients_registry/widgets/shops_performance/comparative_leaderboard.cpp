/*
 * Lays out a ranking page around a borrowed search field and keeps the table, the count chip, the
 * export and the opening of a row on one list, m_rows. refresh() rebuilds that list from the
 * registry, the zone set and the applied search. Typing filters nothing here: after a pause the
 * text goes out through searchChanged, and the rows change once setAppliedSearch() and refresh()
 * are called. A details click or Enter goes through select(), which reports the shop in a later
 * turn.
 */
#include "comparative_leaderboard.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/models/leaderboard_model.h"
#include "features/clients_registry/widgets/risk_alerts/risk_table_header.h"
#include "features/clients_registry/widgets/shops_performance/report_table_delegate.h"
#include "widgets/app_decorations.h"
#include "widgets/export_dropdown_button.h"
#include "widgets/scroll_page_in_one_pass.h"
#include "widgets/ui_font.h"
#include "widgets/wrap_layout.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

namespace kiv {

namespace {

// Paints the card inset by cardMargins(); the panel's layout uses the same margins plus a pixel,
// so the table and the empty text stay within the painted edge.
class ComparativeLeaderboardCardPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        AppDecorations::paintCardLarge(p, QRectF(rect()) - QMarginsF(AppDecorations::cardMargins()));
    }
};

}  // namespace

// The field's parent is noted before the layouts below take the field over, as the destructor
// hands it back there. The table and model must exist before applyTexts(), which ends in
// fitColumns(), and applyTexts() comes before refresh(): it writes a count of 0 from the still
// empty m_rows, which refresh() then replaces.
ComparativeLeaderboard::ComparativeLeaderboard(ClientsProvider& clients, LocaleProvider& locale, QStringList zoneSet,
                                               QLineEdit& search, QString appliedSearch, bool phone, Callbacks callbacks,
                                               QWidget* parent)
    : QWidget(parent),
      m_clients(clients),
      m_locale(locale),
      m_zones(std::move(zoneSet)),
      m_search(search),
      m_searchOwner(search.parentWidget()),
      m_applied(std::move(appliedSearch)),
      m_phone(phone),
      m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("comparative_leaderboard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Below 560 of height the whole leaderboard scrolls, laid out 560 high.
    // Each part is made inside its parent: a part made apart and then placed is styled again under
    // the console's style sheet, its whole subtree polished anew.
    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("leaderboard_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll->viewport());
    content->setProperty("role", QStringLiteral("reportsPage"));
    content->setMinimumHeight(kMinimumHeight);
    scroll->setWidget(content);
    paintScrollPageInOnePass(*scroll);
    outer->addWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(phone ? 8 : 16, phone ? 8 : 16, phone ? 8 : 16, 16);
    column->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    m_title = new QLabel(content);
    m_title->setObjectName(QStringLiteral("leaderboard_title"));
    m_title->setFont(uiFont(phone ? 16 : 20, QFont::Bold));
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(m_title, 1);
    QWidget* searchRow = phone ? nullptr : new QWidget(content);
    m_count = new QLabel(phone ? content : searchRow);
    m_count->setObjectName(QStringLiteral("leaderboard_count"));
    m_count->setProperty("role", QStringLiteral("countChip"));
    m_search.setObjectName(QStringLiteral("leaderboard_search"));
    m_search.setClearButtonEnabled(true);
    // The field outlives the leaderboard and may arrive with the icon a former one added, so it
    // gets one only while it has no action.
    if (m_search.actions().isEmpty())
        m_search.addAction(MaterialIcons::icon(QStringLiteral("search"), AppColors::onSurfaceMuted), QLineEdit::LeadingPosition);
    if (phone) {
        titleRow->addWidget(m_count, 0, Qt::AlignVCenter);
        column->addLayout(titleRow);
        // The wide layout fixes the same field at 250, both its least and its greatest width; both
        // are undone here so that it can fill the phone's column.
        m_search.setMinimumWidth(0);
        m_search.setMaximumWidth(QWIDGETSIZE_MAX);
        m_search.setProperty("dense", true);
        column->addWidget(&m_search);
    } else {
        // Stays null on a phone. The callback reads m_rows when the export asks for them, not when
        // the button is made.
        m_export = new ExportDropdownButton(m_locale, ShopLeaderboard::kExportTitle, ShopLeaderboard::kExportHeaders,
                                            [this] { return exportRows(); }, std::nullopt, false, content);
        m_export->setObjectName(QStringLiteral("leaderboard_export"));
        titleRow->addWidget(m_export, 0, Qt::AlignVCenter);
        column->addLayout(titleRow);
        auto* flow = new WrapLayout(12, 8, false, searchRow);
        m_search.setFixedWidth(250);
        flow->addWidget(&m_search);
        flow->addWidget(m_count);
        column->addWidget(searchRow);
    }
    // Shown once among this leaderboard's children, so that it shows with them.
    m_search.show();

    auto* panel = new ComparativeLeaderboardCardPanel(content);
    panel->setObjectName(QStringLiteral("leaderboard_panel"));
    auto* panelColumn = new QVBoxLayout(panel);
    const QMargins shadow = AppDecorations::cardMargins();
    panelColumn->setContentsMargins(shadow.left() + 1, shadow.top() + 1, shadow.right() + 1, shadow.bottom() + 1);
    panelColumn->setSpacing(0);
    m_model = new LeaderboardModel(this);
    m_model->setPhoneOrder(phone);
    m_table = new QTableView(panel);
    m_table->setObjectName(QStringLiteral("leaderboard_table"));
    m_table->setHorizontalHeader(new RiskTableHeader(m_table));
    m_table->setModel(m_model);
    auto* delegate = new ReportTableDelegate(m_table);
    delegate->setPadding(phone ? 8 : 14);
    m_table->setItemDelegate(delegate);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(phone ? LeaderboardModel::kPhoneRowHeight : LeaderboardModel::kRowHeight);
    m_table->horizontalHeader()->setFixedHeight(phone ? LeaderboardModel::kPhoneHeadingHeight : LeaderboardModel::kHeadingHeight);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);
    // The model says which column stands at a position, as the phone has an order of its own; a
    // click outside the details column only selects the row.
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (m_model->columnAt(index.column()) == LeaderboardModel::details)
            select(index.row());
    });
    panelColumn->addWidget(m_table, 1);
    m_empty = new QLabel(panel);
    m_empty->setObjectName(QStringLiteral("leaderboard_empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setProperty("role", QStringLiteral("bodyMedium"));
    panelColumn->addWidget(m_empty, 1);
    column->addWidget(panel, 1);

    // Each change restarts the single-shot timer: with changes at 0, 200 and 400 ms it fires once,
    // at 700. The callback reads the field then, so it gets the latest text, and m_applied stays
    // as it was.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDebounceMs);
    connect(&m_search, &QLineEdit::textChanged, this, [this] { m_debounce.start(); });
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        if (m_callbacks.searchChanged)
            m_callbacks.searchChanged(m_search.text());
    });
    connect(&m_locale, &LocaleProvider::changed, this, &ComparativeLeaderboard::applyTexts);
    applyTexts();
    refresh();
}

// Stopping the timer and cutting the connection come first, so that nothing the field does from
// here on reaches this object. The field has to leave before QWidget's destructor runs: the
// layouts made it a child of this page, and it would be deleted with the other children.
ComparativeLeaderboard::~ComparativeLeaderboard()
{
    m_debounce.stop();
    disconnect(&m_search, nullptr, this, nullptr);
    // The field is the tab's: it outlives this leaderboard, hidden under its owner again.
    m_search.hide();
    m_search.setParent(m_searchOwner);
}

void ComparativeLeaderboard::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    setLayoutDirection(m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    m_title->setText(s.marketLeaderboardYTD());
    m_search.setPlaceholderText(s.searchShop());
    m_empty->setText(s.noShopsFound());
    const QString details = m_phone ? s.s(QStringLiteral("DETAILS"), QStringLiteral("التفاصيل")) : s.colDetails();
    m_model->setTexts({s.colShopName(), s.colPhone(), s.colTotalSales(), s.colCollections(),
                       s.s(QStringLiteral("Due Amount"), QStringLiteral("المبلغ المستحق")), s.colRatio(), details},
                      m_phone ? s.s(QStringLiteral("Details"), QStringLiteral("التفاصيل")) : s.details());
    m_count->setText(QString::number(m_rows.size()) + QLatin1Char(' ') + s.activeShopsCount());
    fitColumns();
}

// The view shows the model directly and select() uses its row numbers as positions in m_rows, so
// both must hold the same rows in the same order: whatever changes m_rows has to pass it to
// setRows() too.
void ComparativeLeaderboard::refresh()
{
    m_rows = ShopLeaderboard::build(*m_clients.shops(), m_clients.availableLocations(), m_zones, m_applied,
                                    [this](const QString& id) { return m_clients.getShopFinancials(id); });
    m_model->setRows(m_rows);
    const bool empty = m_rows.empty();
    m_empty->setVisible(empty);
    // With no rows the table shrinks to its heading and the empty text takes the rest of the card;
    // QWIDGETSIZE_MAX lifts the limit again once there are rows.
    m_table->setMaximumHeight(empty ? m_table->horizontalHeader()->height() : QWIDGETSIZE_MAX);
    m_count->setText(QString::number(m_rows.size()) + QLatin1Char(' ') + AppStrings::of(m_locale).activeShopsCount());
}

// This and setAppliedSearch() only store their value; the rows stay as they are until refresh(),
// so both can be set for a single rebuild.
void ComparativeLeaderboard::setZoneSet(QStringList zones) { m_zones = std::move(zones); }

void ComparativeLeaderboard::setAppliedSearch(QString text) { m_applied = std::move(text); }

QString ComparativeLeaderboard::countText() const { return m_count->text(); }

bool ComparativeLeaderboard::showsNoShops() const { return !m_empty->isHidden(); }

void ComparativeLeaderboard::openDetails(const QString& shopId)
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].shopId == shopId)
            select(int(i));
}

// Rows out of range and a missing callback are ignored. The row gives just the id; the shop passed
// on is looked up in the registry's present list, and one gone from it since the last refresh
// opens nothing.
void ComparativeLeaderboard::select(int row)
{
    if (row < 0 || row >= int(m_rows.size()) || !m_callbacks.shopSelected)
        return;
    const QString id = m_rows[std::size_t(row)].shopId;
    // The posted call holds copies of the shop and the callback, so it relies on neither the list
    // nor this widget's members; with `this` as its context it is dropped if the leaderboard goes
    // first.
    for (const Shop& shop : *m_clients.shops())
        if (shop.id == id) {
            // Posted: the tab replaces this leaderboard by the shop's dashboard.
            QTimer::singleShot(0, this, [callback = m_callbacks.shopSelected, shop] { callback(shop); });
            return;
        }
}

// A column of flex 0 gets the fixed width, the others share the rest by their flex. On a phone
// with a viewport of 360, available is 760 and 660 is shared: a flex of 2 in a sum of 11 gets 120,
// and the table scrolls sideways. One fixed width is taken off, which suits a single column of
// flex 0. int() cuts fractions, so rounding doesn't push the columns past the available width.
// With all flex at 0 the division isn't reached.
void ComparativeLeaderboard::fitColumns()
{
    const std::vector<double> flex = m_model->flexWidths();
    const int available = std::max(kMinimumTableWidth, m_table->viewport()->width());
    const int fixed = m_phone ? 100 : 0;
    double sum = 0;
    for (double f : flex)
        sum += f;
    QHeaderView* header = m_table->horizontalHeader();
    for (int c = 0; c < int(flex.size()); ++c)
        header->resizeSection(c, flex[std::size_t(c)] == 0 ? fixed : int((available - fixed) * flex[std::size_t(c)] / sum));
}

void ComparativeLeaderboard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown, the scroll area has set its bars' ranges for its size, and shows or hides the bars
    // in a call it posted: made now, before the paint already asked for, the first paint draws
    // the bars as they stay instead of a second paint of the whole leaderboard following it.
    QCoreApplication::sendPostedEvents(m_scroll, QEvent::MetaCall);
}

void ComparativeLeaderboard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitColumns();
}

// A resize is acted on and passed on. Enter is swallowed once it has gone to select(), so that the
// table doesn't handle it as well; with no current row it goes on like other keys.
bool ComparativeLeaderboard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    if (watched == m_table) {
        // Enter on a row opens its shop, as its details button does.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_table->currentIndex().isValid()) {
                select(m_table->currentIndex().row());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kiv
