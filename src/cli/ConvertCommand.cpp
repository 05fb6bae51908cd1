// The convert subcommand: reads a map in one format and writes it in another.
#include <memory>
#include <string>

#include "cli/CliMaps.h"
#include "cli/CliRegistry.h"
#include "interop/MapFileFormats.h"
#include "interop/MovingAi.h"
#include "interop/RosMap.h"
#include "interop/SavedExtent.h"

namespace vintrel::cli {
namespace {

struct ConvertArgs {
  std::string in;
  std::string out;
  std::string from;
  std::string mode = "trinary";
};

bool readInput(const ConvertArgs& args, GridMap& map) {
  if (args.from == "movingai") {
    std::string error;
    if (!readMovingAi(args.in, map, error)) {
      reportError(error);
      return false;
    }
    return true;
  }
  return loadInputMap(args.in, map);  // .yaml, .pgm and .png are ROS maps there
}

// Outputs that show every cell of the extent: pictures and ROS maps.
bool isPictureOrRosOutput(const std::string& path) {
  return isRosYamlName(path) || isPngName(path);
}

// Checks the names before anything is read, so that a mistake costs no work; exit status 2.
bool checkNames(const ConvertArgs& args) {
  if (isPgmName(args.out)) {
    reportError("name the .yaml of a ROS map to write; its .pgm is written beside it");
    return false;
  }
  if (args.mode == "scale" && !isRosYamlName(args.out)) {
    reportError("--mode applies to a ROS map output (.yaml) only");
    return false;
  }
  return true;
}

bool writeOutput(const ConvertArgs& args, const GridMap& map) {
  if (args.mode != "scale") return saveOutputMap(args.out, map);  // chosen by the name
  std::string error;
  if (!saveMapFile(args.out, map, RosWriteMode::Scale, error)) {
    reportError(error);
    return false;
  }
  return true;
}

int convert(const ConvertArgs& args) {
  if (!checkNames(args)) return kExitBadInput;
  GridMap map;
  if (!readInput(args, map)) return kExitBadInput;
  // A compact file's header holds the extent it was saved with; pictures and ROS maps keep it.
  if (args.from.empty() && isCompactMapName(args.in) && isPictureOrRosOutput(args.out))
    restoreSavedExtent(args.in, map);
  return writeOutput(args, map) ? 0 : kExitFailed;
}

void setupConvert(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<ConvertArgs>();
  auto* sub = app.add_subcommand("convert", "Convert a map between file formats");
  sub->add_option("IN", args->in,
                  "map to read (.map compact, .yaml/.pgm/.png ROS map, else a point list)")
      ->required();
  sub->add_option("OUT", args->out,
                  "map to write (.map compact, .yaml ROS map with its .pgm, .png picture, "
                  "else a point list)")
      ->required();
  sub->add_option("--from", args->from, "read IN as: movingai (grid benchmark map)")
      ->check(CLI::IsMember({"movingai"}));
  sub->add_option("--mode", args->mode,
                  "ROS map pixels: trinary (occupied, free, unknown) or scale (gradations)")
      ->check(CLI::IsMember({"trinary", "scale"}));
  sub->callback([args, &exitCode] { exitCode = convert(*args); });
}

const bool registered = registerCommand(&setupConvert);

}  // namespace
}  // namespace vintrel::cli
