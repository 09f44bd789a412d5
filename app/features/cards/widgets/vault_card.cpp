#include "vault_card.h"

#include "core/domain/accounts/system_permission.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/security/rbac_session.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/dart_format.h"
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

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

QString number(std::int64_t value) { return QString::number(value); }

}  // namespace

VaultCard::VaultCard(CardTemplate blueprint, bool customized, LocaleProvider& locale, std::function<void()> onEdit,
                     std::function<void()> onDelete, QWidget* parent)
    : QFrame(parent), m_blueprint(std::move(blueprint)), m_customized(customized), m_locale(locale)
{
    setObjectName(QStringLiteral("vault_card_") + m_blueprint.id);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const QColor colour = QColor::fromRgba(m_blueprint.cardColor);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(m_customized ? AppColors::shade(15) : withAlpha(colour, 0.28));
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(12);
    setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(this);
    // The stripe sits on the start side; the layout mirrors start and end right to left.
    if (m_customized)
        column->setContentsMargins(14 + kStripe, 10, 10, 10 + kGapBelow);
    else
        column->setContentsMargins(14, 12, 14, 12 + kGapBelow);
    column->setSpacing(3);

    auto* header = new QHBoxLayout;
    header->setSpacing(2);
    m_title = new ElidedLabel(m_blueprint.displayName());
    m_title->setObjectName(QStringLiteral("vault_card_title"));
    m_title->setFont(uiFont(15, QFont::Bold));
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, m_customized ? colour : AppColors::onAccent);
    m_title->setPalette(titlePalette);
    header->addWidget(m_title, 1);
    if (onEdit && RbacSession::canAct(SystemPermission::canManageTemplates)) {
        m_edit = actionButton(QStringLiteral("vault_card_edit"), QStringLiteral("edit"), false, std::move(onEdit));
        header->addWidget(m_edit);
    }
    if (onDelete && RbacSession::canAct(SystemPermission::canDeleteTemplates)) {
        m_delete = actionButton(QStringLiteral("vault_card_delete"), QStringLiteral("delete"), true, std::move(onDelete));
        header->addWidget(m_delete);
    }
    column->addLayout(header);
    column->addSpacing(6 - column->spacing());

    m_data = line(QStringLiteral("vault_card_data"), QStringLiteral("data_usage"));
    m_pin = line(QStringLiteral("vault_card_pin"), QStringLiteral("pin"));
    m_network = line(QStringLiteral("vault_card_network"), QStringLiteral("wifi"));
    if (m_blueprint.backgroundImagePath)
        m_background = line(QStringLiteral("vault_card_background"), QStringLiteral("image"));

    connect(&m_locale, &LocaleProvider::changed, this, &VaultCard::applyTexts);
    applyTexts();
}

QToolButton* VaultCard::actionButton(const QString& objectName, const QString& icon, bool red, std::function<void()> action)
{
    QColor ink;
    if (m_customized)
        ink = red ? AppColors::vaultDelete : AppColors::neutral;
    else
        ink = red ? AppColors::vaultDeleteOutline : withAlpha(AppColors::onAccent, 0.7);
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setProperty("role", QStringLiteral("cardAction"));
    button->setIcon(MaterialIcons::icon(icon, ink));
    button->setIconSize({kButtonIcon, kButtonIcon});
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
    return button;
}

ElidedLabel* VaultCard::line(const QString& objectName, const QString& icon)
{
    const QColor iconInk = m_customized ? AppColors::neutral : withAlpha(AppColors::onAccent, 0.6);
    const QColor textInk = m_customized ? AppColors::vaultLightInk : withAlpha(AppColors::onAccent, 0.7);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* glyph = new QLabel;
    glyph->setPixmap(MaterialIcons::icon(icon, iconInk).pixmap(kLineIcon, kLineIcon));
    glyph->setFixedSize(kLineIcon, kLineIcon);
    auto* text = new ElidedLabel;
    text->setObjectName(objectName);
    text->setFont(uiFont(11, QFont::Normal));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, textInk);
    text->setPalette(palette);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    row->addWidget(text, 1);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    return text;
}

void VaultCard::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    const CardTemplate& b = m_blueprint;
    m_title->setFullText(b.displayName());
    m_data->setFullText(s.cbVaultDataRow(number(b.dataLimit), b.dataUnit, number(b.activePeriod), b.activePeriodUnit,
                                         number(b.totalValidity), b.validityUnit));
    m_pin->setFullText(
        s.cbVaultPinRow(b.passwordType, b.passwordLength, DartFormat::toStringAsFixed(b.salePrice.value_or(0.0), 2)));
    m_network->setFullText(b.networkName);
    if (m_background)
        m_background->setFullText(s.cbCustomBg(b.backgroundFileName()));
    const QString edit = s.cbVaultEdit();
    const QString remove = s.cbVaultDelete();
    if (m_edit) {
        m_edit->setToolTip(edit);
        m_edit->setAccessibleName(edit);
    }
    if (m_delete) {
        m_delete->setToolTip(remove);
        m_delete->setAccessibleName(remove);
    }
}

QRect VaultCard::cardRect() const { return rect().adjusted(0, 0, 0, -kGapBelow); }

void VaultCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(face, kRadius, kRadius);
    const QColor colour = QColor::fromRgba(m_blueprint.cardColor);
    const bool rtl = layoutDirection() == Qt::RightToLeft;

    if (!m_customized) {
        // From the top start corner to the bottom end corner.
        QLinearGradient gradient(rtl ? face.topRight() : face.topLeft(), rtl ? face.bottomLeft() : face.bottomRight());
        gradient.setColorAt(0, colour);
        gradient.setColorAt(1, withAlpha(colour, 0.8));
        p.fillPath(outline, gradient);
        return;
    }
    p.fillPath(outline, AppColors::surface);
    p.setPen(QPen(AppColors::outline, 1));
    p.drawPath(outline);
    p.setClipPath(outline);
    const QRectF stripe = rtl ? QRectF(face.right() - kStripe, face.top(), kStripe + 1, face.height())
                              : QRectF(face.left() - 1, face.top(), kStripe + 1, face.height());
    p.fillRect(stripe, colour);
}

}  // namespace kiv
