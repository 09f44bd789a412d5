#pragma once
// The tab strip as the tab bar of a page's stacked pages: it shows the pages' current index and,
// when taps switch tabs (the default), a tap turns the pages to that tab. Bound to a
// QStackedWidget or a QTabWidget (whose own tab bar the page hides).

#include "widgets/kiv_segmented_slicer.h"

#include <QPointer>
#include <QWidget>

class QStackedWidget;
class QTabWidget;

namespace kiv {

class KivTabControllerSlicer : public QWidget {
    Q_OBJECT
public:
    KivTabControllerSlicer(std::vector<KivSlicerTabItem> items, KivSlicerTheme theme, QWidget* parent = nullptr);

    // Follows these pages from now on (and drops any earlier binding).
    void bind(QStackedWidget* pages);
    void bind(QTabWidget* pages);
    void setTapSwitchesTab(bool on) { m_tapSwitchesTab = on; }

    KivSegmentedSlicer* slicer() const { return m_slicer; }

private:
    void follow(QWidget* pages, int currentIndex);

    KivSegmentedSlicer* m_slicer;
    QPointer<QWidget> m_pages;
    QMetaObject::Connection m_followConnection;
    bool m_tapSwitchesTab = true;
};

}  // namespace kiv
