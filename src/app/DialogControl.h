#pragma once

#include <cstdint>
#include <string>

namespace vintrel {

// What a dialog's handler may do with the open dialog: read and write its number fields,
// show an error owned by the dialog, and end it with a result.
class DialogControl {
 public:
  virtual ~DialogControl() = default;
  // The field read as an unsigned decimal number; false (and 0) when it holds no digits or
  // the number does not fit 32 bits.
  virtual bool readUnsigned(int fieldId, uint32_t& value) = 0;
  virtual void writeInt(int fieldId, int value) = 0;
  // A field's text as typed, and setting it (also the text of a label that has an id).
  virtual std::string readText(int fieldId) = 0;
  virtual void writeText(int fieldId, const std::string& text) = 0;
  // Check boxes: whether one is ticked, and ticking or clearing it.
  virtual bool isChecked(int boxId) = 0;
  virtual void setChecked(int boxId, bool checked) = 0;
  // An OK message box in front of the dialog.
  virtual void showMessage(const std::string& text, const std::string& caption) = 0;
  // Closes the dialog; runDialog returns this result (1 accepted, -1 refused).
  virtual void end(int result) = 0;
};

// The behaviour of one modal dialog: fills its fields when it opens and reacts to its buttons.
// Id 1 is OK, id 2 is Cancel; the Escape key and the close box also arrive as id 2.
class DialogHandler {
 public:
  virtual ~DialogHandler() = default;
  virtual void onOpen(DialogControl& dialog) = 0;
  virtual void onCommand(DialogControl& dialog, int id) = 0;
};

}  // namespace vintrel
