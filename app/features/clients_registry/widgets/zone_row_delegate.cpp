/*
 * Supplies the zones list with its row picture: a single hidden widget, refilled from the model
 * for each index asked for and handed to the base delegate. The setters change what the rows
 * share, namely the words, the right to delete and the spacing, while stampFor() fills in what
 * differs from row to row.
 */
#include "zone_row_delegate.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/models/zone_list_model.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiv {

ZoneRowDelegate::ZoneRowDelegate(QAbstractItemView* view) : RowStampDelegate(view, ZoneListModel::KeyRole)
{
    // The stamp hangs under the view for its font, palette and style sheet, and is never shown.
    m_stamp = new QWidget(view);
    m_stamp->hide();
    auto* row = new QHBoxLayout(m_stamp);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    m_badge = new QLabel;
    m_badge->setProperty("role", QStringLiteral("zoneBadge"));
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setFixedSize(28, 28);
    row->addWidget(m_badge);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new QLabel;
    m_name->setProperty("role", QStringLiteral("titleSmall"));
    m_counter = new QLabel;
    m_counter->setProperty("role", QStringLiteral("captionMuted"));
    texts->addWidget(m_name);
    texts->addWidget(m_counter);
    // The stretch gives the texts all spare width, which pushes the delete button to the far end.
    row->addLayout(texts, 1);
    m_delete = new QToolButton;
    m_delete->setObjectName(kDelete);
    m_delete->setProperty("role", QStringLiteral("dialogClose"));
    m_delete->setIcon(MaterialIcons::icon(QStringLiteral("delete"), AppColors::danger));
    row->addWidget(m_delete);
}

// The two words are only stored, since the counter line is composed per row in stampFor(); the
// repaint makes the rows pick them up.
void ZoneRowDelegate::setTexts(const QString& zone, const QString& of, const QString& deleteTip)
{
    m_zoneWord = zone;
    m_ofWord = of;
    m_delete->setToolTip(deleteTip);
    m_delete->setAccessibleName(deleteTip);
    view()->viewport()->update();
}

void ZoneRowDelegate::setCanDelete(bool can)
{
    m_canDelete = can;
    view()->viewport()->update();
}

// The values for false repeat those of the constructor and must be changed together with them.
void ZoneRowDelegate::setCompact(bool compact)
{
    m_badge->setFixedSize(compact ? 24 : 28, compact ? 24 : 28);
    m_stamp->layout()->setContentsMargins(compact ? 8 : 12, compact ? 4 : 8, compact ? 8 : 12, compact ? 4 : 8);
}

// Const, yet it rewrites the one shared widget, so the result holds a row's content only until the
// next call.
QWidget* ZoneRowDelegate::stampFor(const QModelIndex& index) const
{
    const int number = index.data(ZoneListModel::NumberRole).toInt();
    m_badge->setText(QString::number(number));
    m_name->setText(index.data(Qt::DisplayRole).toString());
    // For zone 2 with the words "Zone" and "of" and a limit of 5 this reads "Zone 2 of 5".
    m_counter->setText(m_zoneWord + QLatin1Char(' ') + QString::number(number) + QLatin1Char(' ') + m_ofWord +
                       QLatin1Char(' ') + QString::number(ClientsProvider::kMaxZones));
    // Set on each call, which is why setCanDelete() need only store the flag and repaint.
    m_delete->setVisible(m_canDelete);
    return m_stamp;
}

}  // namespace kiv
