#include "grid/AtomicFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace vintrel {

bool writeFileAtomically(const std::string& path, const std::function<bool(std::ostream&)>& write) {
  if (path.empty()) return false;
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::is_directory(path, error)) return false;
  std::random_device seed;
  const std::string temp = path + ".tmp-" + std::to_string(seed() % 1000000000u);
  bool ok = false;
  {
    std::ofstream out(temp, std::ios::out | std::ios::trunc);
    if (!out) return false;
    ok = write(out);
    out.flush();
    ok = ok && out.good();
  }
  if (ok) ok = !fs::exists(path, error) || !fs::is_directory(path, error);
  if (ok) {
    fs::rename(temp, path, error);
    ok = !error;
  }
  if (!ok) fs::remove(temp, error);
  return ok;
}

}  // namespace vintrel
