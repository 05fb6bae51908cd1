#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/EditorActions.h"
#include "app/Panels.h"
#include "app/modes/MapMasks.h"
#include "grid/Directions.h"
#include "grid/GridMap.h"
#include "grid/MapTransforms.h"
#include "interop/FilterMask.h"
#include "interop/RosMap.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"

namespace vintrel {
namespace {

using Step = HeadlessPlatform::DialogStep;
Step type(int id, const std::string& text) { return {Step::Action::SetField, id, text}; }
const Step kOk{Step::Action::Press, 1, ""};

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class MapMasks : public DisplayFixture {
 protected:
  // A 40 x 30 map of 0.05 m cells at origin (-2, 3): a free room (x 4..29, y 5..19) walled round,
  // unknown outside.
  void loadFramedMap() {
    GridMap& map = loadMap(40, 30, 0.5);
    MapFrame frame;
    frame.resolution = 0.05;
    frame.originX = -2.0;
    frame.originY = 3.0;
    map.setFrame(frame);
    for (int y = 4; y <= 20; ++y)
      for (int x = 3; x <= 30; ++x) map.set(x == 3 || x == 30 || y == 4 || y == 20 ? 1.0 : 0.0, x, y);
    state.view.setMap(state.map.get());
    repaintAll();
  }

  Point centre(int x, int y) {
    Rect r;
    EXPECT_TRUE(state.view.cellRect(x, y, r.left, r.top, r.right, r.bottom));
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  // Drags a box from one cell to another with the Set Box tool, writing the value.
  void box(int x0, int y0, int x1, int y1, double value) {
    state.edit.valueToSet = value;
    platform.action(EditorAction::SetBox);
    platform.pump();
    const Point a = centre(x0, y0), b = centre(x1, y1);
    press(a.x, a.y);
    drag(b.x, b.y);
    release(b.x, b.y);
    platform.pump();
  }

  void point(int x, int y, double value) {
    state.edit.valueToSet = value;
    platform.action(EditorAction::SetPoint);
    const Point p = centre(x, y);
    press(p.x, p.y);
    release(p.x, p.y);
    platform.action(EditorAction::SetPoint);
    platform.pump();
  }

  double keepout(int x, int y) { return state.masks.keepout.grid->get(x, y); }
  double speed(int x, int y) { return state.masks.speed.grid->get(x, y); }

  testing::TempDir dir;
};

// The tools write the painted mask and leave the map as it was; both masks are saved in the
// map's frame and read back with the same codes.
TEST_F(MapMasks, ZonesArePaintedIntoTheMasksAndSavedInTheMapsFrame) {
  loadFramedMap();
  std::vector<double> before;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) before.push_back(state.map->get(x, y));
  platform.action(EditorAction::PaintKeepout);
  box(6, 7, 9, 9, 1.0);
  platform.action(EditorAction::PaintSpeed);
  box(20, 10, 25, 14, 0.3);
  // Any whole code through the Zone Code dialog: 25 % in one corner of the speed zone.
  platform.answerDialog({type(1063, "25"), kOk});
  platform.action(EditorAction::ZoneCode);
  EXPECT_EQ(caption(MAP_BUTTON_VALUE_TO_SET), "Value To Set=0.25");
  point(25, 14, state.edit.valueToSet);

  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      ASSERT_EQ(state.map->get(x, y), before[static_cast<size_t>(y * 40 + x)]) << x << ", " << y;
      const bool inKeepout = x >= 6 && x <= 9 && y >= 7 && y <= 9;
      const bool inSpeed = x >= 20 && x <= 25 && y >= 10 && y <= 14;
      ASSERT_EQ(keepout(x, y), inKeepout ? 1.0 : 0.0) << x << ", " << y;
      ASSERT_EQ(maskCode(speed(x, y)), x == 25 && y == 14 ? 25 : inSpeed ? 30 : 0) << x << ", " << y;
    }
  EXPECT_FALSE(state.mapChanged);
  EXPECT_TRUE(masksUnsaved(state));

  const std::string speedPath = dir.file("speed.yaml");
  platform.answerDialog({type(1061, "0"), type(1062, "1"), kOk});
  platform.answerFileDialog(speedPath);
  platform.action(EditorAction::SaveMask);
  platform.action(EditorAction::PaintKeepout);
  const std::string keepoutPath = dir.file("keepout.yaml");
  platform.answerFileDialog(keepoutPath);
  platform.action(EditorAction::SaveMask);
  EXPECT_FALSE(masksUnsaved(state));

  // Each file lines up with the map: read against it, nothing differs, and the codes come back.
  GridMap readKeepout, readSpeed;
  FilterInfo keepoutInfo{MaskKind::Keepout}, speedInfo{MaskKind::Speed};
  std::string error;
  ASSERT_TRUE(readFilterMask(keepoutPath, *state.map, MaskKind::Keepout, readKeepout, keepoutInfo, error)) << error;
  ASSERT_TRUE(readFilterMask(speedPath, *state.map, MaskKind::Speed, readSpeed, speedInfo, error)) << error;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      ASSERT_EQ(readKeepout.get(x, y), keepout(x, y)) << x << ", " << y;
      ASSERT_EQ(maskCode(readSpeed.get(x, y)), maskCode(speed(x, y))) << x << ", " << y;
    }
  EXPECT_TRUE(speedInfo.percent);
  EXPECT_EQ(speedInfo.multiplier, 1.0);
  GridMap asRos;
  std::string warning;
  ASSERT_TRUE(readRosMap(keepoutPath, asRos, error, warning)) << error;
  // The mask's south-west corner lies where the map's does: (-2, 3) m.
  double wx = 0.0, wy = 0.0;
  asRos.frame().unitsToWorld(asRos.extent(DIR_WEST) * 100.0, asRos.extent(DIR_SOUTH) * 100.0, wx, wy);
  EXPECT_NEAR(wx, -2000.0, 1e-6);
  EXPECT_NEAR(wy, 3000.0, 1e-6);
  EXPECT_DOUBLE_EQ(asRos.frame().resolution, 0.05);
  EXPECT_NE(readText(dir.file("speed.filter.yaml")).find("type: 1"), std::string::npos);

  // Saved: nothing to ask at exit.
  platform.action(EditorAction::Exit);
  EXPECT_TRUE(platform.destroyed());
}

// A box drawn past the map's edge (zoomed out) is saved cut to the map's extent, and still fits.
TEST_F(MapMasks, AZoneDrawnPastTheMapsEdgeIsSavedCutToTheMap) {
  loadFramedMap();
  platform.action(EditorAction::ZoomOut);
  platform.action(EditorAction::ZoomOut);
  platform.pump();
  ASSERT_LT(state.view.getBound(DIR_WEST), -1);
  platform.action(EditorAction::PaintKeepout);
  box(-1, 10, 2, 12, 1.0);
  ASSERT_EQ(keepout(-1, 11), 1.0);  // the mask grew past the map in memory
  const std::string path = dir.file("edge.yaml");
  platform.answerFileDialog(path);
  platform.action(EditorAction::SaveMask);
  GridMap read;
  FilterInfo info{MaskKind::Keepout};
  std::string error;
  ASSERT_TRUE(readFilterMask(path, *state.map, MaskKind::Keepout, read, info, error)) << error;
  EXPECT_EQ(read.get(0, 11), 1.0);
  EXPECT_EQ(read.get(2, 12), 1.0);
  EXPECT_EQ(read.get(3, 12), 0.0);
}

// Undo and Redo walk the history of what is painted; a fill on a mask covers the map's room.
TEST_F(MapMasks, UndoWalksThePaintedLayerAndAFillOnAMaskCoversTheRoom) {
  loadFramedMap();
  point(10, 10, 1.0);
  ASSERT_EQ(state.map->get(10, 10), 1.0);
  platform.action(EditorAction::PaintSpeed);
  state.edit.valueToSet = 0.5;
  platform.action(EditorAction::SetFill);
  const Point inRoom = centre(15, 15);
  press(inRoom.x, inRoom.y);
  release(inRoom.x, inRoom.y);
  // The room's free cells (the fill's tolerance 0 stops at the walls and the new map point).
  EXPECT_EQ(maskCode(speed(15, 15)), 50);
  EXPECT_EQ(maskCode(speed(29, 19)), 50);
  EXPECT_EQ(maskCode(speed(10, 10)), 0);
  EXPECT_EQ(maskCode(speed(3, 10)), 0);
  EXPECT_EQ(maskCode(speed(35, 25)), 0);

  platform.action(EditorAction::Undo);
  EXPECT_EQ(maskCode(speed(15, 15)), 0);
  EXPECT_EQ(state.map->get(10, 10), 1.0);
  EXPECT_FALSE(masksUnsaved(state));
  platform.action(EditorAction::Redo);
  EXPECT_EQ(maskCode(speed(15, 15)), 50);

  platform.action(EditorAction::PaintMap);
  platform.action(EditorAction::Undo);
  EXPECT_EQ(state.map->get(10, 10), 0.0);
  EXPECT_EQ(maskCode(speed(15, 15)), 50);
  EXPECT_FALSE(state.mapChanged);

  // The speed mask's zone is unsaved: exit asks, and No keeps the window.
  platform.answerMessageBox(false);
  platform.action(EditorAction::Exit);
  EXPECT_EQ(lastMessage().caption, "Exit Without Saving?");
  EXPECT_FALSE(platform.destroyed());
}

// Zones show as translucent colour over the map while the masks are open, and go with them.
TEST_F(MapMasks, ZonesShowOverTheMapUntilTheMasksClose) {
  loadFramedMap();
  const Point cell = centre(8, 8);
  const Colour free = pixel(cell.x, cell.y);
  platform.action(EditorAction::PaintKeepout);
  box(6, 7, 9, 9, 1.0);
  const Colour zone = pixel(cell.x, cell.y);
  EXPECT_GT(zone.red, zone.green + 60);
  EXPECT_LT(zone.green, free.green);
  const Point outside = centre(15, 15);
  EXPECT_EQ(pixel(outside.x, outside.y), free);
  EXPECT_NE(platform.statusText().find("Painting the keepout mask, code"), std::string::npos);

  platform.answerMessageBox(true);
  platform.action(EditorAction::CloseMasks);
  platform.pump();
  EXPECT_FALSE(masksOpen(state));
  EXPECT_EQ(pixel(cell.x, cell.y), free);
}

// A mask that does not fit the map is refused naming what differs; while masks are open the map
// keeps its size (crop, pad and turns, and undoing one, wait).
TEST_F(MapMasks, AMaskOfAnotherFrameIsRefusedAndTheMapKeepsItsSizeWhileMasksAreOpen) {
  loadFramedMap();
  std::string error;
  GridMap other;
  ASSERT_TRUE(cropToBox(*state.map, *extentBox(*state.map), other, error)) << error;
  MapFrame frame = other.frame();
  frame.resolution = 0.1;
  other.setFrame(frame);
  GridMap mask;
  ASSERT_TRUE(makeMaskFor(other, mask, error)) << error;
  const std::string path = dir.file("coarse.yaml");
  ASSERT_TRUE(writeFilterMask(path, mask, FilterInfo{MaskKind::Keepout}, error)) << error;

  platform.answerDialog({type(1050, "0"), kOk});
  platform.action(EditorAction::CropToKnownArea);  // a whole-map step before the masks open
  const int east = state.map->extent(DIR_EAST);
  platform.action(EditorAction::PaintKeepout);
  box(6, 7, 9, 9, 1.0);
  platform.answerMessageBox(true);  // replace the unsaved zones
  platform.answerFileDialog(path);
  platform.action(EditorAction::LoadMask);
  EXPECT_EQ(lastMessage().caption, "Mask");
  EXPECT_NE(lastMessage().text.find("does not fit the map: its resolution is 0.1"), std::string::npos)
      << lastMessage().text;
  EXPECT_EQ(keepout(7, 8), 1.0);  // the mask as it was

  platform.action(EditorAction::TurnClockwise);
  EXPECT_EQ(lastMessage().text, kCloseMasksFirst);
  platform.action(EditorAction::PaintMap);
  platform.action(EditorAction::Undo);
  EXPECT_EQ(lastMessage().text, kCloseMasksFirst);
  EXPECT_EQ(state.map->extent(DIR_EAST), east);
}

}  // namespace
}  // namespace vintrel
