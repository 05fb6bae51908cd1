#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace vintrel::cli {

// Adds one subcommand (or a few) to the program; it sets exitCode from its callback.
using CliSetup = void (*)(CLI::App& app, int& exitCode);

// Registers a subcommand's set-up; called from a static initialiser in the subcommand's file:
//   const bool registered = registerCommand(&setupPlan);
bool registerCommand(CliSetup setup);

// Runs every registered set-up against the program (main does this once).
void setupAll(CLI::App& app, int& exitCode);

// Prints one error line on stderr.
void reportError(const std::string& line);

// Prints one warning line on stderr ("vintrel-cli: warning: ..."): a file read only in part. With
// --strict the command then ends with exit status 2 (kExitBadInput) once it has done its work.
void reportWarning(const std::string& line);
// Whether a warning was reported (main then ends with status 2 under --strict).
bool warned();

// Exit statuses: bad input or an unreadable file, and an operation that failed.
constexpr int kExitBadInput = 2;
constexpr int kExitFailed = 1;

}  // namespace vintrel::cli
