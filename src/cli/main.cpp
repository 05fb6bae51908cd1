#include <CLI/CLI.hpp>

#include "cli/CliRegistry.h"

int main(int argc, char** argv) {
  CLI::App app{"Vintrel batch tool: the map, path, Voronoi and rendering operations of Vintrel"};
  app.require_subcommand(1);
  int exitCode = 0;
  vintrel::cli::setupAll(app, exitCode);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    vintrel::cli::reportError(error.what());  // one line, not the usage text
    return vintrel::cli::kExitBadInput;
  }
  return exitCode;
}
