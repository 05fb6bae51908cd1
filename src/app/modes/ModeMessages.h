#pragma once

#include <string>

#include "app/AppState.h"
#include "app/Platform.h"

namespace vintrel {

// What every mode handler says to the user and how it asks for a repaint of the map area. Each
// does nothing (or answers no) before the window has a platform.

inline void message(AppState& state, const std::string& text, const std::string& caption) {
  if (state.platform) state.platform->messageBox(text, caption, MessageButtons::Ok);
}

inline bool askYesNo(AppState& state, const std::string& text, const std::string& caption) {
  return state.platform && state.platform->messageBox(text, caption, MessageButtons::YesNo);
}

inline void invalidateMapArea(AppState& state, bool erase) {
  if (state.platform) state.platform->invalidate(state.mapRect, erase);
}

}  // namespace vintrel
