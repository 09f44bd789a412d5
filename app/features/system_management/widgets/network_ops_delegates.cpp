/*
 * Paints the cells of the session table and of the watchdog log, and handles the buttons drawn
 * inside them. The buttons are not widgets: actionsOf works out which ones a row has and where
 * they lie, and painting, clicking and tooltips each call it with the cell's rectangle, so they
 * agree on the places. Clicks leave as signals with the row number. Geometry is computed left to
 * right and mirrored for right-to-left rows, while addresses, PINs and the like keep their reading
 * order. Fonts come from caches shared between paints.
 */
#include "network_ops_delegates.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/services/watchdog_kick.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icon_pixmaps.h"
#include "core/utils/clock.h"
#include "core/utils/kiv_formatters.h"
#include "features/system_management/models/network_ops_session_model.h"
#include "features/system_management/models/watchdog_log_model.h"
#include "features/system_management/utils/network_ops_elements.h"
#include "widgets/rounded_fill.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace kiv {

namespace {

using Col = NetworkOpsSessionModel::Column;

QColor tint(QColor c, int alpha = 28)
{
    c.setAlpha(alpha);
    return c;
}

// Where an antialiased one-pixel line from the cell's bottom left to its bottom right lies.
QRectF bottomRule(const QRect& cell)
{
    return QRectF(cell.left() - 0.5, cell.bottom() - 0.5, cell.width(), 1.0);
}

// One line of text in `r`, elided at its end when it does not fit. The text is shaped once, for
// its width and its drawing together: a page of new rows draws some eighty texts, and measuring
// them apart (an elide, then the painter's own layout) shaped each one twice.
void drawLine(QPainter* p, const QRect& r, Qt::Alignment align, const QString& text, Qt::LayoutDirection direction)
{
    // The layout itself is kept at the left, so that the text starts at x 0 of its line. The
    // alignment the caller asked for is applied below, through x.
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    QTextLayout layout(text, p->font());  // the painter's font is already the device's
    layout.setTextOption(option);
    // Used again after the text is changed, because setText drops the lines laid out before.
    const auto lineOf = [&layout, &r] {
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(r.width());
        layout.endLayout();
        return line;
    };
    QTextLine line = lineOf();
    if (!line.isValid())
        return;
    // Only a text that is too wide is shaped again, with its shortened form.
    if (line.naturalTextWidth() > r.width()) {
        layout.setText(QFontMetrics(p->font()).elidedText(text, Qt::ElideRight, r.width()));
        line = lineOf();
    }
    // Turns the alignment into a physical side. In a left-to-right layout it leaves left and right
    // as they are, so callers of drawLtr have to pass the side they mean.
    const Qt::Alignment horizontal = QStyle::visualAlignment(direction, align) & Qt::AlignHorizontal_Mask;
    const qreal width = line.naturalTextWidth();
    // In a rectangle 100 wide, a text 40 wide starts at 60 when aligned right, at 30 when centred
    // and at 0 otherwise.
    const qreal x = horizontal & Qt::AlignRight     ? r.left() + r.width() - width
                    : horizontal & Qt::AlignHCenter ? r.left() + (r.width() - width) / 2
                                                    : r.left();
    // On a whole pixel, as the painter places its lines.
    const qreal y = align & Qt::AlignVCenter ? r.top() + std::floor((r.height() - line.height()) / 2) : r.top();
    layout.draw(p, QPointF(x, y));
}

// Text that reads left to right in either language (addresses, PINs, times).
void drawLtr(QPainter* p, const QRect& r, Qt::Alignment align, const QString& text)
{
    drawLine(p, r, align, text, Qt::LeftToRight);
}

// The caller sets the font beforehand, as drawLine takes it from the painter; r should come from
// capsuleWidth with the same font and the same dot setting.
void drawCapsule(QPainter* p, const QRect& r, const QString& text, const QColor& color, bool dot)
{
    // From a picture of the shape: Qt's painter hands an antialiased capsule to its thread pool
    // and waits for it, once per badge of the page.
    paintRoundedFill(*p, r, r.height() / 2.0, tint(color, 36));
    p->setPen(color);
    QRect textRect = r.adjusted(8, 0, -8, 0);
    if (dot) {
        const int d = 6;
        const QRect dotRect(QStyle::visualRect(p->layoutDirection(), r, QRect(r.left() + 8, r.center().y() - d / 2, d, d)));
        p->setBrush(color);
        p->setPen(Qt::NoPen);
        p->drawEllipse(dotRect);
        // The dot was drawn without a pen, and the text takes its colour from the pen.
        p->setPen(color);
        // The text begins 18 pixels in, past the dot at 8 to 14, and ends 6 pixels before the far
        // edge, so 24 pixels are not available to it.
        textRect = QStyle::visualRect(p->layoutDirection(), r, QRect(r.left() + 18, r.top(), r.width() - 24, r.height()));
    }
    drawLine(p, textRect, Qt::AlignCenter, text, p->layoutDirection());
}

// Has to exceed what drawCapsule takes off for its insets, 24 with a dot and 16 without, or the
// text would be elided. A text 50 wide with a dot gets 78, of which 54 remain for the text.
int capsuleWidth(const QFont& font, const QString& text, bool dot)
{
    return QFontMetrics(font).horizontalAdvance(text) + (dot ? 28 : 18);
}

void drawAction(QPainter* p, const CellAction& a, const QFont& font)
{
    // A disabled button ignores its own colour and is drawn in one grey tone instead.
    const QColor color = a.enabled ? a.color : AppColors::usedInk;
    paintRoundedFill(*p, a.rect, 6, tint(color, a.enabled ? 30 : 40));
    const QPoint iconAt(a.rect.left() + 6, a.rect.center().y() - 7);
    p->drawPixmap(iconAt, MaterialIconPixmaps::pixmap(a.icon, color, 14, p->device()->devicePixelRatioF()));
    p->setFont(font);
    p->setPen(color);
    // The icon takes 6 to 20, the label starts at 22 and stops 4 before the edge. placeActions
    // adds 30 to the label's width to cover both insets.
    p->drawText(a.rect.adjusted(22, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, a.label);
}

// Buttons laid out from the cell's leading edge, mirrored for a right-to-left row.
std::vector<CellAction> placeActions(std::vector<CellAction> actions, const QRect& cell, Qt::LayoutDirection dir,
                                     const QFont& font)
{
    // Two labels 30 and 36 wide in a cell from 0 to 224 give buttons 60 wide at 8 and 66 wide at
    // 74. Mirrored, the first one starts at 156, so it is still the one nearest the leading edge.
    int x = cell.left() + 8;
    const QFontMetrics fm(font);
    for (CellAction& a : actions) {
        const int w = fm.horizontalAdvance(a.label) + 30;
        a.rect = QStyle::visualRect(dir, cell, QRect(x, cell.center().y() - 13, w, 26));
        x += w + 6;
    }
    return actions;
}

// The result points into the given vector, so the caller has to keep that vector in a variable
// while it uses the button. Disabled buttons are found too, which lets their tooltip explain why
// they cannot be pressed.
const CellAction* actionAt(const std::vector<CellAction>& actions, const QPoint& pos)
{
    for (const CellAction& a : actions)
        if (a.rect.contains(pos))
            return &a;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- session rows

SessionRowDelegate::SessionRowDelegate(LocaleProvider& locale, std::function<bool()> mayControl, QObject* parent)
    : RowActionDelegate(parent), m_locale(locale), m_mayControl(std::move(mayControl))
{
}

int SessionRowDelegate::columnWidth(int column)
{
    switch (column) {
    // The table scrolls sideways: each column keeps what its cells need.
    case Col::status: return 104;
    case Col::serialPin: return 132;
    case Col::ip: return 112;
    case Col::mac: return 146;
    case Col::ap: return 110;
    case Col::uptime: return 96;
    case Col::cardType: return 116;
    case Col::usage: return 168;
    case Col::speed: return 92;
    default: return 224;
    }
}

// Accepts null, for a row that holds no session, and then gives the plain height. The third usage
// line needs both a matched card and a validity above 0.
int SessionRowDelegate::rowHeight(const NetworkOpsSession* session) const
{
    const int height = m_phone ? kPhoneRowHeight : kRowHeight;
    // A card with a validity shows three usage lines.
    return session && session->matched && session->validitySec > 0 ? std::max(height, kThreeLineRowHeight) : height;
}

QSize SessionRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const NetworkOpsSessionModel*>(index.model());
    int height = m_phone ? kPhoneRowHeight : kRowHeight;
    // Only the usage column asks for the taller row, since its cell is the one with three lines. A
    // view that fits rows to their contents takes the tallest hint, so the other columns need no
    // session look-up.
    if (model && index.column() == Col::usage)
        height = rowHeight(model->sessionAt(index.row()));
    return {columnWidth(index.column()), height};
}

// Built anew on each call from the row, the language and the current permission, so a right that
// was withdrawn also stops the click, even if the button is still on screen.
std::vector<CellAction> SessionRowDelegate::actionsOf(const QModelIndex& index, const QRect& cell) const
{
    const auto* model = qobject_cast<const NetworkOpsSessionModel*>(index.model());
    if (!model || index.column() != Col::action)
        return {};
    const AppStrings s = AppStrings::of(m_locale);
    std::vector<CellAction> actions;
    if (const NetworkOpsSession* row = model->sessionAt(index.row())) {
        // Without a permission function the row gets neither kick nor block.
        if (m_mayControl && m_mayControl()) {
            actions.push_back({CellAction::Kind::kick, {}, s.nopsKick(), QStringLiteral("power_settings_new"),
                               AppColors::danger, true, s.nopsKickTooltip()});
            // Blocking needs a MAC address. Without one the button stays visible but disabled, and
            // its tooltip gives the reason.
            const bool hasMac = !row->mac.isEmpty();
            actions.push_back({CellAction::Kind::block, {}, s.nopsBlock(), QStringLiteral("block"),
                               hasMac ? AppColors::danger : AppColors::usedInk, hasMac,
                               hasMac ? s.nopsBlockTooltip() : s.nopsBlockTooltipNoMac()});
        }
        // Offered for a session without a matched card, whether or not the user may control
        // sessions.
        if (!row->matched)
            actions.push_back({CellAction::Kind::status, {}, s.pillarStatus(), QStringLiteral("help"),
                               AppColors::warningStrong, true, s.nopsStatusTooltip()});
    } else if (model->failedAt(index.row())) {
        // The tooltip is left empty, so helpEvent passes this button on to the base class.
        actions.push_back({CellAction::Kind::status, {}, s.pillarStatus(), QStringLiteral("info"), AppColors::danger,
                           true, QString()});
    }
    // The fonts for measuring have a cache of their own. Asking m_fonts with another base font
    // would clear it, and with it the references that paint holds while it calls this method.
    return placeActions(std::move(actions), cell, m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight,
                        m_actionFonts.font(QFont(), {11, true}));
}

void SessionRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const NetworkOpsSessionModel*>(index.model());
    if (!model)
        return;
    const AppStrings s = AppStrings::of(m_locale);
    const NetworkOpsSession* row = model->sessionAt(index.row());
    const NetworkOpsFailedAuth* failed = model->failedAt(index.row());
    // The early return for another model stands before this, so each save meets its restore at the
    // end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect cell = option.rect;
    // The row's rule, as the antialiased one-pixel line from the cell's bottom left to its bottom
    // right covers it: a filled rectangle is one span a line, the line's stroke one per pixel.
    p->fillRect(bottomRule(cell), AppColors::outline);
    // Alpha 255 makes the fill opaque. It stops one pixel short of the bottom so that it does not
    // cover the whole of the rule drawn just before.
    if (failed)
        p->fillRect(cell.adjusted(0, 0, 0, -1), tint(AppColors::dangerContainer, 255));
    const Qt::LayoutDirection dir = option.direction;
    // Named as a physical side because drawLtr lays its text out left to right, where a leading
    // alignment would mean the left edge in both languages.
    const Qt::Alignment leading = (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const QRect inner = cell.adjusted(8, 4, -8, -4);
    const QRect upper(inner.left(), inner.top(), inner.width(), inner.height() / 2);
    const QRect lower(inner.left(), inner.top() + inner.height() / 2, inner.width(), inner.height() / 2);
    // Both references stay valid through this paint, as the further look-ups in m_fonts use the
    // same base font.
    const QFont& body = m_fonts.font(option.font, {12});
    const QFont& small = m_fonts.font(option.font, {10});
    const QString dash(QChar(0x2014));

    // An empty second line gives the first one the full height, centred, instead of the upper
    // half.
    const auto twoLines = [&](const QString& top, const QString& bottom, const QFont& topFont, const QColor& topColor,
                              bool ltr) {
        p->setFont(topFont);
        p->setPen(topColor);
        if (ltr)
            drawLtr(p, bottom.isEmpty() ? inner : upper, leading, top);
        else
            p->drawText(bottom.isEmpty() ? inner : upper, leading, top);
        if (bottom.isEmpty())
            return;
        p->setFont(small);
        p->setPen(AppColors::onSurfaceMuted);
        p->drawText(lower, leading, bottom);
    };
    const auto capsuleAtStart = [&](const QString& text, const QColor& color, bool dot, const QFont& font) {
        p->setFont(font);
        // A text too long for the column gets a capsule as wide as the cell allows, and drawLine
        // elides it inside.
        const int w = std::min(inner.width(), capsuleWidth(font, text, dot));
        const QRect r = QStyle::visualRect(dir, cell, QRect(inner.left(), cell.center().y() - 11, w, 22));
        drawCapsule(p, r, text, color, dot);
    };

    switch (index.column()) {
    case Col::status:
        if (row)
            capsuleAtStart(row->matched ? s.pillarActive() : s.nopsStatusUnknown(),
                           row->matched ? AppColors::nopsPillActive : AppColors::nopsPillUnknown, true, m_fonts.font(option.font, {11, true}));
        else
            capsuleAtStart(s.nopsFailed(), AppColors::nopsPillFailed, true, m_fonts.font(option.font, {11, true}));
        break;
    case Col::serialPin:
        if (row) {
            p->setFont(m_fonts.font(option.font, {12, true, CellFonts::Face::mono}));
            p->setPen(AppColors::onSurface);
            // The serial is optional. With one, the PIN moves to the lower half in a lighter
            // style; without one, the PIN alone is centred in the cell.
            if (row->serial) {
                drawLtr(p, upper, leading, s.nopsSerial(*row->serial));
                p->setFont(m_fonts.font(option.font, {11, false, CellFonts::Face::mono}));
                p->setPen(AppColors::onSurfaceMuted);
                drawLtr(p, lower, leading, s.nopsPin(row->username));
            } else {
                drawLtr(p, inner, leading, s.nopsPin(row->username));
            }
        } else if (failed) {
            twoLines(failed->user, s.nopsLoginFailed(failed->attempts), m_fonts.font(option.font, {12, true, CellFonts::Face::mono}), AppColors::danger, true);
        }
        break;
    case Col::ip:
    case Col::mac:
        // The text comes from the model's display data, so sessions and failed logins share this
        // path and differ only in colour.
        p->setFont(m_fonts.font(option.font, {12, false, CellFonts::Face::mono}));
        p->setPen(row ? AppColors::onSurface : AppColors::onSurfaceSubtle);
        drawLtr(p, inner, leading, index.data().toString());
        break;
    case Col::ap: {
        const QString name = index.data().toString();
        p->setFont(body);
        p->setPen(AppColors::onSurface);
        drawLtr(p, upper, leading, name);
        // The small "AP" tag under the name.
        const QFont& tagFont = m_fonts.font(option.font, {9, true});
        p->setFont(tagFont);
        // Placed from the leading edge and mirrored with the cell, so the tag stays under the
        // name's start.
        const QRect tag = QStyle::visualRect(
            dir, cell, QRect(inner.left(), lower.top() + 2, QFontMetrics(tagFont).horizontalAdvance(QStringLiteral("AP")) + 12, 14));
        paintRoundedFill(*p, tag, 4, tint(AppColors::primary, 30));
        p->setPen(AppColors::primary);
        p->drawText(tag, Qt::AlignCenter, QStringLiteral("AP"));
        break;
    }
    case Col::uptime:
        if (row) {
            p->setFont(m_fonts.font(option.font, {12, true, CellFonts::Face::mono}));
            p->setPen(AppColors::onSurface);
            drawLtr(p, inner, leading, KivFormatters::fmtUptime(index.data(NetworkOpsSessionModel::UptimeRole).toLongLong()));
        } else if (failed) {
            // A failed login has no uptime to show: the cell gives the time of its last attempt
            // and, below, the number of attempts.
            twoLines(KivFormatters::fmtTs(failed->lastAttempt), s.nopsAttempts(failed->attempts), body, AppColors::onSurface, false);
        }
        break;
    case Col::cardType:
        // Three cases: a matched session shows its card type, an unmatched one a badge made from
        // the router profile, and a row without a session a dash.
        if (row && row->matched) {
            capsuleAtStart(NetworkOpsElements::cardTypeBadgeText(row->cardType), NetworkOpsElements::cardTypeColor(row->cardType),
                           true, m_fonts.font(option.font, {11, true}));
        } else if (row) {
            capsuleAtStart(NetworkOpsElements::noCardBadgeText(s, row->routerProfile), AppColors::nopsNoCard, false,
                           m_fonts.font(option.font, {11, true}));
        } else {
            p->setPen(AppColors::onSurfaceSubtle);
            p->drawText(inner, leading, dash);
        }
        break;
    case Col::usage:
        if (row && row->matched) {
            const std::vector<NetworkOpsElements::LimitRow> limits = NetworkOpsElements::limitRows(s, *row, clock().now());
            // The cell is shared out evenly among the limits, so limitRows has to return at least
            // one for a matched session. An inner height of 48 with three limits gives 16 each: 11
            // for the text and a 3-pixel bar from 11 to 13.
            const int lineHeight = inner.height() / int(limits.size());
            for (std::size_t i = 0; i < limits.size(); ++i) {
                const NetworkOpsElements::LimitRow& l = limits[i];
                // At the column's own width of 168 the inner width is 152, so the limit of 155
                // matters only in a wider column, where it keeps the bars from stretching.
                const QRect line(inner.left(), inner.top() + int(i) * lineHeight, std::min(inner.width(), 155), lineHeight);
                const QString label = l.kind == NetworkOpsElements::LimitKind::data     ? s.nopsLimitData()
                                      : l.kind == NetworkOpsElements::LimitKind::active ? s.nopsLimitActive()
                                                                                        : s.nopsLimitValid();
                p->setFont(small);
                p->setPen(AppColors::onSurfaceMuted);
                const QRect labelRect = QStyle::visualRect(dir, cell, QRect(line.left(), line.top(), 44, lineHeight - 5));
                p->drawText(labelRect, leading, label);
                p->setFont(m_fonts.font(option.font, {10, true}));
                p->setPen(l.color);
                const QRect textRect = QStyle::visualRect(dir, cell, QRect(line.left() + 46, line.top(), line.width() - 46, lineHeight - 5));
                drawLtr(p, textRect, leading, l.text);
                const QRect track = QStyle::visualRect(dir, cell, QRect(line.left(), line.bottom() - 4, line.width(), 3));
                p->fillRect(track, tint(l.color, 50));
                // A limit without a fraction keeps its pale track and gets no filled part.
                if (l.fraction) {
                    const QRect fill = QStyle::visualRect(dir, cell, QRect(line.left(), line.bottom() - 4, int(line.width() * *l.fraction), 3));
                    p->fillRect(fill, l.color);
                }
            }
        } else if (row) {
            p->setFont(m_fonts.font(option.font, {10, false, CellFonts::Face::sans, true}));
            p->setPen(AppColors::onSurfaceSubtle);
            p->drawText(inner, leading, s.nopsNoProfileMatched());
        } else {
            p->setPen(AppColors::onSurfaceSubtle);
            p->drawText(inner, leading, dash);
        }
        break;
    case Col::speed:
        if (row) {
            p->setFont(m_fonts.font(option.font, {11, false, CellFonts::Face::mono}));
            p->setPen(AppColors::success);
            drawLtr(p, upper, leading, QStringLiteral("↓ ") + KivFormatters::fmtSpeed(row->downKbps));
            p->setPen(AppColors::primary);
            drawLtr(p, lower, leading, QStringLiteral("↑ ") + KivFormatters::fmtSpeed(row->upKbps));
        } else {
            p->setPen(AppColors::onSurfaceSubtle);
            p->drawText(inner, leading, dash);
        }
        break;
    case Col::action:
        // cell is the same option.rect that editorEvent and helpEvent pass, so what is drawn here
        // is what a click finds.
        for (const CellAction& a : actionsOf(index, cell))
            drawAction(p, a, m_fonts.font(option.font, {11, true}));
        break;
    default: break;
    }
    p->restore();
}

int SessionRowDelegate::actionColumn() const
{
    return Col::action;
}

// Sends the same signal as a mouse release on the button, so receivers need not tell the two
// apart.
void SessionRowDelegate::press(const CellAction& action, int row)
{
    emit actionTriggered(int(action.kind), row);
}

bool SessionRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    // Acts on the release, and returns true so that the event counts as handled. A release beside
    // the buttons or on a disabled one goes on to the base class.
    if (event->type() == QEvent::MouseButtonRelease && index.column() == Col::action) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const std::vector<CellAction> actions = actionsOf(index, option.rect);
        // mouse->position() is in the viewport's coordinates, as the cell's rectangle is, so the
        // two can be compared directly.
        if (const CellAction* a = actionAt(actions, mouse->position().toPoint()); a && a->enabled) {
            emit actionTriggered(int(a->kind), index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool SessionRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    QString tip;
    const auto* model = qobject_cast<const NetworkOpsSessionModel*>(index.model());
    if (index.column() == Col::action) {
        const std::vector<CellAction> actions = actionsOf(index, option.rect);
        if (const CellAction* a = actionAt(actions, event->pos()))
            tip = a->tooltip;
    } else if (index.column() == Col::cardType && model) {
        // A matched session gives its full card type, which the capsule may have cut to the
        // column's width. An unmatched one gives an explanation for its profile.
        if (const NetworkOpsSession* row = model->sessionAt(index.row()))
            tip = row->matched ? row->cardType : NetworkOpsElements::noCardTooltip(AppStrings::of(m_locale), row->routerProfile);
    }
    // Reached with no text for the other columns, for a spot beside the buttons and for a button
    // without a tooltip.
    if (tip.isEmpty())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

// ---------------------------------------------------------------- watchdog log

WatchdogLogDelegate::WatchdogLogDelegate(LocaleProvider& locale, std::function<bool()> mayUnblock, QObject* parent)
    : RowActionDelegate(parent), m_locale(locale), m_mayUnblock(std::move(mayUnblock))
{
}

int WatchdogLogDelegate::columnWidth(int column)
{
    switch (column) {
    case WatchdogLogModel::timestamp: return 100;
    case WatchdogLogModel::eventType: return 130;
    case WatchdogLogModel::username: return 130;
    case WatchdogLogModel::deviceMac: return 160;
    case WatchdogLogModel::detail: return 380;
    default: return 130;
    }
}

QSize WatchdogLogDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    return {columnWidth(index.column()), kRowHeight};
}

// Yields at most one button. A missing permission function counts as no permission, and a row gets
// the button only if its entry records a block, since the other events leave nothing to undo here.
std::vector<CellAction> WatchdogLogDelegate::actionsOf(const QModelIndex& index, const QRect& cell) const
{
    const auto* model = qobject_cast<const WatchdogLogModel*>(index.model());
    if (!model || index.column() != WatchdogLogModel::action || !m_mayUnblock || !m_mayUnblock())
        return {};
    const WatchdogKickRef entry = model->entryAt(index.row());
    if (!entry || entry->reason != WatchdogKick::kBlock)
        return {};
    const AppStrings s = AppStrings::of(m_locale);
    // The tooltip names the entry's MAC address, so the user sees which device the button concerns
    // before pressing it.
    return placeActions({{CellAction::Kind::unblock, {}, s.nopsUnblock(), QStringLiteral("lock_open"), AppColors::success,
                          true, s.nopsUnblockTooltip(entry->macAddress)}},
                        cell, m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight, m_actionFonts.font(QFont(), {11, true}));
}

void WatchdogLogDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const WatchdogLogModel*>(index.model());
    if (!model)
        return;
    const WatchdogKickRef entry = model->entryAt(index.row());
    // A row without an entry paints nothing, not even its rule; leaving before save() keeps the
    // painter's state balanced.
    if (!entry)
        return;
    const AppStrings s = AppStrings::of(m_locale);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect cell = option.rect;
    p->fillRect(bottomRule(cell), AppColors::outline);
    const Qt::LayoutDirection dir = option.direction;
    const Qt::Alignment leading = (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const QRect inner = cell.adjusted(8, 2, -8, -2);
    switch (index.column()) {
    case WatchdogLogModel::timestamp:
        p->setFont(m_fonts.font(option.font, {11}));
        p->setPen(AppColors::onSurfaceMuted);
        p->drawText(inner, leading, KivFormatters::fmtTs(entry->time));
        break;
    case WatchdogLogModel::eventType: {
        const NetworkOpsElements::EventBadge badge = NetworkOpsElements::eventBadge(s, entry->reason);
        const QFont& f = m_fonts.font(option.font, {11, true});
        p->setFont(f);
        // Never wider than the cell; a longer label is elided by drawLine.
        const int w = std::min(inner.width(), capsuleWidth(f, badge.label, false));
        drawCapsule(p, QStyle::visualRect(dir, cell, QRect(inner.left(), cell.center().y() - 11, w, 22)), badge.label,
                    badge.color, false);
        break;
    }
    case WatchdogLogModel::username:
        p->setFont(m_fonts.font(option.font, {12, true, CellFonts::Face::mono}));
        p->setPen(AppColors::onSurface);
        drawLtr(p, inner, leading, entry->username);
        break;
    case WatchdogLogModel::deviceMac:
        p->setFont(m_fonts.font(option.font, {12, false, CellFonts::Face::mono}));
        p->setPen(AppColors::onSurfaceLabel);
        drawLtr(p, inner, leading, entry->macAddress);
        break;
    case WatchdogLogModel::detail:
        p->setFont(m_fonts.font(option.font, {11}));
        p->setPen(AppColors::onSurfaceSecondary);
        // QPainter's drawText does not shorten a text that is too wide, so the entry's text is
        // elided first, measured with the font just set on the painter.
        p->drawText(inner, leading, QFontMetrics(p->font()).elidedText(entry->text, Qt::ElideRight, inner.width()));
        break;
    case WatchdogLogModel::action:
        for (const CellAction& a : actionsOf(index, cell))
            drawAction(p, a, m_fonts.font(option.font, {11, true}));
        break;
    default: break;
    }
    p->restore();
}

int WatchdogLogDelegate::actionColumn() const
{
    return WatchdogLogModel::action;
}

// The log has a single kind of button, so the row alone tells the receiver what to do.
void WatchdogLogDelegate::press(const CellAction&, int row)
{
    emit unblockTriggered(row);
}

bool WatchdogLogDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease && index.column() == WatchdogLogModel::action) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const std::vector<CellAction> actions = actionsOf(index, option.rect);
        // There is no test for enabled as in the session table, because actionsOf creates the
        // unblock button enabled or not at all.
        if (actionAt(actions, mouse->position().toPoint())) {
            emit unblockTriggered(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool WatchdogLogDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    // Needs no check of the column: actionsOf returns an empty list outside the action column, no
    // button is found, and the base class takes over.
    const std::vector<CellAction> actions = actionsOf(index, option.rect);
    if (const CellAction* a = actionAt(actions, event->pos())) {
        QToolTip::showText(event->globalPos(), a->tooltip, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace kiv
