/*
 * Lets file readers and writers on a thread report progress to, and take stop requests from,
 * whichever FileWork the innermost FileWorkScope installed.
 */
#include "grid/FileWork.h"

#include <algorithm>

namespace vintrel {

namespace {

thread_local FileWork* current = nullptr;

}  // namespace

bool FileWork::advance(std::uint64_t done, std::uint64_t total) {
  if (total > 0) {
    // done is clamped to total, so 250 of 200 stores 1000 permille (100 percent); a total of 0
    // leaves the last share as it was.
    const double share = static_cast<double>(std::min(done, total)) / static_cast<double>(total);
    permille_.store(static_cast<int>(share * 1000.0), std::memory_order_relaxed);
  }
  return !stopRequested();
}

FileWorkScope::FileWorkScope(FileWork& work) : outer_(current) { current = &work; }

FileWorkScope::~FileWorkScope() { current = outer_; }

bool continueFileWork(std::uint64_t done, std::uint64_t total) {
  return current == nullptr || current->advance(done, total);
}

bool fileWorkStopped() { return current != nullptr && current->stopRequested(); }

}  // namespace vintrel
