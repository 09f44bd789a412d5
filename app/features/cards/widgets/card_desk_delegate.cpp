/*
 * Draws cells from two widgets kept hidden under the view: a badge for the status column and a
 * pair of buttons for the actions column. stampFor picks the widget for an index and fills in what
 * depends on the row, and the base class does the rest. One badge serves all rows, so its state
 * holds only until the next call.
 */
#include "card_desk_delegate.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/cards/models/card_desk_model.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kiv {

CardDeskDelegate::CardDeskDelegate(QAbstractItemView* view) : RowStampDelegate(view, CardDeskModel::KeyRole)
{
    // The stamps hang under the view for its font, palette and style sheet, and are never shown.
    m_badgeStamp = new QWidget(view);
    m_badgeStamp->hide();
    auto* badgeRow = new QHBoxLayout(m_badgeStamp);
    badgeRow->setContentsMargins(8, 12, 8, 12);
    // Created without a parent; adding it to the stamp's layout below makes the stamp its owner.
    // The two buttons get their owner the same way.
    m_badge = new QLabel;
    m_badge->setProperty("role", QStringLiteral("deskBadge"));
    m_badge->setAlignment(Qt::AlignCenter);
    badgeRow->addWidget(m_badge, 0, Qt::AlignLeading | Qt::AlignVCenter);

    m_actionStamp = new QWidget(view);
    m_actionStamp->hide();
    auto* actionRow = new QHBoxLayout(m_actionStamp);
    actionRow->setContentsMargins(6, 8, 6, 8);
    actionRow->setSpacing(6);
    m_sell = new QPushButton(MaterialIcons::icon(QStringLiteral("sell"), AppColors::onAccent), QString());
    // The object name is the same constant that mainAction returns, so a button and the row's main
    // action share one identifier.
    m_sell->setObjectName(kSell);
    m_sell->setProperty("variant", QStringLiteral("deskSell"));
    m_free = new QPushButton(MaterialIcons::icon(QStringLiteral("card_giftcard"), AppColors::onAccent), QString());
    m_free->setObjectName(kFree);
    m_free->setProperty("variant", QStringLiteral("deskFree"));
    actionRow->addWidget(m_sell);
    actionRow->addWidget(m_free);
    // The stretch takes up the spare width, so a wide column leaves the buttons at the leading
    // edge.
    actionRow->addStretch(1);
}

void CardDeskDelegate::setTexts(const QString& sell, const QString& sellTip, const QString& free, const QString& freeTip)
{
    m_sell->setText(sell);
    m_sell->setToolTip(sellTip);
    m_free->setText(free);
    m_free->setToolTip(freeTip);
    // Changing a hidden stamp repaints no cell, so the viewport is asked to draw its rows again
    // with the new labels.
    view()->viewport()->update();
}

QWidget* CardDeskDelegate::stampFor(const QModelIndex& index) const
{
    switch (index.column()) {
    case CardDeskModel::statusColumn:
        // Text and status are both set on each call, since the badge still carries the values of
        // the row asked for before.
        m_badge->setText(index.data().toString());
        setStyleProperty(m_badge, "status", index.data(CardDeskModel::StatusRole));
        return m_badgeStamp;
    case CardDeskModel::actionsColumn: return m_actionStamp;
    default: return nullptr;
    }
}

QString CardDeskDelegate::mainAction(const QModelIndex& index) const
{
    return index.column() == CardDeskModel::actionsColumn ? kSell : QString();
}

int CardDeskDelegate::mainActionColumn() const { return CardDeskModel::actionsColumn; }

}  // namespace kiv
