#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/EditorActions.h"
#include "app/Canvas.h"
#include "app/Platform.h"

namespace vintrel {

struct MouseEvent;

// A platform without a screen, for tests and batch rendering: buttons are records, paints are
// delivered by pump(), and message boxes, file dialogs and dialogs take scripted answers and are
// logged.
class HeadlessPlatform : public Platform {
 public:
  // One scripted step inside a dialog: type text into a field, or press a button.
  struct DialogStep {
    enum class Action { SetField, Press };
    Action action = Action::Press;
    int id = 0;
    std::string text;
  };
  using DialogScript = std::vector<DialogStep>;

  struct ButtonRecord {
    std::string caption;
    int id = 0;
    bool visible = false;
    Rect rect;
    std::string toolTip;
  };
  struct MessageRecord {
    std::string text;
    std::string caption;
    MessageButtons buttons = MessageButtons::Ok;
    std::string ownerDialog;  // the template of the dialog that showed it, empty for the window
    bool answeredYes = false;
    std::string statusAtShow;  // the status bar's line while the box was up
  };
  struct FileDialogRecord {
    bool save = false;
    FileDialogOptions dialogOptions;
    std::string shownName;
    bool accepted = false;
  };
  struct DialogRecord {
    std::string templateName;
    std::map<int, std::string> fieldsAtOpen;
    int result = 0;
  };
  struct ProgressDialogRecord {
    std::string caption;
    std::string textAtClose;  // the watcher's line once the work has ended
    bool cancelled = false;
  };
  struct DocumentRecord {
    std::string caption;
    std::string markdown;
  };
  struct InvalidateRecord {
    Rect rect;
    bool whole = false;
    bool erase = false;
  };

  explicit HeadlessPlatform(int clientWidth = 1008, int clientHeight = 727);

  // --- Platform ---
  void setHandler(WindowHandler* handler) override { handler_ = handler; }
  int createButton(const std::string& caption, int id, bool visible) override;
  void showButton(int button, bool visible) override;
  void moveButton(int button, int x, int y, int width, int height) override;
  void setButtonCaption(int button, const std::string& caption) override;
  void setButtonToolTip(int button, const std::string& text) override;
  void setStatusText(const std::string& text) override { statusText_ = text; }
  void showWindow() override;
  Rect clientRect() const override;
  Rect windowRect() const override;
  void invalidate(const Rect& rect, bool erase) override;
  void invalidateAll(bool erase) override;
  void confineCursor(const Rect& screenRect) override;
  void freeCursor() override;
  bool messageBox(const std::string& text, const std::string& caption, MessageButtons buttons) override;
  bool openFileDialog(const FileDialogOptions& dialogOptions, std::string& fileName) override;
  bool saveFileDialog(const FileDialogOptions& dialogOptions, std::string& fileName) override;
  int runDialog(const std::string& templateName, DialogHandler& handler) override;
  Canvas& beginOutsidePaint() override;
  void endOutsidePaint() override;
  FontMetrics fixedFontMetrics() const override { return font_; }
  void setMinimumClientSize(int width, int height) override { minimumClientSize_ = {0, 0, width, height}; }
  bool runProgressDialog(const std::string& caption, ProgressWatcher& watcher) override;
  void showDocument(const std::string& caption, const std::string& markdown) override {
    documents_.push_back({caption, markdown});
  }
  void destroyWindow() override;
  void postQuit(int code) override;

  // --- Driving the window as a user and a message loop would ---
  void setFontMetrics(const FontMetrics& font) { font_ = font; }
  // The smallest client area the window asked for (empty until it asked).
  Rect minimumClientSize() const { return minimumClientSize_; }
  // New client size; the window procedure gets its size message.
  void resize(int clientWidth, int clientHeight);
  // Delivers the pending paint, if any; true when one was delivered.
  bool pump();
  // A press of the button with that handle (ignored when hidden, as nobody can press it).
  bool press(int button);
  // A command message straight to the window procedure.
  void command(int id);
  void mouse(const MouseEvent& event);
  void wheel(int delta, int x, int y);
  // An editor action, as its keys or its menu item would deliver it.
  void action(EditorAction action);
  // A key press in the portable key text ("Ctrl+Z", "Left"): the action the table binds it to,
  // if any. False when no action has that key.
  bool key(const std::string& keyText);
  void closeBox();
  void dropFile(const std::string& path);

  // --- Scripted answers (used in order; when none is left: No, Cancel, Cancel) ---
  void answerMessageBox(bool yes) { messageAnswers_.push_back(yes); }
  void answerFileDialog(std::optional<std::string> name) { fileAnswers_.push_back(std::move(name)); }
  void answerDialog(DialogScript script) { dialogAnswers_.push_back(std::move(script)); }
  // Whether the next progress box is cancelled at once (without an answer it runs to its end).
  void answerProgressDialog(bool cancel) { progressAnswers_.push_back(cancel); }

  // --- What happened ---
  Canvas& canvas() { return canvas_; }
  const std::vector<ButtonRecord>& buttons() const { return buttons_; }
  const ButtonRecord& button(int handle) const { return buttons_.at(size_t(handle)); }
  // The handle of the visible button with that caption, or -1.
  int visibleButton(const std::string& caption) const;
  const std::string& statusText() const { return statusText_; }
  const std::vector<MessageRecord>& messages() const { return messages_; }
  const std::vector<FileDialogRecord>& fileDialogs() const { return fileDialogs_; }
  const std::vector<DialogRecord>& dialogs() const { return dialogs_; }
  const std::vector<ProgressDialogRecord>& progressDialogs() const { return progressDialogs_; }
  const std::vector<DocumentRecord>& documents() const { return documents_; }
  std::vector<InvalidateRecord> invalidations() const;
  void clearLogs();
  bool hasPendingPaint() const;
  std::optional<Rect> cursorConfinement() const { return cursorRect_; }
  bool destroyed() const { return destroyed_; }
  bool quitPosted() const { return quitPosted_; }
  int quitCode() const { return quitCode_; }
  int paintCount() const { return paintCount_; }
  int outsidePaintDepth() const { return outsidePaints_; }

 private:
  class ScriptedDialog;
  bool fileDialog(bool save, const FileDialogOptions& dialogOptions, std::string& fileName);
  void addToRegion(const Rect& rect, bool erase, bool whole);

  WindowHandler* handler_ = nullptr;
  Canvas canvas_;
  FontMetrics font_;
  Rect minimumClientSize_;
  std::atomic<int> clientWidth_;
  std::atomic<int> clientHeight_;
  std::vector<ButtonRecord> buttons_;
  std::string statusText_;

  mutable std::mutex invalidMutex_;  // guards everything below up to the next blank line
  std::vector<Rect> invalidRegion_;
  bool invalidErase_ = false;
  std::vector<InvalidateRecord> invalidations_;

  std::deque<bool> messageAnswers_;
  std::deque<std::optional<std::string>> fileAnswers_;
  std::deque<DialogScript> dialogAnswers_;
  std::vector<MessageRecord> messages_;
  std::vector<FileDialogRecord> fileDialogs_;
  std::vector<DialogRecord> dialogs_;
  std::deque<bool> progressAnswers_;
  std::vector<ProgressDialogRecord> progressDialogs_;
  std::vector<DocumentRecord> documents_;
  std::vector<std::string> openDialogs_;
  std::optional<Rect> cursorRect_;
  bool destroyed_ = false;
  bool quitPosted_ = false;
  int quitCode_ = 0;
  int paintCount_ = 0;
  int outsidePaints_ = 0;
};

}  // namespace vintrel
