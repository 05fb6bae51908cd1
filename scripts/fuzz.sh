#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (default 60 s) at the
# readers' real cell budget, under libFuzzer's memory limit (FUZZ_RSS_MB, default 2048): an input
# of a few kilobytes that takes more memory than that is a finding. Findings (crashes, leaks,
# timeouts, slow units) are written to fuzz-artifacts/TARGET/.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
seconds=${1:-60}
shift || true
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVINTREL_GUI=OFF -DVINTREL_BENCH=OFF -DVINTREL_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
cmake --build build-fuzz -j "${FUZZ_JOBS:-$(nproc)}" --target "${targets[@]}"
status=0
for target in "${targets[@]}"; do
  corpus="fuzz-corpus/$target"
  mkdir -p "$corpus" "fuzz-artifacts/$target"
  seeds="fuzz/seeds/${target%_fuzz}"
  echo "== $target for ${seconds}s"
  if ! build-fuzz/"$target" -max_total_time="$seconds" -rss_limit_mb="${FUZZ_RSS_MB:-2048}" -timeout=20 \
      -artifact_prefix="fuzz-artifacts/$target/" "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ); then
    status=1
  fi
done
exit $status
