#include <CLI/CLI.hpp>

#include "cli/CliRegistry.h"

int main(int argc, char** argv) {
  CLI::App app{"Vintrel batch tool: the map, path, Voronoi and rendering operations of Vintrel"};
  app.require_subcommand(1);
  int exitCode = 0;
  vintrel::cli::setupAll(app, exitCode);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? 0 : vintrel::cli::kExitBadInput;
  }
  return exitCode;
}
