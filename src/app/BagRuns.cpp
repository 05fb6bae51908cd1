/*
 * Turns bags, TUM trajectory files and .run record files into lists of timed poses, or into TUM
 * text. Bag poses go through tumText. runFromPoses parses that text again with readTumFile, so bag
 * poses land on the map exactly as a TUM file of them would. readTimedRun picks the reader from
 * the path. A reader that meets a bad line or record keeps the poses before it and reports the
 * problem as a warning rather than an error.
 */
#include "app/BagRuns.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bags/Bag.h"
#include "bags/PoseMath.h"
#include "grid/AtomicFile.h"
#include "grid/NumberText.h"
#include "runs/RobotRun.h"

namespace vintrel {

bool isBagPath(const std::string& path) {
  std::error_code ec;
  // A folder counts as a bag only when it holds metadata.yaml.
  if (std::filesystem::is_directory(path, ec)) return std::filesystem::exists(std::filesystem::path(path) / "metadata.yaml", ec);
  std::ifstream in(path, std::ios::binary);
  // head starts zeroed, so a file shorter than 16 bytes is compared against zeros and matches
  // neither header. The SQLite test includes the string literal's terminating NUL to make up its
  // 16 bytes.
  char head[16] = {};
  in.read(head, sizeof head);
  return std::memcmp(head, "\x89MCAP0\r\n", 8) == 0 || std::memcmp(head, "SQLite format 3", 16) == 0;
}

std::string tumText(const std::vector<bags::StampedPose>& poses) {
  std::string text;
  text.reserve(poses.size() * 160);
  char line[256];
  for (const bags::StampedPose& p : poses) {
    const bags::Pose3& q = p.pose;
    // %.17g prints enough digits for each double to read back to the same value.
    std::snprintf(line, sizeof line, " %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", q.x, q.y, q.z, q.qx, q.qy,
                  q.qz, q.qw);
    text += bags::stampText(p.stamp);
    text += line;
  }
  return text;
}

int runFromPoses(const std::vector<bags::StampedPose>& poses, const MapFrame& frame, RobotRun& run,
                 RunBounds& bounds) {
  std::istringstream in(tumText(poses));
  return readTumFile(in, run, bounds, frame);
}

std::vector<TimedPose> timedPosesOf(const std::vector<bags::StampedPose>& poses) {
  std::vector<TimedPose> out;
  out.reserve(poses.size());
  for (const bags::StampedPose& p : poses) out.push_back(TimedPose{p.stamp, p.pose.x, p.pose.y, bags::yawOf(p.pose)});
  return out;
}

bool writeBagTrajectory(const std::string& path, const bags::TrajectoryRequest& request, const std::string& tumPath,
                        std::string& warning, std::string& error) {
  warning.clear();
  auto bag = bags::Bag::open(path, error);
  if (!bag) return false;
  std::vector<bags::StampedPose> poses;
  bags::BagStop stop;
  if (!bags::readTrajectory(*bag, request, poses, stop, error)) {
    error = path + ": " + error;
    return false;
  }
  if (poses.empty()) {
    // When the reading stopped early and gave nothing, the reason is appended to the error. An
    // early stop that did give poses only sets the warning below.
    error = path + ": the trajectory holds no pose" + (stop.early ? " (" + stop.reason + ")" : std::string());
    return false;
  }
  if (stop.early) warning = stop.reason;
  const std::string text = tumText(poses);
  if (!writeFileAtomically(tumPath, [&](std::ostream& out) { return static_cast<bool>(out << text); }, error)) {
    error = "cannot write " + tumPath + ": " + error;
    return false;
  }
  return true;
}

namespace {

bool readTum(std::istream& in, std::vector<TimedPose>& poses, std::string& warning) {
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream fields(line);
    TokenReader reader(fields);
    double n[8];
    bool ok = true;
    // Only the first eight tokens are read, so extra fields on a line are ignored. Fewer than
    // eight, or any non-finite value, rejects the line.
    for (double& value : n) ok = ok && reader.nextDouble(value) && std::isfinite(value);
    // Stamps are kept in nanoseconds: seconds beyond +-292 years do not fit.
    ok = ok && std::fabs(n[0]) < 9.2e9;
    if (!ok) {
      warning = "line " + std::to_string(number) + " is not eight numbers";
      // A bad line sets the warning and ends the read, keeping the poses before it. The return
      // value stays true.
      return true;
    }
    // This is the heading about z from the quaternion (qx, qy, qz, qw) in n[4] to n[7].
    const double yaw = std::atan2(2.0 * (n[7] * n[6] + n[4] * n[5]), 1.0 - 2.0 * (n[5] * n[5] + n[6] * n[6]));
    poses.push_back(TimedPose{static_cast<std::int64_t>(std::llround(n[0] * 1e9)), n[1], n[2], yaw});
  }
  return true;
}

bool readRunRecords(std::istream& in, double runRate, std::vector<TimedPose>& poses, std::string& warning) {
  TokenReader reader(in);
  double record[3];
  // Records carry no time, so record i is stamped at i × step nanoseconds. At a rate of 10 per
  // second the step is 1e8 ns, or 0.1 s.
  const double step = 1e9 / runRate;
  for (std::size_t i = 0;; ++i) {
    int numbers = 0;
    TokenReader::Result result = TokenReader::Result::Number;
    while (numbers < 3 && (result = reader.readDouble(record[numbers])) == TokenReader::Result::Number) ++numbers;
    if (numbers < 3) {
      // A clean end comes only when the input ends before the first number of a record. A record
      // cut short, or a token that is not a number, gives a warning.
      if (!(numbers == 0 && result == TokenReader::Result::End))
        warning = "record " + std::to_string(i + 1) + " is not three numbers";
      return true;
    }
    if (!std::isfinite(record[0]) || !std::isfinite(record[1])) {
      warning = "record " + std::to_string(i + 1) + " is out of range";
      return true;
    }
    // Only the first two numbers are used, converted from millimetres to metres. The heading is
    // always 0.
    poses.push_back(TimedPose{static_cast<std::int64_t>(std::llround(double(i) * step)), record[0] / 1000.0,
                              record[1] / 1000.0, 0.0});
  }
}

}  // namespace

bool readTimedRun(const std::string& path, const bags::TrajectoryRequest& request, const MapFrame&,
                  double runRate, std::vector<TimedPose>& poses, std::string& warning, std::string& error) {
  poses.clear();
  warning.clear();
  if (isBagPath(path)) {
    // A bag needs a topic, or both a parent and a child frame, to name the trajectory to read.
    if (request.topic.empty() && (request.parent.empty() || request.child.empty())) {
      error = path + " is a bag: name its trajectory with --topic TOPIC or --tf PARENT CHILD";
      return false;
    }
    auto bag = bags::Bag::open(path, error);
    if (!bag) return false;
    std::vector<bags::StampedPose> stamped;
    bags::BagStop stop;
    if (!bags::readTrajectory(*bag, request, stamped, stop, error)) {
      error = path + ": " + error;
      return false;
    }
    if (stop.early) warning = stop.reason;
    poses = timedPosesOf(stamped);
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  // The directory check rejects a folder that the stream may still report as open.
  if (!in || std::filesystem::is_directory(path, ec)) {
    error = "cannot open " + path;
    return false;
  }
  if (!(runRate > 0.0 && runRate <= 1e6)) {
    error = "the run rate must be above 0 and at most 1000000 records a second";
    return false;
  }
  // The reader is picked by the file name, and the readers' return values are not needed. Any
  // problem comes back through warning, which is prefixed with the path below.
  if (isTumTrajectoryName(path)) readTum(in, poses, warning);
  else readRunRecords(in, runRate, poses, warning);
  if (!warning.empty()) warning = path + ": " + warning + "; the run ends before it";
  return true;
}

}  // namespace vintrel
