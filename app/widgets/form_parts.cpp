#include "form_parts.h"

#include "core/theme/material_icons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kiv {

QLabel* roleLabel(const char* role, const QString& key)
{
    auto* l = new QLabel;
    l->setProperty("role", QString::fromLatin1(role));
    l->setWordWrap(true);
    if (!key.isEmpty())
        l->setObjectName(key);
    return l;
}

QLabel* iconLabel(const QString& name, const QColor& colour, int size)
{
    auto* l = new QLabel;
    l->setPixmap(MaterialIcons::icon(name, colour).pixmap(size, size));
    l->setFixedSize(size, size);
    return l;
}

void setUpFormDialog(QDialog* dialog, const QString& key)
{
    dialog->setObjectName(key);
    dialog->setProperty("role", QStringLiteral("accessDialog"));
    dialog->setAttribute(Qt::WA_StyledBackground);
    dialog->setModal(true);
}

QPushButton* textButton(const QString& key)
{
    auto* b = new QPushButton;
    b->setObjectName(key);
    b->setProperty("variant", QStringLiteral("text"));
    return b;
}

QPushButton* mainButton(const QString& key)
{
    auto* b = new QPushButton;
    b->setObjectName(key);
    b->setProperty("variant", QStringLiteral("dialog"));
    return b;
}

QHBoxLayout* dialogButtonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

}  // namespace kiv
