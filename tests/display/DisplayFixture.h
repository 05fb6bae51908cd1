#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/AppState.h"
#include "app/Colour.h"
#include "app/HeadlessPlatform.h"
#include "app/MainWindow.h"
#include "app/MouseEvent.h"
#include "grid/GridMap.h"

namespace vintrel {

// The main window on the headless platform (client 1008 x 727, so the map area is 869 x 727)
// with helpers to put a map in and to drive the mouse.
class DisplayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    state.platform = &platform;
    window.create();
    platform.showWindow();
    platform.pump();
  }

  // A map whose extent is x 0..cols-1, y 0..rows-1, every cell `fill`, attached and fitted.
  GridMap& loadMap(int cols, int rows, double fill = 0.0) {
    state.map = std::make_unique<GridMap>(100, 1, 0.5);
    if (fill != state.map->defaultValue())
      for (int x = 0; x < cols; ++x)
        for (int y = 0; y < rows; ++y) state.map->set(fill, x, y);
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

  void repaintAll() {
    platform.invalidateAll(true);
    platform.pump();
  }

  void press(int x, int y) { platform.mouse({MouseEvent::Kind::LeftDown, x, y, true}); }
  void drag(int x, int y) { platform.mouse({MouseEvent::Kind::Move, x, y, true}); }
  void release(int x, int y) { platform.mouse({MouseEvent::Kind::LeftUp, x, y, false}); }

  static Colour grey(int index) {
    const auto level = static_cast<uint8_t>(greyLevel(index));
    return {level, level, level};
  }
  Colour pixel(int x, int y) { return platform.canvas().pixel(x, y); }

  const std::string& caption(int position) {
    return platform.button(state.mapPanel.at(static_cast<size_t>(position))).caption;
  }
  bool visible(int position) {
    return platform.button(state.mapPanel.at(static_cast<size_t>(position))).visible;
  }

  // The last message box, or an empty record when none was shown.
  HeadlessPlatform::MessageRecord lastMessage() {
    return platform.messages().empty() ? HeadlessPlatform::MessageRecord{}
                                       : platform.messages().back();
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
