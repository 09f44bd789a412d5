#pragma once
// The console's faces opened and their common glyphs drawn once while the event loop is idle, one
// face per turn, so that the first screen that uses a face does not pay for it in its first paint:
// FreeType opening (and unpacking) the embedded face, and the shaping and glyph caches filling.
// Qt keeps those caches per thread, so this runs on the UI thread, in slices of a few milliseconds.
// Last, one image is read by its content, which loads Qt's image format plugins.

#include <QObject>

#include <functional>

namespace kiv {

// Starts on the next turn of the event loop; `done` runs once every face is warm (or `context`
// went away). UI thread.
void warmFontsWhenIdle(QObject* context, std::function<void()> done = {});

}  // namespace kiv
