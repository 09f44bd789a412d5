/*
 * Shows each list entry through one hidden row widget: the constructor builds its labels and
 * buttons, and stampFor fills it again for the index asked for and hands it to the base class. The
 * bindings flag, fixed at construction, decides which labels and buttons the row has and which
 * roles fill them. setState and setTexts keep the values that later stamps use and ask the
 * viewport to repaint.
 */
#include "hotspot_entry_delegate.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/system_management/models/hotspot_entry_list_model.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

// The object name carries the action's id, the same string that mainAction returns for the
// keyboard.
QPushButton* iconButton(const QString& action, const QString& icon, const QColor& colour)
{
    auto* b = new QPushButton;
    b->setObjectName(action);
    b->setIcon(MaterialIcons::icon(icon, colour));
    b->setIconSize({20, 20});
    b->setFixedSize(36, 36);
    b->setProperty("variant", QStringLiteral("text"));
    return b;
}

}  // namespace

HotspotEntryDelegate::HotspotEntryDelegate(QAbstractItemView* view, bool bindings)
    : RowStampDelegate(view, KeyedRowsModel::KeyRole), m_bindings(bindings)
{
    // Under the view for its style sheet and direction; never shown.
    m_stamp = new QWidget(view);
    m_stamp->hide();
    m_stamp->setObjectName(QStringLiteral("hs_row"));
    m_stamp->setAttribute(Qt::WA_StyledBackground);
    m_stamp->setStyleSheet(QStringLiteral("#hs_row { background: %1; border-bottom: 1px solid %2; }")
                               .arg(AppColors::surface.name(), AppColors::outline.name()));
    auto* row = new QHBoxLayout(m_stamp);
    row->setContentsMargins(16, 6, 12, 6);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("hs_row_title"));
    m_line = new QLabel;
    m_line->setObjectName(QStringLiteral("hs_row_line"));
    m_detail = new QLabel;
    m_detail->setObjectName(QStringLiteral("hs_row_detail"));
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    // The binding's title starts from the label's own font and only gains weight, while the
    // monospaced face goes to the line with the MAC address. A walled-garden entry has its host in
    // the title, so there the title takes the monospaced face.
    if (bindings) {
        QFont bold = m_title->font();
        bold.setBold(true);
        m_title->setFont(bold);
        m_line->setFont(mono);
    } else {
        mono.setBold(true);
        m_title->setFont(mono);
    }
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::onSurface.name()));
    m_line->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::onSurfaceSecondary.name()));
    m_detail->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::onSurfaceMuted.name()));
    // Latin values and Arabic texts start on the same side.
    for (QLabel* l : {m_title, m_line, m_detail})
        l->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    texts->addWidget(m_title);
    texts->addWidget(m_line);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    // Without bindings m_edit stays null, so code outside the bindings branches has to test it
    // before use.
    if (bindings) {
        m_edit = iconButton(kEdit, QStringLiteral("edit"), AppColors::primary);
        row->addWidget(m_edit);
    }
    m_delete = iconButton(kDelete, QStringLiteral("delete"), AppColors::danger);
    row->addWidget(m_delete);
}

void HotspotEntryDelegate::setState(bool canDelete, bool busy)
{
    // Repeating the present state costs no repaint of the list.
    if (m_canDelete == canDelete && m_busy == busy)
        return;
    m_canDelete = canDelete;
    m_busy = busy;
    view()->viewport()->update();
}

void HotspotEntryDelegate::setTexts(const AppStrings& strings)
{
    m_strings = strings;
    if (m_edit)
        m_edit->setToolTip(strings.rnetHsEditBypassTitle());
    m_delete->setToolTip(strings.s(QStringLiteral("Delete"), QStringLiteral("حذف")));
    view()->viewport()->update();
}

QSize HotspotEntryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {view()->viewport()->width(), kRowHeight};
}

// Busy rows and walled-garden rows return an empty action, so the keyboard follows the same rule
// as the edit button, which stampFor disables while busy.
QString HotspotEntryDelegate::mainAction(const QModelIndex&) const { return m_bindings && !m_busy ? kEdit : QString(); }

QWidget* HotspotEntryDelegate::stampFor(const QModelIndex& index) const
{
    // The comment is the title of a binding but the second line of a walled-garden entry.
    const QString comment = index.data(HotspotEntryListModel::CommentRole).toString();
    if (m_bindings) {
        const QString address = index.data(HotspotEntryListModel::AddressRole).toString();
        m_title->setText(comment);
        m_line->setText(index.data(HotspotEntryListModel::MacRole).toString());
        m_detail->setText(address.isEmpty() ? QString() : m_strings.rnetHsStatic(address));
        // The same widget serves all rows, so visibility is set both ways on each call. A row
        // without an address would otherwise leave the line hidden for the next row that has one.
        m_detail->setHidden(address.isEmpty());
        m_edit->setEnabled(!m_busy);
    } else {
        m_title->setText(index.data(HotspotEntryListModel::DstHostRole).toString());
        m_line->setText(comment);
        m_line->setHidden(comment.isEmpty());
        m_detail->hide();
    }
    // A missing right removes the button, while a busy list only disables it and keeps its place.
    m_delete->setHidden(!m_canDelete);
    m_delete->setEnabled(!m_busy);
    return m_stamp;
}

}  // namespace kiv
