#pragma once

#include <string>

class QWidget;

namespace vintrel {

class ProgressWatcher;

// Shows a modal progress box over the parent while the watched work runs on its own thread:
// the watcher's line and percentage, refreshed a few times a second, and a Cancel button. It
// closes by itself when the work has finished; false when the user cancelled. After Cancel the
// window's own events (paints, timers) go on while the work winds down: it never blocks on it.
bool runProgressBox(QWidget* parent, const std::string& caption, ProgressWatcher& watcher);

}  // namespace vintrel
