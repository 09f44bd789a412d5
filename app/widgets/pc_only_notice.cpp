/*
 * Lays out a framed notice with an icon tile on the left and a title over a body on the right. The
 * two labels are the only store of the texts: setTexts writes to them, and title and body read
 * them back.
 */
#include "pc_only_notice.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kiv {

PcOnlyNotice::PcOnlyNotice(const QString& title, const QString& body, QWidget* parent)
    : QFrame(parent), m_title(new QLabel(this)), m_body(new QLabel(this))
{
    setObjectName(QStringLiteral("pc_only_notice"));
    setProperty("role", QStringLiteral("pcOnlyNotice"));
    // Maximum makes the height hint an upper limit, so a tall page does not stretch the notice.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);

    auto* tile = new QLabel(this);
    tile->setProperty("role", QStringLiteral("pcOnlyTile"));
    tile->setPixmap(MaterialIcons::icon(QStringLiteral("desktop_windows"), AppColors::warning).pixmap(22, 22));
    tile->setFixedSize(40, 40);
    // The 22 px icon sits in the 40 px tile with 9 px free on each side.
    tile->setAlignment(Qt::AlignCenter);
    // Aligned to the top, the tile stays beside the title when the body wraps over many lines.
    row->addWidget(tile, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    m_title->setProperty("role", QStringLiteral("pcOnlyTitle"));
    m_title->setWordWrap(true);
    m_body->setProperty("role", QStringLiteral("pcOnlyBody"));
    m_body->setWordWrap(true);
    column->addWidget(m_title);
    column->addWidget(m_body);
    row->addLayout(column, 1);
    setTexts(title, body);
}

void PcOnlyNotice::setTexts(const QString& title, const QString& body)
{
    m_title->setText(title);
    m_body->setText(body);
}

QString PcOnlyNotice::title() const { return m_title->text(); }
QString PcOnlyNotice::body() const { return m_body->text(); }

}  // namespace kiv
