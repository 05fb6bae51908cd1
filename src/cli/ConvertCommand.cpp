// The convert subcommand: reads a map in one format and writes it in another.
#include <memory>
#include <string>

#include "cli/CliMaps.h"
#include "cli/CliRegistry.h"

namespace vintrel::cli {
namespace {

void setupConvert(CLI::App& app, int& exitCode) {
  struct Args {
    std::string in, out;
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand("convert", "Convert a map between file formats");
  sub->add_option("IN", args->in, "map to read")->required();
  sub->add_option("OUT", args->out, "map to write (.map compact, else a point list)")->required();
  sub->callback([args, &exitCode] {
    GridMap map;
    if (!loadInputMap(args->in, map)) {
      exitCode = kExitBadInput;
      return;
    }
    exitCode = saveOutputMap(args->out, map) ? 0 : kExitFailed;
  });
}

const bool registered = registerCommand(&setupConvert);

}  // namespace
}  // namespace vintrel::cli
