#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/AppState.h"
#include "app/Colour.h"
#include "app/HeadlessPlatform.h"
#include "app/MainWindow.h"
#include "app/MouseEvent.h"
#include "grid/GridMap.h"

namespace vintrel {

// The main window on the headless platform, created and shown as the program entry does (fixed
// font 8 by 16, client area 1008 by 727 so the map area is 869 by 727, unless a test resizes it),
// with helpers to put a map in, drive the mouse and look at buttons, messages and pixels.
class WindowFixture : public ::testing::Test {
 protected:
  void open(const std::string& commandLine = "") {
    state.platform = &platform;
    state.commandLinePath = commandLinePathFrom(commandLine);
    window.create();
    platform.showWindow();
  }

  // A map whose extent is x 0..cols-1, y 0..rows-1, every cell `fill`, attached, fitted and
  // painted; the map counts as unchanged.
  GridMap& loadMap(int cols, int rows, double fill = 0.0) {
    state.map = std::make_unique<GridMap>(100, 1, 0.5);
    if (fill != state.map->defaultValue())
      for (int x = 0; x < cols; ++x)
        for (int y = 0; y < rows; ++y) state.map->set(fill, x, y);
    // A default-valued map still spans the whole box: its corners are written once.
    state.map->set(0.0, 0, 0);
    state.map->set(0.0, cols - 1, rows - 1);
    state.map->set(fill, 0, 0);
    state.map->set(fill, cols - 1, rows - 1);
    state.view.setMap(state.map.get());
    state.mapLoaded = true;
    state.mapChanged = false;
    repaintAll();
    return *state.map;
  }

  void repaintAll(bool erase = true) {
    platform.invalidateAll(erase);
    platform.pump();
  }

  void press(int x, int y) { platform.mouse({MouseEvent::Kind::LeftDown, x, y, true}); }
  void drag(int x, int y) { platform.mouse({MouseEvent::Kind::Move, x, y, true}); }
  void release(int x, int y) { platform.mouse({MouseEvent::Kind::LeftUp, x, y, false}); }

  // The Map Info dialog (Ctrl+I) with some entries typed over, then OK pressed, then (when OK was
  // refused) Cancel.
  void mapInfo(const std::vector<std::pair<int, std::string>>& entries) {
    using Step = HeadlessPlatform::DialogStep;
    HeadlessPlatform::DialogScript script;
    for (const auto& [id, text] : entries) script.push_back({Step::Action::SetField, id, text});
    script.push_back({Step::Action::Press, 1, ""});
    script.push_back({Step::Action::Press, 2, ""});
    platform.answerDialog(script);
    platform.key("Ctrl+I");
  }

  static Colour grey(int index) {
    const auto level = static_cast<uint8_t>(greyLevel(index));
    return {level, level, level};
  }
  Colour pixel(int x, int y) { return platform.canvas().pixel(x, y); }

  // The button of a panel at a position (0-based layout order).
  const HeadlessPlatform::ButtonRecord& mapButton(int position) { return platform.button(state.mapPanel.at(size_t(position))); }
  const HeadlessPlatform::ButtonRecord& pathButton(int position) { return platform.button(state.pathPanel.at(size_t(position))); }
  const HeadlessPlatform::ButtonRecord& runButton(int position) { return platform.button(state.runPanel.at(size_t(position))); }
  const std::string& caption(int position) { return mapButton(position).caption; }
  bool visible(int position) { return mapButton(position).visible; }

  int visibleCount(const std::vector<int>& panel) {
    int count = 0;
    for (int handle : panel) count += platform.button(handle).visible ? 1 : 0;
    return count;
  }

  // The last message box, or an empty record when none was shown.
  HeadlessPlatform::MessageRecord lastMessage() {
    return platform.messages().empty() ? HeadlessPlatform::MessageRecord{} : platform.messages().back();
  }

  HeadlessPlatform platform;
  AppState state;
  MainWindow window{withPlatform()};

 private:
  AppState& withPlatform() {
    state.platform = &platform;
    // Loads and saves show their progress box only when a test asks for it (setting the delay
    // to 0), whatever the speed of the build the tests run in.
    state.fileProgressDelayMs = 3'600'000;
    return state;
  }
};

// The window opened and painted once before each test, in Map mode.
class DisplayFixture : public WindowFixture {
 protected:
  void SetUp() override {
    open();
    platform.pump();
  }
};

}  // namespace vintrel
