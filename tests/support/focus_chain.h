#pragma once
// Walks the keyboard's focus chain of a page or dialog as a person would, pressing Tab (or
// Shift+Tab) on whatever holds the focus, and checks that it reaches the given widgets in
// reading order: top to bottom, and along a row left to right (right to left when the window
// reads right to left).

#include <QString>
#include <QStringList>

class QWidget;

namespace kiv::test {

// The keys (object names) of the widgets that take the focus, starting with `start`, for up to
// `limit` presses or until the focus comes back to `start`. Unnamed widgets show as "".
QStringList walkFocusChain(QWidget* start, bool forward, int limit = 60);

// Tab from the first key reaches every key in this order and Shift+Tab from the last reaches
// them in the reverse order (other focusable widgets may stand between them), and each key
// stands after the one before it in reading order. Adds test failures naming the first fault.
void expectFocusChain(QWidget* root, const QStringList& keys);

}  // namespace kiv::test
