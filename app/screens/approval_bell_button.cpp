/*
 * Draws the bell wholly by hand on top of a plain tool button. setCount() is the one way in for
 * new data: it stores the count, rewrites the tooltip and accessible name, and asks for a repaint.
 * paintEvent() then derives the icon, its colour and the badge from that stored count, so nothing
 * else has to be kept in step.
 */
#include "approval_bell_button.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "widgets/design_font.h"

#include <QPainter>

namespace kiv {

namespace {
constexpr QColor kRinging = AppColors::critical;
constexpr QColor kQuiet = AppColors::onSurfaceMuted;
constexpr QColor kBadge = AppColors::danger;
}  // namespace

ApprovalBellButton::ApprovalBellButton(bool compact, QWidget* parent) : QToolButton(parent), m_compact(compact)
{
    setObjectName(QStringLiteral("approval_bell_button"));
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
}

QString ApprovalBellButton::badgeTextFor(int count)
{
    // Zero and negative counts give an empty text, which paintEvent() takes as the sign to draw no
    // badge.
    if (count <= 0)
        return {};
    // 99 still prints as "99"; 100 is the first count to print as "99+".
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QString ApprovalBellButton::badgeText() const { return badgeTextFor(m_count); }

void ApprovalBellButton::setCount(int count, const QString& title)
{
    m_count = count;
    const QString tip = count > 0 ? QStringLiteral("%1 (%2)").arg(title).arg(count) : title;
    setToolTip(tip);
    setAccessibleName(tip);
    update();
}

QSize ApprovalBellButton::sizeHint() const { return m_compact ? QSize(36, 36) : QSize(48, 48); }

void ApprovalBellButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::shade(13));
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    const int icon = m_compact ? 22 : 26;
    const QString name = m_count > 0 ? QStringLiteral("notifications_active") : QStringLiteral("notifications_none");
    p.drawPixmap(QPointF((width() - icon) / 2.0, (height() - icon) / 2.0),
                 MaterialIcons::icon(name, m_count > 0 ? kRinging : kQuiet).pixmap(icon, icon));
    const QString badge = badgeText();
    if (badge.isEmpty())
        return;
    const QFont f = designFont(this, 10, QFont::Bold);
    const QFontMetricsF fm(f);
    const double h = 16;
    // Never narrower than it is high, so a single digit sits in a circle and longer texts stretch
    // it into a pill.
    const double w = std::max(h, fm.horizontalAdvance(badge) + 8);
    // Painter coordinates are not mirrored for right-to-left layouts, so the badge's corner is
    // picked by hand.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF box(rtl ? 2 : width() - w - 2, 2, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(kBadge);
    p.drawRoundedRect(box, h / 2, h / 2);
    p.setFont(f);
    p.setPen(AppColors::onAccent);
    p.drawText(box, Qt::AlignCenter, badge);
}

}  // namespace kiv
