/*
 * Builds the card's labels once in the constructor, then lets two separate setters fill them: one
 * for icon and colour, one for the three texts. The value and subtitle go through the eliding
 * label's full-text calls, so the whole string can be read back even when the card is narrow. The
 * object names of the labels derive from the card's own name, which comes from the key.
 */
#include "online_metric_card.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/vending/widgets/online_card_frame.h"
#include "widgets/elided_label.h"

#include <QBoxLayout>
#include <QLabel>

namespace kiv {

OnlineMetricCard::OnlineMetricCard(const QString& key, QWidget* parent) : QWidget(parent)
{
    // Set before the labels are made, since they build their names from objectName(): the key
    // "sales" gives ov_metric_sales and ov_metric_sales_value.
    setObjectName(QStringLiteral("ov_metric_") + key);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new OnlineCardFrame(14);
    outer->addWidget(card);
    auto* row = new QHBoxLayout(card);
    row->setSpacing(10);
    m_tile = new QLabel;
    m_tile->setFixedSize(40, 40);
    m_tile->setAlignment(Qt::AlignCenter);
    row->addWidget(m_tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new QLabel;
    m_title->setObjectName(objectName() + QStringLiteral("_title"));
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 11px; font-weight: 600; }").arg(AppColors::onSurfaceMuted.name()));
    m_value = new ElidedLabel;
    m_value->setObjectName(objectName() + QStringLiteral("_value"));
    m_subtitle = new ElidedLabel;
    m_subtitle->setObjectName(objectName() + QStringLiteral("_subtitle"));
    m_subtitle->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 11px; }").arg(AppColors::onSurfaceMuted.name()));
    texts->addWidget(m_title);
    texts->addWidget(m_value);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
}

void OnlineMetricCard::setLook(const QString& icon, const QColor& tint)
{
    // Repeating the same look skips rebuilding the pixmap and style sheets. A new card holds an
    // empty icon name and an invalid colour, so its first real look passes.
    if (icon == m_icon && tint == m_tint)
        return;
    m_icon = icon;
    m_tint = tint;
    m_tile->setPixmap(MaterialIcons::icon(icon, tint).pixmap(22, 22));
    m_tile->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 12px; }").arg(onlineRgba(tint, 0.12)));
    // The value's font is set here and not in the constructor, so it keeps the default style until
    // the first setLook.
    m_value->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 16px; font-weight: 700; }").arg(AppColors::onSurface.name()));
}

void OnlineMetricCard::setTexts(const QString& title, const QString& value, const QString& subtitle)
{
    m_title->setText(title);
    m_value->setFullText(value);
    m_subtitle->setFullText(subtitle);
}

QString OnlineMetricCard::value() const { return m_value->fullText(); }

}  // namespace kiv
