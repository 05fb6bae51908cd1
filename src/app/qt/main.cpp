#include <QApplication>

#include <cstdlib>
#include <iostream>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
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
