/*
 * Builds a titled card and paints its own shadow. The constructor stacks a heading row, a divider
 * and an empty body layout; callers fill the last through body() and may append a control to the
 * heading. paintEvent draws in the same rectangle that the column's margins leave for the content,
 * so the kShadow constants bind layout and painting together.
 */
#include "section_card.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "widgets/ui_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kiv {

namespace {

// Room around the card for its soft shadow, which falls a little downwards.
constexpr int kShadowSide = 4;
// The margins match the outermost shadow layer, which grows by 4 px and is moved down by 2: it
// reaches 4 - 2 = 2 above the card and 4 + 2 = 6 below. A wider or lower shadow needs larger
// margins, or the widget's edge cuts it off.
constexpr int kShadowTop = 2;
constexpr int kShadowBottom = 6;
constexpr double kRadius = 16;

// The icon is coloured once, at construction, so the accent cannot change later. Of the 36 px, 8
// on each side are padding, which leaves a 20 px icon.
class IconSquare : public QWidget {
public:
    IconSquare(const QString& icon, const QColor& accent) : m_icon(MaterialIcons::icon(icon, accent)), m_accent(accent)
    {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_accent;
        fill.setAlphaF(0.10);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        m_icon.paint(&p, rect().adjusted(8, 8, -8, -8));
    }

private:
    QIcon m_icon;
    QColor m_accent;
};

}  // namespace

SectionCard::SectionCard(const QString& icon, QColor accent, QWidget* parent) : QFrame(parent)
{
    // The shadow is painted, not a graphics effect: an effect renders the whole section again,
    // all its blocks, whenever one figure in it changes.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kShadowSide, kShadowTop, kShadowSide, kShadowBottom);
    column->setSpacing(0);
    m_heading = new QHBoxLayout;
    m_heading->setContentsMargins(16, 14, 16, 14);
    m_heading->setSpacing(12);
    m_heading->addWidget(new IconSquare(icon, accent), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("section_title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(uiFont(15, QFont::Bold));
    m_title->setWordWrap(true);
    m_subtitle = new QLabel;
    m_subtitle->setObjectName(QStringLiteral("section_subtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setProperty("role", QStringLiteral("captionMuted"));
    m_subtitle->setWordWrap(true);
    // Hidden until setSubtitle brings text, so the title alone is centred beside the icon.
    m_subtitle->hide();
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    // The titles take all the spare width, which pushes a control added later to the end of the
    // row.
    m_heading->addLayout(titles, 1);
    column->addLayout(m_heading);
    auto* divider = new QFrame;
    divider->setProperty("role", QStringLiteral("divider"));
    column->addWidget(divider);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(16, 14, 16, 16);
    m_body->setSpacing(12);
    column->addLayout(m_body);
}

void SectionCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kShadowSide, kShadowTop, -kShadowSide, -kShadowBottom);
    // Layers of faint black, each wider and lower: darkest along the card's edge.
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::shade(4));
    // The layers overlap, so their faint blacks add up towards the card. At i = 1 the layer starts
    // 1 px below the card's top and ends 3 px below its bottom. The radius grows with i to keep
    // the corners parallel.
    for (int i = kShadowSide; i >= 1; --i)
        p.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), kRadius + i, kRadius + i);
    // Drawn last, so that the surface covers the part of the shadow lying under the card. The
    // half-pixel inset puts the 1 px outline on whole pixels.
    p.setPen(QPen(AppColors::outline, 1));
    p.setBrush(AppColors::surface);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void SectionCard::setTitle(const QString& title) { m_title->setText(title); }

void SectionCard::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

// Each call appends another control and takes none away. The layout makes the control a child of
// the card, which then owns it.
void SectionCard::setTrailing(QWidget* control) { m_heading->addWidget(control, 0, Qt::AlignVCenter); }
QString SectionCard::title() const { return m_title->text(); }
// Visibility is asked relative to the card, so the answer is also right before the card itself is
// on screen.
QString SectionCard::subtitle() const { return m_subtitle->isVisibleTo(this) ? m_subtitle->text() : QString(); }

}  // namespace kiv
