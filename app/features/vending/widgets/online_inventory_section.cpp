/*
 * Shows the inventory model as a table in a card, under a header with the generate and refresh
 * buttons, and replaces the table with a notice when the model has no rows. User actions leave as
 * signals; the section changes no data itself. Changes in the number of rows lead to refit(),
 * which picks notice or table, sets the table's height and then calls sizeColumns() for the
 * widths. A switch to or from mobile takes the same path, while a plain resize redoes the widths
 * alone. The constructor sets no wording, so applyTexts() has to follow it and each language
 * change.
 */
#include "online_inventory_section.h"

#include "core/locale/app_strings.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/vending/models/online_inventory_model.h"
#include "features/vending/widgets/online_card_frame.h"
#include "features/vending/widgets/online_inventory_delegate.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

#include <array>

namespace kiv {

namespace {
// Relative column widths in the model's column order. They add up to 13.2, but sizeColumns()
// divides by the actual sum, so one can be changed without adjusting the others.
constexpr std::array<double, OnlineInventoryModel::ColumnCount> kWeights{2.6, 1.8, 1.6, 1.6, 1.6, 1.6, 1.6, 0.8};
// Wider than a phone's screen, so the columns stay readable and the table scrolls sideways.
constexpr int kMobileTableWidth = 860;
}  // namespace

// The model is kept by reference and not owned, so it must outlive the section.
OnlineInventorySection::OnlineInventorySection(OnlineInventoryModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("ov_inventory"));
    QVBoxLayout* column = OnlineCardFrame::fill(this, 20, 16);

    // A plain QBoxLayout, because setMobile() turns its direction at run time.
    m_header = new QBoxLayout(QBoxLayout::LeftToRight);
    m_header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("ov_inv_title"));
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 16px; font-weight: 700; }").arg(AppColors::onSurface.name()));
    m_subtitle = new QLabel;
    m_subtitle->setObjectName(QStringLiteral("ov_inv_sub"));
    m_subtitle->setWordWrap(true);
    m_subtitle->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(AppColors::onSurfaceMuted.name()));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    m_header->addLayout(titles, 1);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    m_generate = new QPushButton;
    m_generate->setObjectName(QStringLiteral("ov_generate"));
    m_generate->setIcon(MaterialIcons::icon(QStringLiteral("bolt"), AppColors::onAccent));
    m_generate->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                                             " padding: 8px 14px; font-weight: 600; }"
                                             " QPushButton:disabled { background: %3; color: %4; }")
                                  .arg(AppColors::cardsAccent.name(), AppColors::onAccent.name(), AppColors::outlineStrong.name(),
                                       AppColors::onSurfaceSubtle.name()));
    connect(m_generate, &QPushButton::clicked, this, &OnlineInventorySection::generateRequested);
    m_refresh = new QPushButton;
    m_refresh->setObjectName(QStringLiteral("ov_refresh"));
    m_refresh->setProperty("variant", QStringLiteral("text"));
    m_refresh->setFixedSize(36, 36);
    m_refresh->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), AppColors::onSurfaceSecondary));
    connect(m_refresh, &QPushButton::clicked, this, &OnlineInventorySection::refreshRequested);
    controls->addWidget(m_generate);
    controls->addWidget(m_refresh);
    m_header->addLayout(controls);
    column->addLayout(m_header);

    m_phoneNotice = new QLabel;
    m_phoneNotice->setObjectName(QStringLiteral("ov_phone_no_generate"));
    m_phoneNotice->setWordWrap(true);
    m_phoneNotice->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(AppColors::warningStrong.name()));
    // Stays hidden until setCanGenerate() reports a platform that is not a PC.
    m_phoneNotice->hide();
    column->addWidget(m_phoneNotice);

    m_noBlueprints = new QWidget;
    m_noBlueprints->setObjectName(QStringLiteral("ov_no_blueprints"));
    // Has Qt draw the stylesheet's background on this plain container. The rule names the object,
    // so the border does not pass on to the labels inside.
    m_noBlueprints->setAttribute(Qt::WA_StyledBackground);
    m_noBlueprints->setStyleSheet(QStringLiteral("#ov_no_blueprints { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                      .arg(AppColors::dangerContainer.name(), AppColors::dangerOutline.name()));
    auto* nb = new QHBoxLayout(m_noBlueprints);
    nb->setContentsMargins(16, 16, 16, 16);
    auto* warn = new QLabel;
    warn->setPixmap(MaterialIcons::icon(QStringLiteral("warning"), AppColors::danger).pixmap(24, 24));
    nb->addWidget(warn, 0, Qt::AlignTop);
    auto* nbTexts = new QVBoxLayout;
    m_noBpTitle = new QLabel;
    m_noBpTitle->setObjectName(QStringLiteral("ov_no_bp_title"));
    m_noBpTitle->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 700; }").arg(AppColors::vendingNoBlueprintInk.name()));
    m_noBpBody = new QLabel;
    m_noBpBody->setObjectName(QStringLiteral("ov_no_bp_body"));
    m_noBpBody->setWordWrap(true);
    m_noBpBody->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AppColors::danger.name()));
    nbTexts->addWidget(m_noBpTitle);
    nbTexts->addWidget(m_noBpBody);
    nb->addLayout(nbTexts, 1);

    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("ov_inventory_table"));
    m_table->setModel(&m_model);
    // setItemDelegate() takes no ownership; the table as parent is what deletes the delegate.
    m_delegate = new OnlineInventoryDelegate(m_table);
    m_table->setItemDelegate(m_delegate);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Must equal the height used by refit(), or the last rows would be cut off or leave a gap.
    m_table->verticalHeader()->setDefaultSectionSize(OnlineInventoryDelegate::kRowHeight);
    // Fixed sections cannot be dragged by the user; sizeColumns() alone decides the widths.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // AlignLeading follows the layout direction, so headings move to the right in Arabic. The 8 px
    // padding in the style below matches the delegate's inset and lines headings up with the
    // cells.
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    m_table->horizontalHeader()->setFixedHeight(40);
    m_table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background: %1; color: %2; font-size: 10px; font-weight: 700; border: none;"
                       " padding-left: 8px; padding-right: 8px; }")
            .arg(AppColors::background.name(), AppColors::onSurfaceMuted.name()));
    m_table->setShowGrid(false);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // No editor opens in a cell; editing is asked for through editRequested.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next control; the arrows move between rows.
    m_table->setTabKeyNavigation(false);
    // No vertical bar is needed, since refit() makes the table as tall as its rows.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setStyleSheet(QStringLiteral("QTableView { border: 1px solid %1; border-radius: 12px; background: %2; }")
                               .arg(AppColors::outline.name(), AppColors::surface.name()));
    connect(m_delegate, &OnlineInventoryDelegate::editRequested, this, &OnlineInventorySection::editRequested);
    // Activation, such as Enter on the current row, requests the edit from whichever column is
    // current, so the keyboard reaches it without the icon.
    connect(m_table, &QTableView::activated, this, [this](const QModelIndex& index) {
        emit editRequested(index.data(KeyedRowsModel::KeyRole).toString());
    });
    // The height depends on the number of rows, so changes inside a row need no refit. These two
    // signals share one signature and fit in one list; modelReset has another and is connected
    // separately.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_model, signal, this, &OnlineInventorySection::refit);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &OnlineInventorySection::refit);
    column->addWidget(m_noBlueprints);
    column->addWidget(m_table);
    // The model may already hold rows, for which no signal will come.
    refit();
}

void OnlineInventorySection::applyTexts(const AppStrings& s)
{
    m_title->setText(s.ovInvTitle());
    m_subtitle->setText(s.ovInvSub());
    m_generate->setText(s.ovGenBtn());
    m_refresh->setToolTip(s.ovRefreshTip());
    // The button shows just an icon, so a screen reader needs this name.
    m_refresh->setAccessibleName(s.ovRefreshTip());
    m_phoneNotice->setText(s.ovPhoneNoGenerate());
    m_noBpTitle->setText(s.ovNoBpTitle());
    m_noBpBody->setText(s.ovNoBpBody(s.chTabA()));
    // Set on the table itself; the delegate gets it as option.direction and mirrors its drawing by
    // it.
    m_table->setLayoutDirection(s.isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
}

void OnlineInventorySection::setMobile(bool mobile)
{
    // The constructor builds the wide form, so a first call with false changes nothing.
    if (mobile == m_mobile)
        return;
    m_mobile = mobile;
    // On mobile the buttons move below the titles, which then have the full width.
    m_header->setDirection(mobile ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Only the phone's 860 px table scrolls sideways; a wider one fits its card.
    m_table->setHorizontalScrollBarPolicy(mobile ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    refit();
}

void OnlineInventorySection::setCanGenerate(bool templatesExist, bool pcPlatform)
{
    // The button needs both conditions, the notice depends on the platform alone: on a PC without
    // templates the button is disabled and no notice appears.
    m_generate->setEnabled(templatesExist && pcPlatform);
    m_phoneNotice->setVisible(!pcPlatform);
}

void OnlineInventorySection::refit()
{
    const int rows = m_model.rowCount();
    m_noBlueprints->setVisible(rows == 0);
    m_table->setVisible(rows > 0);
    // As tall as its rows: the page scrolls, not the table.
    const int bar = m_mobile ? 16 : 0;
    // Header, rows, 4 px to spare and, on mobile, 16 px for the sideways scroll bar. Three rows
    // give 40 + 192 + 4 = 236, or 252 on mobile.
    m_table->setFixedHeight(m_table->horizontalHeader()->height() + rows * OnlineInventoryDelegate::kRowHeight + 4 + bar);
    sizeColumns();
}

void OnlineInventorySection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The column widths are fixed numbers, so they do not follow a new size by themselves.
    sizeColumns();
}

void OnlineInventorySection::sizeColumns()
{
    const int available = m_table->viewport()->width();
    // The viewport can have no width before the first layout; the lower bound of 1 keeps the width
    // positive.
    const int width = m_mobile ? kMobileTableWidth : std::max(available, 1);
    double sum = 0;
    for (double w : kWeights)
        sum += w;
    int used = 0;
    for (int c = 0; c < OnlineInventoryModel::ColumnCount; ++c) {
        // Shares are cut to whole pixels, and the last column takes what is left, so no gap
        // remains at the edge. At 860 the first column gets 169, the second 117 and the next five
        // 104 each, 806 in all, which leaves 54. The minimum of 40 keeps room for the 32 px edit
        // square, even if the columns then exceed the width.
        const int w = c == OnlineInventoryModel::ColumnCount - 1 ? std::max(width - used, 40)
                                                                  : int(width * kWeights[std::size_t(c)] / sum);
        m_table->setColumnWidth(c, w);
        used += w;
    }
}

}  // namespace kiv
