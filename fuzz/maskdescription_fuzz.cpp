// Any bytes as a filter mask's description: the mask's .yaml and its NAME.filter.yaml (the input
// split at its first NUL byte), over a small valid image the .yaml may name, read as a keepout or a
// speed mask (the first byte) for a 3 x 2 map of 0.05 m cells. Reading never crashes, and a mask
// it accepts covers the map's cells with codes 0..100 only. The files live in a folder of this
// process made for each input and removed after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "grid/Directions.h"
#include "grid/GridMap.h"
#include "interop/FilterMask.h"

namespace {

const std::filesystem::path& folder() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("vintrel-fuzz-mask-" + std::to_string(getpid()));
  return path;
}

void writeFile(const std::string& name, const char* data, std::size_t size) {
  std::ofstream out(folder() / name, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vintrel;
  if (size == 0) return 0;
  std::filesystem::create_directories(folder());
  writeFile("m.pgm", "P5\n3 2\n255\n\x00\xCD\xFE\xFE\x00\x00", 17);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = text.find('\0');
  const std::string yaml = text.substr(0, split);
  writeFile("mask.yaml", yaml.data(), yaml.size());
  std::error_code code;
  std::filesystem::remove(folder() / "mask.filter.yaml", code);
  if (split != std::string::npos) writeFile("mask.filter.yaml", text.data() + split + 1, text.size() - split - 1);

  GridMap map;
  MapFrame frame;
  frame.resolution = 0.05;
  map.setFrame(frame);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) map.set(0.0, x, y);
  GridMap mask;
  FilterInfo info;
  std::string error;
  const MaskKind kind = (data[0] & 1) ? MaskKind::Speed : MaskKind::Keepout;
  const bool read = readFilterMask((folder() / "mask.yaml").string(), map, kind, mask, info, error);
  std::filesystem::remove_all(folder(), code);
  if (!read) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (info.kind != kind) std::abort();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const double v = mask.get(x, y);
      if (!(v >= 0.0 && v <= 1.0)) std::abort();
    }
  return 0;
}
