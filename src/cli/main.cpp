/*
 * Builds the vintrel-cli command line from every registered subcommand, parses it, and turns the
 * result into the process status. Each subcommand's callback writes exitCode during parsing. Help
 * and version requests, parse errors and running out of memory are answered here instead. With
 * --strict, a run that succeeded but warned ends with kExitBadInput.
 */
#include <CLI/CLI.hpp>

#include <new>
#include <string>

#include "VintrelVersion.h"
#include "cli/CliRegistry.h"

int main(int argc, char** argv) {
  CLI::App app{"Vintrel batch tool: the map, path, Voronoi and rendering operations of Vintrel"};
  app.require_subcommand(1);
  int exitCode = 0;
  bool strict = false;
  app.add_flag("--strict", strict,
               "exit with status 2 when a file could be read only in part (after a warning)");
  app.set_version_flag("--version", std::string("vintrel-cli ") + vintrel::kVersion);
  // Every subcommand's options on one page.
  app.set_help_all_flag("--help-all", "Print the help of every subcommand and exit");
  // Options not matched by a subcommand pass up to this app, so --strict may follow the
  // subcommand's name.
  app.fallthrough();
  vintrel::cli::setupAll(app, exitCode);
  // A first word that names no subcommand is a mistake of its own, not a missing subcommand.
  for (int i = 1; i < argc; ++i) {
    // Words starting with '-' are skipped; only the first other word is checked against the
    // subcommand names, and the loop ends after it.
    if (argv[i][0] == '-') continue;
    const std::string name = argv[i];
    const auto known = app.get_subcommands([&name](const CLI::App* sub) { return sub->check_name(name); });
    if (known.empty()) {
      vintrel::cli::reportError("unknown subcommand '" + name + "' (vintrel-cli --help lists them)");
      return vintrel::cli::kExitBadInput;
    }
    break;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version);
  } catch (const CLI::ParseError& error) {
    vintrel::cli::reportError(error.what());  // one line, not the usage text
    return vintrel::cli::kExitBadInput;
  } catch (const std::bad_alloc&) {
    vintrel::cli::reportError("out of memory: the command was stopped and no file was written");
    return vintrel::cli::kExitFailed;
  }
  // Strict mode changes only a successful status; a command that already failed keeps its own
  // code.
  if (exitCode == 0 && strict && vintrel::cli::warned())
    return vintrel::cli::kExitBadInput;
  return exitCode;
}
