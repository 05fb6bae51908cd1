// The render subcommand: paints a map, and what the chosen mode draws over it, exactly as the
// window's map area shows it, through the headless window, and writes the picture as PNG.
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "app/EditorActions.h"
#include "app/BagRuns.h"
#include "app/HeadlessPlatform.h"
#include "app/MainWindow.h"
#include "app/modes/ModeMessages.h"
#include "cli/CliMaps.h"
#include "cli/CliRegistry.h"
#include "grid/GridMap.h"
#include "interop/ImageFiles.h"
#include "interop/MapFileFormats.h"

namespace vintrel::cli {
namespace {

// The map area of a new 1024 x 768 window (client 1008 x 727, one column of buttons).
constexpr int kDefaultWidth = 869;
constexpr int kDefaultHeight = 727;
// Larger pictures are refused: the canvas and the PNG are held in memory whole.
constexpr int kLargestSide = 8192;
constexpr long long kLargestArea = 32LL * 1024 * 1024;
// The font the window lays its buttons out with: button width 17 x 8, row pitch 30.
constexpr int kButtonColumnWidth = 17 * 8 + 3;
constexpr int kButtonRowPitch = 30;

// Mode and panel button ids the renderer presses.
constexpr int MAP_TO_PATH = 50;
constexpr int MAP_TO_RUN = 19;
constexpr int PATH_TO_MAP = 50;
constexpr int PATH_LOAD_PATH = 0;
constexpr int PATH_LOAD_VORONOI = 12;
constexpr int RUN_LOAD_RUN = 0;
constexpr int RUN_TO_MAP = 7;

struct RenderArgs {
  std::string map;
  std::string out;
  std::string size;
  std::string mode = "map";
  std::string voronoi;
  std::string paths;
  std::vector<std::string> runs;
  std::string route;
  std::string topic;              // the trajectory of the bags among the runs
  std::vector<std::string> tf;
};

// "WxH" with both sides from 1 to kLargestSide.
bool parseSize(const std::string& text, int& width, int& height) {
  const size_t cross = text.find('x');
  if (cross == std::string::npos || cross == 0 || cross + 1 >= text.size()) return false;
  const auto side = [](const std::string& digits, int& value) {
    if (digits.empty() || digits.size() > 5) return false;
    for (char c : digits)
      if (c < '0' || c > '9') return false;
    value = std::stoi(digits);
    return value >= 1 && value <= kLargestSide;
  };
  return side(text.substr(0, cross), width) && side(text.substr(cross + 1), height) &&
         static_cast<long long>(width) * height <= kLargestArea;
}

// The headless window with a map area of the requested size and the map loaded and fitted.
class RenderWindow {
 public:
  RenderWindow(int width, int height)
      : platform_(width + buttonColumns(height) * kButtonColumnWidth, height) {
    state_.platform = &platform_;
    window_ = std::make_unique<MainWindow>(state_);
    window_->create();
    platform_.showWindow();
    // The button layout gives this width already; a differing font or layout must not change
    // the picture's size.
    if (state_.mapRect.width() != width || state_.mapRect.height() != height) {
      state_.mapRect = Rect{0, 0, width, height};
      state_.view.setSize(width, height);
    }
  }
  ~RenderWindow() { platform_.destroyWindow(); }
  RenderWindow(const RenderWindow&) = delete;
  RenderWindow& operator=(const RenderWindow&) = delete;

  void showMap(std::unique_ptr<GridMap> map) {
    state_.map = std::move(map);
    state_.view.setMap(state_.map.get());
    state_.mapLoaded = true;
    state_.mapChanged = false;
  }

  // Presses a button by id after scripting the file dialog; false, with the message's text, when
  // the command showed an error.
  bool loadThrough(int id, const std::string& path, std::string& error) {
    return loadThrough([this, id] { platform_.command(id); }, path, error);
  }
  // The same through a menu action (Load Route Graph).
  bool loadThroughAction(EditorAction action, const std::string& path, std::string& error) {
    return loadThrough([this, action] { platform_.action(action); }, path, error);
  }
  bool loadThrough(const std::function<void()>& trigger, const std::string& path,
                   std::string& error) {
    const size_t before = platform_.messages().size();
    platform_.answerFileDialog(path);
    trigger();
    // A file read only in part loads what was read, with a warning; any other message is the
    // load's failure.
    const auto& messages = platform_.messages();
    for (size_t i = before; i < messages.size(); ++i) {
      if (messages[i].caption == kReadWarningCaption) {
        reportWarning(messages[i].text);
        continue;
      }
      error = path + ": " + messages[i].caption + " " + messages[i].text;
      return false;
    }
    return true;
  }

  void command(int id) { platform_.command(id); }
  AppState& state() { return state_; }

  // Paints the whole client area afresh, as a newly shown window would.
  void paint() {
    platform_.invalidateAll(true);
    platform_.pump();
  }

  // The map area's pixels as 8-bit red, green, blue, row 0 at the top.
  std::vector<std::uint8_t> mapAreaPixels(int width, int height) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    const Canvas& canvas = platform_.canvas();
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const Colour c = canvas.pixel(x, y);
        rgb.push_back(c.red);
        rgb.push_back(c.green);
        rgb.push_back(c.blue);
      }
    return rgb;
  }

 private:
  // Button columns the window reserves at this height: room for 23 rows of buttons.
  static int buttonColumns(int height) {
    return static_cast<int>(std::ceil(23.0 * kButtonRowPitch / height));
  }

  HeadlessPlatform platform_;
  AppState state_;
  std::unique_ptr<MainWindow> window_;
};

// The window's file dialogs let no missing file through; here a missing file is an error.
bool overlayFilesExist(const RenderArgs& args, std::string& error) {
  std::vector<std::string> files = args.runs;
  if (!args.voronoi.empty()) files.push_back(args.voronoi);
  if (!args.paths.empty()) files.push_back(args.paths);
  if (!args.route.empty()) files.push_back(args.route);
  for (const std::string& file : files) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(file, ignored) && !isBagPath(file)) {
      error = "cannot open " + file;
      return false;
    }
  }
  return true;
}

// Loads the overlays through the window's own commands and leaves the window in the mode asked.
bool loadOverlays(RenderWindow& window, const RenderArgs& args, std::string& error) {
  if (!args.voronoi.empty() || !args.paths.empty()) {
    window.command(MAP_TO_PATH);
    if (!args.voronoi.empty() && !window.loadThrough(PATH_LOAD_VORONOI, args.voronoi, error))
      return false;
    if (!args.paths.empty() && !window.loadThrough(PATH_LOAD_PATH, args.paths, error)) return false;
    window.command(PATH_TO_MAP);
  }
  if (!args.runs.empty()) {
    window.command(MAP_TO_RUN);
    for (const std::string& run : args.runs)
      if (!window.loadThrough(RUN_LOAD_RUN, run, error)) return false;
    window.command(RUN_TO_MAP);
  }
  if (!args.route.empty() &&
      !window.loadThroughAction(EditorAction::LoadRouteGraph, args.route, error))
    return false;
  if (args.mode == "path") window.command(MAP_TO_PATH);
  if (args.mode == "run") window.command(MAP_TO_RUN);
  return true;
}

// A temporary folder for the TUM files of bags, removed with everything in it.
class BagTumFolder {
 public:
  BagTumFolder() = default;
  ~BagTumFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  BagTumFolder(const BagTumFolder&) = delete;
  BagTumFolder& operator=(const BagTumFolder&) = delete;

  // A new file name in the folder (made on first use); empty when it cannot be made.
  std::string next() {
    if (path_.empty()) {
      std::string base = (std::filesystem::temp_directory_path() / "vintrel-render-XXXXXX").string();
      std::vector<char> name(base.begin(), base.end());
      name.push_back('\0');
      if (!mkdtemp(name.data())) return {};
      path_ = name.data();
    }
    return (std::filesystem::path(path_) / (std::to_string(++count_) + ".tum")).string();
  }

 private:
  std::string path_;
  int count_ = 0;
};

// Replaces a bag named among the runs by a TUM file of its trajectory; reports failures.
bool bagRunAsTum(const RenderArgs& args, BagTumFolder& folder, std::string& run) {
  bags::TrajectoryRequest request;
  request.topic = args.topic;
  if (args.tf.size() == 2) {
    request.parent = args.tf[0];
    request.child = args.tf[1];
  }
  if (request.topic.empty() == request.parent.empty()) {
    reportError(run + " is a bag: name its trajectory with --topic TOPIC or --tf PARENT CHILD");
    return false;
  }
  const std::string tum = folder.next();
  std::string warning, error;
  if (tum.empty()) {
    reportError("cannot make a temporary folder for " + run);
    return false;
  }
  if (!writeBagTrajectory(run, request, tum, warning, error)) {
    reportError(error);
    return false;
  }
  if (!warning.empty()) reportWarning(warning);
  run = tum;
  return true;
}

int render(const RenderArgs& args) {
  int width = kDefaultWidth, height = kDefaultHeight;
  if (!args.size.empty() && !parseSize(args.size, width, height)) {
    reportError("--size takes WIDTHxHEIGHT in pixels, each from 1 to " +
                std::to_string(kLargestSide) + " and at most " + std::to_string(kLargestArea) +
                " pixels in all");
    return kExitBadInput;
  }
  if (!isPngName(args.out)) {
    reportError("the picture is written as PNG: name it with .png");
    return kExitBadInput;
  }
  std::string error;
  if (!overlayFilesExist(args, error)) {
    reportError(error);
    return kExitBadInput;
  }
  // Bags among the runs are loaded as TUM trajectories of their poses, written to a folder of
  // our own that goes with the command.
  RenderArgs loaded = args;
  BagTumFolder folder;
  for (std::string& run : loaded.runs) {
    if (!isBagPath(run)) continue;
    if (!bagRunAsTum(args, folder, run)) return kExitBadInput;
  }
  auto map = std::make_unique<GridMap>(100, 1, 0.5);
  if (!loadInputMap(args.map, *map)) return kExitBadInput;

  RenderWindow window(width, height);
  window.showMap(std::move(map));
  if (!loadOverlays(window, loaded, error)) {
    reportError(error);
    return kExitBadInput;
  }
  window.paint();
  std::string bytes;
  if (!encodeImage(width, height, "RGB", window.mapAreaPixels(width, height), "PNG", bytes, error)) {
    reportError("cannot encode the picture: " + error);
    return kExitFailed;
  }
  if (!writeBytesAtomically(args.out, bytes)) {
    reportError("cannot write " + args.out);
    return kExitFailed;
  }
  return 0;
}

void setupRender(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<RenderArgs>();
  auto* sub = app.add_subcommand(
      "render", "Paint a map as the window's map area shows it, after loading and fitting, as PNG");
  sub->add_option("MAP", args->map, "the map (read as Load Map reads it)")->required();
  sub->add_option("OUT", args->out, "the picture to write (.png)")->required();
  sub->add_option("--size", args->size, "size of the map area, WIDTHxHEIGHT (default 869x727)");
  sub->add_option("--mode", args->mode, "the mode whose overlays are drawn")
      ->check(CLI::IsMember({"map", "path", "run"}));
  sub->add_option("--voronoi", args->voronoi, "a Voronoi graph file to show in path mode");
  sub->add_option("--paths", args->paths, "a path file (.pat) to show in path mode");
  sub->add_option("--runs", args->runs, "robot run files (.run, or TUM trajectories .tum/.txt) to show in run mode");
  sub->add_option("--route", args->route, "a route graph (.geojson) to show in map mode");
  sub->add_option("--topic", args->topic, "the topic of poses of the bags among the runs");
  sub->add_option("--tf", args->tf, "the TF chain PARENT CHILD of the bags among the runs")->expected(2);
  sub->callback([args, &exitCode] { exitCode = render(*args); });
}

const bool registered = registerCommand(&setupRender);

}  // namespace
}  // namespace vintrel::cli
