#pragma once

#include <string>
#include <vector>

#include "app/ProgressWatcher.h"
#include "app/Rect.h"

namespace vintrel {

class Canvas;
class DialogHandler;
class WindowHandler;

enum class MessageButtons { Ok, YesNo };

// One entry of a file dialog's type list, e.g. {"Map Files", "*.map"}.
struct FileFilter {
  std::string name;
  std::string pattern;
};

// How an open or save dialog behaves; the file name itself is the caller's shared buffer.
struct FileDialogOptions {
  std::vector<FileFilter> filters;
  int selectedFilter = 1;             // 1 is the first entry
  std::string defaultExtension;       // added to a name typed without one; empty for none
  bool mustExist = false;             // path and file must exist (open)
  bool askBeforeOverwrite = false;    // save
  bool showHelpButton = false;
  std::string startFolder;            // the folder the dialog opens in; empty: the name's own
};

// Metrics of the system's fixed-pitch font, in pixels.
struct FontMetrics {
  int averageCharWidth = 8;
  int height = 16;
  int externalLeading = 0;
};

// The windowing system as the application uses it: the one main window with its push buttons,
// repaint requests, the cursor, message boxes, file dialogs, modal dialogs and drawing.
class Platform {
 public:
  virtual ~Platform() = default;

  // The window procedure that receives every message of the main window.
  virtual void setHandler(WindowHandler* handler) = 0;

  // Push buttons of the main window; the returned handle names the button from then on.
  virtual int createButton(const std::string& caption, int id, bool visible) = 0;
  virtual void showButton(int button, bool visible) = 0;
  virtual void moveButton(int button, int x, int y, int width, int height) = 0;
  virtual void setButtonCaption(int button, const std::string& caption) = 0;
  // The hint shown when the pointer rests on a button (its key); nothing without a screen.
  virtual void setButtonToolTip(int button, const std::string& text) {
    (void)button;
    (void)text;
  }

  // The line of the status bar below the map area (cursor readout, measurement, zoom).
  virtual void setStatusText(const std::string& text) { (void)text; }

  // Shows the main window; the window procedure gets its first size message.
  virtual void showWindow() = 0;

  // The client area from (0, 0), and the window's frame in screen coordinates.
  virtual Rect clientRect() const = 0;
  virtual Rect windowRect() const = 0;

  // Requests a paint of the rectangle (or of the whole client area); callable from any thread.
  // The paint follows later, never at once; requests made before it are merged, and the region
  // is erased to white before the paint when any of them asked for it.
  virtual void invalidate(const Rect& rect, bool erase) = 0;
  virtual void invalidateAll(bool erase) = 0;

  // Keeps the cursor inside a rectangle of screen coordinates, and lets it go again.
  virtual void confineCursor(const Rect& screenRect) = 0;
  virtual void freeCursor() = 0;

  // True only when a Yes/No box was answered Yes.
  virtual bool messageBox(const std::string& text, const std::string& caption, MessageButtons buttons) = 0;

  // File dialogs over the caller's file-name buffer: it gives the name shown at the start and
  // receives the chosen one. False when cancelled (the buffer is then unchanged).
  virtual bool openFileDialog(const FileDialogOptions& dialogOptions, std::string& fileName) = 0;
  virtual bool saveFileDialog(const FileDialogOptions& dialogOptions, std::string& fileName) = 0;

  // A modal dialog built from the named template; returns the result given to end(),
  // or -1 when the template does not exist.
  virtual int runDialog(const std::string& templateName, DialogHandler& handler) = 0;

  // Drawing outside a paint (rubber bands): a canvas over the window, unclipped, in a fresh
  // drawing state. Every begin is paired with an end, which shows what was drawn.
  virtual Canvas& beginOutsidePaint() = 0;
  virtual void endOutsidePaint() = 0;

  virtual FontMetrics fixedFontMetrics() const = 0;
  // The smallest client area the user can size the window to.
  virtual void setMinimumClientSize(int width, int height) = 0;

  // A modal box with the watcher's progress and a Cancel button, shown until the watched work
  // finishes; false when the user cancelled. Without a screen it simply waits.
  virtual bool runProgressDialog(const std::string& caption, ProgressWatcher& watcher) {
    (void)caption;
    watcher.waitUntilFinished();
    return true;
  }

  // A modal window showing a long text written in Markdown (tables, headings, code), closed with
  // OK. Without a better window it is a message box.
  virtual void showDocument(const std::string& caption, const std::string& markdown) {
    messageBox(markdown, caption, MessageButtons::Ok);
  }

  // Destroys the main window: the handler's onDestroy runs before this returns.
  virtual void destroyWindow() = 0;
  // Ends the message loop with the code once the current message is handled.
  virtual void postQuit(int code) = 0;
};

}  // namespace vintrel
