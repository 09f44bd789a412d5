/*
 * Draws each tile from one shared, hidden widget tree that is built once in the constructor.
 * stampFor() looks up the tile behind an index, fills the labels and buttons from it and hands the
 * tree back to the base class, so the widgets hold whichever row was stamped last. Row heights
 * come from the same stamp, and a data change or a new viewport width therefore goes through
 * placeAgain(), which has the view lay out its rows again.
 */
#include "backup_tile_delegate.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/backups/models/backup_tile_model.h"
#include "widgets/form_parts.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kiv {

namespace {

QColor toneColour(TileTone tone)
{
    switch (tone) {
    case TileTone::blue: return AppColors::primary;
    case TileTone::teal: return AppColors::backupTeal;
    case TileTone::red: return AppColors::danger;
    case TileTone::green: return AppColors::success;
    case TileTone::grey: return AppColors::onSurfaceSubtle;
    case TileTone::burgundy: return AppColors::systemPillar;
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return AppColors::primary;
}

}  // namespace

// The view needs its model before this constructor runs: the model it has now is the one whose
// changes are watched, and one set later would not be.
BackupTileDelegate::BackupTileDelegate(QAbstractItemView* view) : RowStampDelegate(view, BackupTileModel::KeyRole)
{
    // A tile's line and buttons set its height for the view's width, which the view measures again
    // neither when a row changes nor when only its width changes (a scroll bar came or went): it
    // places its rows again then, once for everything that changed in one turn.
    if (QAbstractItemModel* model = view->model())
        connect(model, &QAbstractItemModel::dataChanged, this, &BackupTileDelegate::placeAgain);
    // Under the view for its style sheet and direction; never shown.
    m_outer = new QWidget(view);
    m_outer->hide();
    auto* outerLayout = new QVBoxLayout(m_outer);
    // The 8 pixels below the card belong to the stamped row and form the gap between tiles.
    outerLayout->setContentsMargins(0, 0, 0, 8);
    auto* card = new QFrame;
    card->setProperty("role", QStringLiteral("backupTile"));
    outerLayout->addWidget(card);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 8, 6, 8);
    row->setSpacing(8);
    m_icon = new QLabel;
    m_icon->setFixedSize(40, 40);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setProperty("role", QStringLiteral("backupTileIcon"));
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = roleLabel("titleSmall", QStringLiteral("backup_tile_title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setMinimumWidth(40);
    // With the Ignored policy a long title does not widen the card; it takes the width that is
    // left over.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    m_subtitle = roleLabel("captionMuted", QStringLiteral("backup_tile_subtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    line->addWidget(m_subtitle);
    m_chip = roleLabel("backupChip", QStringLiteral("backup_tile_chip"));
    line->addWidget(m_chip);
    line->addStretch();
    texts->addLayout(line);
    row->addLayout(texts, 1);
    for (QToolButton*& b : m_buttons) {
        b = new QToolButton;
        b->setIconSize({20, 20});
        b->setAutoRaise(true);
        b->setFixedSize(30, 30);
        row->addWidget(b);
    }
}

void BackupTileDelegate::placeAgain()
{
    if (m_placing)
        return;
    m_placing = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the layout runs, so that a resize caused by that layout, such as a
            // scroll bar appearing, can queue another pass.
            m_placing = false;
            view()->doItemsLayout();
        },
        Qt::QueuedConnection);
}

bool BackupTileDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view()->viewport() && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // A change of height alone leaves the row heights as they are and needs no new layout.
        if (resize->oldSize().width() != resize->size().width())
            placeAgain();
    }
    return RowStampDelegate::eventFilter(watched, event);
}

// Everything a row can set must be set again here, because the widgets still carry the previous
// row's values. An index from another model type, or one without a tile, gives null.
QWidget* BackupTileDelegate::stampFor(const QModelIndex& index) const
{
    const auto* model = qobject_cast<const BackupTileModel*>(index.model());
    const BackupTile* tile = model ? model->tileAt(index) : nullptr;
    if (!tile)
        return nullptr;
    const QColor tone = toneColour(tile->tone);
    m_icon->setPixmap(MaterialIcons::icon(tile->icon, tone).pixmap(24, 24));
    m_icon->setProperty("tint", tile->tone == TileTone::burgundy ? QStringLiteral("burgundy") : QStringLiteral("blue"));
    // The title is cut before the layout runs, so its room is worked out by hand: a viewport of
    // 500 with two buttons leaves 500 - 64 - 68 - 24 = 344 pixels. In a very narrow view it stays
    // at 60.
    const int width = std::max(60, view()->viewport()->width() - 64 - 34 * int(tile->buttons.size()) - 24);
    m_title->setText(m_title->fontMetrics().elidedText(tile->title, Qt::ElideRight, width));
    m_subtitle->setText(tile->subtitle);
    m_chip->setText(tile->chip);
    m_chip->setVisible(!tile->chip.isEmpty());
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        QToolButton* b = m_buttons[i];
        if (i >= tile->buttons.size()) {
            b->setVisible(false);
            // The name of an earlier row's action must not stay on a button this row does not use.
            b->setObjectName(QString());
            continue;
        }
        const BackupTileButton& spec = tile->buttons[i];
        b->setVisible(true);
        b->setObjectName(spec.action);
        b->setEnabled(spec.enabled);
        // A state shown without an action (on Drive, not configured) keeps its colour.
        const bool coloured = spec.enabled || !spec.tooltip.isEmpty() || spec.spinner;
        b->setIcon(MaterialIcons::icon(spec.spinner ? QStringLiteral("progress_activity") : spec.icon,
                                       coloured ? toneColour(spec.tone) : AppColors::onSurfaceSubtle));
        b->setToolTip(spec.tooltip);
        // An icon button has no text to read out, so the action's name steps in when there is no
        // tooltip.
        b->setAccessibleName(spec.tooltip.isEmpty() ? spec.action : spec.tooltip);
    }
    return m_outer;
}

// Picks the first enabled button in tile order: with a disabled "restore" before an enabled
// "delete" the result is "delete". It is empty when the tile has no enabled button.
QString BackupTileDelegate::mainAction(const QModelIndex& index) const
{
    const auto* model = qobject_cast<const BackupTileModel*>(index.model());
    const BackupTile* tile = model ? model->tileAt(index) : nullptr;
    if (tile)
        for (const BackupTileButton& b : tile->buttons)
            if (b.enabled)
                return b.action;
    return {};
}

}  // namespace kiv
