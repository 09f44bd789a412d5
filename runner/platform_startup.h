#pragma once
// Process preparation that only Windows needs: attaching to the parent's console so that
// output started from a command prompt is seen there. Elsewhere the standard streams already
// lead to the terminal, so these do nothing.

namespace kiv {
void attachParentConsole();
}
