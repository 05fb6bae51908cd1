#pragma once

#include "app/EditorActions.h"

namespace vintrel {

struct AppState;

// The editor's whole-map changes: crop to the known area (with a margin the user gives) or to
// the cells in view (drag a Zoom Box, then crop), pad with unknown cells, turn by quarters or by
// an angle (shown before it is kept), mirror. Each replaces the current map as one undo step;
// every kept cell keeps its world position (see MapTransforms.h: the frame's yaw follows a turn).
// True when the action is one of these.
bool isReshapeAction(EditorAction action);
void reshapeMap(AppState& state, EditorAction action);

}  // namespace vintrel
