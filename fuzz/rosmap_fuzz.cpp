// Feeds arbitrary bytes to the readers of outside map formats: a ROS map's .yaml (beside a small
// valid image it may name), a bare image taken as PGM or PNG, and a grid benchmark map. The first
// byte chooses the reader. None may crash, leak, or take memory out of proportion to the bytes at
// the real cell budget. The files live in a folder of this process made for each input and removed
// after it (libFuzzer ends without running exit handlers); a folder a crash left behind is removed
// by the next run.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "grid/GridMap.h"
#include "interop/MovingAi.h"
#include "interop/RosMap.h"

namespace {

const std::string kPrefix = "vintrel-fuzz-rosmap-";

// Removes the folders of earlier runs whose process is gone.
void removeDeadFolders() {
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), code)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kPrefix, 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + kPrefix.size(), nullptr, 10);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      std::filesystem::remove_all(entry.path(), code);
  }
}

const std::filesystem::path& folder() {
  static const std::filesystem::path path = [] {
    removeDeadFolders();
    return std::filesystem::temp_directory_path() / (kPrefix + std::to_string(getpid()));
  }();
  return path;
}

// Makes the folder with the small valid image a description may name.
void makeFolder() {
  {
    const std::filesystem::path& made = folder();
    std::filesystem::create_directories(made);
    std::ofstream image(made / "m.pgm", std::ios::binary);
    image << "P5\n3 2\n255\n" << std::string("\x00\xCD\xFE\xFE\x00\x00", 6);
  }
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
  makeFolder();
  vintrel::GridMap map;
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
  std::error_code code;
  std::filesystem::remove_all(folder(), code);
  (void)map.get(0, 0);
  return 0;
}
