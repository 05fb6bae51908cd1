#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vintrel {

// One control of a dialog template, placed in dialog units.
struct DialogItem {
  enum class Kind { PushButton, DefaultButton, Label, Field, GroupBox, CheckBox, LabelButton };
  Kind kind = Kind::Label;
  int id = -1;               // -1 for controls without an id
  std::string text;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool digitsOnly = false;   // fields that accept digits only
};

// A dialog as its template describes it: title, size in dialog units and controls.
struct DialogTemplate {
  std::string name;
  std::string title;
  int width = 0;
  int height = 0;
  std::vector<DialogItem> items;

  const DialogItem* item(int id) const;
};

// The template of that name, or null.
const DialogTemplate* findDialogTemplate(const std::string& name);
// Every template, for listings and tests.
const std::vector<DialogTemplate>& dialogTemplates();

// Reads a field's text as an unsigned 32-bit decimal number: leading blanks skipped, digits
// read up to the first other character. False (value 0) with no digits or past 32 bits.
bool readUnsignedField(const std::string& text, uint32_t& value);

}  // namespace vintrel
