#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/Panels.h"
#include "grid/GridMap.h"
#include "runs/RobotRun.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"

namespace vintrel {

// RobotRun-panel command ids.
inline constexpr int RUN_LOAD = 0;
inline constexpr int RUN_RESET = 1;
inline constexpr int RUN_SHOW_FINAL = 2;
inline constexpr int RUN_ANIMATE = 3;
inline constexpr int RUN_TIMESTEPS = 4;
inline constexpr int RUN_TAIL_LENGTH = 5;
inline constexpr int RUN_SET_COLOUR = 6;

// A cell position of a run, in cells; written to files as millimetres (cell x 100 + 50).
struct RunCell {
  int x = 0;
  int y = 0;
};

// The main window on the headless platform in RobotRun mode, with helpers to write run files,
// load them and look at the cells they mark.
class RunFixture : public WindowFixture {
 protected:
  void SetUp() override {
    open();
    platform.pump();
    ASSERT_TRUE(platform.press(platform.visibleButton("To RobotRun Mode")));
    ASSERT_EQ(state.mode, MODE_RUN);
    platform.pump();
  }

  // A run file visiting the cells in order: each position the middle of its cell.
  std::string writeRun(const std::string& name, const std::vector<RunCell>& cells) {
    std::ostringstream text;
    for (const RunCell& c : cells) text << c.x * 100 + (c.x < 0 ? -50 : 50) << ' ' << c.y * 100 + (c.y < 0 ? -50 : 50) << " 9000\n";
    return files.write(name, text.str());
  }

  // Load RobotRun with the file dialog answered by the path.
  void loadRun(const std::string& path) {
    platform.answerFileDialog(path);
    platform.command(RUN_LOAD);
  }

  // A map whose extent is x 0..cols-1, y 0..rows-1, every cell `fill`, attached and fitted but
  // not painted: the run tests paint when they choose.
  GridMap& loadMap(int cols, int rows, double fill) {
    state.map = std::make_unique<GridMap>(100, 1, 0.5);
    for (int x = 0; x < cols; ++x)
      for (int y = 0; y < rows; ++y) state.map->set(fill, x, y);
    state.view.setMap(state.map.get());
    state.mapLoaded = true;
    return *state.map;
  }

  // The pixel rectangle of a cell; fails the test when the cell is not in the window.
  Rect cellRect(int x, int y) {
    Rect r;
    EXPECT_TRUE(state.view.cellRect(x, y, r.left, r.top, r.right, r.bottom)) << x << "," << y;
    return r;
  }
  Colour cellCentre(int x, int y) {
    const Rect r = cellRect(x, y);
    return pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  Colour cellCorner(int x, int y) {
    const Rect r = cellRect(x, y);
    return pixel(r.left, r.top);
  }

  int visibleRunButtons() { return visibleCount(state.runPanel); }

  testing::TempDir files;
};

inline const Colour kRunRed{255, 0, 0};
inline const Colour kRunBlue{0, 0, 255};
inline const Colour kRunGreen{0, 255, 0};

}  // namespace vintrel
