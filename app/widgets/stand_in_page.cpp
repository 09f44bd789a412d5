#include "stand_in_page.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kiv {

StandInPage::StandInPage(const QString& pageName, const QString& route, QWidget* parent)
    : QWidget(parent), m_pageName(pageName)
{
    setObjectName(QStringLiteral("stand_in_page"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    auto* icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("construction"), AppColors::textMuted).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(pageName, this);
    title->setObjectName(QStringLiteral("stand_in_title"));
    title->setProperty("role", QStringLiteral("standInTitle"));
    title->setAlignment(Qt::AlignCenter);
    // Stand-ins are for the developers: they stay in English.
    auto* where = new QLabel(route.isEmpty() ? QStringLiteral("Not built yet")
                                             : QStringLiteral("Not built yet: %1").arg(route), this);
    where->setObjectName(QStringLiteral("stand_in_route"));
    where->setProperty("role", QStringLiteral("standInRoute"));
    where->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addWidget(title);
    column->addWidget(where);
    column->addStretch();
}

}  // namespace kiv
