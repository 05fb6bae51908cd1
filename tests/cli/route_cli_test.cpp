/*
 * Tests three things on the Willow map. The route subcommand writes a GeoJSON graph of nodes and
 * edges over free space, using a clearance and a node spacing. route-check reports problems with a
 * graph and exits with 1 when it finds any, and render's --route option draws the graph over the
 * map. A hand-written graph shows the problem lines, and bad files or flags exit non-zero with a
 * message and write no graph.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "interop/ImageFiles.h"
#include "route/RouteGeoJson.h"
#include "support/RealMaps.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

using testing::CliResult;
using testing::runCli;
using testing::TempDir;

const std::string kWillow = "ros/willow-2010-02-18-0.10.yaml";

// route writes a graph that route-check passes at its clearance and fails at a wider one; render
// draws it over the map.
TEST(RouteCli, MakeCheckAndRenderOnWillow) {
  const std::string willow = testing::realMapPath(kWillow);
  TempDir dir;
  const std::string graph = dir.file("willow.geojson");
  CliResult r = runCli({"route", willow, graph, "--clearance", "0.3", "--spacing", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  // route prints a summary that includes the node count.
  EXPECT_NE(r.out.find(" nodes, "), std::string::npos) << r.out;
  r = runCli({"route-check", willow, graph, "--clearance", "0.3"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // A clean check starts its report with "0 problems: " and exits with 0.
  EXPECT_EQ(r.out.rfind("0 problems: ", 0), 0u) << r.out;
  r = runCli({"route-check", willow, graph, "--clearance", "0.6"});
  EXPECT_EQ(r.status, 1);
  // A clearance wider than the one the graph was built with makes route-check exit with 1 and
  // report places nearer than 0.600 m.
  EXPECT_NE(r.out.find("nearer than the clearance 0.600 m"), std::string::npos) << r.out;

  const std::string plain = dir.file("plain.png");
  const std::string drawn = dir.file("drawn.png");
  ASSERT_EQ(runCli({"render", willow, plain}).status, 0);
  r = runCli({"render", willow, drawn, "--route", graph});
  ASSERT_EQ(r.status, 0) << r.err;
  RgbaImage a, b;
  std::string error;
  ASSERT_TRUE(readRgbaImage(plain, 100'000'000, a, error)) << error;
  ASSERT_TRUE(readRgbaImage(drawn, 100'000'000, b, error)) << error;
  // Comparing the whole pixel buffers shows that the overlay drew something.
  EXPECT_NE(a.pixels, b.pixels);
}

TEST(RouteCli, ProblemsAndBadInputHaveTheirExitStatus) {
  const std::string willow = testing::realMapPath(kWillow);
  TempDir dir;
  // A one-way edge from a node in free space to one far outside the map.
  const std::string graph = dir.write("g.geojson", R"({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"id": 1}, "geometry": {"type": "Point", "coordinates": [10, 10]}},
    {"type": "Feature", "properties": {"id": 2}, "geometry": {"type": "Point", "coordinates": [900, 900]}},
    {"type": "Feature", "properties": {"id": 3, "startid": 1, "endid": 2},
     "geometry": {"type": "LineString", "coordinates": [[10, 10], [900, 900]]}}]})");
  // Both problems are reported in one run: the node outside the map and the edge with no edge
  // back.
  CliResult r = runCli({"route-check", willow, graph, "--clearance", "0.3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("node 2 at (900.000, 900.000): outside the map"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("edge 3 (1 -> 2): one-way, no edge back from 2 to 1"), std::string::npos);
  // The summary gives the clearance to three decimals.
  EXPECT_NE(r.out.find("problems: 2 nodes, 1 edges at clearance 0.300 m"), std::string::npos);

  const std::string bad = dir.write("bad.geojson", "{\"features\": 3}");
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"route-check", willow, bad, "--clearance", "0.3"}, "no \"features\" list"},
      {{"route-check", willow, dir.file("none.geojson"), "--clearance", "0.3"}, "cannot open"},
      {{"route", willow, dir.file("o.geojson"), "--clearance", "-1"}, "--clearance must lie"},
      {{"route", willow, dir.file("o.geojson"), "--clearance", "0.3", "--spacing", "nan"}, ""},
      {{"route", dir.file("nomap.yaml"), dir.file("o.geojson"), "--clearance", "0.3"}, ""},
      {{"render", willow, dir.file("o.png"), "--route", dir.file("none.geojson")}, "cannot open"},
      {{"render", willow, dir.file("o.png"), "--route", bad}, "no \"features\" list"},
  };
  // An empty message matches any stderr, so the nan spacing and missing map cases only need a
  // non-zero status.
  for (const auto& [args, message] : cases) {
    r = runCli(args);
    EXPECT_NE(r.status, 0) << args[0];
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
  // None of the route cases wrote its output file.
  EXPECT_FALSE(std::filesystem::exists(dir.file("o.geojson")));
  // A clearance no corridor is wide enough for: refused, nothing written.
  r = runCli({"route", willow, dir.file("o.geojson"), "--clearance", "50"});
  EXPECT_EQ(r.status, 1);
  // The input is valid but no graph can be built, so this is status 1 with a reason.
  EXPECT_NE(r.err.find("no free space is wide enough"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("o.geojson")));
}

}  // namespace
}  // namespace vintrel
