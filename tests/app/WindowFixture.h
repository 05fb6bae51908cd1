#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/AppState.h"
#include "app/HeadlessPlatform.h"
#include "app/MainWindow.h"

namespace vintrel {

// A main window on the headless platform, created and shown as the program entry does
// (fixed font 8 by 16, client area 1008 by 727 unless a test resizes it).
class WindowFixture : public ::testing::Test {
 protected:
  void open(const std::string& commandLine = "") {
    state.platform = &platform;
    state.commandLinePath = commandLinePathFrom(commandLine);
    window.create();
    platform.showWindow();
  }

  // The button of a panel at a position (0-based layout order).
  const HeadlessPlatform::ButtonRecord& mapButton(int position) { return platform.button(state.mapPanel.at(size_t(position))); }
  const HeadlessPlatform::ButtonRecord& pathButton(int position) { return platform.button(state.pathPanel.at(size_t(position))); }
  const HeadlessPlatform::ButtonRecord& runButton(int position) { return platform.button(state.runPanel.at(size_t(position))); }

  int visibleCount(const std::vector<int>& panel) {
    int count = 0;
    for (int handle : panel) count += platform.button(handle).visible ? 1 : 0;
    return count;
  }

  HeadlessPlatform platform;
  AppState state;
  MainWindow window{withPlatform()};

 private:
  AppState& withPlatform() {
    state.platform = &platform;
    return state;
  }
};

}  // namespace vintrel
