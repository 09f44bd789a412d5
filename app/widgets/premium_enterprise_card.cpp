/*
 * Builds a card from a title strip, a divider and a padded holder for a body widget supplied by
 * the caller. setTitle decides whether the strip and the divider show, and the constructor ends
 * with it so that both paths follow the same rule.
 */
#include "premium_enterprise_card.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kiv {

// The title label is created inside the strip, so m_strip has to stay declared before m_title in
// the class.
PremiumEnterpriseCard::PremiumEnterpriseCard(const QString& title, QWidget* body, QWidget* parent)
    : QFrame(parent), m_strip(new QWidget(this)), m_title(new QLabel(m_strip)), m_divider(new QFrame(this)), m_body(body)
{
    setObjectName(QStringLiteral("premium_enterprise_card"));
    setProperty("role", QStringLiteral("premiumCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    m_strip->setObjectName(QStringLiteral("premium_card_title_strip"));
    auto* strip = new QVBoxLayout(m_strip);
    strip->setContentsMargins(20, 18, 20, 14);
    m_title->setProperty("role", QStringLiteral("premiumCardTitle"));
    m_title->setWordWrap(true);
    strip->addWidget(m_title);
    column->addWidget(m_strip);
    m_divider->setProperty("role", QStringLiteral("divider"));
    column->addWidget(m_divider);

    auto* holder = new QWidget(this);
    auto* padding = new QVBoxLayout(holder);
    padding->setContentsMargins(20, 20, 20, 20);
    // Without a body the card keeps an empty padded holder, and body() returns null.
    if (body)
        padding->addWidget(body);
    column->addWidget(holder);
    setTitle(title);
}

void PremiumEnterpriseCard::setTitle(const QString& title)
{
    m_title->setText(title);
    // Hidden widgets take no space in the column, so an untitled card begins with its body.
    m_strip->setVisible(!title.isEmpty());
    m_divider->setVisible(!title.isEmpty());
}

QString PremiumEnterpriseCard::title() const { return m_title->text(); }

}  // namespace kiv
