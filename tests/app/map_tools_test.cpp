/*
 * Drives the map panel's tool buttons, mouse and wheel handling on the headless platform and
 * checks the results cell by cell and pixel by pixel. Each test loads a map through the fixture,
 * issues button commands by id, then feeds press, drag, release and wheel events. It reads the
 * outcome from the shared state's tool, changed flag, view bounds and button captions and
 * visibility, and from the platform's message and invalidation logs. On a 100 x 50 map at 8 pixels
 * per cell, column x spans pixels 8x..8x+7 and row y starts at pixel 8(49 - y), so the picture
 * ends at 800 across and 400 down.
 */
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/WindowFixture.h"
#include "app/Panels.h"
#include "grid/Directions.h"

namespace vintrel {
namespace {

// Command ids of the map panel buttons as the platform routes them; the MAP_BUTTON_ constants used
// with caption and visible are positions in the panel instead.
constexpr int ID_ZOOM_BOX = 3;
constexpr int ID_RESET_ZOOM = 4;
constexpr int ID_ZOOM_OUT = 5;
constexpr int ID_SET_POINT = 6;
constexpr int ID_SET_LINE = 7;
constexpr int ID_SET_BOX = 8;
constexpr int ID_SET_FILL = 9;
constexpr int ID_VALUE_TO_SET = 10;
constexpr int ID_TOLERANCE = 11;

class MapTools : public DisplayFixture {
 protected:
  // Copies the whole canvas row by row, so a later copy can be compared for exact pixel equality
  // after a rubber band is removed.
  std::vector<uint32_t> snapshot() {
    const Canvas& canvas = platform.canvas();
    return {canvas.data(), canvas.data() + canvas.width() * canvas.height()};
  }
  // View bounds in cells, both ends inclusive: a reset 100 x 50 map reads 0..99 and 0..49.
  struct Window {
    int minX, maxX, minY, maxY;
    bool operator==(const Window&) const = default;
  };
  Window window() {
    return {state.view.getBound(DIR_WEST), state.view.getBound(DIR_EAST),
            state.view.getBound(DIR_SOUTH), state.view.getBound(DIR_NORTH)};
  }
  // One pixel in from the cell's top-left corner, so the point lies inside the cell rather than on
  // its edge.
  Point pixelOfCell(int x, int y) {
    Rect r;
    state.view.cellRect(x, y, r.left, r.top, r.right, r.bottom);
    return {r.left + 1, r.top + 1};
  }
  // Lets the wheel tests start from a known window.
  void setWindow(const Window& w) {
    state.view.setBound(DIR_WEST, w.minX);
    state.view.setBound(DIR_EAST, w.maxX);
    state.view.setBound(DIR_SOUTH, w.minY);
    state.view.setBound(DIR_NORTH, w.maxY);
  }
};

TEST_F(MapTools, ToolButtonsRefuseWithoutAMap) {
  struct Case {
    int id;
    const char* text;
  };
  const Case cases[] = {{ID_SET_POINT, "No Map Loaded!"}, {ID_SET_LINE, "No Map Loaded!"},
                        {ID_SET_BOX, "No Map Loaded!"},   {ID_SET_FILL, "No Map to Fill!"},
                        {ID_ZOOM_BOX, "No Map Loaded!"},  {ID_ZOOM_OUT, "No Map Loaded!"}};
  for (const Case& c : cases) {
    // Each tool button gives its own message with caption "Error:" and leaves no tool selected.
    platform.command(c.id);
    EXPECT_EQ(lastMessage().text, c.text);
    EXPECT_EQ(lastMessage().caption, "Error:");
    EXPECT_EQ(state.tool, Tool::None);
  }
  const size_t shown = platform.messages().size();
  platform.command(ID_RESET_ZOOM);  // silently nothing
  platform.wheel(120, 10, 10);
  // Neither reset zoom nor the wheel adds a message when there is no map.
  EXPECT_EQ(platform.messages().size(), shown);
}

TEST_F(MapTools, ToolButtonsSwitchAndShowTheirCaptions) {
  loadMap(100, 50, 0.0);
  // A nonzero count shows which switches reset the clicks: the point tool keeps it, the fill tool
  // clears it.
  state.clickCount = 3;
  platform.command(ID_SET_POINT);
  EXPECT_EQ(state.tool, Tool::Point);
  EXPECT_EQ(state.clickCount, 3);  // the point tool leaves the clicks alone
  EXPECT_EQ(caption(MAP_BUTTON_SET_POINT), "Set Point Off");
  // The value button shows with the point tool; tolerance shows only with the fill tool.
  EXPECT_TRUE(visible(MAP_BUTTON_VALUE_TO_SET));
  EXPECT_FALSE(visible(MAP_BUTTON_TOLERANCE));

  platform.command(ID_SET_FILL);  // straight to another tool
  EXPECT_EQ(state.tool, Tool::Fill);
  EXPECT_EQ(state.clickCount, 0);
  EXPECT_EQ(caption(MAP_BUTTON_SET_POINT), "Set Point On");
  EXPECT_EQ(caption(MAP_BUTTON_SET_FILL), "Set Fill Off");
  EXPECT_TRUE(visible(MAP_BUTTON_TOLERANCE));

  platform.command(ID_SET_LINE);
  EXPECT_EQ(caption(MAP_BUTTON_SET_FILL), "Set Fill On");
  EXPECT_EQ(caption(MAP_BUTTON_SET_LINE), "Set Line Off");
  EXPECT_FALSE(visible(MAP_BUTTON_TOLERANCE));
  platform.command(ID_SET_LINE);  // its own button turns it off
  EXPECT_EQ(state.tool, Tool::None);
  EXPECT_EQ(caption(MAP_BUTTON_SET_LINE), "Set Line On");
  // With no tool selected the value button is hidden again.
  EXPECT_FALSE(visible(MAP_BUTTON_VALUE_TO_SET));

  platform.command(ID_SET_BOX);
  EXPECT_EQ(caption(MAP_BUTTON_SET_BOX), "Set Box Off");
  platform.command(ID_ZOOM_BOX);
  EXPECT_EQ(state.tool, Tool::ZoomBox);
  EXPECT_EQ(caption(MAP_BUTTON_SET_BOX), "Set Box On");
}

TEST_F(MapTools, ElevenPressesOfValueToSet) {
  GridMap& map = loadMap(100, 50, 0.0);
  const char* captions[] = {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6",
                            "0.7", "0.8", "0.9", "1.0", "0.0"};
  // Presses 1..10 step through 0.1..1.0 and press 11 wraps to 0.0.
  for (int n = 1; n <= 11; ++n) {
    platform.command(ID_VALUE_TO_SET);
    EXPECT_EQ(caption(MAP_BUTTON_VALUE_TO_SET), std::string("Value To Set=") + captions[n - 1]);
    // The value is exactly the number the caption shows, not a sum of tenths.
    EXPECT_EQ(state.edit.valueToSet, n == 11 ? 0.0 : n / 10.0) << n;
    if (n != 10) continue;
    EXPECT_EQ(state.edit.valueToSet, 1.0);
    platform.command(ID_SET_POINT);
    // Pixel (12, 12) is column 1, row 1 from the top, which is cell (1, 48) of the 50-row map.
    press(12, 12);
    release(12, 12);
    platform.pump();
    EXPECT_EQ(map.get(1, 48), 1.0);
    EXPECT_EQ(pixel(12, 12), grey(100));
    platform.command(ID_SET_POINT);
  }
  EXPECT_EQ(state.edit.valueToSet, 0.0);
  // Tolerance steps on its own: four presses from 0.0 give 0.4.
  for (int n = 0; n < 4; ++n) platform.command(ID_TOLERANCE);
  EXPECT_EQ(caption(MAP_BUTTON_TOLERANCE), "Tolerance=0.4");
}

// Both stepping buttons land on the value their caption shows, press after press and round
// after round; a box drawn with "Value To Set=1.0" writes walls of exactly 1.0.
TEST_F(MapTools, SteppingButtonsLandOnTheirCaptionsValues) {
  GridMap& map = loadMap(100, 50, 0.0);
  struct Button {
    int id;
    int position;
    const char* prefix;
    double MapEditState::*value;
  };
  const Button buttons[] = {{ID_VALUE_TO_SET, MAP_BUTTON_VALUE_TO_SET, "Value To Set=", &MapEditState::valueToSet},
                            {ID_TOLERANCE, MAP_BUTTON_TOLERANCE, "Tolerance=", &MapEditState::tolerance}};
  for (const Button& b : buttons) {
    for (int n = 1; n <= 22; ++n) {
      platform.command(b.id);
      // The cycle has 11 positions, so presses 10 and 21 show 1.0 and presses 11 and 22 wrap to
      // 0.0.
      const int tenths = n % 11;
      const std::string digits = tenths == 10 ? "1.0" : "0." + std::to_string(tenths);
      EXPECT_EQ(caption(b.position), b.prefix + digits) << n;
      EXPECT_EQ(state.edit.*b.value, tenths / 10.0) << b.prefix << n;
    }
  }
  while (caption(MAP_BUTTON_VALUE_TO_SET) != "Value To Set=1.0") platform.command(ID_VALUE_TO_SET);
  platform.command(ID_SET_BOX);
  press(12, 12);
  // The box runs from cell (1, 48) to cell (5, 46), so cell (1, 48) is one of its corners.
  drag(40, 30);
  release(40, 30);
  EXPECT_TRUE(state.mapChanged);
  EXPECT_EQ(map.get(1, 48), 1.0);
}

TEST_F(MapTools, PointToolSetsCellsAndRepaintsThem) {
  GridMap& map = loadMap(100, 50, 0.0);
  state.edit.valueToSet = 1.0;
  platform.command(ID_SET_POINT);
  platform.clearLogs();
  press(20, 10);  // cell (2, 48)
  EXPECT_EQ(map.get(2, 48), 1.0);
  EXPECT_TRUE(state.mapChanged);
  ASSERT_EQ(platform.invalidations().size(), 1u);
  // Exactly the 8 x 8 square of cell (2, 48): pixels 16..23 across and 8..15 down, with exclusive
  // right and bottom.
  EXPECT_EQ(platform.invalidations()[0].rect, (Rect{16, 8, 24, 16}));
  EXPECT_FALSE(platform.invalidations()[0].erase);
  drag(30, 10);  // cell (3, 48)
  EXPECT_EQ(map.get(3, 48), 1.0);
  release(30, 10);
  platform.pump();
  // Corners of the two written cells are black; pixel 32 starts cell 4, which stays grey(0).
  EXPECT_EQ(pixel(16, 8), kBlack);
  EXPECT_EQ(pixel(31, 15), kBlack);
  EXPECT_EQ(pixel(32, 8), grey(0));
  EXPECT_EQ(state.tool, Tool::Point);  // stays on

  // Across cells that already hold the value: no change, no repaint.
  state.mapChanged = false;
  platform.clearLogs();
  press(20, 10);
  drag(25, 12);
  drag(31, 9);
  release(31, 9);
  EXPECT_EQ(platform.invalidations().size(), 1u);  // the press only
  state.mapChanged = false;
  platform.clearLogs();
  // Another move over cell (2, 48), already 1.0, neither flags a change nor repaints.
  drag(22, 14);
  EXPECT_FALSE(state.mapChanged);
  EXPECT_TRUE(platform.invalidations().empty());
  // Outside the picture (below it): ignored without a message.
  press(20, 500);
  EXPECT_TRUE(platform.invalidations().empty());
  EXPECT_TRUE(platform.messages().empty());
  EXPECT_FALSE(state.mapChanged);
}

TEST_F(MapTools, BoxRubberBandIsRemovedExactlyAndTheBoxRepainted) {
  GridMap& map = loadMap(100, 50, 0.0);
  ASSERT_EQ(state.view.scale(), 8);
  state.edit.valueToSet = 1.0;
  platform.command(ID_SET_BOX);
  const std::vector<uint32_t> before = snapshot();
  press(100, 100);
  // While the box is dragged the cursor is kept to the clip rect; release lifts the confinement.
  EXPECT_EQ(platform.cursorConfinement(), state.clipRect);
  drag(120, 110);
  EXPECT_NE(pixel(100, 100), grey(0));  // the band inverts what it covers
  drag(140, 120);
  EXPECT_EQ(pixel(119, 109), grey(0));  // the old band is gone
  EXPECT_NE(pixel(139, 119), grey(0));
  platform.clearLogs();
  release(140, 120);
  EXPECT_FALSE(platform.cursorConfinement().has_value());
  // Nothing has been pumped yet, so matching the snapshot shows the release itself removed the
  // last band exactly.
  EXPECT_EQ(snapshot(), before);
  ASSERT_EQ(platform.invalidations().size(), 1u);
  // Cells 12..17 cover pixels 96..143 across and rows 12..15 from the top (y 37..34) cover 96..127
  // down; the repaint rect takes in that block.
  EXPECT_EQ(platform.invalidations()[0].rect, (Rect{92, 92, 148, 128}));
  EXPECT_FALSE(platform.invalidations()[0].erase);
  // Unlike the point tool, the box tool turns itself off after one box.
  EXPECT_EQ(state.tool, Tool::None);
  EXPECT_TRUE(state.mapChanged);
  EXPECT_EQ(caption(MAP_BUTTON_SET_BOX), "Set Box On");
  // Cells x 12..17, y 37..34 (pixels 100..140 across, 100..120 down).
  for (int x = 11; x <= 18; ++x)
    for (int y = 33; y <= 38; ++y)
      EXPECT_EQ(map.get(x, y), (x >= 12 && x <= 17 && y >= 34 && y <= 37) ? 1.0 : 0.0)
          << x << "," << y;
  platform.pump();
  // Pixel (96, 96) lies in the box's top-left cell and (95, 96) in the unchanged cell west of it.
  EXPECT_EQ(pixel(96, 96), kBlack);
  EXPECT_EQ(pixel(143, 127), kBlack);
  EXPECT_EQ(pixel(95, 96), grey(0));
}

// The rubber bands of the zoom box, the box and the line stand out on every background, the mid
// grey of unknown cells included, and each move removes the band before it exactly.
TEST_F(MapTools, RubberBandsShowOnEveryBackground) {
  struct Band {
    int id;
    int x, y;  // a pixel on the band from (100, 100) to (140, 120)
  };
  const Band bands[] = {{ID_ZOOM_BOX, 120, 100}, {ID_SET_BOX, 100, 110}, {ID_SET_LINE, 120, 110}};
  // Backgrounds from 0.0 to 1.0, the 0.5 grey of unknown cells among them, make each band prove it
  // differs by at least 100 in every channel.
  for (const double fill : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    for (const Band& tool : bands) {
      SCOPED_TRACE(std::to_string(fill) + " tool " + std::to_string(tool.id));
      loadMap(100, 50, fill);
      platform.command(tool.id);
      const std::vector<uint32_t> before = snapshot();
      const Colour background = pixel(tool.x, tool.y);
      press(100, 100);
      drag(130, 115);
      drag(140, 120);
      const Colour band = pixel(tool.x, tool.y);
      for (const auto& [shown, under] : {std::pair{band.red, background.red}, std::pair{band.green, background.green},
                                        std::pair{band.blue, background.blue}})
        EXPECT_GE(std::abs(int(shown) - int(under)), 100) << int(shown) << " over " << int(under);
      // Returning to the press point leaves a band of no size, so only exact removal of the
      // previous band restores the snapshot.
      drag(100, 100);  // back to the anchor: the band is gone, the picture as before
      EXPECT_EQ(snapshot(), before);
      // Zoom box is ended through reset zoom and the other tools by their own button; the tool is
      // then forced to None so the next round starts with none.
      platform.command(tool.id == ID_ZOOM_BOX ? ID_RESET_ZOOM : tool.id);  // the tool off again
      state.tool = Tool::None;
    }
  }
}

TEST_F(MapTools, BoxEndingOutsideThePictureIsRefused) {
  GridMap& map = loadMap(100, 50, 0.0);
  state.edit.valueToSet = 1.0;
  platform.command(ID_SET_BOX);
  const std::vector<uint32_t> before = snapshot();
  // The picture ends at x 800, while the map area goes on beyond it.
  press(700, 300);
  drag(850, 350);  // right of the picture, still in the map area
  release(850, 350);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(lastMessage().text, "Invalid Selection");
  EXPECT_EQ(lastMessage().caption, "Error");
  EXPECT_EQ(state.tool, Tool::None);
  // The refusal writes nothing and turns the tool off.
  EXPECT_FALSE(state.mapChanged);
  EXPECT_EQ(map.get(90, 10), 0.0);
  EXPECT_EQ(caption(MAP_BUTTON_SET_BOX), "Set Box On");
}

TEST_F(MapTools, ZoomBoxZoomsToTheDraggedCells) {
  loadMap(100, 50, 0.0);
  platform.command(ID_ZOOM_BOX);
  EXPECT_EQ(state.tool, Tool::ZoomBox);
  // Press in cell (20, 47), release in cell (10, 39); the window spans the cells between them,
  // whichever order the corners come in.
  press(160, 16);
  drag(80, 80);
  platform.clearLogs();
  release(80, 80);
  EXPECT_EQ(window(), (Window{10, 20, 39, 47}));
  EXPECT_EQ(state.tool, Tool::None);
  ASSERT_EQ(platform.invalidations().size(), 1u);
  EXPECT_EQ(platform.invalidations()[0].rect, state.mapRect);
  // A zoom repaints the whole map area with erasing, unlike the cell edits.
  EXPECT_TRUE(platform.invalidations()[0].erase);

  // A click without a move zooms to the one cell under it.
  platform.command(ID_ZOOM_BOX);
  // After the zoom, pixel (5, 5) lies in the window's north-west cell (10, 47), so the window
  // shrinks to that one cell.
  press(5, 5);
  release(5, 5);
  EXPECT_EQ(window(), (Window{10, 10, 47, 47}));

  platform.command(ID_RESET_ZOOM);
  EXPECT_EQ(window(), (Window{0, 99, 0, 49}));
  platform.command(ID_ZOOM_OUT);
  EXPECT_EQ(window(), (Window{-4, 102, -2, 50}));  // half sides 49 and 24, widened by 10 %
}

TEST_F(MapTools, LineToolWritesTheCellsOfDrawLine) {
  GridMap& map = loadMap(100, 50, 0.0);
  state.edit.valueToSet = 1.0;
  platform.command(ID_SET_LINE);
  const std::vector<uint32_t> before = snapshot();
  press(4, 395);  // cell (0, 0)
  drag(10, 380);
  drag(20, 390);
  drag(28, 390);  // cell (3, 1)
  EXPECT_NE(snapshot(), before);
  platform.clearLogs();
  release(28, 390);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(state.tool, Tool::None);
  EXPECT_TRUE(state.mapChanged);
  GridMap expected(100, 1, 0.5);
  // Positions at 100 units per cell, matching the release cell (3, 1) and the press cell (0, 0).
  expected.drawLine(300, 100, 0, 0, 1.0, 100);  // the release end first
  for (int x = 0; x <= 4; ++x)
    for (int y = 0; y <= 2; ++y)
      EXPECT_EQ(map.get(x, y), expected.get(x, y) == 1.0 ? 1.0 : 0.0) << x << "," << y;
  EXPECT_EQ(map.get(3, 1), 1.0);
  EXPECT_EQ(map.get(2, 0), 1.0);
  EXPECT_EQ(map.get(3, 0), 0.0);
  ASSERT_EQ(platform.invalidations().size(), 1u);
  // The line's result is shown by one whole-window repaint without erasing.
  EXPECT_TRUE(platform.invalidations()[0].whole);
  EXPECT_FALSE(platform.invalidations()[0].erase);
  // The press and release pixels widened by 2: x 4 and 28 give 2..30, y 390 and 395 give 388..397.
  EXPECT_EQ(state.path.dirtyRect, (Rect{2, 388, 30, 397}));
  platform.pump();
  EXPECT_EQ(pixel(24, 384), kBlack);  // cell (3, 1)
  EXPECT_EQ(pixel(24, 392), grey(0)); // cell (3, 0)
}

TEST_F(MapTools, LineWithAnEndOutsideIsRefused) {
  GridMap& map = loadMap(100, 50, 0.0);
  state.edit.valueToSet = 1.0;
  platform.command(ID_SET_LINE);
  press(4, 395);
  // Pixel row 450 is below the picture, which ends at 400.
  drag(4, 450);
  release(4, 450);
  EXPECT_EQ(lastMessage().text, "Invalid Selection");
  EXPECT_EQ(lastMessage().caption, "Error");
  EXPECT_EQ(state.tool, Tool::None);
  EXPECT_EQ(map.get(0, 0), 0.0);
  EXPECT_FALSE(state.mapChanged);
}

TEST_F(MapTools, FillRepaintsUpToTheNorthEdgeOfTheExtent) {
  GridMap& map = loadMap(100, 50, 0.0);
  // The full-height wall bounds the fill to columns 0..49.
  for (int y = 0; y < 50; ++y) map.set(1.0, 50, y);  // a wall down column 50
  platform.command(ID_ZOOM_OUT);  // the extent no longer starts at the top pixel
  state.edit.valueToSet = 0.5;
  platform.command(ID_SET_FILL);
  platform.clearLogs();
  // One press in cell (10, 10) turns the 0.0 region west of the wall into 0.5, and the fill tool
  // then turns off.
  press(pixelOfCell(10, 10).x, pixelOfCell(10, 10).y);
  EXPECT_EQ(map.get(0, 49), 0.5);
  EXPECT_EQ(map.get(49, 0), 0.5);
  EXPECT_EQ(map.get(50, 20), 1.0);
  EXPECT_EQ(map.get(51, 20), 0.0);
  EXPECT_EQ(state.tool, Tool::None);
  EXPECT_TRUE(state.mapChanged);
  // Cells x 0..50 (one more east, where the map goes on), y 0..49.
  Rect topLeft, bottomRight;
  // The repaint rect runs from the top-left corner of cell (0, 49) to the bottom-right corner of
  // cell (50, 0).
  ASSERT_TRUE(state.view.cellRect(0, 49, topLeft.left, topLeft.top, topLeft.right, topLeft.bottom));
  ASSERT_TRUE(state.view.cellRect(50, 0, bottomRight.left, bottomRight.top, bottomRight.right,
                                  bottomRight.bottom));
  ASSERT_EQ(platform.invalidations().size(), 1u);
  EXPECT_EQ(platform.invalidations()[0].rect,
            (Rect{topLeft.left, topLeft.top, bottomRight.right, bottomRight.bottom}));
  // After zooming out, the extent's north edge lies below pixel 0, so the rect starts at the
  // extent, not at the top of the area.
  EXPECT_GT(topLeft.top, 0);
  EXPECT_TRUE(platform.invalidations()[0].erase);
  platform.pump();
  // Once pumped, the filled corner shows grey(50) and the wall cell is black again.
  EXPECT_EQ(pixel(topLeft.left, topLeft.top), grey(50));
  EXPECT_EQ(pixel(bottomRight.left, bottomRight.top), kBlack);  // the wall, redrawn
}

TEST_F(MapTools, FillPressedOutsideStaysOn) {
  loadMap(100, 50, 0.0);
  platform.command(ID_SET_FILL);
  // x 820 is right of the 800-pixel picture; unlike the box and line tools, the fill tool stays
  // selected after this refusal.
  press(820, 10);
  EXPECT_EQ(lastMessage().text, "Invalid Selection");
  EXPECT_EQ(state.tool, Tool::Fill);
  EXPECT_FALSE(state.mapChanged);
}

TEST_F(MapTools, WheelZoomsAboutThePointerWhileTheLargerSideExceeds25) {
  loadMap(100, 50, 0.0);
  // The new ranges are centred on the pointer cell: 11..89 about 50 and 1..49 about 25.
  platform.wheel(240, 404, 196);  // cell (50, 25); w 99 > h 49
  EXPECT_EQ(window(), (Window{11, 89, 1, 49}));
  setWindow({0, 25, 0, 10});
  platform.clearLogs();
  platform.wheel(120, 10, 10);
  EXPECT_EQ(window(), (Window{0, 25, 0, 10}));  // larger side 25: no zoom
  // A refused zoom does not repaint.
  EXPECT_TRUE(platform.invalidations().empty());
  setWindow({0, 10, 0, 26});
  const int s = state.view.scale();
  // Only the height, 26, exceeds 25: it shrinks by 20 to 10..16 about row 13, and the width 0..10
  // stays.
  platform.wheel(120, 5 * s, 13 * s);  // cell (5, 13); h 26 > w 10
  EXPECT_EQ(window(), (Window{0, 10, 10, 16}));
  setWindow({0, 30, 0, 30});
  platform.wheel(120, 0, 0);  // cell (0, 30); both sides lose 20
  // One notch takes each side from 30 to 10 about the pointer cell (0, 30): 0 minus and plus 5
  // across, 30 minus and plus 5 up.
  EXPECT_EQ(window(), (Window{-5, 5, 25, 35}));
  setWindow({0, 100, 0, 100});
  platform.wheel(60, 0, 0);  // less than a notch zooms out
  // Each zoom-out here widens every side by 5 cells whatever the pointer, from 0..100 to -5..105
  // and then to -10..110.
  EXPECT_EQ(window(), (Window{-5, 105, -5, 105}));
  platform.wheel(-120, 0, 0);
  EXPECT_EQ(window(), (Window{-10, 110, -10, 110}));
}

TEST_F(MapTools, SubsampledToolsUseTheBlockUnderThePointer) {
  GridMap& map = loadMap(2000, 2000, 0.5);
  ASSERT_TRUE(state.view.subsampled());
  ASSERT_EQ(state.view.cellsPerPixel(), 3);  // 0.36 pixels per cell: blocks of 3 x 3
  state.edit.valueToSet = 1.0;
  platform.command(ID_SET_POINT);
  press(1, 1);  // block x 3..5, y 1996..1994
  release(1, 1);
  for (int x = 2; x <= 6; ++x)
    for (int y = 1993; y <= 1997; ++y)
      EXPECT_EQ(map.get(x, y), (x >= 3 && x <= 5 && y >= 1994 && y <= 1996) ? 1.0 : 0.5)
          << x << "," << y;
  platform.pump();
  EXPECT_EQ(pixel(1, 1), kBlack);
  // Pixel 2 shows the next block, x 6..8, still unknown.
  EXPECT_EQ(pixel(2, 1), grey(50));
  platform.command(ID_SET_POINT);

  // The line joins the first corners of the blocks under its ends.
  platform.command(ID_SET_LINE);
  // Pixel column 10 is block x 30..32, column 13 block x 39..41, and row 100 the block of y
  // 1699..1697. The line joins corners (30, 1699) and (39, 1699), so only that row of cells is
  // written.
  press(10, 100);
  drag(13, 100);
  release(13, 100);
  for (int x = 30; x <= 39; ++x) EXPECT_EQ(map.get(x, 1699), 1.0) << x;
  EXPECT_EQ(map.get(40, 1699), 0.5);
  EXPECT_EQ(map.get(31, 1698), 0.5);
}

}  // namespace
}  // namespace vintrel
