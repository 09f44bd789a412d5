/*
 * Shows a modal list of tickable rows and returns the ticked ones, or nothing when cancelled.
 * FilterSelectionModel holds the ticks; clicks and the Space key reach it through toggle(), and
 * the caller reads them from the model after Done. showReportFilterDialog() works with positions
 * in the list of labels, and chooseCardTypes() wraps it to translate card types into such
 * positions and back.
 */
#include "report_filter_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "features/clients_registry/models/filter_selection_model.h"
#include "widgets/show_dialog.h"
#include "widgets/ui_font.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace kiv {

namespace {

// The check tiles: the all-or-none tile is set apart by a line under it.
class FilterTileDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The line is drawn after the base class has painted the tile, which would otherwise cover it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (index.row() != 0)
            return;
        // The view uses the same painter for the next tiles, so the pen must be put back.
        painter->save();
        painter->setPen(QPen(AppColors::outline, 1));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
    // Raises the height to at least 40 and leaves the width alone; the list's minimum height below
    // counts on 40 per row.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(0, 40));
    }
};

}  // namespace

ReportFilterDialog::ReportFilterDialog(LocaleProvider& locale, QString title, QStringList labels, QSet<int> selected,
                                       QWidget* parent)
    : QDialog(parent)
{
    const AppStrings s = AppStrings::of(locale);
    setObjectName(QStringLiteral("report_filter_dialog"));
    setWindowTitle(title);
    setModal(true);
    setLayoutDirection(locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 14);
    column->setSpacing(12);
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("filter_title"));
    heading->setFont(uiFont(18, QFont::Bold));
    column->addWidget(heading);

    // The model is a child of the dialog and goes with it, so the selection must be read while the
    // dialog still exists.
    m_model = new FilterSelectionModel(std::move(labels), std::move(selected), s.selectAll(), s.deselectAll(), this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("filter_list"));
    m_list->setModel(m_model);
    m_list->setProperty("role", QStringLiteral("filterList"));
    m_list->setItemDelegate(new FilterTileDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setMinimumWidth(280);
    // Shows up to eight rows without scrolling: 5 rows ask for 204, 8 or more for 324.
    m_list->setMinimumHeight(std::min(8, m_model->rowCount()) * 40 + 4);
    QPalette lp = m_list->palette();
    lp.setColor(QPalette::Highlight, AppColors::reportsFilterTick);
    m_list->setPalette(lp);
    // Gives Space a row to act on before anything has been clicked.
    if (m_model->rowCount() > 0)
        m_list->setCurrentIndex(m_model->index(0));
    // A click anywhere on a row ticks it, as a check tile does; Space ticks the current row.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { m_model->toggle(index.row()); });
    m_list->installEventFilter(this);
    column->addWidget(m_list, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(s.cancel());
    m_cancel->setObjectName(QStringLiteral("filter_cancel"));
    m_cancel->setProperty("variant", QStringLiteral("filterCancel"));
    // Auto-default buttons in a dialog become the default when focused; without this, Cancel would
    // take Enter over from Done.
    m_cancel->setAutoDefault(false);
    m_done = new QPushButton(s.done());
    m_done->setObjectName(QStringLiteral("filter_done"));
    m_done->setProperty("variant", QStringLiteral("filterDone"));
    m_done->setDefault(true);
    actions->addWidget(m_cancel);
    actions->addWidget(m_done);
    column->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    setTabOrder(m_list, m_cancel);
    setTabOrder(m_cancel, m_done);
}

// Handles Space for the list before the list sees it. Returning true keeps the view's own handling
// of the key from running as well, and the key is consumed even when there is no current row. The
// event type is tested before the cast, which is valid only for key events.
bool ReportFilterDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        if (m_list->currentIndex().isValid())
            m_model->toggle(m_list->currentIndex().row());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// An empty optional means cancelled, while an empty set means Done with nothing ticked. Callers
// need to keep the two apart.
QCoro::Task<std::optional<QSet<int>>> showReportFilterDialog(QWidget* parent, LocaleProvider& locale, QString title,
                                                             QStringList labels, QSet<int> selected)
{
    auto* dialog = new ReportFilterDialog(locale, std::move(title), std::move(labels), std::move(selected), parent);
    co_return co_await showDialog<QSet<int>, ReportFilterDialog>(
        dialog, [](ReportFilterDialog& d, int result) -> std::optional<QSet<int>> {
            if (result != QDialog::Accepted)
                return std::nullopt;
            return d.selection().selected();
        });
}

// Ticks go by position in `offered`: with 50, 100 and 200 offered and 100 and 500 selected, only
// position 1 is ticked. The 500 has no row, so it is missing from the result after Done.
QCoro::Task<std::optional<QSet<std::int64_t>>> chooseCardTypes(QWidget* parent, LocaleProvider& locale, QString title,
                                                               std::vector<std::int64_t> offered,
                                                               QSet<std::int64_t> selected)
{
    QStringList labels;
    QSet<int> ticked;
    for (std::size_t i = 0; i < offered.size(); ++i) {
        labels << QString::number(offered[i]) + QStringLiteral(" Card");
        if (selected.contains(offered[i]))
            ticked.insert(int(i));
    }
    const std::optional<QSet<int>> chosen = co_await showReportFilterDialog(parent, locale, std::move(title), labels, ticked);
    if (!chosen)
        co_return std::nullopt;
    QSet<std::int64_t> types;
    // `offered` was taken by value and so lives on in the coroutine across the wait; its order is
    // unchanged and each position still names the same type.
    for (int i : *chosen)
        types.insert(offered[std::size_t(i)]);
    co_return types;
}

}  // namespace kiv
