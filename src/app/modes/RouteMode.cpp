/*
 * Lets the user make, load, save and edit a route graph whose nodes sit in world metres, and draws
 * it over the map area. Every mouse edit follows one order: beginEdit stores a whole copy of the
 * graph on the undo list, the graph is changed, then endEdit marks it changed, re-runs the check
 * (which rebuilds the per-edge failing flags) and repaints. Drawing and picking share one
 * conversion: metres are scaled by 1000 into the map frame's units, those units are divided by 100
 * and set against the view's west and north bounds, and the result is scaled to pixels. Undo and
 * redo move whole graph copies between the two lists; a make, load or close empties both lists.
 */
#include "app/modes/RouteMode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "app/AppState.h"
#include "app/Canvas.h"
#include "app/DialogControl.h"
#include "app/MouseEvent.h"
#include "app/modes/MapMasks.h"
#include "app/modes/ModeMessages.h"
#include "grid/GridMap.h"
#include "route/RouteCheck.h"
#include "route/RouteGeoJson.h"
#include "route/RouteMaker.h"

namespace vintrel {
namespace {

// Title of every message, question and dialog error this file shows.
constexpr const char* kRouteCaption = "Route Graph";
// Once the list holds more than this many copies, the oldest is dropped.
constexpr std::size_t kUndoDepth = 100;
// Compared as a squared distance, so a pick reaches up to 36 squared pixels.
constexpr int kPickPixels = 6;  // how near a click must come to a node or an edge

// Field ids of the route dialogs.
constexpr int kClearanceField = 1201;
constexpr int kMinBranchField = 1202;
constexpr int kSpacingField = 1203;
constexpr int kUnknownBox = 1204;
// 1201-1204 belong to the Make Route Graph dialog; these belong to the node and edge properties
// dialogs.
constexpr int kSpeedField = 1211;
constexpr int kCostField = 1212;
constexpr int kOverridableBox = 1213;
constexpr int kMetadataField = 1214;

// Failing edges are the ones the last recheckRoute flagged; the picked colour marks the first node
// of a pending Connect.
const Colour kEdgeColour{0, 90, 255};
const Colour kFailingColour{230, 0, 0};
const Colour kNodeColour{0, 160, 60};
const Colour kPickedColour{255, 170, 0};

// Load adds mustExist to these options and save adds askBeforeOverwrite.
FileDialogOptions routeFileSpec() {
  FileDialogOptions options;
  options.filters = {{"Route Graphs", "*.geojson"}, {"All", "*.*"}};
  options.defaultExtension = "geojson";
  return options;
}

// A number typed into a field: the whole text, finite, within lowest..highest.
bool readNumber(const std::string& text, double lowest, double highest, double& value) {
  // Spaces and tabs are trimmed at both ends, and a blank field fails. from_chars must consume
  // everything left, so "12x" fails while " 3.5 " reads as 3.5. A leading '+' is not accepted, and
  // "inf" parses but is then rejected by isfinite.
  std::size_t begin = text.find_first_not_of(" \t");
  std::size_t end = text.find_last_not_of(" \t");
  if (begin == std::string::npos) return false;
  const auto [stop, error] = std::from_chars(text.data() + begin, text.data() + end + 1, value);
  return error == std::errc() && stop == text.data() + end + 1 && std::isfinite(value) &&
         value >= lowest && value <= highest;
}

// Ten significant digits, so 0.3 prints as "0.3" and not as its binary expansion. Very small
// values take exponent form, such as "1e-05".
std::string numberText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// Metadata as "key=value; key=value": numbers, true and false as themselves, objects and arrays
// as JSON, anything else as text.
std::string metadataText(const nlohmann::json& metadata) {
  // String values are written without quotes and other values are dumped compactly, with bad UTF-8
  // replaced. For example {"a":1,"b":"x"} becomes "a=1; b=x".
  std::string text;
  for (const auto& [key, value] : metadata.items()) {
    if (!text.empty()) text += "; ";
    text += key + "=" +
            (value.is_string() ? value.get<std::string>()
                               : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  return text;
}

// The result is reset first, so a failure leaves no keys from an earlier parse.
bool parseMetadata(const std::string& text, nlohmann::json& metadata, std::string& error) {
  metadata = nlohmann::json::object();
  std::size_t start = 0;
  // The test is <= so that the text after the last ';' is still read. When stop reaches size(),
  // start becomes size()+1 and the loop ends. Empty text gives one empty item and an empty object.
  while (start <= text.size()) {
    std::size_t stop = text.find(';', start);
    if (stop == std::string::npos) stop = text.size();
    std::string item = text.substr(start, stop - start);
    start = stop + 1;
    const auto trim = [](std::string s) {
      const std::size_t b = s.find_first_not_of(" \t");
      if (b == std::string::npos) return std::string();
      return s.substr(b, s.find_last_not_of(" \t") - b + 1);
    };
    item = trim(item);
    // Empty items are skipped, so "a=1;;b=2" and a trailing ';' are accepted.
    if (item.empty()) continue;
    const std::size_t equals = item.find('=');
    // An item with no '=' or with a blank key, such as "=5", rejects the whole text.
    if (equals == std::string::npos || trim(item.substr(0, equals)).empty()) {
      error = "\"" + item + "\" is not key=value";
      return false;
    }
    const std::string key = trim(item.substr(0, equals));
    const std::string value = trim(item.substr(equals + 1));
    double number = 0.0;
    // Parsed without exceptions: bad JSON comes back discarded rather than throwing. It is used
    // only for values that start with a brace or a bracket.
    nlohmann::json parsed = nlohmann::json::parse(value, nullptr, false);
    // Type is chosen in order: the words true or false become booleans, then numbers, then JSON
    // objects or arrays, and anything else stays text. This means "null" is stored as the text
    // null. A repeated key keeps its last value.
    if (value == "true" || value == "false") {
      metadata[key] = value == "true";
    } else if (readNumber(value, -std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::max(), number)) {
      // Whole numbers below 1e15 in size are stored as integers, so "3" and "3.0" both become 3.
      // "2.5" and "1e20" stay doubles.
      metadata[key] = number == std::floor(number) && std::abs(number) < 1e15
                          ? nlohmann::json(static_cast<long long>(number))
                          : nlohmann::json(number);
    } else if ((value.starts_with("{") || value.starts_with("[")) && !parsed.is_discarded()) {
      metadata[key] = parsed;
    } else {
      metadata[key] = value;
    }
  }
  return true;
}

// World metres and the map area's pixels: the view shows cells, each `ppc` pixels across.
struct PixelMapping {
  // minX and maxY are the view's west and north bounds; ppc is pixels per cell; left and top are
  // the map rectangle's corner.
  double minX = 0.0;
  double maxY = 0.0;
  double ppc = 1.0;
  double left = 0.0;
  double top = 0.0;
};

// Fails when there is no map or the view's scale is zero, so callers draw and pick nothing. When
// the view is subsampled, ppc is a fraction: 4 cells per pixel gives 0.25.
bool pixelMapping(const AppState& state, PixelMapping& mapping) {
  if (!state.map || state.view.scale() == 0) return false;
  mapping.minX = state.view.getBound(DIR_WEST);
  mapping.maxY = state.view.getBound(DIR_NORTH);
  mapping.ppc = state.view.subsampled() ? 1.0 / state.view.cellsPerPixel() : state.view.scale();
  mapping.left = state.mapRect.left;
  mapping.top = state.mapRect.top;
  return true;
}

// For example, with ppc 2 and minX 10, a unit x of 1500 becomes cell 15 and lands (15-10)*2 = 10
// pixels right of the area's left edge. y is mirrored and measured from maxY + 1, because pixel
// rows grow downward.
void worldToPixel(const AppState& state, const PixelMapping& m, double wx, double wy, double& px,
                  double& py) {
  double ux = 0.0, uy = 0.0;
  state.map->frame().worldToUnits(wx * 1000.0, wy * 1000.0, ux, uy);
  px = m.left + (ux / 100.0 - m.minX) * m.ppc;
  py = m.top + (m.maxY + 1.0 - uy / 100.0) * m.ppc;
}

// The exact inverse of worldToPixel, ending back in metres.
void pixelToWorld(const AppState& state, const PixelMapping& m, double px, double py, double& wx,
                  double& wy) {
  const double ux = ((px - m.left) / m.ppc + m.minX) * 100.0;
  const double uy = (m.maxY + 1.0 - (py - m.top) / m.ppc) * 100.0;
  state.map->frame().unitsToWorld(ux, uy, wx, wy);
  wx /= 1000.0;
  wy /= 1000.0;
}

// The node nearest a pixel within kPickPixels, or -1.
int nodeAt(const AppState& state, int px, int py) {
  PixelMapping m;
  if (!pixelMapping(state, m)) return -1;
  int best = -1;
  double bestSq = kPickPixels * kPickPixels;
  const RouteGraph& graph = state.route.graph;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    double x = 0.0, y = 0.0;
    worldToPixel(state, m, graph.nodes[i].x, graph.nodes[i].y, x, y);
    const double dSq = (x - px) * (x - px) + (y - py) * (y - py);
    if (dSq <= bestSq) {
      bestSq = dSq;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// The edge nearest a pixel within kPickPixels, or -1.
int edgeAt(const AppState& state, int px, int py) {
  PixelMapping m;
  if (!pixelMapping(state, m)) return -1;
  const RouteGraph& graph = state.route.graph;
  std::unordered_map<std::uint32_t, std::size_t> index;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) index.emplace(graph.nodes[i].id, i);
  int best = -1;
  double bestSq = kPickPixels * kPickPixels;
  for (std::size_t k = 0; k < graph.edges.size(); ++k) {
    const auto a = index.find(graph.edges[k].start), b = index.find(graph.edges[k].end);
    if (a == index.end() || b == index.end()) continue;
    double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
    worldToPixel(state, m, graph.nodes[a->second].x, graph.nodes[a->second].y, ax, ay);
    worldToPixel(state, m, graph.nodes[b->second].x, graph.nodes[b->second].y, bx, by);
    const double dx = bx - ax, dy = by - ay, lengthSq = dx * dx + dy * dy;
    const double t =
        lengthSq > 0.0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / lengthSq, 0.0, 1.0) : 0.0;
    const double qx = ax + t * dx - px, qy = ay + t * dy - py;
    if (qx * qx + qy * qy <= bestSq) {
      bestSq = qx * qx + qy * qy;
      best = static_cast<int>(k);
    }
  }
  return best;
}

// Before an edit: the graph as it was goes on the undo list; the redo list empties.
void beginEdit(AppState& state) {
  RouteState& route = state.route;
  route.undo.push_back(route.graph);
  if (route.undo.size() > kUndoDepth) route.undo.erase(route.undo.begin());
  route.redo.clear();
}

// Recheck resizes the failing flags to the new edge count before the repaint reads them.
void endEdit(AppState& state) {
  state.route.changed = true;
  recheckRoute(state);
  invalidateMapArea(state, false);
}

// The length is stored in metres rounded to millimetres, so nodes at (0,0) and (3,4) give length
// 5. The reverse edge of a two-way link takes the id after the forward one, has its ends swapped,
// and gets the same metadata.
void addLink(RouteGraph& graph, std::size_t from, std::size_t to, bool bothWays) {
  const RouteNode& a = graph.nodes[from];
  const RouteNode& b = graph.nodes[to];
  nlohmann::json metadata = nlohmann::json::object();
  metadata["length"] = std::round(std::hypot(a.x - b.x, a.y - b.y) * 1000.0) / 1000.0;
  std::uint32_t id = graph.nextId();
  RouteEdge edge;
  edge.id = id++;
  edge.start = a.id;
  edge.end = b.id;
  edge.metadata = metadata;
  graph.edges.push_back(edge);
  if (bothWays) {
    edge.id = id;
    std::swap(edge.start, edge.end);
    graph.edges.push_back(edge);
  }
}

// Asks before edits not saved are lost; true when they may go.
bool mayReplaceGraph(AppState& state) {
  return !routeUnsaved(state) ||
         askYesNo(state, "The route graph holds edits that are not saved. Replace it?",
                  kRouteCaption);
}

// A graph from Make arrives with changed set and no path, so a later close or replace asks first.
// A loaded graph arrives unchanged. Pending drag and connect picks are cleared because their
// indexes belong to the old graph.
void setGraph(AppState& state, RouteGraph graph, const std::string& path, bool changed) {
  RouteState& route = state.route;
  route.graph = std::move(graph);
  route.open = true;
  route.changed = changed;
  route.path = path;
  route.undo.clear();
  route.redo.clear();
  route.dragNode = route.connectFrom = -1;
  recheckRoute(state);
  invalidateMapArea(state, false);
}

// The Make Route Graph dialog's fields.
class MakeRouteHandler : public DialogHandler {
 public:
  // Settings are written back to the RouteState only on OK, and only when all three lengths are
  // valid.
  explicit MakeRouteHandler(RouteState& route) : route_(route) {}
  void onOpen(DialogControl& dialog) override {
    dialog.writeText(kClearanceField, numberText(route_.clearance));
    dialog.writeText(kMinBranchField, numberText(route_.minBranch));
    dialog.writeText(kSpacingField, numberText(route_.spacing));
    dialog.setChecked(kUnknownBox, route_.unknownIsObstacle);
  }
  void onCommand(DialogControl& dialog, int id) override {
    // Button 2 ends the dialog with -1 and then returns at the next test. Any id other than 1 or 2
    // is ignored.
    if (id == 2) dialog.end(-1);
    if (id != 1) return;
    double clearance = 0.0, minBranch = 0.0, spacing = 0.0;
    if (!readNumber(dialog.readText(kClearanceField), 0.0, 1000.0, clearance) ||
        !readNumber(dialog.readText(kMinBranchField), 0.0, 1000.0, minBranch) ||
        !readNumber(dialog.readText(kSpacingField), 0.0, 1000.0, spacing)) {
      dialog.showMessage("Enter lengths in metres between 0 and 1000", kRouteCaption);
      return;
    }
    route_.clearance = clearance;
    route_.minBranch = minBranch;
    route_.spacing = spacing;
    route_.unknownIsObstacle = dialog.isChecked(kUnknownBox);
    dialog.end(1);
  }

 private:
  RouteState& route_;
};

// A node's or an edge's properties: metadata always, speed limit, cost and overridable for edges.
class PropertiesHandler : public DialogHandler {
 public:
  // editProperties passes exactly one of the two pointers. They point into the graph's vectors,
  // which are not resized while the dialog runs.
  PropertiesHandler(RouteNode* node, RouteEdge* edge) : node_(node), edge_(edge) {}
  void onOpen(DialogControl& dialog) override {
    // A copy, so removing speed_limit only affects the text shown. speed_limit gets its own field
    // only when it is a number.
    nlohmann::json metadata = node_ ? node_->metadata : edge_->metadata;
    if (edge_) {
      const auto speed = metadata.find("speed_limit");
      dialog.writeText(kSpeedField, speed != metadata.end() && speed->is_number()
                                        ? numberText(speed->get<double>())
                                        : "");
      metadata.erase("speed_limit");
      dialog.writeText(kCostField, numberText(edge_->cost));
      dialog.setChecked(kOverridableBox, edge_->overridable);
    }
    dialog.writeText(kMetadataField, metadataText(metadata));
  }
  // Every field is checked before anything is written, so a rejected entry leaves the node or edge
  // as it was. When the speed field is blank, no speed_limit is set here, and one typed into the
  // metadata text stays. A filled speed field, such as 50, replaces it with a double.
  void onCommand(DialogControl& dialog, int id) override {
    if (id == 2) dialog.end(-1);
    if (id != 1) return;
    std::string error;
    nlohmann::json metadata;
    if (!parseMetadata(dialog.readText(kMetadataField), metadata, error)) {
      dialog.showMessage("Metadata: " + error, kRouteCaption);
      return;
    }
    if (edge_) {
      const std::string speedText = dialog.readText(kSpeedField);
      double speed = 0.0, cost = 0.0;
      const bool noSpeed = speedText.find_first_not_of(" \t") == std::string::npos;
      if (!noSpeed && !readNumber(speedText, 0.0, 100.0, speed)) {
        dialog.showMessage("Enter a speed limit in percent from 0 to 100, or nothing", kRouteCaption);
        return;
      }
      if (!readNumber(dialog.readText(kCostField), -1e18, 1e18, cost)) {
        dialog.showMessage("Enter the cost as a number", kRouteCaption);
        return;
      }
      if (!noSpeed) metadata["speed_limit"] = speed;
      edge_->cost = cost;
      edge_->overridable = dialog.isChecked(kOverridableBox);
      edge_->metadata = metadata;
    } else {
      node_->metadata = metadata;
    }
    dialog.end(1);
  }

 private:
  RouteNode* node_;
  RouteEdge* edge_;
};

// A node under the pointer wins over an edge. The copy is taken before the dialog because the
// handler writes into the graph in place. Undo and redo are handled by hand, so a cancelled dialog
// leaves both lists untouched.
void editProperties(AppState& state, int px, int py) {
  RouteState& route = state.route;
  const int node = nodeAt(state, px, py);
  const int edge = node < 0 ? edgeAt(state, px, py) : -1;
  if ((node < 0 && edge < 0) || !state.platform) return;
  RouteGraph before = route.graph;
  RouteNode* nodePtr = node >= 0 ? &route.graph.nodes[static_cast<std::size_t>(node)] : nullptr;
  RouteEdge* edgePtr = edge >= 0 ? &route.graph.edges[static_cast<std::size_t>(edge)] : nullptr;
  PropertiesHandler handler(nodePtr, edgePtr);
  if (state.platform->runDialog(node >= 0 ? "ROUTE_NODE_BOX" : "ROUTE_EDGE_BOX", handler) != 1)
    return;
  route.undo.push_back(std::move(before));
  if (route.undo.size() > kUndoDepth) route.undo.erase(route.undo.begin());
  route.redo.clear();
  endEdit(state);
}

// Nodes are tried first. Deleting a node also removes every edge whose start or end carries its
// id.
void deleteAt(AppState& state, int px, int py) {
  RouteGraph& graph = state.route.graph;
  const int node = nodeAt(state, px, py);
  if (node >= 0) {
    beginEdit(state);
    const std::uint32_t id = graph.nodes[static_cast<std::size_t>(node)].id;
    graph.nodes.erase(graph.nodes.begin() + node);
    std::erase_if(graph.edges, [id](const RouteEdge& e) { return e.start == id || e.end == id; });
    endEdit(state);
    return;
  }
  const int edge = edgeAt(state, px, py);
  if (edge < 0) return;
  beginEdit(state);
  // A two-way link is drawn as one line: both its edges go.
  const RouteEdge gone = graph.edges[static_cast<std::size_t>(edge)];
  std::erase_if(graph.edges, [&gone](const RouteEdge& e) {
    return (e.start == gone.start && e.end == gone.end) ||
           (e.start == gone.end && e.end == gone.start);
  });
  endEdit(state);
}

// The line is clipped in parametric form: each axis narrows t0..t1 to the span inside a box 8
// pixels larger than the area. For example, a line from x=-100 to x=100 with the area's left edge
// at 0 gives u0 = (-8+100)/200 = 0.46, so drawing starts at x=-8.
void drawSegment(Canvas& canvas, const Rect& area, double ax, double ay, double bx, double by) {
  // Clipped to the map area (a margin around it) so that far nodes never overflow the pixels.
  const double lowX = area.left - 8.0, highX = area.right + 8.0;
  const double lowY = area.top - 8.0, highY = area.bottom + 8.0;
  double t0 = 0.0, t1 = 1.0;
  const double d[2] = {bx - ax, by - ay};
  const double p[2] = {ax, ay};
  const double lo[2] = {lowX, lowY}, hi[2] = {highX, highY};
  for (int axis = 0; axis < 2; ++axis) {
    // On an axis the line runs parallel to, it is either wholly inside the box or drawn not at
    // all.
    if (d[axis] == 0.0) {
      if (p[axis] < lo[axis] || p[axis] > hi[axis]) return;
      continue;
    }
    double u0 = (lo[axis] - p[axis]) / d[axis], u1 = (hi[axis] - p[axis]) / d[axis];
    if (u0 > u1) std::swap(u0, u1);
    t0 = std::max(t0, u0);
    t1 = std::min(t1, u1);
    if (t0 > t1) return;
  }
  canvas.moveTo(static_cast<int>(std::lround(ax + t0 * d[0])),
                static_cast<int>(std::lround(ay + t0 * d[1])));
  canvas.lineTo(static_cast<int>(std::lround(ax + t1 * d[0])),
                static_cast<int>(std::lround(ay + t1 * d[1])));
}

}  // namespace

// Only in Map mode with no map tool chosen; chooseRouteTool clears the map tool, so the two kinds
// of tool never share the map area's clicks.
bool routeToolActive(const AppState& state) {
  return state.route.open && state.route.tool != RouteTool::None && state.mode == MODE_MAP &&
         state.tool == Tool::None;
}

bool routeUnsaved(const AppState& state) { return state.route.open && state.route.changed; }

// The flags are zeroed and sized to the edges first, so drawing can index them even when there is
// no map or the check fails. One-way problems are never shown in red.
void recheckRoute(AppState& state) {
  RouteState& route = state.route;
  route.failing.assign(route.graph.edges.size(), 0);
  if (!state.map || !route.open) return;
  RouteCheckRules rules;
  rules.clearance = route.clearance;
  rules.unknownIsObstacle = route.unknownIsObstacle;
  rules.keepout = state.masks.keepout.grid.get();
  std::vector<RouteProblem> problems;
  std::string error;
  if (!checkRouteGraph(*state.map, route.graph, rules, problems, error)) return;
  for (const RouteProblem& problem : problems)
    if (problem.edge >= 0 && problem.kind != RouteProblem::Kind::OneWay)
      route.failing[static_cast<std::size_t>(problem.edge)] = 1;
}

// The dialog runs before the replace question. Settings accepted there are kept even if the user
// then declines to replace the graph. A speed mask is passed only when one is loaded.
void makeRouteGraphCommand(AppState& state) {
  if (!state.map || !state.mapLoaded) {
    message(state, "Load a map first: the route graph is made from its free space.", kRouteCaption);
    return;
  }
  if (!state.platform) return;
  MakeRouteHandler handler(state.route);
  if (state.platform->runDialog("ROUTE_MAKE_BOX", handler) != 1) return;
  if (!mayReplaceGraph(state)) return;
  RouteSettings settings;
  settings.clearance = state.route.clearance;
  settings.minBranch = state.route.minBranch;
  settings.spacing = state.route.spacing;
  settings.unknownIsObstacle = state.route.unknownIsObstacle;
  settings.keepout = state.masks.keepout.grid.get();
  if (state.masks.speed.grid) {
    settings.speedMask = state.masks.speed.grid.get();
    const FilterInfo& info = state.masks.speed.info;
    settings.speed = {info.percent, info.base, info.multiplier};
  }
  RouteGraph graph;
  std::string error;
  if (!makeRouteGraph(*state.map, settings, graph, error)) {
    message(state, "Cannot make the route graph: " + error, kRouteCaption);
    return;
  }
  setGraph(state, std::move(graph), "", true);
}

// The file dialog starts at the graph's current path.
void loadRouteGraphCommand(AppState& state) {
  if (!state.platform || !mayReplaceGraph(state)) return;
  std::string name = state.route.path;
  FileDialogOptions options = routeFileSpec();
  options.mustExist = true;
  if (!state.platform->openFileDialog(options, name)) return;
  RouteGraph graph;
  std::string error;
  if (!readRouteGeoJson(name, graph, error)) {
    message(state, "Cannot load the route graph: " + error, kRouteCaption);
    return;
  }
  setGraph(state, std::move(graph), name, false);
}

// The path and the unsaved mark change only after a successful write.
void saveRouteGraphCommand(AppState& state) {
  if (!state.route.open) {
    message(state, "There is no route graph to save: make or load one first.", kRouteCaption);
    return;
  }
  if (!state.platform) return;
  std::string name = state.route.path;
  FileDialogOptions options = routeFileSpec();
  options.askBeforeOverwrite = true;
  if (!state.platform->saveFileDialog(options, name)) return;
  std::string error;
  if (!writeRouteGeoJson(name, state.route.graph, error)) {
    message(state, "Cannot save the route graph: " + error, kRouteCaption);
    return;
  }
  state.route.path = name;
  state.route.changed = false;
}

void closeRouteGraphCommand(AppState& state) {
  if (!state.route.open) return;
  if (routeUnsaved(state) &&
      !askYesNo(state, "The route graph holds edits that are not saved. Close it?", kRouteCaption))
    return;
  // Resets everything, including the tool and the Make settings, which return to their defaults.
  state.route = RouteState{};
  invalidateMapArea(state, false);
}

void chooseRouteTool(AppState& state, RouteTool tool) {
  RouteState& route = state.route;
  if (!route.open) {
    message(state, "Make or load a route graph first.", kRouteCaption);
    return;
  }
  // Choosing the same tool again turns it off. Any pending connect pick or drag is dropped.
  route.tool = route.tool == tool ? RouteTool::None : tool;
  route.connectFrom = route.dragNode = -1;
  if (route.tool != RouteTool::None) state.tool = Tool::None;
  invalidateMapArea(state, false);
}

void routeMouse(AppState& state, const MouseEvent& event) {
  RouteState& route = state.route;
  PixelMapping m;
  if (!pixelMapping(state, m)) return;
  const bool inside = event.x >= state.mapRect.left && event.x < state.mapRect.right &&
                      event.y >= state.mapRect.top && event.y < state.mapRect.bottom;
  // A drag follows the pointer only while it stays inside the map area, and the check waits for
  // the button to be released.
  if (event.kind == MouseEvent::Kind::Move) {
    if (route.tool != RouteTool::MoveNode || route.dragNode < 0 || !inside) return;
    RouteNode& node = route.graph.nodes[static_cast<std::size_t>(route.dragNode)];
    pixelToWorld(state, m, event.x, event.y, node.x, node.y);
    route.dragMoved = true;
    invalidateMapArea(state, false);
    return;
  }
  if (event.kind == MouseEvent::Kind::LeftUp) {
    if (route.tool == RouteTool::MoveNode && route.dragNode >= 0) {
      route.dragNode = -1;
      // beginEdit already stored a copy on the press. A drag that moved ends the edit here, and a
      // plain click removes that copy again.
      if (route.dragMoved) {
        endEdit(state);
      } else {
        route.undo.pop_back();  // a click without a drag changed nothing
      }
    }
    return;
  }
  if (event.kind != MouseEvent::Kind::LeftDown || !inside) return;
  switch (route.tool) {
    case RouteTool::AddNode: {
      beginEdit(state);
      RouteNode node;
      node.id = route.graph.nextId();
      pixelToWorld(state, m, event.x, event.y, node.x, node.y);
      // The new node's coordinates are rounded to a millionth of a metre.
      node.x = std::round(node.x * 1e6) / 1e6;
      node.y = std::round(node.y * 1e6) / 1e6;
      route.graph.nodes.push_back(node);
      endEdit(state);
      return;
    }
    case RouteTool::MoveNode:
      // A copy is stored only when a node is caught. endEdit waits until the button is released.
      route.dragNode = nodeAt(state, event.x, event.y);
      route.dragMoved = false;
      if (route.dragNode >= 0) beginEdit(state);
      return;
    case RouteTool::Delete: deleteAt(state, event.x, event.y); return;
    case RouteTool::Connect:
    case RouteTool::ConnectOneWay: {
      const int node = nodeAt(state, event.x, event.y);
      if (node < 0) return;
      // The first click, or a click on the same node again, picks the node. A click on a second
      // node links from the first to the second, in both directions for Connect and one way for
      // ConnectOneWay.
      if (route.connectFrom < 0 || route.connectFrom == node) {
        route.connectFrom = node;
        invalidateMapArea(state, false);
        return;
      }
      beginEdit(state);
      addLink(route.graph, static_cast<std::size_t>(route.connectFrom),
              static_cast<std::size_t>(node), route.tool == RouteTool::Connect);
      route.connectFrom = -1;
      endEdit(state);
      return;
    }
    case RouteTool::Properties: editProperties(state, event.x, event.y); return;
    case RouteTool::None: return;
  }
}

// Returns true whenever a route tool is chosen, even with nothing to undo, so the map's history is
// left alone. The current graph moves to the redo list.
bool undoInRoute(AppState& state) {
  RouteState& route = state.route;
  if (!route.open || route.tool == RouteTool::None) return false;
  if (!route.undo.empty()) {
    route.redo.push_back(std::move(route.graph));
    route.graph = std::move(route.undo.back());
    route.undo.pop_back();
    route.connectFrom = route.dragNode = -1;
    endEdit(state);
  }
  return true;
}

// Mirrors undoInRoute, with the two lists swapped.
bool redoInRoute(AppState& state) {
  RouteState& route = state.route;
  if (!route.open || route.tool == RouteTool::None) return false;
  if (!route.redo.empty()) {
    route.undo.push_back(std::move(route.graph));
    route.graph = std::move(route.redo.back());
    route.redo.pop_back();
    route.connectFrom = route.dragNode = -1;
    endEdit(state);
  }
  return true;
}

void drawRouteGraph(AppState& state, Canvas& canvas) {
  const RouteState& route = state.route;
  PixelMapping m;
  if (!route.open || !pixelMapping(state, m)) return;
  const RouteGraph& graph = route.graph;
  // Each node is converted to pixels once. Edges then find their ends through the id map.
  std::vector<std::pair<double, double>> pixels(graph.nodes.size());
  std::unordered_map<std::uint32_t, std::size_t> index;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    index.emplace(graph.nodes[i].id, i);
    worldToPixel(state, m, graph.nodes[i].x, graph.nodes[i].y, pixels[i].first, pixels[i].second);
  }
  // Counts directed edges by a key of start id in the high 32 bits and end id in the low bits. An
  // edge whose reverse exists gets no arrow.
  std::unordered_map<std::uint64_t, int> directed;
  const auto key = [](std::uint32_t a, std::uint32_t b) { return (std::uint64_t{a} << 32) | b; };
  for (const RouteEdge& edge : graph.edges) ++directed[key(edge.start, edge.end)];
  const Rect& area = state.mapRect;
  for (std::size_t k = 0; k < graph.edges.size(); ++k) {
    const RouteEdge& edge = graph.edges[k];
    const auto a = index.find(edge.start), b = index.find(edge.end);
    if (a == index.end() || b == index.end()) continue;
    // Checked against the flags' size in case they are shorter than the edge list.
    const bool failing = k < route.failing.size() && route.failing[k] != 0;
    canvas.selectPen(failing ? kFailingColour : kEdgeColour);
    const auto [ax, ay] = pixels[a->second];
    const auto [bx, by] = pixels[b->second];
    drawSegment(canvas, area, ax, ay, bx, by);
    if (directed.count(key(edge.end, edge.start)) != 0) continue;
    // An arrow at the end of a one-way edge.
    const double length = std::hypot(bx - ax, by - ay);
    // Edges shorter than a pixel have no direction to show.
    if (length < 1.0) continue;
    const double ux = (bx - ax) / length, uy = (by - ay) / length;
    // The arrow's tip sits 4 pixels short of the end node. Its two strokes run 8 pixels back along
    // the edge and 4 pixels to each side.
    const double tipX = bx - ux * 4.0, tipY = by - uy * 4.0;
    for (const double side : {-1.0, 1.0})
      drawSegment(canvas, area, tipX, tipY, tipX - ux * 8.0 - side * uy * 4.0,
                  tipY - uy * 8.0 + side * ux * 4.0);
  }
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    const auto [x, y] = pixels[i];
    // Nodes more than 4 pixels outside the area are skipped. The pending Connect node is drawn in
    // the picked colour.
    if (x < area.left - 4 || y < area.top - 4 || x > area.right + 4 || y > area.bottom + 4) continue;
    const Colour colour = static_cast<int>(i) == route.connectFrom ? kPickedColour : kNodeColour;
    canvas.selectPen(colour);
    canvas.selectBrush(colour);
    const int cx = static_cast<int>(std::lround(x)), cy = static_cast<int>(std::lround(y));
    canvas.ellipse(cx - 3, cy - 3, cx + 4, cy + 4);
  }
}

}  // namespace vintrel
