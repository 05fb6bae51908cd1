#pragma once

namespace vintrel {

// One mouse message of the map window in client pixels; buttonOrKeyHeld is false for a bare move.
struct MouseEvent {
  enum class Kind { Move, LeftDown, LeftUp, MiddleDown, MiddleUp };
  Kind kind = Kind::Move;
  int x = 0;
  int y = 0;
  bool buttonOrKeyHeld = false;
};

}  // namespace vintrel
