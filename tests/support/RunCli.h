#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace vintrel::testing {

// What one run of vintrel-cli printed and returned.
struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the built vintrel-cli with the arguments (quoted for the shell), capturing its output.
inline CliResult runCli(const std::vector<std::string>& args) {
  TempDir dir;
  std::string command = "'" VINTREL_CLI_PATH "'";
  for (const auto& arg : args) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += " " + quoted + "'";
  }
  command += " >'" + dir.file("out") + "' 2>'" + dir.file("err") + "' </dev/null";
  const int raw = std::system(command.c_str());
  CliResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = TempDir::read(dir.file("out"));
  result.err = TempDir::read(dir.file("err"));
  return result;
}

}  // namespace vintrel::testing
