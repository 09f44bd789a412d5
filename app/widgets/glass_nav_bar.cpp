/*
 * Paints a vertical navigation rail and keeps its controls in step with the navigator, the locale
 * and the window size. build() creates the controls inside a scroll area, then applyTexts() and
 * updateNavigation() fill in their state; the same two run again on the locale's and the
 * navigator's signals. A resize filter on the window leads to updateCompact(), which rebuilds the
 * content when the compact state flips. The painted pieces take their colours and sizes from the
 * accented and compact flags given at construction, so a change of either needs new widgets.
 */
#include "glass_nav_bar.h"

#include "core/layout/popup_placement.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/preview/device_capabilities.h"
#include "core/routing/app_routes.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_mix.h"
#include "core/theme/material_icons.h"
#include "widgets/design_font.h"
#include "widgets/navigator.h"
#include "widgets/sidebar_button.h"
#include "widgets/view_size.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace kiv {

namespace {

constexpr QColor kBrandDark = AppColors::brandDark;
constexpr QColor kBrand = AppColors::brand;
constexpr QColor kSlate = AppColors::onSurfaceMuted;
constexpr QColor kBlue = AppColors::primary;
constexpr QColor kRailTop = AppColors::railTop;
constexpr QColor kRailBottom = AppColors::surfaceVariant;
constexpr QColor kRailLine = AppColors::outline;

// The product mark: a rounded tile with the cell-tower icon, and the word "Kiv" under it.
class RailMark : public QWidget {
public:
    RailMark(bool accented, std::optional<NavPillarColors> colors, bool compact, QWidget* parent)
        : QWidget(parent), m_accented(accented), m_colors(colors), m_compact(compact)
    {
        setObjectName(QStringLiteral("nav_mark"));
        setToolTip(QStringLiteral("Kiv"));
        setAccessibleName(QStringLiteral("Kiv"));
        // Tile, 6 px gap and one line of the word, the same layout that paintEvent() draws. The
        // two must change together or the word is cut off.
        setFixedHeight(tile() + 6 + QFontMetrics(wordFont()).height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int t = tile();
        const QRectF box((width() - t) / 2.0, 0, t, t);
        const double radius = m_compact ? 9 : 12;
        // A soft shadow under the tile.
        p.setPen(Qt::NoPen);
        p.setBrush(m_accented ? withAlpha(AppColors::shadow, 0.08) : withAlpha(kBrand, 0.18));
        // Drawn before the tile, 2 px lower and 1 px wider on each side: a 44 px tile gets a 46 by
        // 45 shadow, of which only the rim stays visible.
        p.drawRoundedRect(box.translated(0, 2).adjusted(-1, 0, 1, 1), radius, radius);
        if (m_accented) {
            p.setBrush(AppColors::surface);
        } else {
            QLinearGradient g(box.topLeft(), box.bottomRight());
            g.setColorAt(0, kBrandDark);
            g.setColorAt(1, kBrand);
            p.setBrush(g);
        }
        p.drawRoundedRect(box, radius, radius);
        const int icon = m_compact ? 17 : 22;
        // The colours are dereferenced only when accented; build() derives both values from
        // m_accent, so they are set together.
        const QColor ink = m_accented ? m_colors->first : AppColors::onAccent;
        p.drawPixmap(QPointF(box.center().x() - icon / 2.0, box.center().y() - icon / 2.0),
                     MaterialIcons::icon(QStringLiteral("cell_tower"), ink).pixmap(icon, icon));
        p.setFont(wordFont());
        p.setPen(m_accented ? AppColors::onAccent : kBrandDark);
        p.drawText(QRectF(0, t + 6, width(), height() - t - 6), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Kiv"));
    }

private:
    int tile() const { return m_compact ? 30 : 44; }
    QFont wordFont() const
    {
        QFont f = designFont(this, 8, QFont::Black);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        return f;
    }

    bool m_accented;
    std::optional<NavPillarColors> m_colors;
    bool m_compact;
};

// A one-pixel line with equal margins on both sides: 36 px long in the 64 px rail, 22 px in the
// compact 40 px one.
class RailDivider : public QWidget {
public:
    RailDivider(bool accented, bool compact, QWidget* parent) : QWidget(parent), m_accented(accented), m_compact(compact)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const int margin = m_compact ? 9 : 14;
        p.fillRect(QRect(margin, 0, width() - 2 * margin, 1), m_accented ? withAlpha(AppColors::onAccent, 0.28) : kRailLine);
    }

private:
    bool m_accented;
    bool m_compact;
};

// The language control: the globe icon over the current language's code.
class LanguageControl : public QAbstractButton {
public:
    LanguageControl(bool accented, bool compact, QWidget* parent) : QAbstractButton(parent), m_accented(accented), m_compact(compact)
    {
        setObjectName(QStringLiteral("nav_language_button"));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Leaves 4 px above the icon, 2 px between icon and code and 4 px below the code, which
        // paintEvent() relies on for its offsets.
        setFixedHeight(iconSize() + 2 + QFontMetrics(codeFont()).height() + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor ink = m_accented ? AppColors::onAccent : kSlate;
        const int icon = iconSize();
        p.drawPixmap(QPointF(width() / 2.0 - icon / 2.0, 4), MaterialIcons::icon(QStringLiteral("language"), ink).pixmap(icon, icon));
        p.setFont(codeFont());
        p.setPen(ink);
        p.drawText(QRectF(0, 4 + icon + 2, width(), height() - icon - 6), Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    int iconSize() const { return m_compact ? 19 : 22; }
    QFont codeFont() const { return designFont(this, 9, QFont::Bold); }

    bool m_accented;
    bool m_compact;
};

// One 48 px entry of the language menu: the flag and the native name; the current one is bold
// and blue.
class LanguageEntry : public QAbstractButton {
public:
    LanguageEntry(const LangOption& option, bool current, QWidget* parent)
        : QAbstractButton(parent), m_option(option), m_current(current)
    {
        setObjectName(QStringLiteral("lang_option_") + option.code);
        setText(option.nativeName);
        setFixedHeight(48);
        setMinimumWidth(160);
        setCursor(Qt::PointingHandCursor);
        // Hover tracking repaints the entry when the pointer enters or leaves, which keeps the
        // underMouse() background current.
        setAttribute(Qt::WA_Hover);
    }
    bool isCurrent() const { return m_current; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (underMouse())
            p.fillRect(rect(), AppColors::surfaceVariant);
        const QFont flagFont = designFont(this, 18);
        const QFont nameFont = designFont(this, 14, m_current ? QFont::Bold : QFont::Normal);
        const int flagWidth = QFontMetrics(flagFont).horizontalAdvance(m_option.flag);
        const QRect inner = rect().adjusted(16, 0, -16, 0);
        // The rectangles are worked out left to right and mirrored within the inner area. At 180
        // px wide with a 24 px flag, the flag starts at 16 and the name at 50; right to left, the
        // flag starts at 140 and the name's area at 16.
        const QRect flagRect = QStyle::visualRect(layoutDirection(), inner, QRect(inner.left(), 0, flagWidth, height()));
        const QRect nameRect = QStyle::visualRect(layoutDirection(), inner,
                                                  QRect(inner.left() + flagWidth + 10, 0, inner.width() - flagWidth - 10, height()));
        p.setFont(flagFont);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(flagRect, Qt::AlignVCenter | Qt::AlignLeft, m_option.flag);
        p.setFont(nameFont);
        p.setPen(m_current ? kBlue : palette().color(QPalette::WindowText));
        p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeading, m_option.nativeName);
    }
    QSize sizeHint() const override { return {180, 48}; }

private:
    LangOption m_option;
    bool m_current;
};

}  // namespace

const std::vector<LangOption>& LangOption::all()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::vector<LangOption> options{
        {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English"), QStringLiteral("\U0001F1EC\U0001F1E7")},
        {QStringLiteral("ar"), QStringLiteral("Arabic"), QStringLiteral("العربية"), QStringLiteral("\U0001F1F8\U0001F1E6")},
    };
    return options;
}

GlassNavBar::GlassNavBar(Navigator& navigator, LocaleProvider& locale, std::optional<NavPillar> accent, QWidget* parent)
    : QWidget(parent), m_navigator(&navigator), m_locale(locale), m_accent(accent)
{
    setObjectName(QStringLiteral("glass_nav_bar"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
    connect(&navigator, &Navigator::pagesChanged, this, &GlassNavBar::updateNavigation);
    connect(&locale, &LocaleProvider::changed, this, &GlassNavBar::applyTexts);
    // Comes last because build() puts its content into m_scroll.
    build();
}

bool GlassNavBar::isHomePage(const Navigator& navigator)
{
    // A page that can be popped is not home, even if its route is the home route.
    if (navigator.canPop())
        return false;
    const QString name = navigator.currentName();
    return name.isEmpty() || name == routes::home;
}

QPoint GlassNavBar::languageMenuTopLeft(const QRect& controlGlobal, int railWidth, int menuWidth, bool rtl)
{
    // QRect::right() is the last pixel inside, hence the + 1. A 64 px control ending at pixel 999
    // with a 180 px menu gives 1000 - 64 - 180 = 756, so the menu ends just where the rail begins.
    // Left to right, a control at 0 gives 64.
    if (rtl)
        return {controlGlobal.right() + 1 - railWidth - menuWidth, controlGlobal.top()};
    return {controlGlobal.left() + railWidth, controlGlobal.top()};
}

// Makes a complete new set of controls for the current m_compact and swaps it in. It runs once
// from the constructor and again at each change of the compact state, so whatever the controls
// show must be set again here.
void GlassNavBar::build()
{
    const bool accented = m_accent.has_value();
    const std::optional<NavPillarColors> colors = m_accent ? std::optional(navPillarColors(*m_accent)) : std::nullopt;
    // The width follows m_compact, so that flag must be updated before build() is called.
    setFixedWidth(railWidth());

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool c = m_compact;
    column->addSpacing(c ? 14 : 20);
    column->addWidget(new RailMark(accented, colors, c, content));
    column->addSpacing(c ? 14 : 32);
    column->addWidget(new RailDivider(accented, c, content));
    column->addSpacing(c ? 8 : 16);
    m_back = new SidebarButton(QStringLiteral("arrow_back"), kSlate, accented, c, content);
    m_back->setObjectName(QStringLiteral("nav_back_button"));
    m_back->setMirroredRightToLeft(true);
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        // The guarded pointer becomes null when the navigator is destroyed before the rail.
        // canPop() is asked again at the click, whatever the button's enabled state was.
        if (m_navigator && m_navigator->canPop())
            m_navigator->pop();
    });
    column->addWidget(m_back);
    column->addSpacing(8);
    m_home = new SidebarButton(QStringLiteral("home"), kBlue, accented, c, content);
    m_home->setObjectName(QStringLiteral("nav_home_button"));
    connect(m_home, &QAbstractButton::clicked, this, [this] {
        if (m_navigator)
            m_navigator->pushNamedAndRemoveAll(routes::home);
    });
    column->addWidget(m_home);
    // Takes the spare height, which keeps the language control at the bottom of the rail.
    column->addStretch(1);
    column->addWidget(new RailDivider(accented, c, content));
    column->addSpacing(c ? 8 : 12);
    m_language = new LanguageControl(accented, c, content);
    connect(m_language, &QAbstractButton::clicked, this, &GlassNavBar::openLanguageMenu);
    column->addWidget(m_language);
    column->addSpacing(c ? 14 : 20);

    // takeWidget() hands over ownership, so the old content is deleted here along with its
    // buttons. The members already point to the new buttons by now. On the first build there is no
    // old content, and deleting null does nothing.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(content);
    // The scroll area fills its widget's background; the rail paints its own behind it.
    content->setAutoFillBackground(false);
    // Both calls use the button members, so they must follow the creation of all three controls.
    applyTexts();
    updateNavigation();
    update();
}

void GlassNavBar::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_back->setLabel(s.back());
    m_home->setLabel(s.home());
    // The control paints its text, so the code "en" appears as "EN".
    m_language->setText(m_locale.languageCode().toUpper());
    m_language->setToolTip(s.language());
    m_language->setAccessibleName(s.language());
    m_language->update();
}

void GlassNavBar::updateNavigation()
{
    if (!m_navigator)
        return;
    m_back->setEnabled(m_navigator->canPop());
    // On a home page that cannot be popped, Back and Home are both disabled.
    m_home->setEnabled(!isHomePage(*m_navigator));
}

void GlassNavBar::updateCompact()
{
    const QSizeF view = viewSize(this);
    const bool compact = screenTypeOf(view.width()) == ScreenType::mobile || AndroidUi::isPhoneLandscape(view);
    // Resizing delivers many events, and rebuilding on each would replace the buttons every time.
    // Only a flip of the state goes on. A rail shown for the first time in a wide window also
    // stops here, as the constructor already built the wide form.
    if (compact == m_compact)
        return;
    m_compact = compact;
    build();
}

void GlassNavBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The top-level window is settled only once the rail is shown, and it can differ at a later
    // show if the rail was moved to another window. The filter is then taken off the old window,
    // so that only the current one is watched.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    // Window resizes before this show may have gone unseen, so the state is worked out here as
    // well.
    updateCompact();
}

bool GlassNavBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        updateCompact();
    return QWidget::eventFilter(watched, event);
}

void GlassNavBar::openLanguageMenu()
{
    // A menu from an earlier click may still exist; it is discarded before the pointer is reused.
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("nav_language_menu"));
    // Closing deletes the menu, and the guarded m_menu then becomes null, so languageMenu()
    // reports none.
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const LangOption& option : LangOption::all()) {
        auto* action = new QWidgetAction(m_menu);
        auto* entry = new LanguageEntry(option, option.code == m_locale.languageCode(), m_menu);
        action->setDefaultWidget(entry);
        const QString code = option.code;
        // A click on a widget inside a QWidgetAction does not close the menu by itself, so the
        // handler does. Deletion on close is deferred, so the entry outlives its own click
        // handler.
        connect(entry, &QAbstractButton::clicked, this, [this, code] {
            if (m_menu)
                m_menu->close();
            // The same language again changes nothing.
            m_locale.setLocale(code);
        });
        m_menu->addAction(action);
    }
    // The control, the window area and the menu position are all in global coordinates, as popup()
    // and move() expect for a top-level menu.
    const QRect control(m_language->mapToGlobal(QPoint(0, 0)), m_language->size());
    // Inside the window: in the phone preview the rail's window is the device's screen, whose
    // bottom the menu would otherwise run past.
    const QRect area(window()->mapToGlobal(QPoint(0, 0)), window()->size());
    // The menu has not been shown yet, so its size hint stands in for its real size.
    const QPoint at = keepInside(QRect(languageMenuTopLeft(control, railWidth(), m_menu->sizeHint().width(), m_locale.isRTL()),
                                       m_menu->sizeHint()),
                                 area)
                          .topLeft();
    m_menu->popup(at);
    // The menu mirrors its anchor right to left by itself; keep the place worked out above.
    m_menu->move(at);
}

void GlassNavBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    // A tinted rail is finished after its gradient and has no edge line.
    if (m_accent) {
        const NavPillarColors colors = navPillarColors(*m_accent);
        g.setColorAt(0, colors.first);
        g.setColorAt(1, colors.second);
        p.fillRect(rect(), g);
        return;
    }
    g.setColorAt(0, kRailTop);
    g.setColorAt(1, kRailBottom);
    p.fillRect(rect(), g);
    // The line on the trailing edge, towards the content.
    const int x = layoutDirection() == Qt::RightToLeft ? 0 : width() - 1;
    // In a 64 px rail the line is at x = 63 left to right, and at x = 0 right to left.
    p.fillRect(QRect(x, 0, 1, height()), kRailLine);
}

}  // namespace kiv
