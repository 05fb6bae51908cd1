/*
 * Implements the screenless platform. Window requests are kept as records the tests read back, and
 * invalidated rectangles gather in a region under a mutex until pump() paints them through the
 * handler onto an in-memory canvas. Message boxes, file dialogs, progress dialogs and form dialogs
 * each take the next answer from their own queue and log what they showed. Input methods such as
 * press, key, mouse and command reach the window handler only while one is set and the window is
 * not destroyed. runDialog builds a ScriptedDialog from the named template, lets the handler fill
 * it, then plays the queued script through the handler.
 */
#include "app/HeadlessPlatform.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/DialogControl.h"
#include "app/DialogTemplate.h"
#include "app/MouseEvent.h"
#include "app/WindowHandler.h"

namespace vintrel {

namespace {

// Past this many rectangles the pending region becomes their bounding box.
constexpr size_t kMaxRegionRects = 32;

// The frame around the client area of a sizable captioned window.
constexpr int kFrameSide = 8;
// With kFrameSide this gives windowRect's size: a 1008 by 727 client area makes a 1024 by 768
// window (1008 + 2*8, 727 + 33 + 8).
constexpr int kFrameTop = 33;

// True for "maps/lab.yaml" but not for "maps/lab", so fileDialog appends the default extension
// only in the second case.
bool hasExtension(const std::string& path) {
  return std::filesystem::path(path).has_extension();
}

}  // namespace

// A dialog whose fields are texts in a table and whose buttons are pressed by a script.
class HeadlessPlatform::ScriptedDialog : public DialogControl {
 public:
  // Fields start empty, labels with an id other than -1 keep their template text, and check boxes
  // start unchecked. Items of any other kind get no entry, so reads of them give empty or false
  // and writes to them are dropped.
  ScriptedDialog(HeadlessPlatform& platform, const DialogTemplate& dialogTemplate)
      : platform_(platform), template_(dialogTemplate) {
    for (const DialogItem& item : dialogTemplate.items) {
      if (item.kind == DialogItem::Kind::Field) fields_[item.id] = "";
      if (item.kind == DialogItem::Kind::Label && item.id != -1) fields_[item.id] = item.text;
      if (item.kind == DialogItem::Kind::CheckBox) checks_[item.id] = false;
    }
  }

  // A field the template lacks reads as 0 and false; otherwise parsing is left to
  // readUnsignedField.
  bool readUnsigned(int fieldId, uint32_t& value) override {
    auto it = fields_.find(fieldId);
    if (it == fields_.end()) {
      value = 0;
      return false;
    }
    return readUnsignedField(it->second, value);
  }

  // Writing to an id with no entry is ignored, so a handler cannot add fields the template does
  // not have.
  void writeInt(int fieldId, int value) override {
    if (fields_.count(fieldId)) fields_[fieldId] = std::to_string(value);
  }

  std::string readText(int fieldId) override {
    auto it = fields_.find(fieldId);
    return it == fields_.end() ? std::string() : it->second;
  }

  void writeText(int fieldId, const std::string& text) override {
    if (fields_.count(fieldId)) fields_[fieldId] = text;
  }

  bool isChecked(int boxId) override {
    auto it = checks_.find(boxId);
    return it != checks_.end() && it->second;
  }

  void setChecked(int boxId, bool checked) override {
    if (checks_.count(boxId)) checks_[boxId] = checked;
  }

  // Pressing a check box toggles it before its command arrives, as a real one does.
  void press(int id) {
    auto it = checks_.find(id);
    if (it != checks_.end()) it->second = !it->second;
  }

  // Logged with this dialog's template as owner and the status line of the moment. It is always an
  // OK box, so it consumes no messageBox answer.
  void showMessage(const std::string& text, const std::string& caption) override {
    platform_.messages_.push_back({text, caption, MessageButtons::Ok, template_.name, false, platform_.statusText_});
  }

  // Once ended, runDialog plays no further script steps and sends no Escape.
  void end(int result) override {
    ended_ = true;
    result_ = result;
  }

  // Typing into a digits-only field keeps the digits only, as the real field refuses the rest.
  void type(int fieldId, const std::string& text) {
    auto it = fields_.find(fieldId);
    if (it == fields_.end()) return;
    const DialogItem* item = template_.item(fieldId);
    if (item && item->digitsOnly) {
      std::string digits;
      std::copy_if(text.begin(), text.end(), std::back_inserter(digits),
                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
      it->second = digits;
    } else {
      it->second = text;
    }
  }

  const std::map<int, std::string>& fields() const { return fields_; }
  bool ended() const { return ended_; }
  int result() const { return result_; }

 private:
  HeadlessPlatform& platform_;
  const DialogTemplate& template_;
  std::map<int, std::string> fields_;
  std::map<int, bool> checks_;
  bool ended_ = false;
  int result_ = -1;
};

// The canvas starts at the client size; resize keeps the two in step.
HeadlessPlatform::HeadlessPlatform(int clientWidth, int clientHeight)
    : canvas_(clientWidth, clientHeight), clientWidth_(clientWidth), clientHeight_(clientHeight) {}

// The handle is the button's index in buttons_. Buttons are never removed, so a handle stays valid
// for this platform's life.
int HeadlessPlatform::createButton(const std::string& caption, int id, bool visible) {
  buttons_.push_back({caption, id, visible, {}, {}});
  return int(buttons_.size()) - 1;
}

// Handles outside the list are ignored here and in the setters below.
void HeadlessPlatform::showButton(int button, bool visible) {
  if (button >= 0 && size_t(button) < buttons_.size()) buttons_[size_t(button)].visible = visible;
}

void HeadlessPlatform::moveButton(int button, int x, int y, int width, int height) {
  if (button >= 0 && size_t(button) < buttons_.size()) buttons_[size_t(button)].rect = {x, y, x + width, y + height};
}

void HeadlessPlatform::setButtonCaption(int button, const std::string& caption) {
  if (button >= 0 && size_t(button) < buttons_.size()) buttons_[size_t(button)].caption = caption;
}

void HeadlessPlatform::setButtonToolTip(int button, const std::string& text) {
  if (button >= 0 && size_t(button) < buttons_.size()) buttons_[size_t(button)].toolTip = text;
}

// Sends only the size message; nothing is painted until the handler invalidates and pump() runs.
void HeadlessPlatform::showWindow() {
  if (handler_ && !destroyed_) handler_->onSize();
}

Rect HeadlessPlatform::clientRect() const { return {0, 0, clientWidth_, clientHeight_}; }

Rect HeadlessPlatform::windowRect() const {
  return {0, 0, clientWidth_ + 2 * kFrameSide, clientHeight_ + kFrameTop + kFrameSide};
}

// Every call is logged, including rectangles that fall wholly outside the client area, and the
// erase flag sticks even when nothing is added. Once a 33rd rectangle arrives, all of them
// collapse into their one bounding box.
void HeadlessPlatform::addToRegion(const Rect& rect, bool erase, bool whole) {
  std::lock_guard lock(invalidMutex_);
  invalidations_.push_back({rect, whole, erase});
  const Rect clipped = intersect(rect, clientRect());
  invalidErase_ = invalidErase_ || erase;
  if (clipped.isEmpty()) return;
  invalidRegion_.push_back(clipped);
  if (invalidRegion_.size() > kMaxRegionRects) {
    Rect box;
    for (const Rect& r : invalidRegion_) box = unite(box, r);
    invalidRegion_ = {box};
  }
}

void HeadlessPlatform::invalidate(const Rect& rect, bool erase) { addToRegion(rect, erase, false); }

void HeadlessPlatform::invalidateAll(bool erase) { addToRegion(clientRect(), erase, true); }

std::vector<HeadlessPlatform::InvalidateRecord> HeadlessPlatform::invalidations() const {
  std::lock_guard lock(invalidMutex_);
  return invalidations_;
}

bool HeadlessPlatform::hasPendingPaint() const {
  std::lock_guard lock(invalidMutex_);
  return !invalidRegion_.empty();
}

// Clears only the logs: buttons, status text, the pending paint region and any unused scripted
// answers stay.
void HeadlessPlatform::clearLogs() {
  {
    std::lock_guard lock(invalidMutex_);
    invalidations_.clear();
  }
  messages_.clear();
  fileDialogs_.clear();
  dialogs_.clear();
  progressDialogs_.clear();
  documents_.clear();
}

void HeadlessPlatform::confineCursor(const Rect& screenRect) { cursorRect_ = screenRect; }

void HeadlessPlatform::freeCursor() { cursorRect_.reset(); }

// Only Yes/No boxes consume an answer; an OK box returns false and leaves the queue untouched.
// With no answer left, a Yes/No box gets No.
bool HeadlessPlatform::messageBox(const std::string& text, const std::string& caption, MessageButtons buttons) {
  bool yes = false;
  if (buttons == MessageButtons::YesNo && !messageAnswers_.empty()) {
    yes = messageAnswers_.front();
    messageAnswers_.pop_front();
  }
  messages_.push_back({text, caption, buttons, {}, yes, statusText_});
  return yes;
}

// The record keeps the name the dialog was opened with. An empty queue or an empty optional answer
// counts as Cancel. An answer that is refused is still consumed, and it leaves fileName unchanged.
bool HeadlessPlatform::fileDialog(bool save, const FileDialogOptions& dialogOptions, std::string& fileName) {
  FileDialogRecord record{save, dialogOptions, fileName, false};
  std::optional<std::string> answer;
  if (!fileAnswers_.empty()) {
    answer = fileAnswers_.front();
    fileAnswers_.pop_front();
  }
  if (answer) {
    std::string chosen = *answer;
    // For example, "out" with default extension "png" becomes "out.png" before the existence
    // check.
    if (!dialogOptions.defaultExtension.empty() && !hasExtension(chosen)) chosen += "." + dialogOptions.defaultExtension;
    // An open dialog that requires an existing file does not let a missing one through.
    const bool refused = dialogOptions.mustExist && !std::filesystem::exists(chosen);
    if (!refused) {
      fileName = chosen;
      record.accepted = true;
    }
  }
  fileDialogs_.push_back(record);
  return record.accepted;
}

bool HeadlessPlatform::openFileDialog(const FileDialogOptions& dialogOptions, std::string& fileName) {
  return fileDialog(false, dialogOptions, fileName);
}

bool HeadlessPlatform::saveFileDialog(const FileDialogOptions& dialogOptions, std::string& fileName) {
  return fileDialog(true, dialogOptions, fileName);
}

// Cancels first and then waits, so the call blocks until the work has ended; the record holds the
// watcher's final line, and the result is false when the box was cancelled.
bool HeadlessPlatform::runProgressDialog(const std::string& caption, ProgressWatcher& watcher) {
  bool cancel = false;
  if (!progressAnswers_.empty()) {
    cancel = progressAnswers_.front();
    progressAnswers_.pop_front();
  }
  if (cancel) watcher.cancel();
  watcher.waitUntilFinished();
  progressDialogs_.push_back({caption, watcher.progressText(), cancel});
  return !cancel;
}

// An unknown template returns -1 without calling the handler and without a record. fieldsAtOpen is
// the snapshot taken after onOpen has filled the fields.
int HeadlessPlatform::runDialog(const std::string& templateName, DialogHandler& handler) {
  const DialogTemplate* dialogTemplate = findDialogTemplate(templateName);
  if (dialogTemplate == nullptr) return -1;
  ScriptedDialog dialog(*this, *dialogTemplate);
  handler.onOpen(dialog);
  DialogRecord record{templateName, dialog.fields(), 0};
  DialogScript script;
  if (!dialogAnswers_.empty()) {
    script = std::move(dialogAnswers_.front());
    dialogAnswers_.pop_front();
  }
  for (const DialogStep& step : script) {
    if (dialog.ended()) break;
    if (step.action == DialogStep::Action::SetField) {
      dialog.type(step.id, step.text);
    } else {
      dialog.press(step.id);
      handler.onCommand(dialog, step.id);
    }
  }
  // A script that leaves the dialog open ends with the Escape key.
  if (!dialog.ended()) handler.onCommand(dialog, 2);
  if (!dialog.ended()) dialog.end(-1);
  record.result = dialog.result();
  dialogs_.push_back(record);
  return dialog.result();
}

// Each call raises the depth. Drawing state and clip are reset, so outside drawing covers the
// whole canvas.
Canvas& HeadlessPlatform::beginOutsidePaint() {
  ++outsidePaints_;
  canvas_.resetDrawingState();
  canvas_.clearClip();
  return canvas_;
}

// The depth never drops below zero, even with an unmatched end.
void HeadlessPlatform::endOutsidePaint() {
  if (outsidePaints_ > 0) --outsidePaints_;
  canvas_.resetDrawingState();
}

// Runs once: it hides every button so press() refuses them, then tells the handler.
void HeadlessPlatform::destroyWindow() {
  if (destroyed_) return;
  destroyed_ = true;
  for (ButtonRecord& b : buttons_) b.visible = false;
  if (handler_) handler_->onDestroy();
}

void HeadlessPlatform::postQuit(int code) {
  quitPosted_ = true;
  quitCode_ = code;
}

// Negative sizes clamp to 0, and the canvas is resized before onSize so the handler lays out
// against the new size.
void HeadlessPlatform::resize(int clientWidth, int clientHeight) {
  clientWidth_ = std::max(clientWidth, 0);
  clientHeight_ = std::max(clientHeight, 0);
  canvas_.resize(clientWidth_, clientHeight_);
  if (handler_ && !destroyed_) handler_->onSize();
}

// The region is swapped out under the lock, so anything invalidated during onPaint waits for the
// next pump. After destroy, the pending region is still discarded but nothing paints. With erase
// set, the clip area is filled with white before onPaint.
bool HeadlessPlatform::pump() {
  std::vector<Rect> region;
  bool erase = false;
  {
    std::lock_guard lock(invalidMutex_);
    region.swap(invalidRegion_);
    erase = invalidErase_;
    invalidErase_ = false;
  }
  if (region.empty() || destroyed_) return false;
  canvas_.resetDrawingState();
  canvas_.setClipRegion(region);
  if (erase) {
    canvas_.eraseClipRegion(kWhite);
  }
  ++paintCount_;
  if (handler_) handler_->onPaint(canvas_);
  canvas_.clearClip();
  canvas_.resetDrawingState();
  return true;
}

// Sends the button's own command id, not its handle; a hidden button or bad handle gives false.
bool HeadlessPlatform::press(int button) {
  if (destroyed_ || button < 0 || size_t(button) >= buttons_.size() || !buttons_[size_t(button)].visible) return false;
  command(buttons_[size_t(button)].id);
  return true;
}

void HeadlessPlatform::command(int id) {
  if (handler_ && !destroyed_) handler_->onCommand(id);
}

void HeadlessPlatform::mouse(const MouseEvent& event) {
  if (handler_ && !destroyed_) handler_->onMouse(event);
}

void HeadlessPlatform::wheel(int delta, int x, int y) {
  if (handler_ && !destroyed_) handler_->onWheel(delta, x, y);
}

void HeadlessPlatform::action(EditorAction action) {
  if (handler_ && !destroyed_) handler_->onAction(action);
}

// Exact, case-sensitive match of key text, first entry in table order winning, so "Ctrl+Y" reaches
// Redo. True means a binding exists, even if no handler is set to receive it.
bool HeadlessPlatform::key(const std::string& keyText) {
  for (const EditorActionInfo& info : editorActions()) {
    for (const std::string& bound : info.keys) {
      if (bound != keyText) continue;
      action(info.action);
      return true;
    }
  }
  return false;
}

void HeadlessPlatform::closeBox() {
  if (handler_ && !destroyed_) handler_->onCloseRequest();
}

void HeadlessPlatform::dropFile(const std::string& path) {
  if (handler_ && !destroyed_) handler_->onDropFile(path);
}

// Scans in handle order, so the lowest visible handle with that caption wins.
int HeadlessPlatform::visibleButton(const std::string& caption) const {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i].visible && buttons_[i].caption == caption) return int(i);
  }
  return -1;
}

}  // namespace vintrel
