#include "cli/CliRegistry.h"

#include <iostream>
#include <vector>

namespace vintrel::cli {

namespace {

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

}  // namespace vintrel::cli
