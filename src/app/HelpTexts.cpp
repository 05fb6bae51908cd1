/*
 * Builds the Help menu's three Markdown texts. The shortcut table walks editorActions() in order,
 * one row per action, and escapes every "|" so a key or name cannot split the row. The guide is
 * the README compiled into the program, with each developer section filtered out by
 * userSectionsOf. The about text is fixed, apart from the version prepended to its heading.
 */
#include "app/HelpTexts.h"

#include <array>

#include "VintrelVersion.h"
#include "app/EditorActions.h"

namespace vintrel {

// The README as it was when this program was built (written into a source file by the build).
extern const char* const kReadmeMarkdown;

namespace {

// Sections for the people who build and change Vintrel rather than use it.
constexpr std::array<std::string_view, 2> kDeveloperSections = {"Layout", "Benchmarks and fuzzing"};

// Compares whole, case-sensitive headings, so "Layout of maps" is not a developer section.
bool isDeveloperSection(std::string_view heading) {
  for (std::string_view name : kDeveloperSections)
    if (heading == name) return true;
  return false;
}

// A Markdown table cell: a key such as "|" or a name with "|" must not split the row.
std::string cell(const std::string& text) {
  std::string out;
  for (char c : text) {
    // A backslash goes before each pipe, e.g. "a|b" becomes "a\|b"; other characters pass
    // unchanged.
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string userSectionsOf(std::string_view readme) {
  std::string out;
  bool keep = true;
  size_t start = 0;
  // Each pass takes one line together with its newline; a last line without one runs to the end of
  // the text.
  while (start < readme.size()) {
    size_t end = readme.find('\n', start);
    end = end == std::string_view::npos ? readme.size() : end + 1;
    const std::string_view line = readme.substr(start, end - start);
    // Only a level-two heading changes the state: "### " fails the test because its third
    // character is "#", so a subsection follows the section it sits in. Text before the first
    // heading is kept.
    if (line.starts_with("## ")) {
      std::string_view heading = line.substr(3);
      // Trims the line's ending and trailing spaces, so "## Layout \r\n" matches "Layout".
      while (!heading.empty() && (heading.back() == '\n' || heading.back() == '\r' || heading.back() == ' '))
        heading.remove_suffix(1);
      keep = !isDeveloperSection(heading);
    }
    if (keep) out += line;
    start = end;
  }
  return out;
}

std::string keyboardShortcutsText() {
  std::string text =
      "# Keyboard Shortcuts\n\n"
      "The keys of the menu bar's items; the panels' buttons show theirs when the pointer rests on "
      "them.\n\n"
      "| Menu | Item | Keys |\n|---|---|---|\n";
  for (const EditorActionInfo& info : editorActions()) {
    std::string keys;
    // Joins the keys with ", "; an action with no keys gets an empty cell.
    for (const std::string& key : info.keys) keys += (keys.empty() ? "" : ", ") + cell(key);
    text += "| " + cell(info.menu) + " | " + cell(info.text) + " | " + keys + " |\n";
  }
  return text;
}

std::string guideText() { return userSectionsOf(kReadmeMarkdown); }

std::string aboutText() {
  return std::string("# Vintrel ") + kVersion +
         "\n\n"
         "A desktop tool for the occupancy-grid maps of mobile robots: view and edit maps, compare "
         "and average them, plan paths that keep a distance from obstacles, compute the Voronoi "
         "graph of the free space and replay recorded robot runs. `vintrel-cli` runs the same "
         "operations in batch.\n\n"
         "## Licence\n\n"
         "Vintrel is free software under the Apache License, Version 2.0. The full text is in the "
         "file LICENSE of the source, installed in share/doc/vintrel/ (/usr/share/doc/vintrel/ from the package).\n\n"
         "## Sample maps\n\n"
         "The sample map `willow.map` (installed in /usr/share/vintrel/maps/) is the Willow Garage office, 566 x 608 cells of 0.1 m, built "
         "by a robot from laser data. It comes from the TurtleBot navigation package of ROS "
         "(`willow-2010-02-18-0.10.yaml` and `.pgm`), published under the BSD licence. The maps the "
         "tests read (the same office, and grid path-finding benchmark maps of the Moving AI Lab) "
         "are listed with their sources and licences in `tests/data/README.md` of the source.\n";
}

}  // namespace vintrel
