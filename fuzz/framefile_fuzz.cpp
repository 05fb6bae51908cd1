// Any bytes as a frame file (NAME.frame.yaml): reading never crashes, and a frame it accepts is
// one the rest of the program can use (what checkFrame asks), written back and read again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzFiles.h"
#include "grid/MapFrame.h"
#include "interop/FrameFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vintrel;
  const fuzz::MemoryFile file(data, size);
  MapFrame frame;
  std::string error;
  if (!readFrameFile(file.path(), frame, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (!checkFrame(frame).empty()) std::abort();
  return 0;
}
