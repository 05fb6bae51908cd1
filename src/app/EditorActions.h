#pragma once

#include <string>
#include <vector>

namespace vintrel {

// The editor's actions that sit around the panels: reached from the keyboard (and later the
// menus) through the platform, and handled by the window procedure like a button.
enum class EditorAction { Undo, Redo };

// An action's name as a menu shows it and the keys that reach it, in the platform's portable key
// text ("Ctrl+Shift+Z").
struct EditorActionInfo {
  EditorAction action;
  std::string text;
  std::vector<std::string> keys;
};

// Every editor action, in menu order: the one table the backends build their shortcuts from.
inline const std::vector<EditorActionInfo>& editorActions() {
  static const std::vector<EditorActionInfo> actions = {
      {EditorAction::Undo, "Undo", {"Ctrl+Z"}},
      {EditorAction::Redo, "Redo", {"Ctrl+Shift+Z", "Ctrl+Y"}},
  };
  return actions;
}

}  // namespace vintrel
