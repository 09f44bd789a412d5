/*
 * Shows either a list of sales or an empty notice in one card, switching between them as rows
 * enter or leave the model. Both widgets stay in the column for good and only their visibility
 * changes. The model belongs to someone else and is held by reference, so it must outlive this
 * widget. Texts arrive through applyTexts, as the constructor leaves the labels blank.
 */
#include "online_sales_feed.h"

#include "core/locale/app_strings.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/vending/models/online_sales_feed_model.h"
#include "features/vending/widgets/online_card_frame.h"
#include "features/vending/widgets/online_sales_feed_delegate.h"
#include "widgets/fitted_list_view.h"

#include <QBoxLayout>
#include <QLabel>

namespace kiv {

OnlineSalesFeed::OnlineSalesFeed(OnlineSalesFeedModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("ov_feed"));
    QVBoxLayout* column = OnlineCardFrame::fill(this, 20, 16);
    m_header = new QBoxLayout(QBoxLayout::LeftToRight);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("ov_feed_title"));
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 15px; font-weight: 700; }").arg(AppColors::onSurface.name()));
    m_subtitle = new QLabel;
    m_subtitle->setObjectName(QStringLiteral("ov_feed_sub"));
    m_subtitle->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(AppColors::onSurfaceMuted.name()));
    m_header->addWidget(m_title, 1);
    m_header->addWidget(m_subtitle, 0, Qt::AlignVCenter);
    column->addLayout(m_header);

    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("ov_feed_empty"));
    auto* ev = new QVBoxLayout(m_empty);
    ev->setContentsMargins(0, 24, 0, 24);
    auto* icon = new QLabel;
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("receipt_long"), AppColors::onSurfaceSubtle).pixmap(40, 40));
    m_emptyText = new QLabel;
    m_emptyText->setObjectName(QStringLiteral("ov_feed_empty_text"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_emptyText->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AppColors::onSurfaceMuted.name()));
    ev->addWidget(icon);
    ev->addWidget(m_emptyText);
    m_list = new FittedListView;
    m_list->setObjectName(QStringLiteral("ov_feed_list"));
    // Parented to the list because setItemDelegate takes no ownership.
    m_delegate = new OnlineSalesFeedDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(&m_model);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    column->addWidget(m_empty);
    column->addWidget(m_list);
    column->addStretch(1);
    // The two signals share one signature, so one loop connects both. The slot ignores the row
    // range and simply counts again.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_model, signal, this, &OnlineSalesFeed::showEmptyOrList);
    // The signals report later changes only; rows already in the model need this first call.
    showEmptyOrList();
}

void OnlineSalesFeed::applyTexts(const AppStrings& s)
{
    m_title->setText(s.ovFeedTitle());
    m_subtitle->setText(s.ovFeedSub());
    m_emptyText->setText(s.ovFeedEmpty());
}

void OnlineSalesFeed::setMobile(bool mobile)
{
    // The starting value false matches the left-to-right header built above, so a first call with
    // false has nothing to do.
    if (mobile == m_mobile)
        return;
    m_mobile = mobile;
    m_header->setDirection(mobile ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_delegate->setMobile(mobile);
    // The delegate must know the new mode first, because this pass asks it for row heights again:
    // ten rows grow from 640 to 1120 px. updateGeometry then makes the surrounding layout ask for
    // the list's new size.
    m_list->doItemsLayout();
    m_list->updateGeometry();
}

// isHidden reads the widget's own flag, so the answer holds even while the page around it is not
// on screen.
bool OnlineSalesFeed::showsEmpty() const { return !m_empty->isHidden(); }

void OnlineSalesFeed::showEmptyOrList()
{
    const bool empty = m_model.rowCount() == 0;
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
}

}  // namespace kiv
