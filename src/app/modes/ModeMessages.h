#pragma once

#include <string>

#include "app/AppState.h"
#include "app/Platform.h"
#include "grid/ReadStop.h"

namespace vintrel {

// What every mode handler says to the user and how it asks for a repaint of the map area. Each
// does nothing (or answers no) before the window has a platform.

inline void message(AppState& state, const std::string& text, const std::string& caption) {
  if (state.platform) state.platform->messageBox(text, caption, MessageButtons::Ok);
}

inline bool askYesNo(AppState& state, const std::string& text, const std::string& caption) {
  return state.platform && state.platform->messageBox(text, caption, MessageButtons::YesNo);
}

// The caption of a notice after a file was read only in part: the reading ended early (stored
// files rely on that), and the user is told how far it got.
inline constexpr const char* kReadWarningCaption = "Warning";

inline void warnIfReadEarly(AppState& state, const ReadStop& stop, const std::string& path,
                            const std::string& what) {
  if (stop.early) message(state, stop.describe(path, what), kReadWarningCaption);
}

// What the window says when a command ran out of memory and was stopped.
inline constexpr const char* kOutOfMemoryText =
    "Not enough memory to finish the command: it was stopped, and the map kept as it was.";

inline void invalidateMapArea(AppState& state, bool erase) {
  if (state.platform) state.platform->invalidate(state.mapRect, erase);
}

}  // namespace vintrel
