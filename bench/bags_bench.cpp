// Reading trajectories out of bags, and measuring runs over a map:
//  - /odom out of a 1 GB MCAP recording dominated by point clouds and images (odometry at 50 Hz,
//    a 300 KB cloud at 10 Hz, a 200 KB image at 15 Hz, in chunks of 768 KiB as the recorder
//    makes them), read with the summary's chunk index and streamed from the front without one
//    (the same file cut before its summary, as a killed recording is). The figure is MB of bag
//    a second; the peak resident memory shows that memory does not grow with the bag.
//  - the run report of 100,000 poses over the Willow Garage map.
// The bags are generated once into the temporary folder (about 2 GB) and left there for later
// runs; delete /tmp/vintrel-bags-bench-*.mcap to make them afresh.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/BagRuns.h"
#include "bags/Bag.h"
#include "bags/Trajectory.h"
#include "grid/Directions.h"
#include "grid/GridMap.h"
#include "interop/RosMap.h"
#include "runs/RunReport.h"

namespace {

using namespace vintrel;

// Generation stops at the first tick that begins at or past 1 GiB, so the file ends up slightly
// larger once the last chunk, summary and footer are written.
constexpr std::uint64_t kBagBytes = 1ull << 30;
// A chunk is flushed as soon as its records reach this size, so a chunk can exceed it by up to one
// whole message, such as a 300 KB cloud.
constexpr std::size_t kChunkBytes = 768 * 1024;
// These are fixed paths that later runs reuse as they are, so any change to the generator only
// takes effect once both files are deleted.
const std::string kIndexed = "/tmp/vintrel-bags-bench-indexed.mcap";
const std::string kStreamed = "/tmp/vintrel-bags-bench-streamed.mcap";

// Little-endian record fields.
struct Out {
  // Each integer is appended as its in-memory bytes, so the layout follows the host's byte order.
  // Every method returns *this so that fields chain.
  std::string bytes;
  Out& u8(std::uint8_t v) { return raw(&v, 1); }
  Out& u16(std::uint16_t v) { return raw(&v, 2); }
  Out& u32(std::uint32_t v) { return raw(&v, 4); }
  Out& u64(std::uint64_t v) { return raw(&v, 8); }
  // A string is a 4-byte length followed by its bytes, with no terminator.
  Out& str(const std::string& s) {
    u32(std::uint32_t(s.size()));
    bytes += s;
    return *this;
  }
  Out& raw(const void* p, std::size_t n) {
    bytes.append(static_cast<const char*>(p), n);
    return *this;
  }
  // MCAP framing: one opcode byte, an 8-byte content length, then the content.
  Out& record(std::uint8_t op, const std::string& content) {
    u8(op).u64(content.size());
    bytes += content;
    return *this;
  }
};

// Builds a CDR-encoded nav_msgs/Odometry body. The first four bytes are the encapsulation header,
// and `put` pads so that each field is aligned relative to the end of that header, not to the
// start of the string. For example, after the stamp the offset is 8; "odom" and its length take it
// to 17; the length of "base_link" is padded to 20; the name ends at 34; the first double is
// padded to 40.
std::string odometry(std::int64_t stamp, double x) {
  std::string m = {0, 1, 0, 0};
  const auto put = [&](const void* p, std::size_t n) {
    while ((m.size() - 4) % n) m.push_back(0);
    m.append(static_cast<const char*>(p), n);
  };
  const std::int32_t sec = std::int32_t(stamp / 1000000000);
  const std::uint32_t nsec = std::uint32_t(stamp % 1000000000);
  put(&sec, 4);
  put(&nsec, 4);
  for (const char* s : {"odom", "base_link"}) {
    const std::uint32_t n = std::uint32_t(std::strlen(s) + 1);
    put(&n, 4);
    m.append(s, n);
  }
  // Position x,0,0 with the identity quaternion; the 78 zeros are the pose covariance (36), the
  // twist (6) and the twist covariance (36).
  const double pose[7] = {x, 0, 0, 0, 0, 0, 1};
  for (double v : pose) put(&v, 8);
  const double zero = 0;
  for (int i = 0; i < 36 + 6 + 36; ++i) put(&zero, 8);
  return m;
}

// Writes the recording: header, chunks with their message indexes, data end, summary, footer.
// Returns where the data end record starts (the cut of the streamed copy).
std::uint64_t writeBench(const std::string& path) {
  std::ofstream file(path, std::ios::binary);
  std::uint64_t at = 0;
  // `at` is the absolute file offset; chunk, message-index and summary positions are all taken
  // from it.
  const auto emit = [&](const std::string& b) {
    file.write(b.data(), std::streamsize(b.size()));
    at += b.size();
  };
  emit(std::string("\x89MCAP0\r\n", 8));
  emit(Out().record(0x01, Out().str("ros2").str("bench").bytes).bytes);
  const std::vector<std::pair<std::string, std::string>> topics = {
      {"/odom", "nav_msgs/msg/Odometry"}, {"/points", "sensor_msgs/msg/PointCloud2"}, {"/image", "sensor_msgs/msg/Image"}};
  std::string definitions;
  for (std::size_t i = 0; i < topics.size(); ++i) {
    // Schema (0x03) and channel (0x04) records share ids 1 to 3, which are the ids `add` uses
    // below. Each channel has the cdr encoding and an empty metadata map.
    definitions += Out().record(0x03, Out().u16(std::uint16_t(i + 1)).str(topics[i].second).str("ros2msg").str("").bytes).bytes;
    definitions += Out().record(0x04, Out().u16(std::uint16_t(i + 1)).u16(std::uint16_t(i + 1)).str(topics[i].first)
                                          .str("cdr").u32(0).bytes).bytes;
  }
  std::string cloud(300 * 1024, '\0'), image(200 * 1024, '\0');
  // The filler bytes come from multiplicative hashes, so the payloads are not constant runs.
  for (std::size_t i = 0; i < cloud.size(); ++i) cloud[i] = char((i * 2654435761u) >> 13);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = char((i * 40503u) >> 7);
  // `records` starts with the definitions, so the first chunk carries the schemas and channels
  // that a reader streaming without the summary needs. After the first flush they are not
  // repeated.
  std::string records = definitions, chunkIndexes;
  std::map<std::uint16_t, std::vector<std::pair<std::uint64_t, std::uint64_t>>> index;
  std::map<std::uint16_t, std::uint64_t> counts;
  std::int64_t first = 0, last = 0;
  std::uint32_t chunks = 0, sequence = 0;
  // Writes a Chunk (0x06) with CRC 0 and no compression, so both of its sizes are records.size().
  // It then writes one MessageIndex (0x07) per channel holding (time, offset within the chunk)
  // pairs, and keeps a ChunkIndex (0x08) for the summary.
  const auto flush = [&] {
    if (records.empty()) return;
    const Out chunk = Out().record(0x06, Out().u64(std::uint64_t(first)).u64(std::uint64_t(last)).u64(records.size()).u32(0)
                                             .str("").u64(records.size()).raw(records.data(), records.size()).bytes);
    const std::uint64_t chunkAt = at;
    emit(chunk.bytes);
    Out offsets;
    const std::uint64_t indexStart = at;
    for (const auto& [id, entries] : index) {
      Out array;
      for (const auto& [time, offset] : entries) array.u64(time).u64(offset);
      // Records where this channel's message index starts, before it is emitted.
      offsets.u16(id).u64(at);
      emit(Out().record(0x07, Out().u16(id).u32(std::uint32_t(array.bytes.size())).raw(array.bytes.data(), array.bytes.size()).bytes).bytes);
    }
    chunkIndexes += Out().record(0x08, Out().u64(std::uint64_t(first)).u64(std::uint64_t(last)).u64(chunkAt)
                                           .u64(chunk.bytes.size()).u32(std::uint32_t(offsets.bytes.size()))
                                           .raw(offsets.bytes.data(), offsets.bytes.size()).u64(at - indexStart).str("")
                                           .u64(records.size()).u64(records.size()).bytes).bytes;
    ++chunks;
    records.clear();
    index.clear();
  };
  // Stamps are in nanoseconds. A 20 ms tick gives odometry at 50 Hz; a cloud every fifth tick
  // gives 10 Hz; three images per ten ticks give 15 Hz.
  const std::int64_t start = 1'700'000'000'000'000'000;
  for (std::int64_t tick = 0; at < kBagBytes; ++tick) {
    const std::int64_t t = start + tick * 20'000'000;
    const auto add = [&](std::uint16_t id, const std::string& data) {
      if (records.empty()) first = t;
      last = t;
      // A message's offset is the length of the chunk before it is appended.
      index[id].push_back({std::uint64_t(t), records.size()});
      records += Out().record(0x05, Out().u16(id).u32(sequence++).u64(std::uint64_t(t)).u64(std::uint64_t(t))
                                        .raw(data.data(), data.size()).bytes).bytes;
      ++counts[id];
      // A flush can fall in the middle of a tick; the next `add` then restarts `first`.
      if (records.size() >= kChunkBytes) flush();
    };
    add(1, odometry(t, 0.01 * double(tick)));
    if (tick % 5 == 0) add(2, cloud);
    if (tick % 10 == 3 || tick % 10 == 6 || tick % 10 == 9) add(3, image);
  }
  // Writes the remainder; `flush` does nothing when `records` is empty.
  flush();
  // This is where the DataEnd record (0x0F, CRC 0) starts. The streamed copy is cut here, so it
  // lacks DataEnd, the summary and the footer.
  const std::uint64_t dataEnd = at;
  emit(Out().record(0x0F, Out().u32(0).bytes).bytes);
  const std::uint64_t summaryStart = at;
  Out countMap;
  std::uint64_t total = 0;
  for (const auto& [id, n] : counts) {
    countMap.u16(id).u64(n);
    total += n;
  }
  emit(definitions + chunkIndexes);
  // Statistics: 3 schemas, 3 channels, no attachments or metadata, the message time range, and the
  // per-channel counts.
  emit(Out().record(0x0B, Out().u64(total).u16(3).u32(3).u32(0).u32(0).u32(chunks).u64(std::uint64_t(start))
                              .u64(std::uint64_t(last)).u32(std::uint32_t(countMap.bytes.size()))
                              .raw(countMap.bytes.data(), countMap.bytes.size()).bytes).bytes);
  // The footer points at the summary start and has no summary-offset section (0) and CRC 0.
  emit(Out().record(0x02, Out().u64(summaryStart).u64(0).u32(0).bytes).bytes);
  emit(std::string("\x89MCAP0\r\n", 8));
  return dataEnd;
}

// The streamed copy is the indexed file truncated at dataEnd.
void makeBenchBags() {
  if (std::filesystem::exists(kIndexed) && std::filesystem::exists(kStreamed)) return;
  const std::uint64_t dataEnd = writeBench(kIndexed);
  std::filesystem::copy_file(kIndexed, kStreamed, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::resize_file(kStreamed, dataEnd);
}

// ru_maxrss is taken as kilobytes and converted to MB.
long peakResidentMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// The bags are generated on first use. Each iteration reopens the file and reads the whole /odom
// trajectory.
void readOdometry(benchmark::State& state, const std::string& path) {
  makeBenchBags();
  const double bytes = double(std::filesystem::file_size(path));
  std::size_t poses = 0;
  for (auto _ : state) {
    std::string error;
    auto bag = bags::Bag::open(path, error);
    if (!bag) {
      state.SkipWithError(error.c_str());
      return;
    }
    bags::TrajectoryRequest request;
    request.topic = "/odom";
    std::vector<bags::StampedPose> out;
    bags::BagStop stop;
    if (!bags::readTrajectory(*bag, request, out, stop, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    poses = out.size();
  }
  state.counters["poses"] = double(poses);
  // Counted as the file size per iteration, divided by the elapsed time.
  state.counters["MB_per_s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_MB"] = double(peakResidentMb());
}

void BM_OdometryFromIndexedMcap(benchmark::State& state) { readOdometry(state, kIndexed); }
// Three iterations of wall-clock time, since the reading is dominated by file I/O.
BENCHMARK(BM_OdometryFromIndexedMcap)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OdometryFromStreamedMcap(benchmark::State& state) { readOdometry(state, kStreamed); }
BENCHMARK(BM_OdometryFromStreamedMcap)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RunReportWillow100k(benchmark::State& state) {
  const std::string path = std::string(VINTREL_DATA_DIR) + "/ros/willow-2010-02-18-0.10.yaml";
  GridMap map(100, 1, 0.5);
  std::string error, warning;
  if (!readRosMap(path, map, error, warning)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // A Lissajous run over the map's middle, 100,000 poses at 10 Hz.
  const double w = (map.extent(DIR_EAST) + 1) * map.frame().resolution;
  const double h = (map.extent(DIR_NORTH) + 1) * map.frame().resolution;
  std::vector<TimedPose> run;
  for (int k = 0; k < 100000; ++k) {
    const double a = k * 1e-3;
    run.push_back(TimedPose{std::int64_t(k) * 100'000'000, w * (0.5 + 0.4 * std::sin(3 * a)),
                            h * (0.5 + 0.4 * std::sin(2 * a)), 0.0});
  }
  for (auto _ : state) {
    RunReport report;
    // The report is rebuilt from scratch on every iteration; DoNotOptimize keeps its result live.
    if (!makeRunReport(run, map, RunReportOptions{}, report, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(report.leastClearance);
  }
}
BENCHMARK(BM_RunReportWillow100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
