#include "kiv_preview_scroll_behavior.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QScroller>
#include <QScrollerProperties>

namespace kiv {

KivPreviewScrollBehavior::KivPreviewScrollBehavior(QWidget* root, QObject* parent) : QObject(parent), m_root(root)
{
    for (QAbstractScrollArea* area : root->findChildren<QAbstractScrollArea*>())
        applyTo(area);
    // A widget is polished once, before it is first shown: the moment to catch new scroll areas.
    qApp->installEventFilter(this);
}

KivPreviewScrollBehavior::~KivPreviewScrollBehavior()
{
    qApp->removeEventFilter(this);
}

void KivPreviewScrollBehavior::applyTo(QAbstractScrollArea* area)
{
    QWidget* viewport = area->viewport();
    if (QScroller::hasScroller(viewport))
        return;
    QScroller::grabGesture(viewport, QScroller::LeftMouseButtonGesture);
    QScrollerProperties properties = QScroller::scroller(viewport)->scrollerProperties();
    // Clicks reach the page at once; only a drag scrolls.
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0);
    properties.setScrollMetric(QScrollerProperties::OvershootDragResistanceFactor, 0);
    properties.setScrollMetric(QScrollerProperties::OvershootScrollDistanceFactor, 0);
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                                QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                                QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    QScroller::scroller(viewport)->setScrollerProperties(properties);
}

bool KivPreviewScrollBehavior::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Polish && m_root) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(watched); area && area->window() == m_root->window())
            applyTo(area);
    }
    return false;
}

}  // namespace kiv
