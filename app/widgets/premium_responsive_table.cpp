/*
 * Puts a title, a divider and a stack of two pages, the empty message and the table view, into one
 * card. Rows come from the table's own model until setSourceModel puts another in its place;
 * m_shown points to the one in use, and its row signals lead to showEmptyOrTable, which picks the
 * page and the minimum height. Resizing leads to applyLayoutClass, which alters paddings and style
 * properties only when the width class or phone landscape changes. A private delegate paints the
 * cells with the padding set there.
 */
#include "premium_responsive_table.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "widgets/view_size.h"

#include <QHeaderView>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace kiv {

namespace {

// Cells keep the heading's padding on both sides (half the column spacing each). The row's
// background and selection still fill the whole cell; only the text moves in.
class PaddedCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Rewritten by applyLayoutClass: 8 in the compact form, 12 otherwise.
    int padding = 12;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem full(option);
        initStyleOption(&full, index);
        // The first pass draws the cell without its text, so zebra colour and selection reach both
        // edges.
        full.text.clear();
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &full, painter, view);

        QStyleOptionViewItem text(option);
        // Filled again from the model because the first option has lost its text. This also puts
        // the model's foreground colour into the palette's Text role, which the drawing below
        // uses.
        initStyleOption(&text, index);
        // A cell 200 px wide with a padding of 12 leaves 176 px for the text.
        text.rect.adjust(padding, 0, -padding, 0);
        text.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        text.backgroundBrush = Qt::NoBrush;
        text.features &= ~QStyleOptionViewItem::Alternate;
        // drawItemText does not shorten text, so it is elided here to the narrowed width.
        const QString shown = QFontMetrics(text.font).elidedText(text.text, text.textElideMode, text.rect.width());
        // The view paints its cells with a shared painter; without the restore this cell's font
        // would carry over to the next.
        painter->save();
        painter->setFont(text.font);
        style->drawItemText(painter, text.rect, QStyle::visualAlignment(text.direction, text.displayAlignment),
                            text.palette, true, shown, QPalette::Text);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Adds both paddings, 24 px at a padding of 12, so a column sized to its contents does not
        // elide them.
        return QStyledItemDelegate::sizeHint(option, index) + QSize(2 * padding, 0);
    }
};

}  // namespace

PremiumResponsiveTable::PremiumResponsiveTable(LocaleProvider& locale, QWidget* parent)
    : QFrame(parent), m_locale(locale), m_model(new PremiumTableModel(this)), m_shown(m_model)
{
    setObjectName(QStringLiteral("premium_table"));
    setProperty("role", QStringLiteral("card"));

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("premium_table_title"));
    m_title->setProperty("role", QStringLiteral("headlineSmall"));
    auto* divider = new QFrame(this);
    divider->setProperty("role", QStringLiteral("divider"));

    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("premium_table_empty"));
    m_empty->setProperty("role", QStringLiteral("emptyMessage"));
    m_empty->setAlignment(Qt::AlignCenter);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("premium_table_view"));
    m_view->setProperty("role", QStringLiteral("premiumTable"));
    m_view->setModel(m_model);
    // setItemDelegate takes no ownership, so the view is made the delegate's parent.
    m_cells = new PaddedCellDelegate(m_view);
    m_view->setItemDelegate(m_cells);
    m_view->setAlternatingRowColors(true);
    m_view->setShowGrid(false);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->verticalHeader()->hide();
    // Fixed row heights let showEmptyOrTable work out the table's height from the row count alone.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_view->horizontalHeader()->setFixedHeight(kHeadingHeight);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    m_view->setFrameShape(QFrame::NoFrame);

    auto* body = new QWidget(this);
    m_body = new QStackedLayout(body);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_view);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_title);
    column->addWidget(divider);
    column->addWidget(body, 1);

    connect(m_model, &QAbstractItemModel::rowsInserted, this, &PremiumResponsiveTable::showEmptyOrTable);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &PremiumResponsiveTable::showEmptyOrTable);
    connect(&m_locale, &LocaleProvider::changed, this, &PremiumResponsiveTable::applyTexts);
    // The signals report only later changes, so the first texts, layout and page are set by hand.
    // This comes last because the three calls use the labels, the view and the stack.
    applyTexts();
    applyLayoutClass();
    showEmptyOrTable();
}

void PremiumResponsiveTable::setTitle(const QString& title) { m_title->setText(title); }
void PremiumResponsiveTable::setColumns(const QStringList& columns) { m_model->setColumns(columns); }
void PremiumResponsiveTable::setRows(std::vector<PremiumTableRow> rows) { m_model->setRows(std::move(rows)); }

void PremiumResponsiveTable::setSourceModel(QAbstractItemModel* model)
{
    // Null is ignored: a shown model can be replaced but not taken away.
    if (!model || model == m_shown)
        return;
    // Cuts only the links from the former model to this table. Left in place, its row changes
    // would keep triggering showEmptyOrTable for rows that are no longer shown.
    disconnect(m_shown, nullptr, this, nullptr);
    m_shown = model;
    m_view->setModel(model);
    connect(model, &QAbstractItemModel::rowsInserted, this, &PremiumResponsiveTable::showEmptyOrTable);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &PremiumResponsiveTable::showEmptyOrTable);
    // The new model may already hold rows, for which no insertion signal will come.
    showEmptyOrTable();
}

void PremiumResponsiveTable::setColumnDelegate(int column, QAbstractItemDelegate* delegate)
{
    // The view does not take ownership, so the caller keeps the delegate alive while the column
    // uses it.
    m_view->setItemDelegateForColumn(column, delegate);
}

void PremiumResponsiveTable::applyTexts() { m_empty->setText(AppStrings::of(m_locale).noDataFound()); }

void PremiumResponsiveTable::showEmptyOrTable()
{
    const int rows = m_shown->rowCount();
    m_body->setCurrentWidget(rows == 0 ? static_cast<QWidget*>(m_empty) : m_view);
    // A short table shows all its rows; a long one scrolls past the first few.
    const int shown = std::min(rows, kRowsShownAtLeast);
    // Heading, rows and scrollbar: 3 rows give 56 + 3 × 64 = 248 px plus the scrollbar, while 20
    // rows count as 8 and give 568 px plus the scrollbar.
    m_view->setMinimumHeight(kHeadingHeight + shown * kRowHeight + m_view->horizontalScrollBar()->sizeHint().height());
}

void PremiumResponsiveTable::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    applyLayoutClass();
}

// Paddings and text sizes change only when the width class (or phone landscape) changes.
void PremiumResponsiveTable::applyLayoutClass()
{
    const ScreenType type = screenTypeOf(this);
    const bool phoneLandscape = AndroidUi::isPhoneLandscape(viewSize(this));
    const std::pair<ScreenType, bool> layoutClass{type, phoneLandscape};
    // An empty optional equals no value, so the constructor's call always goes through; later ones
    // stop here until the class changes.
    if (m_layoutClass == layoutClass)
        return;
    m_layoutClass = layoutClass;
    const int pad = type == ScreenType::mobile ? 16 : 24;
    m_title->setContentsMargins(phoneLandscape ? QMargins(16, 8, 16, 8) : QMargins(pad, pad, pad, pad));
    m_title->setProperty("role", phoneLandscape ? QStringLiteral("titleMedium") : QStringLiteral("headlineSmall"));
    // Phone landscape counts as compact even where the width alone would not be mobile.
    const bool compact = type == ScreenType::mobile || phoneLandscape;
    m_view->setProperty("compact", compact);
    // The cast holds because the constructor puts nothing but a PaddedCellDelegate into m_cells,
    // whose type is local to this source.
    static_cast<PaddedCellDelegate*>(m_cells)->padding = compact ? 8 : 12;
    for (QWidget* w : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_view),
                       static_cast<QWidget*>(m_view->horizontalHeader())}) {
        // Style sheet rules that depend on a property are not matched again when the property
        // changes; polishing anew applies them. The heading is a widget of its own and gets its
        // own turn.
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
}

}  // namespace kiv
