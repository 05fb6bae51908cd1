/*
 * Wraps another platform and forwards every call to it, with one exception: the first open-file
 * dialog returns the dropped path at once and reports it as accepted. A caller builds one around
 * the window's platform and hands it to the code that runs Load Map. Afterwards, answered() tells
 * whether that code ever asked for a file. Every later open-file dialog reaches the wrapped
 * platform as usual.
 */
#pragma once

#include <string>

#include "app/Platform.h"

namespace vintrel {

// The window's platform with one difference: the next open-file dialog answers at once with a
// file dropped onto the window, so a drop goes through exactly the steps of Load Map.
class DroppedFilePlatform : public Platform {
 public:
  // Only a reference is kept, so the wrapped platform must outlive this object; the dropped path
  // is moved in and kept as given.
  DroppedFilePlatform(Platform& inner, std::string droppedPath) : inner_(inner), path_(std::move(droppedPath)) {}

  // Stays false if the load never reached its file dialog, for example when it stopped before
  // asking.
  bool answered() const { return answered_; }

  void setHandler(WindowHandler* handler) override { inner_.setHandler(handler); }
  int createButton(const std::string& caption, int id, bool visible) override { return inner_.createButton(caption, id, visible); }
  void showButton(int button, bool visible) override { inner_.showButton(button, visible); }
  void moveButton(int button, int x, int y, int width, int height) override { inner_.moveButton(button, x, y, width, height); }
  void setButtonCaption(int button, const std::string& caption) override { inner_.setButtonCaption(button, caption); }
  void showWindow() override { inner_.showWindow(); }
  Rect clientRect() const override { return inner_.clientRect(); }
  Rect windowRect() const override { return inner_.windowRect(); }
  void invalidate(const Rect& rect, bool erase) override { inner_.invalidate(rect, erase); }
  void invalidateAll(bool erase) override { inner_.invalidateAll(erase); }
  void confineCursor(const Rect& screenRect) override { inner_.confineCursor(screenRect); }
  void freeCursor() override { inner_.freeCursor(); }
  bool messageBox(const std::string& text, const std::string& caption, MessageButtons buttons) override {
    return inner_.messageBox(text, caption, buttons);
  }
  // The first answer ignores the dialog's options: no default extension is added and a missing
  // file is not refused, so the loader gets the path exactly as dropped.
  bool openFileDialog(const FileDialogOptions& dialogOptions, std::string& fileName) override {
    if (answered_) return inner_.openFileDialog(dialogOptions, fileName);
    answered_ = true;
    fileName = path_;
    return true;
  }
  bool saveFileDialog(const FileDialogOptions& dialogOptions, std::string& fileName) override {
    return inner_.saveFileDialog(dialogOptions, fileName);
  }
  int runDialog(const std::string& templateName, DialogHandler& handler) override {
    return inner_.runDialog(templateName, handler);
  }
  Canvas& beginOutsidePaint() override { return inner_.beginOutsidePaint(); }
  void endOutsidePaint() override { inner_.endOutsidePaint(); }
  FontMetrics fixedFontMetrics() const override { return inner_.fixedFontMetrics(); }
  bool runProgressDialog(const std::string& caption, ProgressWatcher& watcher) override {
    return inner_.runProgressDialog(caption, watcher);
  }
  void destroyWindow() override { inner_.destroyWindow(); }
  void postQuit(int code) override { inner_.postQuit(code); }
  void setMinimumClientSize(int width, int height) override { inner_.setMinimumClientSize(width, height); }

 private:
  Platform& inner_;
  std::string path_;
  // Set by the first open-file dialog and never cleared, so the drop answers one dialog only.
  bool answered_ = false;
};

}  // namespace vintrel
