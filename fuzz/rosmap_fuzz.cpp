// Feeds arbitrary bytes to the readers of outside map formats: a ROS map's .yaml (beside a small
// valid image it may name), a bare image taken as PGM or PNG, and a grid benchmark map. The first
// byte chooses the reader. None may crash, leak, or allocate past the map's cell budget.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "grid/GridMap.h"
#include "interop/MovingAi.h"
#include "interop/RosMap.h"

namespace {

const std::filesystem::path& folder() {
  static const std::filesystem::path path = [] {
    const std::filesystem::path made =
        std::filesystem::temp_directory_path() / ("vintrel-fuzz-rosmap-" + std::to_string(getpid()));
    std::filesystem::create_directories(made);
    std::ofstream image(made / "m.pgm", std::ios::binary);
    image << "P5\n3 2\n255\n" << std::string("\x00\xCD\xFE\xFE\x00\x00", 6);
    return made;
  }();
  return path;
}

std::string writeInput(const char* name, const std::uint8_t* data, std::size_t size) {
  const std::string path = (folder() / name).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  vintrel::GridMap map;
  map.setCellBudget(4'000'000);  // keeps each run small; the refusal path is what is exercised
  std::string error;
  std::string warning;
  switch (data[0] % 4) {
    case 0:
      vintrel::readRosMap(writeInput("f.yaml", data + 1, size - 1), map, error, warning);
      break;
    case 1:
      vintrel::readRosMap(writeInput("f.pgm", data + 1, size - 1), map, error, warning);
      break;
    case 2:
      vintrel::readRosMap(writeInput("f.png", data + 1, size - 1), map, error, warning);
      break;
    default:
      vintrel::readMovingAi(writeInput("f.txt", data + 1, size - 1), map, error);
      break;
  }
  (void)map.get(0, 0);
  return 0;
}
