/*
 * Lays an icon, a label and a value on a tinted tile that may be narrower than its widget. The gap
 * to the next tile lies inside the widget and is taken off in two places that must agree: the
 * constructor's right margin keeps the content out of it, and tileRect keeps the painting out of
 * it. The texts live in the two labels, which repaint themselves when a setter changes them.
 */
#include "summary_chip.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "widgets/ui_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kiv {

namespace {

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// Paints its rounded box behind the icon.
class IconBox : public QWidget {
public:
    // The icon is drawn in the colour once, here; the box of 32 px less 8 on each side leaves it
    // 16 px.
    IconBox(const QString& icon, const QColor& colour) : m_icon(MaterialIcons::icon(icon, colour)), m_colour(colour)
    {
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(m_colour, 0.12));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        m_icon.paint(&p, rect().adjusted(8, 8, -8, -8));
    }

private:
    QIcon m_icon;
    QColor m_colour;
};

}  // namespace

SummaryChip::SummaryChip(QString label, QString value, QString icon, QColor colour, bool last, QWidget* parent)
    : QWidget(parent), m_colour(std::move(colour)), m_last(last)
{
    setObjectName(QStringLiteral("summary_chip"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Widget margins are physical, so the gap stays on the right whatever the direction.
    setContentsMargins(16, 12, 16 + (m_last ? 0 : kGap), 12);

    auto* row = new QHBoxLayout(this);
    // The layout already lies within the widget's contents margins, so margins of its own would be
    // added to them.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Reads the member because the colour parameter was moved from in the initialiser list.
    row->addWidget(new IconBox(icon, m_colour), 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_label = new QLabel(std::move(label));
    m_label->setObjectName(QStringLiteral("summary_chip_label"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(uiFont(10, QFont::DemiBold, 0.3));
    // Changes a copy of the label's palette in one role, the one QLabel draws its text with, and
    // leaves the other roles as they are.
    QPalette labelInk = m_label->palette();
    labelInk.setColor(QPalette::WindowText, AppColors::onSurfaceMuted);
    m_label->setPalette(labelInk);
    m_value = new QLabel(std::move(value));
    m_value->setObjectName(QStringLiteral("summary_chip_value"));
    m_value->setTextFormat(Qt::PlainText);
    m_value->setFont(uiFont(18, QFont::ExtraBold, -0.5));
    QPalette valueInk = m_value->palette();
    valueInk.setColor(QPalette::WindowText, m_colour);
    m_value->setPalette(valueInk);
    column->addWidget(m_label);
    column->addWidget(m_value);
    // The stretch gives the texts all the width that the fixed icon box leaves.
    row->addLayout(column, 1);
}

void SummaryChip::setLabel(const QString& label) { m_label->setText(label); }
void SummaryChip::setValue(const QString& value) { m_value->setText(value); }
QString SummaryChip::label() const { return m_label->text(); }
QString SummaryChip::value() const { return m_value->text(); }

// A widget 200 px wide paints a tile of 188 px, or of the full 200 when it is the last. The gap is
// on the right in both directions, like the margin it has to match.
QRect SummaryChip::tileRect() const { return rect().adjusted(0, 0, m_last ? 0 : -kGap, 0); }

void SummaryChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(m_colour, 0.20), 1));
    p.setBrush(withAlpha(m_colour, 0.06));
    // The rectangle is inset by half the pen's width so that the outline is not cut at the edge.
    p.drawRoundedRect(QRectF(tileRect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

}  // namespace kiv
