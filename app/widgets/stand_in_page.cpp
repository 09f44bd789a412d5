/*
 * Builds a placeholder page in two forms around one shared body: a bare one with fixed texts, and
 * one with a navigation rail, link buttons and texts that follow the locale. Both call buildBody
 * before setting any text, because it creates the title and notice labels. In the second form
 * applyTexts fills title, notice and buttons, at construction and at each locale change.
 */
#include "stand_in_page.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "widgets/glass_nav_bar.h"
#include "widgets/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

StandInPage::StandInPage(const QString& pageName, const QString& route, QWidget* parent)
    : QWidget(parent), m_pageName(pageName)
{
    setObjectName(QStringLiteral("stand_in_page"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buildBody(route));
    m_title->setText(pageName);
    m_notBuilt->setText(QStringLiteral("Not built yet"));
}

StandInPage::StandInPage(const QString& pageName, const QString& route, Navigator& navigator, LocaleProvider& locale,
                         TitleOf title, std::optional<NavPillar> pillar, std::vector<Link> links, QWidget* parent)
    : QWidget(parent), m_pageName(pageName), m_locale(&locale), m_titleOf(std::move(title))
{
    setObjectName(QStringLiteral("stand_in_page"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* rail = new GlassNavBar(navigator, locale, pillar);
    rail->setObjectName(QStringLiteral("stand_in_nav_rail"));
    row->addWidget(rail);
    QWidget* body = buildBody(route);
    row->addWidget(body, 1);
    // The cast relies on buildBody giving the body a QVBoxLayout that ends in a stretch. That
    // layout starts with six items, so the first button goes in at 5 and the second at 6, which
    // keeps the links in order above the stretch.
    auto* column = static_cast<QVBoxLayout*>(body->layout());
    for (const Link& link : links) {
        auto* button = new QPushButton;
        button->setObjectName(link.key);
        button->setProperty("variant", QStringLiteral("accent"));
        // The route is copied because `links` ends with the constructor. The navigator is held by
        // reference and must outlive the clicks.
        connect(button, &QPushButton::clicked, this, [&navigator, route = link.route] { navigator.pushNamed(route); });
        // Before the closing stretch.
        column->insertWidget(column->count() - 1, button, 0, Qt::AlignHCenter);
        // The label is a function of the strings, kept so that the button can be named again in
        // another language.
        m_links.emplace_back(button, link.label);
    }
    connect(&locale, &LocaleProvider::changed, this, &StandInPage::applyTexts);
    // Connecting sets no text by itself, so the first fill is done here, after the labels and
    // buttons exist.
    applyTexts();
}

// The body is returned without a parent; adding it to the page's layout gives it one.
QWidget* StandInPage::buildBody(const QString& route)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    // This stretch and the one at the end share the spare height and keep the content in the
    // middle.
    column->addStretch();
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("construction"), AppColors::onSurfaceMuted).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("stand_in_title"));
    m_title->setProperty("role", QStringLiteral("standInTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_notBuilt = new QLabel;
    m_notBuilt->setObjectName(QStringLiteral("stand_in_not_built"));
    m_notBuilt->setProperty("role", QStringLiteral("standInRoute"));
    m_notBuilt->setAlignment(Qt::AlignCenter);
    m_notBuilt->setWordWrap(true);
    // The route is a path: it reads left to right in both languages.
    auto* where = new QLabel(route);
    where->setObjectName(QStringLiteral("stand_in_route"));
    where->setProperty("role", QStringLiteral("standInRoute"));
    where->setAlignment(Qt::AlignCenter);
    where->setLayoutDirection(Qt::LeftToRight);
    where->setVisible(!route.isEmpty());
    column->addWidget(icon);
    column->addWidget(m_title);
    column->addWidget(m_notBuilt);
    column->addWidget(where);
    column->addStretch();
    return body;
}

// Needs m_locale, which the bare form does not set, so only the second constructor calls or
// connects it.
void StandInPage::applyTexts()
{
    const AppStrings s = AppStrings::of(*m_locale);
    // Without a title function the page name is shown as it is.
    m_title->setText(m_titleOf ? m_titleOf(s) : m_pageName);
    m_notBuilt->setText(s.standInNotBuilt());
    for (auto& [button, label] : m_links)
        button->setText(label(s));
}

}  // namespace kiv
