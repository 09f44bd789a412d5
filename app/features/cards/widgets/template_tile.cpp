/*
 * Shows one inventory entry as a framed tile. setEntry compares the new entry with the stored one,
 * recolours labels and icons only if needed, then has applyTexts write the strings. applyTexts
 * also runs by itself when the locale changes and rebuilds the texts from m_entry. The frame and
 * the dot are painted by the tile itself, and the dot takes its place from the name label, so the
 * heading's layout and paintEvent have to fit each other.
 */
#include "template_tile.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "widgets/elided_label.h"
#include "widgets/ui_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kiv {

namespace {

constexpr QColor kSyncedFill = AppColors::syncedTile;
constexpr QColor kWaitingFill = AppColors::waitingTile;
constexpr QColor kGrey = AppColors::onSurfaceSubtle;
constexpr int kDot = 10;

// Setting a palette makes the widget handle a change and repaint even for an equal colour, so an
// unchanged ink returns early.
void setInk(QWidget* w, const QColor& colour)
{
    if (w->palette().color(QPalette::WindowText) == colour)
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}

// The label has no parent yet; it gets one when it is added to a layout of the tile.
QLabel* line()
{
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    l->setFont(uiFont(11, QFont::Normal));
    return l;
}

}  // namespace

TemplateTile::TemplateTile(LocaleProvider& locale, QWidget* parent) : QFrame(parent), m_locale(locale)
{
    setObjectName(QStringLiteral("template_tile"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addSpacing(kDot);  // the dot is painted here
    m_name = new ElidedLabel;
    m_name->setObjectName(QStringLiteral("template_tile_name"));
    m_name->setFont(uiFont(13, QFont::Bold));
    heading->addWidget(m_name, 1);
    column->addLayout(heading);
    m_data = line();
    m_validity = line();
    setInk(m_data, AppColors::onSurfaceMuted);
    setInk(m_validity, AppColors::onSurfaceMuted);
    column->addWidget(m_data);
    column->addWidget(m_validity);

    // Creates an icon and a text label and stores them through the two references, so the members
    // are set only after the call. It returns the row's widget, which lets icon and text be hidden
    // together; the state row stays visible, so its result is not kept.
    const auto iconRow = [&](QLabel*& icon, QLabel*& text) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        icon = new QLabel;
        icon->setFixedSize(14, 14);
        text = line();
        h->addWidget(icon);
        h->addWidget(text, 1);
        column->addWidget(row);
        return row;
    };
    m_cardsRow = iconRow(m_cardsIcon, m_cards);
    m_cards->setObjectName(QStringLiteral("template_tile_cards"));
    iconRow(m_stateIcon, m_state);
    m_state->setObjectName(QStringLiteral("template_tile_state"));
    m_state->setFont(uiFont(11, QFont::DemiBold));

    // With the tile as the receiver, the connection ends when the tile is destroyed.
    connect(&m_locale, &LocaleProvider::changed, this, &TemplateTile::applyTexts);
}

void TemplateTile::setEntry(const InventorySyncEntry& entry)
{
    // Every reload sets every tile again: the icons are drawn and the tile repainted only when
    // its state or colour changed.
    const bool restyle = !m_styled || entry.isSynced != m_entry.isSynced;
    // Both flags must be worked out before m_entry is overwritten, or the comparisons would find
    // no difference. m_styled makes the first entry style the tile even if its state equals that
    // of the default entry.
    const bool repaint = restyle || entry.cardTemplate.cardColor != m_entry.cardTemplate.cardColor;
    m_entry = entry;
    m_styled = true;
    if (restyle) {
        const QColor ink = m_entry.isSynced ? AppColors::success : kGrey;
        setInk(m_name, m_entry.isSynced ? AppColors::onSurface : kGrey);
        setInk(m_cards, ink);
        setInk(m_state, ink);
        // The ink is part of the pixmap, so an icon has to be drawn again for a new colour, while
        // a label only needs its palette changed.
        m_cardsIcon->setPixmap(MaterialIcons::icon(QStringLiteral("credit_card"), ink).pixmap(14, 14));
        m_stateIcon->setPixmap(
            MaterialIcons::icon(m_entry.isSynced ? QStringLiteral("cloud_done") : QStringLiteral("cloud_off"), ink).pixmap(14, 14));
    }
    // Without cards the whole row goes, and the layout closes the space it took.
    m_cardsRow->setVisible(m_entry.cardCount > 0);
    // Runs for every entry, since name, limits and count can change while state and colour stay
    // the same.
    applyTexts();
    // Concerns only what the tile paints itself, the background and the dot; the labels repaint on
    // their own.
    if (repaint)
        update();
}

void TemplateTile::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    const CardTemplate& t = m_entry.cardTemplate;
    m_name->setFullText(t.cardName);
    m_data->setText(s.ciTileData(QString::number(t.dataLimit), t.dataUnit));
    m_validity->setText(s.ciTileValidity(QString::number(t.totalValidity), t.validityUnit));
    m_cards->setText(s.ciTileCards(m_entry.cardCount));
    m_state->setText(m_entry.isSynced ? s.ciTileSynced() : s.ciTileNotSynced());
}

QStringList TemplateTile::lines() const
{
    QStringList out{m_name->fullText(), m_data->text(), m_validity->text()};
    // isHidden reads the row's own flag, as set in setEntry, so the list is also right while the
    // tile is not on screen.
    if (!m_cardsRow->isHidden())
        out << m_cards->text();
    out << m_state->text();
    return out;
}

void TemplateTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool synced = m_entry.isSynced;
    p.setPen(QPen(synced ? AppColors::success : AppColors::outlineStrong, 1));
    p.setBrush(synced ? kSyncedFill : kWaitingFill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const QRect nameBox = m_name->geometry();
    // The dot stands 8 px before the name in reading direction. Left to right, a name starting at
    // 30 puts it at 30 - 8 - 10 = 12; right to left it begins 8 px past the name's right edge.
    const int x = layoutDirection() == Qt::RightToLeft ? nameBox.right() + 8 : nameBox.left() - 8 - kDot;
    p.setPen(Qt::NoPen);
    // The blueprint's colour appears only on a synced tile; on a waiting one the dot is grey
    // whatever the colour.
    p.setBrush(synced ? QColor::fromRgba(m_entry.cardTemplate.cardColor) : kGrey);
    p.drawEllipse(QRectF(x, nameBox.center().y() - kDot / 2.0, kDot, kDot));
}

}  // namespace kiv
