/*
 * Lays out a fixed-width label beside a wrapping value, so that the values of stacked rows start
 * on one line. The value's side follows the layout direction, first in the constructor and again
 * whenever that direction changes.
 */
#include "info_row.h"

#include "core/theme/app_colors.h"
#include "widgets/ui_font.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace kiv {

InfoRow::InfoRow(QString label, QString value, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("info_row"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 6);
    row->setSpacing(0);

    m_label = new QLabel(std::move(label));
    m_label->setObjectName(QStringLiteral("info_row_label"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFixedWidth(kLabelWidth);
    m_label->setFont(uiFont(12, QFont::Medium));
    // A copy of the label's own palette with one role changed; its other colours stay as they
    // were.
    QPalette labelInk = m_label->palette();
    labelInk.setColor(QPalette::WindowText, AppColors::onSurfaceMuted);
    m_label->setPalette(labelInk);

    m_value = new QLabel(std::move(value));
    m_value->setObjectName(QStringLiteral("info_row_value"));
    m_value->setTextFormat(Qt::PlainText);
    m_value->setWordWrap(true);
    // Lets the user mark and copy a value such as a card id.
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_value->setFont(uiFont(12, QFont::DemiBold));
    QPalette valueInk = m_value->palette();
    valueInk.setColor(QPalette::WindowText, AppColors::onSurface);
    m_value->setPalette(valueInk);

    row->addWidget(m_label, 0, Qt::AlignTop);
    row->addWidget(m_value, 1, Qt::AlignTop);
    alignValue();
}

// A row built without a parent starts in the application's direction. Placed in a dialog that runs
// the other way, it inherits that direction and gets this event, which moves the value to the
// right side.
void InfoRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        alignValue();
}

void InfoRow::alignValue()
{
    // A label aligns by its text's own direction unless the side is absolute.
    m_value->setAlignment(Qt::AlignAbsolute | Qt::AlignTop | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
}

}  // namespace kiv
