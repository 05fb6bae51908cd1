/*
 * Collects subcommand set-ups registered from static initialisers, runs them against the program,
 * and prints error and warning lines, recording whether a warning was printed.
 */
#include "cli/CliRegistry.h"

#include <iostream>
#include <vector>

namespace vintrel::cli {

namespace {

// A function-local static is built on first use, so registrations from other files' initialisers
// work whatever order those run in.
std::vector<CliSetup>& setups() {
  static std::vector<CliSetup> list;
  return list;
}

}  // namespace

bool registerCommand(CliSetup setup) {
  setups().push_back(setup);
  return true;
}

void setupAll(CLI::App& app, int& exitCode) {
  for (CliSetup setup : setups()) setup(app, exitCode);
}

void reportError(const std::string& line) { std::cerr << "vintrel-cli: " << line << '\n'; }

namespace {
bool warnedFlag = false;
}  // namespace

void reportWarning(const std::string& line) {
  std::cerr << "vintrel-cli: warning: " << line << '\n';
  warnedFlag = true;
}

bool warned() { return warnedFlag; }


}  // namespace vintrel::cli
