/*
 * Lays out a page's top bar (leading widgets, title, an optional middle, actions) in one of four
 * arrangements and paints its tinted background. arrangementFor() chooses by the view's size, the
 * compact flag and the bar's width; rearrange() then drops the old body and moves the same widgets
 * into a new one. Showing the bar, resizing it or its window, and setCompact() lead there, and an
 * unchanged arrangement is left alone unless the call is forced. The page's buttons come from
 * primaryButton() and secondaryButton(), which share one class that measures and paints itself.
 */
#include "unified_top_action_bar.h"

#include "core/theme/app_colors.h"
#include "core/preview/device_capabilities.h"
#include "core/theme/color_mix.h"
#include "core/theme/material_icons.h"
#include "widgets/design_font.h"
#include "widgets/view_size.h"
#include "widgets/wrap_layout.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace kiv {

namespace {

constexpr int kWideMiddleFrom = 1100;
constexpr int kLandscapeTitleWidth = 170;

// The bar's buttons: the icon before a bold label, corner radius 8; filled with the accent, or
// white with an accent border.
class ActionBarButton : public QAbstractButton {
public:
    // Dense wins over compact: with both set, m_compact is stored as false and the dense sizes
    // hold.
    ActionBarButton(QColor accent, bool primary, bool compact, bool dense, QString icon, QString label)
        : m_accent(std::move(accent)), m_primary(primary), m_compact(compact && !dense), m_dense(dense), m_icon(std::move(icon))
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QMargins pad = padding();
        const QFontMetricsF fm(labelFont());
        const int icon = iconSize();
        const int content = std::max(icon, int(std::ceil(fm.height())));
        // With content 18 high, a compact button is 12 + 18 + 12 = 42 high and a full one 15 + 18
        // + 15 = 48; 40 is the floor. A dense one is 34 whatever its font.
        const int h = m_dense ? 34 : std::max(40, pad.top() + content + pad.bottom());
        // Rounded up with a pixel to spare, so that at this width paintEvent() has room for the
        // whole label and does not elide it.
        return {pad.left() + icon + gap() + int(std::ceil(fm.horizontalAdvance(text()))) + 1 + pad.right(), h};
    }
    // A dense button keeps room for its full label. The others may shrink to the icon and its
    // padding, 12 + 18 + 12 = 42 for a compact secondary one, and the label is elided on the way.
    QSize minimumSizeHint() const override { return m_dense ? sizeHint() : QSize(padding().left() * 2 + iconSize(), sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The free pixel at each edge takes the outer half of the border and the shadow, which is
        // drawn one pixel lower.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QColor accent = m_accent;
        if (!isEnabled())
            accent = blend(m_accent, AppColors::surface, 0.55);
        QColor ink;
        if (m_primary) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(AppColors::shadow, 0.08));
            p.drawRoundedRect(box.translated(0, 1), 8, 8);
            p.setBrush(underMouse() && isEnabled() ? accent.darker(110) : accent);
            p.drawRoundedRect(box, 8, 8);
            ink = AppColors::onAccent;
        } else {
            p.setPen(QPen(withAlpha(accent, 0.55), 1.2));
            p.setBrush(underMouse() && isEnabled() ? blend(AppColors::surface, accent, 0.06) : AppColors::surface);
            p.drawRoundedRect(box, 8, 8);
            ink = accent;
        }
        const QFont f = labelFont();
        const QFontMetricsF fm(f);
        const int icon = iconSize();
        const QMargins pad = padding();
        const double room = std::max(0.0, double(width() - pad.left() - pad.right() - icon - gap()));
        const QString label = fm.elidedText(text(), Qt::ElideRight, room);
        const double rowWidth = icon + gap() + fm.horizontalAdvance(label);
        // Icon and label are centred as one group. In a width of 120 with a label of 54, the group
        // is 18 + 8 + 54 = 80 wide and starts at 20, with the label at 46; right to left the label
        // starts at 20 and the icon at 82.
        const double start = (width() - rowWidth) / 2;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double iconX = rtl ? start + rowWidth - icon : start;
        const double textX = rtl ? start : start + icon + gap();
        p.drawPixmap(QPointF(iconX, (height() - icon) / 2.0), MaterialIcons::icon(m_icon, ink).pixmap(icon, icon));
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(textX, 0, fm.horizontalAdvance(label) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   label);
    }

private:
    QMargins padding() const
    {
        if (m_dense)
            return {10, 6, 10, 6};
        if (m_compact)
            return m_primary ? QMargins(14, 12, 14, 12) : QMargins(12, 12, 12, 12);
        return m_primary ? QMargins(22, 15, 22, 15) : QMargins(18, 15, 18, 15);
    }
    int iconSize() const { return m_dense ? 16 : 18; }
    // Between the icon and the label; an icon alone stands centred.
    int gap() const { return text().isEmpty() ? 0 : 8; }
    // sizeHint() measures with this font and paintEvent() draws with it; if the two differed,
    // labels would be cut or stand in too much room.
    QFont labelFont() const { return designFont(this, m_dense ? 12 : 13, QFont::Bold); }

    QColor m_accent;
    bool m_primary;
    bool m_compact;
    bool m_dense;
    QString m_icon;
};

// An empty action gives a disabled button, so a page can show a button that has nothing to do yet.
// The button is also the connection's context, so the stored action goes when the button does.
QAbstractButton* makeButton(const QColor& accent, bool primary, bool compact, bool dense, const QString& icon,
                            const QString& label, std::function<void()> action)
{
    auto* button = new ActionBarButton(accent, primary, compact, dense, icon, label);
    if (action)
        QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] { action(); });
    else
        button->setEnabled(false);
    return button;
}

// A row of widgets in a plain box (no wrapping), `spacing` apart.
QWidget* plainRow(const QList<QPointer<QWidget>>& widgets, int spacing)
{
    // Has no parent yet: the layout it is added to gives it one.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // A QPointer turns null when its widget is deleted, so a widget the page has deleted is just
    // left out.
    for (QWidget* w : widgets)
        if (w)
            layout->addWidget(w);
    return row;
}

QWidget* wrapRow(const QList<QWidget*>& widgets, int spacing, int runSpacing, bool spaceBetween)
{
    auto* row = new QWidget;
    auto* layout = new WrapLayout(spacing, runSpacing, spaceBetween, row);
    for (QWidget* w : widgets)
        if (w)
            layout->addWidget(w);
    return row;
}

// Leaves out deleted widgets and returns raw pointers, which are for use at once and not for
// keeping.
QList<QWidget*> plain(const QList<QPointer<QWidget>>& widgets)
{
    QList<QWidget*> out;
    for (QWidget* w : widgets)
        if (w)
            out.append(w);
    return out;
}

}  // namespace

QAbstractButton* UnifiedTopActionBar::primaryButton(const QColor& accent, bool compact, bool dense, const QString& icon,
                                                    const QString& label, std::function<void()> action)
{
    return makeButton(accent, true, compact, dense, icon, label, std::move(action));
}

QAbstractButton* UnifiedTopActionBar::secondaryButton(const QColor& accent, bool compact, bool dense, const QString& icon,
                                                      const QString& label, std::function<void()> action)
{
    return makeButton(accent, false, compact, dense, icon, label, std::move(action));
}

UnifiedTopActionBar::UnifiedTopActionBar(QColor accentColor, QString title, QList<QWidget*> leading, QList<QWidget*> actions,
                                         bool compact, QWidget* middle, QWidget* parent)
    : QWidget(parent), m_accent(std::move(accentColor)), m_title(std::move(title)), m_middle(middle), m_compact(compact),
      m_titleLabel(new QLabel(this)), m_divider(new QWidget(this))
{
    setObjectName(QStringLiteral("unified_top_action_bar"));
    // As tall as its lines need at its width: the page's column gives it its height for width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    for (QWidget* w : leading)
        m_leading.append(w);
    for (QWidget* w : actions)
        m_actions.append(w);
    m_titleLabel->setObjectName(QStringLiteral("top_bar_title"));
    QPalette titlePalette = m_titleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, m_accent);
    m_titleLabel->setPalette(titlePalette);
    m_divider->setFixedSize(1, 26);
    m_divider->setAutoFillBackground(true);
    QPalette dividerPalette = m_divider->palette();
    dividerPalette.setColor(QPalette::Window, withAlpha(m_accent, 0.30));
    m_divider->setPalette(dividerPalette);
    // rearrange() casts layout() to this type, so it has to be in place before the first call; the
    // margins are set there too, for each arrangement.
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    rearrange(true);
}

void UnifiedTopActionBar::setTitle(const QString& title)
{
    // Kept in full, because the label may hold only the elided text and a later arrangement needs
    // the whole title.
    m_title = title;
    applyTitle();
}

void UnifiedTopActionBar::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    rearrange(true);
}

// The order of the tests is the priority: a phone in landscape comes before compact, and compact
// before the width. With a middle widget, a width of 1100 gives centredMiddle and 1099 gives wrap;
// without one the width plays no part.
UnifiedTopActionBar::Arrangement UnifiedTopActionBar::arrangementFor(int width) const
{
    if (AndroidUi::isPhoneLandscape(viewSize(this)))
        return Arrangement::landscape;
    if (m_compact)
        return Arrangement::compact;
    if (m_middle && width >= kWideMiddleFrom)
        return Arrangement::centredMiddle;
    return Arrangement::wrap;
}

// Reads m_arrangement for the font and the eliding, so rearrange() sets that first.
void UnifiedTopActionBar::applyTitle()
{
    QFont f;
    if (m_arrangement == Arrangement::landscape) {
        f = designFont(this, 14, QFont::ExtraBold);
        m_titleLabel->setFont(f);
        m_titleLabel->setMaximumWidth(kLandscapeTitleWidth);
        m_titleLabel->setText(QFontMetrics(f).elidedText(m_title, Qt::ElideRight, kLandscapeTitleWidth));
    } else {
        f = designFont(this, m_arrangement == Arrangement::compact ? 15 : 17, QFont::ExtraBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
        m_titleLabel->setFont(f);
        // Lifts the cap that the landscape arrangement put on the label.
        m_titleLabel->setMaximumWidth(QWIDGETSIZE_MAX);
        m_titleLabel->setText(m_title);
    }
    // The full title is offered as a tooltip only while the label shows a shortened one.
    m_titleLabel->setToolTip(m_titleLabel->text() == m_title ? QString() : m_title);
}

void UnifiedTopActionBar::rearrange(bool force)
{
    const Arrangement next = arrangementFor(width());
    // Most steps of a window drag end here; without this test each one would rebuild the body and
    // move every widget.
    if (!force && m_arranged && next == m_arrangement)
        return;
    m_arrangement = next;
    m_arranged = true;

    // Take the page's widgets back before the old containers go.
    QList<QWidget*> own = plain(m_leading) + plain(m_actions);
    if (m_middle)
        own.append(m_middle);
    own.append(m_titleLabel);
    own.append(m_divider);
    for (QWidget* w : own)
        w->setParent(this);
    auto* outer = static_cast<QVBoxLayout*>(layout());
    if (m_body) {
        outer->removeWidget(m_body);
        // Takes its layout and the row containers with it. The page's widgets, the title and the
        // divider would go too if they were still inside.
        delete m_body;
    }
    // The row was a child of the deleted body, so the pointer would dangle. Only the compact
    // arrangement with actions sets it again.
    m_actionRow = nullptr;
    m_body = new QWidget(this);
    m_body->setAutoFillBackground(false);
    applyTitle();

    const bool hasActions = !plain(m_actions).isEmpty();
    switch (m_arrangement) {
    case Arrangement::landscape: {
        outer->setContentsMargins(12, 5, 12, 5);
        auto* row = new QHBoxLayout(m_body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // Two columns of two lines: the leading widgets over the title, and the middle over the
        // actions, with the spare width going to the second. When the middle or the actions are
        // missing, one line holds everything.
        if (m_middle && hasActions) {
            auto* start = new QVBoxLayout;
            start->setSpacing(4);
            start->addWidget(plainRow(m_leading, 6));
            start->addWidget(m_titleLabel);
            row->addLayout(start);
            auto* end = new QVBoxLayout;
            end->setContentsMargins(8, 0, 8, 0);
            end->setSpacing(6);
            end->addWidget(m_middle);
            end->addWidget(plainRow(m_actions, 6));
            row->addLayout(end, 1);
        } else {
            row->addWidget(plainRow(m_leading, 6));
            row->addSpacing(10);
            row->addWidget(m_titleLabel);
            if (m_middle) {
                row->addSpacing(8);
                row->addWidget(m_middle, 1);
                row->addSpacing(8);
            } else {
                // Does the middle's job of taking the spare width, so that the actions stay at the
                // far end.
                row->addStretch(1);
            }
            row->addWidget(plainRow(m_actions, 6));
        }
        break;
    }
    case Arrangement::compact: {
        outer->setContentsMargins(16, 10, 16, 10);
        auto* column = new QVBoxLayout(m_body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(wrapRow(plain(m_leading) << m_titleLabel, 10, 10, false));
        if (m_middle) {
            column->addSpacing(8);
            // With an alignment the middle keeps its own width; without one it would be stretched
            // across the column.
            column->addWidget(m_middle, 0, Qt::AlignLeading);
        }
        if (hasActions) {
            column->addSpacing(8);
            m_actionRow = new QWidget(m_body);
            m_actionRow->setObjectName(QStringLiteral("top_bar_action_row"));
            auto* row = new QHBoxLayout(m_actionRow);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            // Equal stretch shares the whole width among the actions.
            for (QWidget* w : plain(m_actions))
                row->addWidget(w, 1);
            column->addWidget(m_actionRow);
        }
        break;
    }
    case Arrangement::centredMiddle: {
        outer->setContentsMargins(28, 14, 28, 14);
        auto* grid = new QGridLayout(m_body);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(16);
        grid->addWidget(wrapRow(plain(m_leading) << m_divider << m_titleLabel, 10, 10, false), 0, 0, Qt::AlignLeading | Qt::AlignVCenter);
        grid->setColumnStretch(1, 1);
        grid->addWidget(wrapRow(plain(m_actions), 10, 10, false), 0, 2, Qt::AlignTrailing | Qt::AlignVCenter);
        // Spans all three columns, so it is centred in the bar and not between the two groups:
        // with groups 300 and 200 wide, the middle column's centre lies 50 pixels off the bar's.
        // No null test is needed, as this arrangement is chosen only with a middle.
        grid->addWidget(m_middle, 0, 0, 1, 3, Qt::AlignCenter);
        break;
    }
    case Arrangement::wrap: {
        outer->setContentsMargins(28, 14, 28, 14);
        QList<QWidget*> parts{wrapRow(plain(m_leading) << m_divider << m_titleLabel, 10, 10, false)};
        if (m_middle)
            parts.append(m_middle);
        if (hasActions)
            parts.append(wrapRow(plain(m_actions), 10, 10, false));
        // The groups are the items here, not their widgets, so a narrow bar moves the actions to
        // another line as a group.
        auto* row = new WrapLayout(16, 10, true, m_body);
        for (QWidget* w : parts)
            row->addWidget(w);
        break;
    }
    }
    // Elsewhere the divider is in no layout and stays a hidden child of the bar.
    m_divider->setVisible(m_arrangement == Arrangement::wrap || m_arrangement == Arrangement::centredMiddle);
    outer->addWidget(m_body);
    // setParent() hides a widget, so the moved ones have to be shown again; the divider was dealt
    // with just above.
    for (QWidget* w : own)
        if (w != m_divider)
            w->show();
    update();
}

void UnifiedTopActionBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rearrange(false);
}

void UnifiedTopActionBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The bar can be shown in another window than last time, so the filter moves along with it and
    // is not installed twice on the same one.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    rearrange(false);
}

bool UnifiedTopActionBar::eventFilter(QObject* watched, QEvent* event)
{
    // The view's size can change while the bar's own width stays, as when only the window's height
    // changes, and then resizeEvent() does not come.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        rearrange(false);
    return QWidget::eventFilter(watched, event);
}

void UnifiedTopActionBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::surface);
    p.fillRect(rect(), withAlpha(m_accent, 0.06));
    // The line takes the two lowest pixel rows: 58 and 59 in a bar 60 high.
    p.fillRect(QRect(0, height() - 2, width(), 2), withAlpha(m_accent, 0.50));
}

}  // namespace kiv
