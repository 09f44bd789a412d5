/*
 * Builds a titled card: a header with an accent-coloured icon and title, a divider, and a padded
 * body to which callers add their widgets one below the other. Everything is created in the
 * constructor; afterwards only the title text and the body's content change through the methods
 * here, and the accent is fixed.
 */
#include "admin_section_card.h"

#include "cached_shadow_effect.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kiv {

AdminSectionCard::AdminSectionCard(const QString& title, const QString& icon, const QColor& accent, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("admin_section_card"));
    setProperty("role", QStringLiteral("adminSectionCard"));
    // The widget takes ownership of the effect.
    setGraphicsEffect(new CachedShadowEffect(AppColors::shade(64), QPointF(0, 5), 14, this));

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 14, 20, 14);
    headerRow->setSpacing(10);
    auto* iconLabel = new QLabel(header);
    iconLabel->setPixmap(MaterialIcons::icon(icon, accent).pixmap(20, 20));
    m_title = new QLabel(title, header);
    m_title->setObjectName(QStringLiteral("admin_section_title"));
    m_title->setProperty("role", QStringLiteral("adminSectionTitle"));
    // The accent is a runtime colour, so it goes into the label's palette; WindowText is the role
    // QLabel draws its text with.
    QPalette accentText = m_title->palette();
    accentText.setColor(QPalette::WindowText, accent);
    m_title->setPalette(accentText);
    headerRow->addWidget(iconLabel);
    headerRow->addWidget(m_title, 1);

    auto* divider = new QFrame(this);
    divider->setProperty("role", QStringLiteral("adminDivider"));

    auto* bodyWidget = new QWidget(this);
    bodyWidget->setObjectName(QStringLiteral("admin_section_body"));
    m_body = new QVBoxLayout(bodyWidget);
    m_body->setContentsMargins(20, 20, 20, 20);
    // Keeps the children at the top when the card is taller than they need.
    m_body->setAlignment(Qt::AlignTop | Qt::AlignLeading);

    auto* column = new QVBoxLayout(this);
    // No margins here, so the divider reaches the card's edges; header and body bring their own
    // padding.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(divider);
    column->addWidget(bodyWidget);
}

void AdminSectionCard::setTitle(const QString& title) { m_title->setText(title); }

// The layout reparents the child to the body widget, which then deletes it with the card.
void AdminSectionCard::addChild(QWidget* child) { m_body->addWidget(child); }

}  // namespace kiv
