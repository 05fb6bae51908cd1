#pragma once

#include <string>

#include "app/EditorActions.h"

namespace vintrel {

class Canvas;
struct MouseEvent;

// The window procedure as the platform sees it: every message of the main window arrives here,
// always on the user-interface thread.
class WindowHandler {
 public:
  virtual ~WindowHandler() = default;
  virtual void onSize() = 0;
  virtual void onMove() = 0;
  // The canvas is clipped to the invalidated region, which is already erased where asked.
  virtual void onPaint(Canvas& canvas) = 0;
  virtual void onCommand(int id) = 0;
  virtual void onMouse(const MouseEvent& event) = 0;
  virtual void onWheel(int delta, int x, int y) = 0;
  // The close box of the title bar; the handler decides whether the window goes.
  virtual void onCloseRequest() = 0;
  // A file dropped onto the window.
  virtual void onDropFile(const std::string& path) = 0;
  // An editor action from the keyboard or a menu; the panels' behaviour does not depend on it.
  virtual void onAction(EditorAction /*action*/) {}
  // The window is being destroyed: release everything and post the quit message.
  virtual void onDestroy() = 0;
};

}  // namespace vintrel
