#pragma once
// The narrow rail at the leading edge of every main page (left in English, right in Arabic):
// the product mark, Back, Home and the language menu. It keeps no state of its own: Back and
// Home follow the navigator's pages, the texts follow the language, and the rail turns compact
// (40 px instead of 64) when the window is narrower than 600 or a phone preview lies sideways.
// A pillar's pages pass their pillar, which tints the rail with its colours.

#include "widgets/nav_pillar.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace kiv {

class LocaleProvider;
class Navigator;
class SidebarButton;

// One entry of the language menu.
struct LangOption {
    QString code;
    QString englishName;
    QString nativeName;
    QString flag;

    static const std::vector<LangOption>& all();
};

class GlassNavBar : public QWidget {
    Q_OBJECT
public:
    GlassNavBar(Navigator& navigator, LocaleProvider& locale, std::optional<NavPillar> accent = {},
                QWidget* parent = nullptr);

    std::optional<NavPillar> accent() const { return m_accent; }
    bool isCompact() const { return m_compact; }
    int railWidth() const { return m_compact ? 40 : 64; }

    // Whether the navigator shows the home page: nothing to go back to and the route "/" or none.
    static bool isHomePage(const Navigator& navigator);

    // Where the language menu opens: over the control, moved by the rail's width towards the
    // content (to the right, or to the left right to left). Global coordinates.
    static QPoint languageMenuTopLeft(const QRect& controlGlobal, int railWidth, int menuWidth, bool rtl);

    // The open language menu, if any (tests).
    QMenu* languageMenu() const { return m_menu; }
    void openLanguageMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void updateCompact();
    void updateNavigation();
    void applyTexts();

    QPointer<Navigator> m_navigator;
    LocaleProvider& m_locale;
    std::optional<NavPillar> m_accent;
    bool m_compact = false;
    QPointer<QWidget> m_watchedWindow;

    QScrollArea* m_scroll = nullptr;
    SidebarButton* m_back = nullptr;
    SidebarButton* m_home = nullptr;
    class QAbstractButton* m_language = nullptr;
    QPointer<QMenu> m_menu;
};

}  // namespace kiv
