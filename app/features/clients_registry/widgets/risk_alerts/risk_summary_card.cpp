/*
 * Builds a card as a column of icon, number and label, and paints its background. The constructor
 * lays the children out once; setLabel() and setNumber() then only change the texts of the two
 * labels, which also hold them for label() and numberText(). The layout and paintEvent() both
 * start from AppDecorations::cardMargins(), so the contents stay inside the painted card.
 */
#include "risk_summary_card.h"

#include "core/theme/color_mix.h"
#include "core/theme/material_icons.h"
#include "widgets/app_decorations.h"
#include "widgets/elided_label.h"
#include "widgets/ui_font.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kiv {

namespace {

// A fixed 36 px square filled with the colour at 12% opacity. The 8 px inset on each side leaves
// 20 px for the icon, which is made once in the full colour.
class TintedIcon : public QWidget {
public:
    TintedIcon(const QString& icon, QColor color) : m_icon(MaterialIcons::icon(icon, color)), m_color(color)
    {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(m_color, 0.12));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        m_icon.paint(&p, rect().adjusted(8, 8, -8, -8));
    }

private:
    QIcon m_icon;
    QColor m_color;
};

}  // namespace

RiskSummaryCard::RiskSummaryCard(const QString& icon, QColor color, QWidget* parent) : QFrame(parent)
{
    // The painted card is smaller than the widget by these margins, so they are added to the 14 px
    // of inner padding; without them the contents would sit too near the card's edge.
    const QMargins shadow = AppDecorations::cardMargins();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(shadow.left() + 14, shadow.top() + 14, shadow.right() + 14, shadow.bottom() + 14);
    column->setSpacing(6);
    column->addWidget(new TintedIcon(icon, color), 0, Qt::AlignLeading);
    // Elided labels start at the leading side whatever their text's own direction.
    m_number = new ElidedLabel(QStringLiteral("0"));
    m_number->setObjectName(QStringLiteral("risk_card_number"));
    m_number->setFont(uiFont(26, QFont::Bold));
    QPalette palette = m_number->palette();
    palette.setColor(QPalette::WindowText, color);
    m_number->setPalette(palette);
    m_label = new ElidedLabel({}, "captionMuted");
    m_label->setObjectName(QStringLiteral("risk_card_label"));
    column->addWidget(m_number);
    column->addWidget(m_label);
    // Takes up spare height, so that the three items stay together at the top of a card stretched
    // taller than it needs.
    column->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void RiskSummaryCard::setLabel(const QString& label)
{
    m_label->setFullText(label);
    setAccessibleName(label);
}

void RiskSummaryCard::setNumber(std::size_t number) { m_number->setFullText(QString::number(number)); }

QString RiskSummaryCard::label() const { return m_label->fullText(); }

QString RiskSummaryCard::numberText() const { return m_number->fullText(); }

void RiskSummaryCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    AppDecorations::paintCardLarge(p, QRectF(rect()) - QMarginsF(AppDecorations::cardMargins()));
}

}  // namespace kiv
