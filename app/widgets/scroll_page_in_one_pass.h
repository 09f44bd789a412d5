#pragma once
// A scroll area's page painted with the rest of its window in one pass.
//
// QScrollArea::setWidget fills the page's background by itself, and the viewport fills its own:
// both then count as opaque to Qt's repaint manager, which paints an opaque widget that is due for
// a repaint in a pass of its own and then, in the window's pass, again wherever one of its children
// is due too. A page of cards shown again (a tab, a dashboard) had every card painted twice. Here
// the page's background is painted from its style sheet role instead, which is not taken for
// opaque, so the page goes with the window's single pass.
//
// For a page whose background comes from its style sheet role ("page", "reportsPage"...): the
// viewport no longer fills anything beneath it.

class QScrollArea;

namespace kiv {

void paintScrollPageInOnePass(QScrollArea& area);

}  // namespace kiv
