/*
 * Tests the Help menu: its keys open the shortcut table, the guide and the About text in a
 * document window of their own, in any mode, without a repaint or a map change. The shortcut table
 * is checked row by row against the editor's action table. The guide must equal the README's user
 * sections, read from the source folder. The filter that drops developer sections is tried on a
 * small handmade README, and the About text on its version line and credits.
 */
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "VintrelVersion.h"
#include "app/EditorActions.h"
#include "app/HelpTexts.h"
#include "app/PanelButtons.h"
#include "support/WindowFixture.h"

namespace vintrel {
namespace {

// Binary mode keeps carriage returns, so the comparison sees the file as it is; an unreadable path
// gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The "## " headings of a Markdown text, in order.
std::vector<std::string> headingsOf(const std::string& markdown) {
  std::vector<std::string> headings;
  std::istringstream lines(markdown);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("## ")) headings.push_back(line.substr(3));
  return headings;
}

class HelpMenuTest : public WindowFixture {};

// The Help menu's keys open their texts in a window of their own, in any mode, and touch nothing.
TEST_F(HelpMenuTest, KeysOpenTheirDocuments) {
  open();
  loadMap(20, 10);
  // The paint count is taken first, so the later check shows that opening documents repaints
  // nothing in the main window.
  const int paints = platform.paintCount();
  struct Case {
    std::string key;
    std::string caption;
  };
  const std::vector<Case> cases = {
      {"Shift+F1", "Keyboard Shortcuts"}, {"F1", "Vintrel Guide"}, {"Ctrl+F1", "About Vintrel"}};
  for (const Case& c : cases) {
    platform.clearLogs();
    ASSERT_TRUE(platform.key(c.key)) << c.key;
    ASSERT_EQ(platform.documents().size(), 1u) << c.key;
    EXPECT_EQ(platform.documents()[0].caption, c.caption);
    EXPECT_FALSE(platform.documents()[0].markdown.empty());
    EXPECT_TRUE(platform.messages().empty());
  }
  platform.pump();
  EXPECT_EQ(platform.paintCount(), paints);
  EXPECT_FALSE(state.mapChanged);

  // In Path mode too (the panels' mode buttons switch modes; the menu stays).
  platform.command(int(MapButton::ToPathMode));
  ASSERT_EQ(state.mode, MODE_PATH);
  platform.clearLogs();
  platform.action(EditorAction::Guide);
  EXPECT_EQ(platform.documents().size(), 1u);
}

// The key table has one row per entry of the action table, in its order, with all its keys.
TEST_F(HelpMenuTest, ShortcutTableFollowsTheActionTable) {
  const std::string text = keyboardShortcutsText();
  std::vector<std::string> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("| ") && !line.starts_with("| Menu |")) rows.push_back(line);
  ASSERT_EQ(rows.size(), editorActions().size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const EditorActionInfo& info = editorActions()[i];
    std::string keys;
    // Keys are joined with ", " in the action table's order, as in the Redo row checked below.
    for (const std::string& key : info.keys) keys += (keys.empty() ? "" : ", ") + key;
    EXPECT_EQ(rows[i], "| " + info.menu + " | " + info.text + " | " + keys + " |");
  }
  EXPECT_NE(text.find("| Edit | Redo | Ctrl+Shift+Z, Ctrl+Y |"), std::string::npos);
  EXPECT_NE(text.find("| Help | Guide | F1 |"), std::string::npos);
}

// The guide is the README of the source the program was built from, less the developers' sections.
TEST_F(HelpMenuTest, GuideIsTheReadmesUserSections) {
  const std::string readme = readFile(std::string(VINTREL_SOURCE_DIR) + "/README.md");
  ASSERT_FALSE(readme.empty());
  const std::string guide = guideText();
  EXPECT_EQ(guide, userSectionsOf(readme));
  const std::vector<std::string> shown = headingsOf(guide);
  for (const char* heading : {"Sample map", "Undo and redo", "Menus, keys and the status bar",
                              "Hostile files and crash-safe saves", "Install"})
    EXPECT_NE(std::find(shown.begin(), shown.end(), heading), shown.end()) << heading;
  for (const char* heading : {"Layout", "Benchmarks and fuzzing"})
    EXPECT_EQ(std::find(shown.begin(), shown.end(), heading), shown.end()) << heading;
  EXPECT_TRUE(guide.starts_with("# Vintrel\n"));
}

TEST_F(HelpMenuTest, UserSectionsLeaveOutWholeDeveloperSections) {
  // A section is dropped with its subsections up to the next "## " heading, only when the heading
  // text matches exactly; "Layouts of maps" stays and the heading ending in "\r" is still dropped.
  const std::string readme =
      "# Tool\nintro\n"
      "## Use\nuse text\n"
      "## Layout\nsrc/ tree\n### Deeper\nmore tree\n"
      "## Layouts of maps\nkept: only exact names go\n"
      "## Benchmarks and fuzzing\r\nnumbers\n"
      "## Last\nend";
  // The kept text ends as the input does, with no newline added after "end".
  EXPECT_EQ(userSectionsOf(readme),
            "# Tool\nintro\n## Use\nuse text\n## Layouts of maps\nkept: only exact names go\n## Last\nend");
  EXPECT_EQ(userSectionsOf(""), "");
  // A README made only of a developer section yields nothing.
  EXPECT_EQ(userSectionsOf("## Layout\nonly this"), "");
}

TEST_F(HelpMenuTest, AboutGivesVersionLicenceAndTheSampleMapsSource) {
  const std::string about = aboutText();
  // The title line carries the build's version, which must contain a dot.
  EXPECT_TRUE(about.starts_with(std::string("# Vintrel ") + kVersion + "\n"));
  EXPECT_NE(std::string(kVersion).find('.'), std::string::npos);
  // The licence name and the sample map's credits must each appear somewhere in the text.
  for (const char* part : {"Apache License, Version 2.0", "Willow Garage", "TurtleBot", "BSD licence", "Moving AI"})
    EXPECT_NE(about.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace vintrel
