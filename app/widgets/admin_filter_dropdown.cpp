#include "admin_filter_dropdown.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStyle>

namespace kiv {

AdminFilterDropdown::AdminFilterDropdown(const QString& label, const QString& icon, QWidget* parent)
    : QWidget(parent), m_label(label), m_hintIcon(MaterialIcons::icon(icon, AppColors::textMuted)),
      m_combo(new QComboBox(this))
{
    setObjectName(QStringLiteral("admin_filter_dropdown"));
    m_combo->setObjectName(QStringLiteral("admin_filter_combo"));
    m_combo->setProperty("role", QStringLiteral("filter"));
    m_combo->setIconSize(QSize(14, 14));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_combo);
    connect(m_combo, &QComboBox::activated, this, &AdminFilterDropdown::chosen);
    rebuild();
}

void AdminFilterDropdown::setItems(const QStringList& itemLabels)
{
    m_items = itemLabels;
    if (m_value && *m_value >= m_items.size())
        m_value.reset();
    rebuild();
}

void AdminFilterDropdown::setLabel(const QString& label)
{
    m_label = label;
    rebuild();
}

void AdminFilterDropdown::setValue(std::optional<int> index)
{
    m_value = index && *index >= 0 && *index < m_items.size() ? index : std::nullopt;
    rebuild();
}

void AdminFilterDropdown::rebuild()
{
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    m_combo->addItem(m_hintIcon, QStringLiteral("All ") + m_label);
    m_combo->setItemData(0, AppColors::textMuted, Qt::ForegroundRole);
    m_combo->addItems(m_items);
    // While nothing is chosen the box shows the label as a hint.
    m_combo->setPlaceholderText(m_label);
    m_combo->setCurrentIndex(m_value ? *m_value + 1 : -1);
    restyle();
}

void AdminFilterDropdown::chosen(int comboIndex)
{
    m_value = comboIndex > 0 ? std::optional<int>(comboIndex - 1) : std::nullopt;
    if (!m_value) {
        const QSignalBlocker block(m_combo);
        m_combo->setCurrentIndex(-1);
    }
    restyle();
    if (onChanged)
        onChanged(m_value);
}

void AdminFilterDropdown::restyle()
{
    m_combo->setProperty("active", m_value.has_value());
    m_combo->style()->unpolish(m_combo);
    m_combo->style()->polish(m_combo);
}

}  // namespace kiv
