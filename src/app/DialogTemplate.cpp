/*
 * Builds the fixed list of dialog templates once, on first use, and looks a template up by name or
 * a template's control up by id. Small helpers make OK, Cancel, labels, fields and group boxes
 * with fixed sizes. The help boxes are laid out as rows of a label button with its text beside it,
 * each row as high as its text length suggests. The list lives in a function-local static, so
 * pointers returned by findDialogTemplate and item stay valid for the rest of the program.
 * readUnsignedField turns a field's text into an unsigned 32-bit number, stopping at the first
 * character that is not a digit.
 */
#include "app/DialogTemplate.h"

#include <algorithm>
#include <cctype>

namespace vintrel {

namespace {

using Kind = DialogItem::Kind;

// OK carries id 1 and is the default button; Cancel carries id 2. These are the ids DialogHandler
// treats as accept and cancel, and both buttons are 50 by 14 units.
DialogItem ok(int x, int y) { return {Kind::DefaultButton, 1, "OK", x, y, 50, 14, false}; }
DialogItem cancel(int x, int y) { return {Kind::PushButton, 2, "Cancel", x, y, 50, 14, false}; }
// Labels and group boxes get id -1, so DialogTemplate::item never matches them. Fields are 40 by
// 14 units and accept digits only unless the caller passes false.
DialogItem label(const std::string& text, int x, int y, int w, int h) { return {Kind::Label, -1, text, x, y, w, h, false}; }
DialogItem field(int id, int x, int y, bool digitsOnly = true) { return {Kind::Field, id, "", x, y, 40, 14, digitsOnly}; }
DialogItem group(const std::string& text, int x, int y, int w, int h) { return {Kind::GroupBox, -1, text, x, y, w, h, false}; }

// A help entry: the caption of the button it explains and the text beside it (one or two parts).
struct HelpEntry {
  const char* label;
  // Each part becomes its own label, placed directly under the previous part, so long help text
  // can be split where a line should break.
  std::vector<const char*> texts;
};

// Help boxes lay their entries out in rows: a label button, the text to its right. A row is as
// high as its text needs at about `charsPerLine` characters per line of 8 units.
int textHeight(const std::string& text, int charsPerLine) {
  // Rounds the line count up. 90 characters at 40 per line give (90 + 39) / 40 = 3 lines, 24 units
  // high. Empty text still gets one 8-unit line, so no label is ever zero high.
  const int lines = (int(text.size()) + charsPerLine - 1) / charsPerLine;
  return std::max(lines, 1) * 8;
}

// Appends one label button per entry at x, with its text labels to the right, and returns the y
// just below the last row so a caller could place further controls there.
int addHelpRows(std::vector<DialogItem>& items, const std::vector<HelpEntry>& entries, int x, int y,
                int labelWidth, int textWidth) {
  // Reckons about 4 dialog units per character, less two characters of margin. A text width of 205
  // gives 205 / 4 - 2 = 49 characters per line.
  const int charsPerLine = textWidth / 4 - 2;
  for (const HelpEntry& entry : entries) {
    items.push_back({Kind::LabelButton, -1, entry.label, x, y, labelWidth, 14, false});
    // The text parts of a row stack downward from the row's top edge, level with its button.
    int textY = y;
    for (const char* text : entry.texts) {
      const int h = textHeight(text, charsPerLine);
      items.push_back(label(text, x + labelWidth + 5, textY, textWidth, h));
      textY += h;
    }
    // The next row starts at least 16 units lower, which clears the 14-unit button, or 3 units
    // under the text if the text is taller. For example, text ending at y + 40 puts the next row
    // at y + 43.
    y = std::max(y + 16, textY + 3);
  }
  return y;
}

// Centres the 50-unit OK button across the dialog and places it 20 units above the bottom edge. A
// 550-wide box gives x = (550 - 50) / 2 = 250.
DialogItem helpOk(int width, int height) { return ok((width - 50) / 2, height - 20); }

DialogTemplate helpBox() {
  // The box is 550 by 359 units: an intro label across the top, then two columns of seven help
  // rows each.
  DialogTemplate t{"HELP_BOX", "Help Dialog", 550, 359, {}};
  t.items.push_back(label("This program lets you view and edit map files created with the Grid3D and GridMap "
                          "classes. Its functions are explained below.",
                          7, 7, 536, 16));
  // Left column entries; each has a single text part, so every row is one label button and one
  // label.
  const std::vector<HelpEntry> left = {
      {"New Map", {"Create a new Map. You are asked to enter the width and height of the map in tmillimetres, as well as tthe size of each cell, or pixel in millimetres"}},
      {"Load Map", {"Either click the \"Load Map\" button and enter  the path to the file storing the map,or drag the map file over the application.  The map will load fully zoomed out in the main window.Click MORE HELP for info on file formats supported"}},
      {"Save Map", {"Pops up a separate window to accept a path to save the map to. Click MORE HELP for info on file formats supported"}},
      {"Zoom Box", {"A subsection of the map can be zoomed in on  using this button. Click the Zoom Boxbutton, then click twice on the map - the first time for one corner of the subsection of the map, and the second time for the other corner."}},
      {"Reset Zoom", {"Clicking this button zooms the map all the way out."}},
      {"Set Point On", {"Clicking this button turn on the point editing option.  After clicking the button, click anywhere on the map, and the value of that square will be set to whatever is shown in the \"Value To Set\" button."}},
      {"Set Line On", {"Clicking this button turns on the line editing option.  After clicking the button, click on the map and drag the line to be drawn withthe value in the \"Value To Set\" button."}},
  };
  // Right column entries. Correlate Map has two text parts, so its row gets two stacked labels and
  // is taller.
  const std::vector<HelpEntry> right = {
      {"Set Box On", {"Clicking this button turns on the Box Editing option. After clicking the buttion, click and drag a rectangle on the map, and a rectangular box will be drawn between them using the value shown in the \"Value To Set\" button"}},
      {"Set Fill On", {"Clicking this button turns on FILL mode. Click on any point in the map and it and all cells around it within a value set inn the tolerance button are filled with the value in the \"Value To Set\" button"}},
      {"Value To Set", {"Whenever the map is edited, the value shown on this button is used. Each time the button is clicked it adds 0.1 to the value, up to a maximum of 1. The minimum is 0, which it wraps around to"}},
      {"Tolerance", {"Clicking this button increases the tolerance for the FILL mode by 0.1 at a time. It contains values in the range [0,1]"}},
      {"Average Maps", {"Averages another map with the currently loaded map. The maps should ideally have the same origin, height and width, but this is not enforced"}},
      {"Correlate Map", {"Compares the loaded map with another saved map using an image comparision technique called correlation. This",
                         "method works with all maps, regardless of their orientation or translation, but is less accurtate than the MATCHing method.  It gives a value between 0 and 1."}},
      {"Match Map", {"Compares the loaded map with another saved map using a technique called MAP MATCHING. It is quite accurate, but the maps must have the exact same orientation and origin.  It gives a value between 0 and 1."}},
  };
  // Both columns start at y 28, under the intro label that runs from y 7 to y 23. The right column
  // starts at x 278, past the left column's right edge of 7 + 55 + 5 + 205 = 272. The returned
  // bottom is ignored because OK is placed from the dialog's height.
  addHelpRows(t.items, left, 7, 28, 55, 205);
  addHelpRows(t.items, right, 278, 28, 55, 205);
  t.items.push_back(helpOk(t.width, t.height));
  return t;
}

// A plain help box of eleven paragraphs, each its own full-width label.
DialogTemplate usingMapBox() {
  DialogTemplate t{"USING_MAP_BOX", "Creating and Using Maps with Vintrel", 365, 238, {}};
  // Keeping each paragraph separate lets textHeight size every label on its own, so short lines
  // such as the example line stay 8 units high.
  const std::vector<const char*> texts = {
      "Two file formats for maps are supported by Vintrel.  The first is a simple format in which all points are listed as:",
      "X_Cell_Position    Y_Cell_Position    Cell_Value",
      "For example, to say that the cell at the coordinate (50, 100) has a value of 0.6, the file would contain the line ",
      "50    100    0.6",
      "Note that all coordinates are integers, whereas the third number, the cell value, can be a floating point number.  The minimum value of the Cell_Value figure is zero, and the maximum is 1",
      "All cell values <0 will be converted to 0, and all cell values >1 will be converted to 1",
      "For a sample file, simply create a new map in Vintrel and save it with a file extension other than .map, then open it with a text viewer such as notepad",
      "The second file format is specific to the Vintrel application, and its files are not usable by other applications, whereas the first file format is usable by other programs, such as gnuplot.",
      "The second file format has the advantage of storing maps in a more compact form than the first format. ",
      "It is not neccessary to understand the second file format since it is only used within Vintrel. ",
      "If you need your files to be portable to another appllication, save them in the first file format by giving them and extension other than .map",
  };
  // Running y position. Labels are placed top to bottom with no check against the 238-unit height;
  // OK is placed from that height instead.
  int y = 6;
  for (const char* text : texts) {
    // 84 characters per line for a 351-unit label matches the 4-units-per-character estimate: 351
    // / 4 - 2 = 85, rounded down here to 84. Each label is followed by a 2-unit gap.
    const int h = textHeight(text, 84);
    t.items.push_back(label(text, 7, y, 351, h));
    y += h + 2;
  }
  t.items.push_back(helpOk(t.width, t.height));
  return t;
}

// Same row layout as the main help box, but in a single column.
DialogTemplate pathHelpBox() {
  DialogTemplate t{"PATH_HELP_BOX", "Dialog", 418, 284, {}};
  const std::vector<HelpEntry> entries = {
      {"Load Path", {"Loads a path from a .pat file. This includes the start and endpoints of the path, as well as all the waypoints in between. If the path cannot be completed, an error meesage is shown"}},
      {"Save Path", {"Saves a path to a .pat file"}},
      {"Create Path", {"Click this button, then any two points in the map to have a path created from one point to the other. It will try to keep the distance set using the Set Keep Off button from all obstacles."}},
      {"Load Goals", {"Load a path just using the start point and end goal, which will then have a path plotted between them"}},
      {"Save Goals", {"Save all the start and end points of a path"}},
      {"Reset Path", {"Delete all paths"}},
      {"Get Path Length", {"Get the length in mm of all paths in the map"}},
      {"Get Path Validity", {"Get the cost of each path, measured in length, curvature and distance from obstacles"}},
      {"Set Keep Off", {"Set the distance in mm the robot must keep from obstacles. Default is 0"}},
      {"Calc Voronoi", {"Calculate all possible paths in a map.  For a map with more than 100 cells with a value >= 0.5 this can be extremely time consuming, up to days for a large complex map.Use with caution."}},
      {"Load Voronoi", {"Load a previously generated Voronoi graph of all possible paths in a map."}},
      {"Save Voronoi", {"Save a generated Voronoi graph of all possible paths in an environment."}},
  };
  // Wider text (334 units, 334 / 4 - 2 = 81 characters per line) and 65-unit buttons leave room
  // for longer captions such as Get Path Validity.
  addHelpRows(t.items, entries, 7, 7, 65, 334);
  t.items.push_back(helpOk(t.width, t.height));
  return t;
}

DialogTemplate runHelpBox() {
  DialogTemplate t{"ROBOTRUN_HELP_BOX", "Dialog", 418, 284, {}};
  // Two intro labels come first: this one 24 units high at y 7, the next at y 33, which ends at
  // 41.
  t.items.push_back(label("RobotRun mode shows the path a robot took when travelling around an environment. Each run is loaded from a file with the extension .run. Each entry in the .run file is in the format xPosition yPosition angleFacing",
                          7, 7, 404, 24));
  t.items.push_back(label("Multiple runs can be displayed simultaneously - up to 25 at any one time", 7, 33, 404, 8));
  const std::vector<HelpEntry> entries = {
      {"Load RobotRun", {"Load a .run file. A max of 25 runs can be loaded. "}},
      {"Reset RobotRun", {"Unload all robot runs from the application"}},
      {"Show Final", {"Show all runs in their entirety, from start to finish"}},
      {"Animate", {"Show the robots moving. The speed they move and the amount of movement history to display (tail length) are definiable. The default is 50 timesteps per second and show the complete run"}},
      {"Timesteps/sec", {"Set the number of timesteps per second to run the animation at. Default is 50."}},
      {"Tail Length", {"Set the length of a tail to show behind the robot when animating. Default is to show the complete tail."}},
      {"To Map Mode", {"Switch to Map Mode"}},
      {"To Path Mode", {"Switch to Path Mode"}},
  };
  // Rows start at y 48, a few units below the second intro label.
  addHelpRows(t.items, entries, 7, 48, 65, 334);
  t.items.push_back(helpOk(t.width, t.height));
  return t;
}

// Field and check box ids are the ones handlers pass to DialogControl, for example 1012 to 1014
// for the new map's height, width and square size. A template and its handler must use the same
// ids.
std::vector<DialogTemplate> buildTemplates() {
  std::vector<DialogTemplate> all;
  // The three new-map fields sit side by side under their labels, with OK and Cancel along the
  // bottom.
  all.push_back({"NEW_MAP_BOX", "Enter New Map Information", 202, 95,
                 {ok(34, 74), cancel(107, 74),
                  label("Map Height mm", 7, 25, 50, 8), field(1012, 13, 38),
                  label("Map Width mm", 72, 25, 48, 8), field(1013, 76, 39),
                  label("Size of a Square mm", 133, 25, 66, 8), field(1014, 141, 39)}});
  // Single-number boxes share a 186 by 95 layout: OK and Cancel at y 68, one field, and a label
  // whose \n splits it over two lines.
  all.push_back({"KEEP_OFF_DIST_BOX", "Dialog", 186, 95,
                 {ok(35, 68), cancel(99, 68), field(1035, 72, 45),
                  label("Enter distance in mm for the \nrobot to keep from obstacles", 41, 14, 119, 25)}});
  all.push_back({"NUM_TIMESTEPS_BOX", "Dialog", 186, 95,
                 {ok(35, 68), cancel(99, 68), field(1029, 72, 39),
                  label("Enter the number of timesteps\nper second (1 - 1000)", 41, 17, 99, 15)}});
  all.push_back({"TAIL_LENGTH_BOX", "Dialog", 186, 95,
                 {ok(35, 68), cancel(99, 68), field(1034, 73, 49),
                  label("Enter The Number of Timesteps to display when animating the robot run (Its tail length)\nEnter 0 to show the complete tail",
                        41, 13, 126, 32)}});
  // The whole-map changes of the editor: one number each.
  all.push_back({"CROP_MARGIN_BOX", "Crop to Known Area", 186, 95,
                 {ok(35, 68), cancel(99, 68), field(1050, 72, 45),
                  label("Enter the margin in cells to keep\naround the known area (0 - 100000)", 31, 14, 139, 25)}});
  // The pad and turn boxes below reuse the same 186 by 95 layout with their own field ids, 1051
  // and 1052.
  all.push_back({"PAD_CELLS_BOX", "Pad Map", 186, 95,
                 {ok(35, 68), cancel(99, 68), field(1051, 72, 45),
                  label("Enter the number of unknown cells\nto add on every side (0 - 100000)", 31, 14, 139, 25)}});
  all.push_back({"TURN_ANGLE_BOX", "Rotate by Angle", 186, 95,
                 {ok(35, 68), cancel(99, 68), field(1052, 72, 45),
                  label("Enter the angle in degrees to turn\nthe map anticlockwise (1 - 359)", 31, 14, 139, 25)}});
  // These four fields are not digits-only, so any text can be typed. The handler's range checks,
  // after readUnsigned stops at the first non-digit, decide what is accepted.
  all.push_back({"RUN_COLOUR_DLG", "Set Robot Run Colour", 235, 138,
                 {ok(52, 117), cancel(135, 117),
                  label("Robot Run Number", 87, 25, 67, 8), field(1036, 100, 39, false),
                  label("Red", 52, 71, 17, 12), field(1037, 39, 85, false),
                  label("Green", 109, 69, 26, 11), field(1038, 99, 84, false),
                  label("Blue", 173, 70, 17, 12), field(1039, 161, 83, false)}});
  // The path options, with the animation's pace and the Voronoi choice in a column on the right.
  all.push_back({"ASTAR_OPT_BOX", "A-Star Path Planning Options", 409, 126,
                 {ok(71, 103), cancel(136, 103),
                  group("Weights", 7, 7, 134, 90),
                  label("Distance From Goal", 13, 25, 66, 8), field(1040, 93, 23),
                  label("Occupancy Value", 13, 49, 58, 8), field(1041, 93, 44),
                  label("Distance Travelled", 15, 73, 60, 8), field(1042, 93, 68),
                  group("Randomness", 144, 7, 140, 58),
                  label("% Randomness", 147, 24, 50, 8), field(1043, 238, 20),
                  label("% Directed Randomness", 149, 46, 78, 8), field(1047, 237, 42),
                  {Kind::CheckBox, 1045, "Line Smoothing", 150, 78, 65, 10, false},
                  group("Animation", 290, 7, 112, 44),
                  label("Steps per second\n(0: no pause)", 296, 20, 58, 18), field(1048, 356, 22),
                  group("Voronoi", 290, 53, 112, 44),
                  {Kind::CheckBox, 1049, "Unknown is an obstacle", 296, 70, 100, 10, false}}});
  // The map's size (shown) and its frame (edited).
  const auto entry = [](int id, int y) { return DialogItem{Kind::Field, id, "", 92, y, 90, 14, false}; };
  // Label 1101 has an id so its text can be set with writeText. The entry fields are 90 wide and
  // not digits-only, so decimal numbers and a mode word can be typed in them.
  all.push_back({"MAP_INFO_BOX", "Map Info", 200, 218,
                 {label("Size", 7, 9, 30, 8), {Kind::Label, 1101, "", 40, 9, 155, 16, false},
                  label("Cell size (m)", 7, 30, 80, 8), entry(1102, 28),
                  label("Origin x (m)", 7, 48, 80, 8), entry(1103, 46),
                  label("Origin y (m)", 7, 66, 80, 8), entry(1104, 64),
                  label("Yaw (rad)", 7, 84, 80, 8), entry(1105, 82),
                  label("Free threshold", 7, 102, 80, 8), entry(1106, 100),
                  label("Occupied threshold", 7, 120, 80, 8), entry(1107, 118),
                  label("Mode (trinary, scale, raw)", 7, 138, 84, 8), entry(1108, 136),
                  {Kind::CheckBox, 1109, "Negate", 7, 156, 95, 10, false},
                  label("The origin is the world position of the map's\nbottom-left corner, as a ROS .yaml states it", 7, 172, 186, 18),
                  ok(40, 197), cancel(110, 197)}});
  // Same single-number layout as the other small boxes, using field 1063.
  all.push_back({"ZONE_CODE_BOX", "Zone Code", 186, 95,
                 {ok(35, 68), cancel(99, 68), field(1063, 72, 45),
                  label("Enter the code to paint into the mask\n(0 - 100; keepout: 50 and above)", 31, 14, 139, 25)}});
  // Combines a check box with two entry fields. Its explanatory label sits at the top instead of
  // beside a field.
  all.push_back({"SPEED_FILTER_BOX", "Speed Filter", 200, 110,
                 {label("A zone's code c (1 - 100) limits the\nspeed to base + multiplier * c", 7, 7, 186, 18),
                  {Kind::CheckBox, 1060, "In percent of the robot's speed", 7, 30, 150, 10, false},
                  label("Base", 7, 48, 80, 8), entry(1061, 46),
                  label("Multiplier", 7, 66, 80, 8), entry(1062, 64),
                  ok(40, 88), cancel(110, 88)}});
  // Route graphs: the settings of Make Route Graph, and a node's or an edge's properties.
  all.push_back({"ROUTE_MAKE_BOX", "Make Route Graph", 200, 110,
                 {label("Clearance (m)", 7, 12, 80, 8), entry(1201, 10),
                  label("Minimum branch (m)", 7, 30, 80, 8), entry(1202, 28),
                  label("Node spacing (m, 0: none)", 7, 48, 84, 8), entry(1203, 46),
                  {Kind::CheckBox, 1204, "Unknown is an obstacle", 7, 66, 150, 10, false},
                  ok(40, 88), cancel(110, 88)}});
  // Ids only need to be unique within one template, because item searches a single template's
  // items. That is why field 1214 appears both here and in the node box.
  all.push_back({"ROUTE_EDGE_BOX", "Edge Properties", 260, 110,
                 {label("Speed limit (%, empty: none)", 7, 12, 84, 8), entry(1211, 10),
                  label("Cost", 7, 30, 80, 8), entry(1212, 28),
                  {Kind::CheckBox, 1213, "Overridable", 7, 48, 100, 10, false},
                  label("Metadata (key=value; ...)", 7, 66, 84, 8),
                  DialogItem{Kind::Field, 1214, "", 92, 64, 160, 14, false},
                  ok(70, 88), cancel(140, 88)}});
  // A 60-unit-high box with one wide metadata field and the OK and Cancel buttons.
  all.push_back({"ROUTE_NODE_BOX", "Node Properties", 260, 60,
                 {label("Metadata (key=value; ...)", 7, 12, 84, 8),
                  DialogItem{Kind::Field, 1214, "", 92, 10, 160, 14, false},
                  ok(70, 38), cancel(140, 38)}});
  // The trajectories of a bag to load as a run: listed, the best one's number filled in.
  all.push_back({"BAG_SOURCE_BOX", "Trajectory Source", 320, 190,
                 {label("The bag's trajectories (number, source, type, poses, seconds):", 7, 7, 306, 8),
                  {Kind::Label, 1120, "", 7, 19, 306, 110, false},
                  {Kind::Label, 1121, "", 7, 131, 306, 16, false},
                  label("Load number", 7, 152, 60, 8), field(1122, 70, 150),
                  ok(180, 168), cancel(250, 168)}});
  // The help boxes are built by their own functions and appended after the input dialogs. Their
  // names must stay distinct from the others, since findDialogTemplate returns the first name that
  // matches.
  all.push_back(helpBox());
  all.push_back(usingMapBox());
  all.push_back(pathHelpBox());
  all.push_back(runHelpBox());
  return all;
}

}  // namespace

// Returns the first control with this id, or null. Asking for -1 always gives null, so id-less
// labels and group boxes are never returned.
const DialogItem* DialogTemplate::item(int id) const {
  for (const DialogItem& i : items) {
    if (i.id == id && id != -1) return &i;
  }
  return nullptr;
}

const std::vector<DialogTemplate>& dialogTemplates() {
  // The static is built on the first call and kept for the program's life. Every later call
  // returns the same vector, and pointers into it stay valid.
  static const std::vector<DialogTemplate> templates = buildTemplates();
  return templates;
}

// Searches by exact, case-sensitive name and returns null when no template matches.
const DialogTemplate* findDialogTemplate(const std::string& name) {
  for (const DialogTemplate& t : dialogTemplates()) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

bool readUnsignedField(const std::string& text, uint32_t& value) {
  // Zeroing value first means every false return leaves it at 0.
  value = 0;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  uint64_t number = 0;
  size_t digits = 0;
  // The cast to unsigned char keeps std::isdigit defined for characters above 127. Reading stops
  // at the first non-digit, so "12ab" gives 12.
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    number = number * 10 + uint64_t(text[i] - '0');
    // Testing after every digit keeps number within 64 bits, at most 4294967295 * 10 + 9 before
    // the test. "4294967296" fails on its last digit and returns false with value 0.
    if (number > 0xffffffffull) return false;
  }
  // Text that is empty, only blanks, or starts with a letter or sign gives no digits, so the
  // result is false.
  if (digits == 0) return false;
  // Narrowing is lossless here, because the loop already rejected anything above 4294967295.
  value = uint32_t(number);
  return true;
}

}  // namespace vintrel
