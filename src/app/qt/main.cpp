#include <QApplication>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "VintrelVersion.h"
#include "app/AppState.h"
#include "app/MainWindow.h"
#include "app/qt/QtPlatform.h"

namespace {

// Qt needs a display server unless a platform plugin is named; say how to get one.
bool displayAvailable() {
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
}

// The arguments after the program's name, as the one command line the window reads its map from.
std::string commandLineOf(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

// What --help prints; the manual page is made from it, so it says everything a user needs.
constexpr const char* kUsage =
    "Usage: vintrel [MAP]\n"
    "View and edit the occupancy-grid maps of mobile robots, compare and average maps, plan paths\n"
    "that keep a distance from obstacles, compute the Voronoi graph of the free space and replay\n"
    "recorded robot runs.\n"
    "\n"
    "MAP is opened at the start: a compact .map, a ROS map (.yaml, or a bare .pgm or .png) or a\n"
    "point list. Without it the window starts with an empty map.\n"
    "\n"
    "Options:\n"
    "  --help       print this help and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "The window's Help menu shows the keyboard shortcuts and the guide. vintrel-cli runs the same\n"
    "operations in batch, without a window.\n";

// --help and --version alone on the command line answer at once, even without a display; any
// other command line is the map to open, as it always was.
bool answersInformation(int argc, char** argv) {
  if (argc != 2) return false;
  const std::string_view argument = argv[1];
  if (argument == "--version") {
    std::cout << "vintrel " << vintrel::kVersion << '\n';
    return true;
  }
  if (argument == "--help") {
    std::cout << kUsage;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (answersInformation(argc, argv)) return 0;
  if (!displayAvailable()) {
    std::cerr << "vintrel: no display found (DISPLAY is not set).\n"
              << "Run it under a virtual X server, for example:\n"
              << "  xvfb-run -s '-screen 0 1280x800x24' " << argv[0] << " [MAP]\n";
    return 1;
  }
  const std::string commandLine = commandLineOf(argc, argv);
  QApplication application(argc, argv);
  vintrel::QtPlatform platform;
  vintrel::AppState state;
  state.platform = &platform;
  state.commandLinePath = vintrel::commandLinePathFrom(commandLine);
  vintrel::MainWindow window(state);
  window.create();
  platform.showWindow();
  return application.exec();
}
