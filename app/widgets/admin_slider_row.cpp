/*
 * Keeps a slider and its value box in step and reports the user's moves through two optional
 * callbacks. A move arrives as a slider signal, which refreshes the box and then calls onChanged
 * and onChangeEnd. setValue() blocks those signals and refreshes the box itself, so a value set
 * from code reaches neither callback. The dynamic properties "rtl" and "off" carry state to the
 * stylesheet, which needs a repolish to see a change.
 */
#include "admin_slider_row.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace kiv {

AdminSliderRow::AdminSliderRow(const QString& label, const QString& unit, double value, QWidget* parent)
    : QWidget(parent), m_unit(unit)
{
    setObjectName(QStringLiteral("admin_slider_row"));
    m_label = new QLabel(label, this);
    m_label->setProperty("role", QStringLiteral("adminLabel"));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("admin_slider"));
    m_slider->setProperty("role", QStringLiteral("adminSlider"));
    // The range has to be set before the first value: a QSlider starts with 0 to 99 and would cut
    // 110 down to 99.
    m_slider->setRange(0, kMaximum);
    m_slider->setTickPosition(QSlider::NoTicks);
    m_valueBox = new QLabel(this);
    m_valueBox->setObjectName(QStringLiteral("admin_slider_value"));
    m_valueBox->setProperty("role", QStringLiteral("adminValue"));
    m_valueBox->setAlignment(Qt::AlignCenter);
    m_valueBox->setMinimumWidth(100);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(m_slider, 1);
    row->addWidget(m_valueBox);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(4);
    column->addWidget(m_label);
    column->addLayout(row);

    setValue(value);
    followDirection();
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        showValue();
        if (onChanged)
            onChanged(v);
        // A click on the track or a key step ends at once; a drag ends on release.
        if (!m_slider->isSliderDown() && onChangeEnd)
            onChangeEnd(v);
    });
    // Also fires when the handle is pressed and let go without moving, so onChangeEnd may bring an
    // unchanged value.
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        if (onChangeEnd)
            onChangeEnd(m_slider->value());
    });
}

void AdminSliderRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        followDirection();
}

// Right to left the slider runs from the right: the track's active part is then the one Qt
// draws after the handle, so the stylesheet swaps the two colours.
void AdminSliderRow::followDirection()
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // An unset property reads as false, the same as left to right; isValid() lets the first call
    // through, so the property is set in either direction.
    if (m_slider->property("rtl").toBool() == rtl && m_slider->property("rtl").isValid())
        return;
    m_slider->setProperty("rtl", rtl);
    m_slider->style()->unpolish(m_slider);
    m_slider->style()->polish(m_slider);
}

// Rounds to whole steps and holds the value within the range: 45.6 becomes 46, 130 becomes 120 and
// -3 becomes 0, which shows as off.
void AdminSliderRow::setValue(double value)
{
    const QSignalBlocker block(m_slider);
    m_slider->setValue(int(std::lround(std::clamp(value, 0.0, double(kMaximum)))));
    showValue();
}

double AdminSliderRow::value() const { return m_slider->value(); }

void AdminSliderRow::setLabel(const QString& label) { m_label->setText(label); }

QString AdminSliderRow::valueText() const
{
    const int v = m_slider->value();
    return v == 0 ? QStringLiteral("OFF (Manual)") : QStringLiteral("%1 %2").arg(v).arg(m_unit);
}

void AdminSliderRow::showValue()
{
    m_valueBox->setText(valueText());
    const bool off = m_slider->value() == 0;
    // Restyles only when the value crosses between 0 and the rest, or on the first call: 0 to 1
    // repolishes, 1 to 2 just changes the text.
    if (m_valueBox->property("off").toBool() != off || !m_valueBox->property("off").isValid()) {
        m_valueBox->setProperty("off", off);
        m_valueBox->style()->unpolish(m_valueBox);
        m_valueBox->style()->polish(m_valueBox);
    }
}

}  // namespace kiv
