/*
 * Keeps a segmented strip and a set of stacked or tabbed pages on the same index. A change in the
 * strip turns the pages, and a page change sets the strip's selection. Both bind overloads go
 * through follow, which drops the old link and takes over the current index before the new signal
 * is connected.
 */
#include "kiv_tab_controller_slicer.h"

#include "widgets/fill_with.h"

#include <QStackedWidget>
#include <QTabWidget>

namespace kiv {

KivTabControllerSlicer::KivTabControllerSlicer(std::vector<KivSlicerTabItem> items, KivSlicerTheme theme, QWidget* parent)
    : QWidget(parent), m_slicer(new KivSegmentedSlicer(std::move(items), -1, theme))
{
    setObjectName(QStringLiteral("kiv_tab_controller_slicer"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fillWith(this, m_slicer);
    connect(m_slicer, &KivSegmentedSlicer::changed, this, [this](int index) {
        // m_pages is a QPointer, so pages destroyed after binding read as null here.
        if (!m_tapSwitchesTab || !m_pages)
            return;
        if (auto* stack = qobject_cast<QStackedWidget*>(m_pages.data()))
            stack->setCurrentIndex(index);
        else if (auto* tabs = qobject_cast<QTabWidget*>(m_pages.data()))
            tabs->setCurrentIndex(index);
    });
}

void KivTabControllerSlicer::follow(QWidget* pages, int currentIndex)
{
    // Earlier pages may still be alive; without this they would go on moving the strip.
    disconnect(m_followConnection);
    m_pages = pages;
    m_slicer->setSelectedIndex(currentIndex);
}

void KivTabControllerSlicer::bind(QStackedWidget* pages)
{
    follow(pages, pages ? pages->currentIndex() : -1);
    if (pages)
        m_followConnection = connect(pages, &QStackedWidget::currentChanged, m_slicer, &KivSegmentedSlicer::setSelectedIndex);
}

void KivTabControllerSlicer::bind(QTabWidget* pages)
{
    follow(pages, pages ? pages->currentIndex() : -1);
    if (pages)
        m_followConnection = connect(pages, &QTabWidget::currentChanged, m_slicer, &KivSegmentedSlicer::setSelectedIndex);
}

}  // namespace kiv
