/*
 * Builds the card's child widgets once and refills them for each row. fill() stores the row's
 * colour and kind, has restyle() reset what depends on the kind alone, then sets the texts and the
 * inks that follow the row's colour. paintEvent() draws the face behind the children from the same
 * two stored values, so it matches the last fill. The drawn face and the layout margins both leave
 * kGapBelow free at the bottom and must change together.
 */
#include "vault_card.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/cards/models/blueprint_vault_model.h"
#include "widgets/elided_label.h"
#include "widgets/ui_font.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

constexpr double kRadius = 12;
constexpr int kStripe = 4;
constexpr int kLineIcon = 12;
constexpr int kButtonIcon = 18;

// Scales the alpha the colour already has instead of replacing it: a colour at 0.5 with a factor
// of 0.8 ends at 0.4.
QColor vaultCardWithAlpha(QColor c, double alpha)
{
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

void vaultCardSetInk(QWidget* w, const QColor& ink)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::WindowText, ink);
    w->setPalette(palette);
}

}  // namespace

VaultCard::VaultCard(QWidget* parent) : QFrame(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // setGraphicsEffect() gives the effect to the widget, so the pointer stays usable for fill(),
    // which recolours the shadow for each row.
    m_shadow = new QGraphicsDropShadowEffect(this);
    m_shadow->setOffset(0, 4);
    m_shadow->setBlurRadius(12);
    setGraphicsEffect(m_shadow);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(3);
    auto* header = new QHBoxLayout;
    header->setSpacing(2);
    m_title = new ElidedLabel;
    m_title->setObjectName(QStringLiteral("vault_card_title"));
    m_title->setFont(uiFont(15, QFont::Bold));
    header->addWidget(m_title, 1);
    m_edit = actionButton(kEdit);
    m_delete = actionButton(kDelete);
    header->addWidget(m_edit);
    header->addWidget(m_delete);
    column->addLayout(header);
    // The layout still adds its own spacing of 3 between header and first line, so a spacer of 6 -
    // 3 = 3 makes the gap 6.
    column->addSpacing(6 - column->spacing());

    // line() appends to the installed column, so these calls must follow its creation, and their
    // order is the order on the card.
    m_data = line(QStringLiteral("vault_card_data"), m_dataGlyph);
    m_pin = line(QStringLiteral("vault_card_pin"), m_pinGlyph);
    m_network = line(QStringLiteral("vault_card_network"), m_networkGlyph);
    m_background = line(QStringLiteral("vault_card_background"), m_backgroundGlyph);
}

QToolButton* VaultCard::actionButton(const QString& objectName)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setProperty("role", QStringLiteral("cardAction"));
    button->setIconSize({kButtonIcon, kButtonIcon});
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Returns the text label and hands the icon label back through the reference. The icon stays blank
// until restyle() gives it a pixmap in the right ink. The cast relies on the constructor having
// installed a QVBoxLayout.
ElidedLabel* VaultCard::line(const QString& objectName, QLabel*& glyph)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    glyph = new QLabel;
    glyph->setFixedSize(kLineIcon, kLineIcon);
    auto* text = new ElidedLabel;
    text->setObjectName(objectName);
    text->setFont(uiFont(11, QFont::Normal));
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    row->addWidget(text, 1);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    return text;
}

// m_styledCustomized starts empty, and an empty optional equals neither true nor false, so the
// first fill gets its styling even for a card that is not customized.
void VaultCard::restyle()
{
    // The inks depend only on the kind of card: set again only when it changes.
    if (m_styledCustomized == m_customized)
        return;
    m_styledCustomized = m_customized;
    // The start margin grows to 18 on a customized card to keep the text clear of the stripe. The
    // bottom margins come to 20 and 22, which keeps the content inside cardRect().
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The stripe sits on the start side; the layout mirrors start and end right to left.
    if (m_customized)
        column->setContentsMargins(14 + kStripe, 10, 10, 10 + kGapBelow);
    else
        column->setContentsMargins(14, 12, 14, 12 + kGapBelow);
    const QColor editInk = m_customized ? AppColors::neutral : vaultCardWithAlpha(AppColors::onAccent, 0.7);
    const QColor deleteInk = m_customized ? AppColors::vaultDelete : AppColors::vaultDeleteOutline;
    m_edit->setIcon(MaterialIcons::icon(QStringLiteral("edit"), editInk));
    m_delete->setIcon(MaterialIcons::icon(QStringLiteral("delete"), deleteInk));
    const QColor iconInk = m_customized ? AppColors::neutral : vaultCardWithAlpha(AppColors::onAccent, 0.6);
    const QColor textInk = m_customized ? AppColors::vaultLightInk : vaultCardWithAlpha(AppColors::onAccent, 0.7);
    const std::pair<QLabel*, const char*> glyphs[] = {
        {m_dataGlyph, "data_usage"}, {m_pinGlyph, "pin"}, {m_networkGlyph, "wifi"}, {m_backgroundGlyph, "image"}};
    for (const auto& [glyph, icon] : glyphs)
        glyph->setPixmap(MaterialIcons::icon(QString::fromLatin1(icon), iconInk).pixmap(kLineIcon, kLineIcon));
    // The title is left out because its ink can be the row's own colour, which fill() sets each
    // time.
    for (ElidedLabel* text : {m_data, m_pin, m_network, m_background})
        vaultCardSetInk(text, textInk);
}

// The kind must be stored before restyle() runs, since restyle() compares it with the kind last
// styled.
void VaultCard::fill(const QModelIndex& index, bool canEdit, bool canDelete)
{
    m_colour = index.data(BlueprintVaultModel::ColourRole).toUInt();
    m_customized = index.data(BlueprintVaultModel::CustomizedRole).toBool();
    restyle();
    const QColor colour = QColor::fromRgba(m_colour);
    m_shadow->setColor(m_customized ? AppColors::shade(15) : vaultCardWithAlpha(colour, 0.28));
    vaultCardSetInk(m_title, m_customized ? colour : AppColors::onAccent);
    m_title->setFullText(index.data().toString());
    m_data->setFullText(index.data(BlueprintVaultModel::DataLineRole).toString());
    m_pin->setFullText(index.data(BlueprintVaultModel::PinLineRole).toString());
    m_network->setFullText(index.data(BlueprintVaultModel::NetworkRole).toString());
    // An invalid value hides both icon and text, so the line takes no height; a valid but empty
    // text keeps the line.
    const QVariant background = index.data(BlueprintVaultModel::BackgroundRole);
    m_background->setFullText(background.toString());
    m_background->setVisible(background.isValid());
    m_backgroundGlyph->setVisible(background.isValid());
    m_edit->setVisible(canEdit);
    m_delete->setVisible(canDelete);
}

void VaultCard::setButtonTexts(const QString& edit, const QString& remove)
{
    m_edit->setToolTip(edit);
    // The buttons are given an icon and no text, so this name is what a screen reader can
    // announce.
    m_edit->setAccessibleName(edit);
    m_delete->setToolTip(remove);
    m_delete->setAccessibleName(remove);
}

QRect VaultCard::cardRect() const { return rect().adjusted(0, 0, 0, -kGapBelow); }

void VaultCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel outline on whole pixels: a card 200 wide has its
    // face from 0.5 to 199.5, and the stroke covers 0 to 200.
    const QRectF face = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(face, kRadius, kRadius);
    const QColor colour = QColor::fromRgba(m_colour);
    const bool rtl = layoutDirection() == Qt::RightToLeft;

    if (!m_customized) {
        // From the top start corner to the bottom end corner.
        QLinearGradient gradient(rtl ? face.topRight() : face.topLeft(), rtl ? face.bottomLeft() : face.bottomRight());
        gradient.setColorAt(0, colour);
        gradient.setColorAt(1, vaultCardWithAlpha(colour, 0.8));
        p.fillPath(outline, gradient);
        return;
    }
    p.fillPath(outline, AppColors::surface);
    p.setPen(QPen(AppColors::outline, 1));
    p.drawPath(outline);
    // The clip rounds the stripe's corners. It comes after the outline is drawn, as it would
    // otherwise cut off the outer half of that stroke.
    p.setClipPath(outline);
    // The stripe starts 1 outside the face and is kStripe + 1 wide, so 4 remain after clipping:
    // with the face's left at 0.5 it spans -0.5 to 4.5 and shows from 0.5.
    const QRectF stripe = rtl ? QRectF(face.right() - kStripe, face.top(), kStripe + 1, face.height())
                              : QRectF(face.left() - 1, face.top(), kStripe + 1, face.height());
    p.fillRect(stripe, colour);
}

}  // namespace kiv
