/*
 * Gives small dialogs a common head, button style and foot. A caller first lets setUpHubDialog()
 * install the column, adds its own rows to it, then makes its main button and adds the finished
 * button row last. Cancel is wired here, the main button by the caller.
 */
#include "hub_dialog_frame.h"

#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "widgets/form_parts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

QVBoxLayout* setUpHubDialog(QDialog* dialog, const LocaleProvider& locale, const HubDialogHead& head)
{
    dialog->setObjectName(head.key);
    dialog->setProperty("role", QStringLiteral("approvals"));
    // Set on the dialog itself, from where child widgets without a direction of their own inherit
    // it.
    dialog->setLayoutDirection(locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    dialog->setWindowTitle(head.title);
    dialog->setModal(true);

    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(iconLabel(head.icon, head.iconColour, head.iconSize));
    auto* title = new QLabel(head.title);
    if (!head.titleKey.isEmpty())
        title->setObjectName(head.titleKey);
    title->setProperty("role", QStringLiteral("titleLarge"));
    // The stretch gives the title the spare width, which keeps the icon at the leading edge.
    row->addWidget(title, 1);
    column->addLayout(row);
    return column;
}

QPushButton* hubDialogButton(const QString& key, const QString& text, const char* variant, const QString& icon)
{
    // Made without a parent; it gets one when the layout holding it is added to the dialog's
    // column.
    auto* button = new QPushButton(text);
    if (!icon.isEmpty())
        button->setIcon(MaterialIcons::icon(icon, AppColors::onAccent));
    button->setObjectName(key);
    button->setProperty("variant", QString::fromLatin1(variant));
    button->setProperty("density", QStringLiteral("compact"));
    return button;
}

QHBoxLayout* hubDialogButtons(QDialog* dialog, const QString& cancelKey, const QString& cancelText, QPushButton* main)
{
    // Goes through the same helper as the main button, so both have the same density and differ by
    // variant.
    QPushButton* cancel = hubDialogButton(cancelKey, cancelText, "outlined");
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return dialogButtonRow({cancel, main});
}

}  // namespace kiv
