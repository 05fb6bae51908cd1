/*
 * Tests how route graphs are written to and read from GeoJSON, and how the route check reports
 * problems. `readStrictly` parses writer output with plain nlohmann::json calls and enforces the
 * format's rules: a named FeatureCollection in EPSG:3857, Point features as nodes, LineString
 * features as edges between known nodes, one id space shared by both, and a reverse for every
 * edge. The tests do four things: round-trip a graph made from a real map, read a hand-written
 * file that uses alternative keys, feed a table of bad inputs, and refuse files that are too large
 * or missing. A final test loads a deliberately flawed graph without strict checks and expects the
 * check to name each flaw with its place. The small string builders `node`, `collection` and
 * `edge` put the test files together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "route/RouteCheck.h"
#include "route/RouteGeoJson.h"
#include "route/RouteMaker.h"
#include "support/RealMaps.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

// A reader written from the route server's rules alone, sharing nothing with ours: it fails the
// test on anything the rules do not allow.
void readStrictly(const std::string& text) {
  const nlohmann::json doc = nlohmann::json::parse(text);  // throws: the test fails
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc.at("type"), "FeatureCollection");
  EXPECT_EQ(doc.at("name"), "graph");
  EXPECT_EQ(doc.at("crs").at("type"), "name");
  EXPECT_EQ(doc.at("crs").at("properties").at("name"), "urn:ogc:def:crs:EPSG::3857");
  // Node and edge ids go into one `ids` set, so a node and an edge that share an id fail the test
  // just as two nodes would.
  std::map<unsigned, std::pair<double, double>> nodes;
  std::set<unsigned> ids;
  std::set<std::pair<unsigned, unsigned>> edges;
  // A lambda that returns a value cannot use ASSERT_*, so a bad id is reported with EXPECT. The
  // `get<unsigned>` that follows then throws on a non-number, which still fails the test.
  const auto unsignedId = [](const nlohmann::json& value) {
    EXPECT_TRUE(value.is_number_unsigned()) << value;
    return value.get<unsigned>();
  };
  // The first pass collects every node before any edge is examined, so an edge listed before its
  // nodes still finds them.
  for (const auto& feature : doc.at("features")) {
    EXPECT_EQ(feature.at("type"), "Feature");
    const auto& geometry = feature.at("geometry");
    const auto& properties = feature.at("properties");
    if (geometry.at("type") == "Point") {
      const unsigned id = unsignedId(properties.at("id"));
      EXPECT_TRUE(ids.insert(id).second) << "id " << id << " twice";
      EXPECT_TRUE(properties.at("frame").is_string());
      const auto& c = geometry.at("coordinates");
      // An ASSERT failure here only returns from `readStrictly`. The test is marked failed, but
      // the caller goes on running.
      ASSERT_EQ(c.size(), 2u);
      ASSERT_TRUE(c[0].is_number() && c[1].is_number());
      nodes[id] = {c[0].get<double>(), c[1].get<double>()};
    }
  }
  for (const auto& feature : doc.at("features")) {
    const auto& geometry = feature.at("geometry");
    // Nodes were handled in the first pass. Any feature that is not a Point must be a LineString,
    // so a Polygon, for example, stops the read.
    if (geometry.at("type") == "Point") continue;
    ASSERT_EQ(geometry.at("type"), "LineString");
    const auto& properties = feature.at("properties");
    const unsigned id = unsignedId(properties.at("id"));
    EXPECT_TRUE(ids.insert(id).second) << "id " << id << " twice";
    const unsigned start = unsignedId(properties.at("startid"));
    const unsigned end = unsignedId(properties.at("endid"));
    // Only ids collected as Point features count, so an edge naming another edge's id fails here.
    ASSERT_TRUE(nodes.count(start) && nodes.count(end)) << "edge " << id;
    EXPECT_TRUE(properties.at("cost").is_number());
    EXPECT_TRUE(properties.at("overridable").is_boolean());
    const auto& metadata = properties.at("metadata");
    EXPECT_TRUE(metadata.at("clearance").is_number());
    EXPECT_TRUE(metadata.at("length").is_number());
    // The straight line between its nodes.
    const auto& c = geometry.at("coordinates");
    ASSERT_EQ(c.size(), 2u);
    // Exact equality: the writer must copy each node's coordinates into its edges unchanged, not
    // round or recompute them.
    EXPECT_EQ(c[0][0].get<double>(), nodes[start].first);
    EXPECT_EQ(c[0][1].get<double>(), nodes[start].second);
    EXPECT_EQ(c[1][0].get<double>(), nodes[end].first);
    EXPECT_EQ(c[1][1].get<double>(), nodes[end].second);
    // Kept as a set of (start, end) pairs, so two edges with the same ends count once in the
    // reverse check below.
    edges.emplace(start, end);
  }
  EXPECT_FALSE(nodes.empty());
  EXPECT_FALSE(edges.empty());
  // Every edge needs its opposite, for example 0 -> 1 needs 1 -> 0, so the written graph must
  // contain no one-way edges.
  for (const auto& [start, end] : edges)
    EXPECT_TRUE(edges.count({end, start})) << start << " -> " << end << " has no reverse";
}

// Uses a real map so that the writer is tested on a full-size graph, not a toy one.
TEST(RouteGeoJson, GraphMadeFromWillowReadsStrictly) {
  auto map = testing::loadRealMap("ros/willow-2010-02-18-0.10.yaml");
  ASSERT_NE(map, nullptr);
  RouteGraph graph;
  std::string error;
  RouteSettings settings;
  ASSERT_TRUE(makeRouteGraph(*map, settings, graph, error)) << error;
  const std::string text = routeGeoJsonText(graph);
  readStrictly(text);
  // And it reads back into the same graph.
  RouteGraph back;
  // The comparison is by index, so reading back must keep the order in which nodes and edges were
  // written.
  ASSERT_TRUE(parseRouteGeoJson(text, back, error)) << error;
  ASSERT_EQ(back.nodes.size(), graph.nodes.size());
  ASSERT_EQ(back.edges.size(), graph.edges.size());
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    EXPECT_EQ(back.nodes[i].x, graph.nodes[i].x);
    EXPECT_EQ(back.nodes[i].y, graph.nodes[i].y);
  }
  for (std::size_t i = 0; i < graph.edges.size(); ++i)
    EXPECT_EQ(back.edges[i].metadata, graph.edges[i].metadata);
}

// A file written by hand with the route server's example keys: numbers worked out by hand.
TEST(RouteGeoJson, ReadsAHandWrittenGraph) {
  // Node 1 carries nested metadata and an operation. Edge 3 has a MultiLineString whose points
  // have nothing to do with its nodes. Feature 4 uses the keys `edge_id`, `start_node` and
  // `end_node`, and its LineString has no coordinates at all.
  const std::string text = R"({
    "type": "FeatureCollection", "name": "graph",
    "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::3857"}},
    "features": [
      {"type": "Feature", "properties": {"id": 1, "frame": "map",
         "metadata": {"dock": true, "tags": ["a", 2], "nested": {"k": 1.5}},
         "operations": {"open_door": {"type": "open", "trigger": "ON_ENTER", "metadata": {"door": 3}}}},
       "geometry": {"type": "Point", "coordinates": [1.25, -3.5]}},
      {"type": "Feature", "properties": {"id": 2, "frame": "world"},
       "geometry": {"type": "Point", "coordinates": [4.25, 0.5]}},
      {"type": "Feature", "properties": {"id": 3, "startid": 1, "endid": 2, "cost": 2.5,
         "overridable": false, "metadata": {"speed_limit": 40, "class": "corridor"}},
       "geometry": {"type": "MultiLineString", "coordinates": [[[9, 9], [8, 8]]]}},
      {"type": "Feature", "properties": {"edge_id": 4, "start_node": 2, "end_node": 1},
       "geometry": {"type": "LineString"}}
    ]})";
  RouteGraph graph;
  std::string error;
  // Edge 4 gives no cost and no overridable flag, so the reader's defaults apply: cost 0.0 and
  // overridable true.
  ASSERT_TRUE(parseRouteGeoJson(text, graph, error)) << error;
  ASSERT_EQ(graph.nodes.size(), 2u);
  ASSERT_EQ(graph.edges.size(), 2u);
  EXPECT_EQ(graph.nodes[0].x, 1.25);
  EXPECT_EQ(graph.nodes[0].y, -3.5);
  EXPECT_EQ(graph.nodes[1].frame, "world");
  EXPECT_EQ(graph.nodes[0].metadata["nested"]["k"], 1.5);
  EXPECT_EQ(graph.nodes[0].operations["open_door"]["trigger"], "ON_ENTER");
  EXPECT_EQ(graph.edges[0].cost, 2.5);
  EXPECT_FALSE(graph.edges[0].overridable);
  EXPECT_EQ(graph.edges[0].metadata["class"], "corridor");
  EXPECT_EQ(graph.edges[1].id, 4u);
  EXPECT_EQ(graph.edges[1].start, 2u);
  EXPECT_EQ(graph.edges[1].end, 1u);
  EXPECT_EQ(graph.edges[1].cost, 0.0);
  EXPECT_TRUE(graph.edges[1].overridable);
  // Written again, it keeps what it read; the edge's line is the straight one between its nodes.
  const nlohmann::json again = nlohmann::json::parse(routeGeoJsonText(graph));
  // Index 2 is the first edge, after the two nodes. Its MultiLineString [[9, 9], [8, 8]] has been
  // replaced by the straight line from node 1 to node 2.
  EXPECT_EQ(again["features"][2]["geometry"]["coordinates"],
            nlohmann::json::parse("[[1.25, -3.5], [4.25, 0.5]]"));
  EXPECT_EQ(again["features"][0]["properties"]["operations"]["open_door"]["metadata"]["door"], 3);
}

// Builds a single Feature from raw JSON text for its properties and geometry. `edge` reuses it
// with a fixed LineString.
std::string node(const std::string& props, const std::string& geometry) {
  return R"({"type": "Feature", "properties": )" + props + R"(, "geometry": )" + geometry + "}";
}
std::string collection(const std::string& features) {
  return R"({"type": "FeatureCollection", "name": "graph", "features": [)" + features + "]}";
}
// Nodes 0 and 1 lie at (0, 0) and (1, 0), the same two points as the fixed line in `edge`, so
// edges between them agree with their nodes.
const std::string kNodeA = node(R"({"id": 0})", R"({"type": "Point", "coordinates": [0, 0]})");
const std::string kNodeB = node(R"({"id": 1})", R"({"type": "Point", "coordinates": [1, 0]})");
std::string edge(const std::string& props) {
  return node(props, R"({"type": "LineString", "coordinates": [[0, 0], [1, 0]]})");
}

TEST(RouteGeoJson, BadInputGivesAClearMessageAndLoadsNothing) {
  // Each case gives a label, the input text, and a fragment that the error message must contain.
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"not JSON", "{\"features\": [", "not JSON"},
      {"not an object", "[1, 2]", "not a GeoJSON FeatureCollection"},
      {"no features", R"({"type": "FeatureCollection"})", "no \"features\""},
      {"no nodes", collection(edge(R"({"id": 5, "startid": 0, "endid": 1})")), "no nodes"},
      {"no edges", collection(kNodeA + "," + kNodeB), "no edges"},
      {"edge naming a missing node",
       collection(kNodeA + "," + kNodeB + "," + edge(R"({"id": 5, "startid": 0, "endid": 9})")),
       "feature 2 (id 5): the edge names node 9, which is not in the file"},
      {"node without coordinates",
       collection(kNodeA + "," + node(R"({"id": 7})", R"({"type": "Point"})")),
       "feature 1 (id 7): it is a node without coordinates"},
      {"coordinates not numbers",
       collection(node(R"({"id": 7})", R"({"type": "Point", "coordinates": ["1", 2]})")),
       "feature 0 (id 7): its coordinates are not numbers"},
      {"non-numeric id",
       collection(kNodeA + "," + node(R"({"id": "x"})", R"({"type": "Point", "coordinates": [0, 0]})")),
       "feature 1 (id x): its \"id\" is not a number"},
      {"fractional id", collection(node(R"({"id": 1.5})", R"({"type": "Point", "coordinates": [0, 0]})")),
       "feature 0 (id 1.5): its \"id\" is not a whole number"},
      {"negative id", collection(node(R"({"id": -3})", R"({"type": "Point", "coordinates": [0, 0]})")),
       "feature 0 (id -3): its \"id\" is out of range"},
      {"id beyond 32 bits",
       collection(kNodeA + "," + kNodeB + "," +
                  edge(R"({"id": 4294967296, "startid": 0, "endid": 1})")),
       "feature 2 (id 4294967296): its \"id\" is out of range"},
      {"coordinate out of range",
       collection(node(R"({"id": 3})", R"({"type": "Point", "coordinates": [1e300, 0]})")),
       "feature 0 (id 3): its coordinates are out of range"},
      {"repeated id",
       collection(kNodeA + "," + kNodeB + "," + edge(R"({"id": 1, "startid": 0, "endid": 1})")),
       "feature 2 (id 1): its id 1 is used by another feature"},
      {"edge without end", collection(kNodeA + "," + kNodeB + "," + edge(R"({"id": 5, "startid": 0})")),
       "feature 2 (id 5): it is an edge without \"endid\""},
      {"bad trigger",
       collection(kNodeA + "," + kNodeB + "," +
                  edge(R"({"id": 5, "startid": 0, "endid": 1, "operations": {"o": {"trigger": "LATER"}}})")),
       "feature 2 (id 5): its operation \"o\" has a trigger other than"},
      {"cost not a number",
       collection(kNodeA + "," + kNodeB + "," + edge(R"({"id": 5, "startid": 0, "endid": 1, "cost": "cheap"})")),
       "feature 2 (id 5): its \"cost\" is not a number"},
      {"polygon", collection(node(R"({"id": 5})", R"({"type": "Polygon", "coordinates": []})")),
       "feature 0 (id 5): its geometry is neither"},
      {"nested too deep", std::string(100, '[') + std::string(100, ']'), "nests values more than"},
      {"too large", std::string(static_cast<std::size_t>(kLargestRouteFileBytes) + 1, ' '),
       "larger than 64 MB"},
  };
  // The message is matched as a substring, so a case only needs to list the stable start of a
  // longer message.
  for (const auto& [what, text, message] : cases) {
    RouteGraph graph;
    // Seeds the graph with node 42 so that each failed parse can be seen to leave the graph
    // exactly as it was, not half-filled or cleared.
    graph.nodes.push_back({42, 1.0, 2.0, "map", {}, {}});
    std::string error;
    EXPECT_FALSE(parseRouteGeoJson(text, graph, error)) << what;
    EXPECT_NE(error.find(message), std::string::npos) << what << ": " << error;
    ASSERT_EQ(graph.nodes.size(), 1u) << what;
    EXPECT_EQ(graph.nodes[0].id, 42u) << what;
    EXPECT_TRUE(graph.edges.empty()) << what;
  }
}

// A file too large is refused before it is read; a missing one names itself.
TEST(RouteGeoJson, FilesTooLargeOrMissingAreRefused) {
  // The temporary directory provides real file paths for the file-based reader.
  testing::TempDir dir;
  const std::string big = dir.file("big.geojson");
  {
    // Seeking past the limit and writing one byte yields a file of kLargestRouteFileBytes + 11
    // bytes while writing almost nothing.
    std::ofstream out(big);
    out.seekp(kLargestRouteFileBytes + 10);
    out << ' ';
  }
  RouteGraph graph;
  std::string error;
  // The error must name the size, which shows the file was refused on size and not on JSON that
  // failed to parse.
  EXPECT_FALSE(readRouteGeoJson(big, graph, error));
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
  // `none.geojson` is never created, so opening it fails.
  EXPECT_FALSE(readRouteGeoJson(dir.file("none.geojson"), graph, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// Far coordinates load; the check reports them.
TEST(RouteCheck, ReportsEveryKindOfProblemWithWhere) {
  // A 40 x 20 cell box with a wall around it. The wall piece at cell 20 lies at 2.0 m, so cells
  // are 0.1 m wide.
  GridMap map(100, 1, 0.5);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      map.set((x == 0 || y == 0 || x == 39 || y == 19) ? 1.0 : 0.0, x, y);
  for (int y = 5; y < 15; ++y) map.set(1.0, 20, y);  // a wall piece at x 2.0 .. 2.1 m
  map.set(0.5, 30, 10);                              // an unknown cell
  // Nodes 1, 3, 4 and 6 share one point. Node 5 lies far outside the map, and node 6 has no edges.
  // Nodes 3 and 4 are joined only to each other, so the graph falls into several parts.
  const std::string text = collection(
      node(R"({"id": 0})", R"({"type": "Point", "coordinates": [1.05, 1.05]})") + "," +
      node(R"({"id": 1})", R"({"type": "Point", "coordinates": [3.05, 1.05]})") + "," +
      node(R"({"id": 2})", R"({"type": "Point", "coordinates": [1.05, 1.45]})") + "," +
      node(R"({"id": 3})", R"({"type": "Point", "coordinates": [3.05, 1.05]})") + "," +
      node(R"({"id": 4})", R"({"type": "Point", "coordinates": [3.05, 1.05]})") + "," +
      node(R"({"id": 5})", R"({"type": "Point", "coordinates": [500, 500]})") + "," +
      node(R"({"id": 6})", R"({"type": "Point", "coordinates": [3.05, 1.05]})") + "," +
      edge(R"({"id": 10, "startid": 0, "endid": 1})") + "," +       // through the wall piece
      edge(R"({"id": 11, "startid": 1, "endid": 0})") + "," +
      edge(R"({"id": 12, "startid": 0, "endid": 2})") + "," +       // one-way, near the wall
      edge(R"({"id": 13, "startid": 3, "endid": 99})") + "," +      // missing node
      edge(R"({"id": 3, "startid": 3, "endid": 4})") + "," +        // repeated id
      edge(R"({"id": 14, "startid": 4, "endid": 3})"));
  RouteGraph graph;
  std::string error;
  // With this option the file loads even though edge 13 names the missing node 99 and id 3 is used
  // twice; the bad-input test shows the strict read refusing both. This leaves the check to report
  // them.
  ASSERT_TRUE(parseRouteGeoJson(text, graph, error, {false})) << error;
  ASSERT_EQ(graph.nodes.size(), 7u);
  std::vector<RouteProblem> problems;
  // Checked at a clearance of 0.3 m.
  ASSERT_TRUE(checkRouteGraph(map, graph, {0.3, true, nullptr}, problems, error)) << error;
  std::string all;
  for (const RouteProblem& problem : problems) all += problem.text + "\n";
  // Node 0 at cell (10, 10), node 1 at (30, 10): the unknown cell; node 5 far away.
  EXPECT_NE(all.find("node 1 at (3.050, 1.050): in unknown space"), std::string::npos) << all;
  EXPECT_NE(all.find("node 5 at (500.000, 500.000): outside the map"), std::string::npos) << all;
  // The edge runs along y 1.05 from x 1.05 to 3.05. It first meets the wall piece at that piece's
  // west side, x 2.0.
  EXPECT_NE(all.find("edge 10 (0 -> 1): crosses an obstacle at (2.000, 1.050)"), std::string::npos)
      << all;
  // Edge 12 runs along x 1.05 from y 1.05 to 1.45, 0.95 m from the wall piece: but 0.1 m from
  // nothing; the map's edge cells are 1.0 m away. It is one-way.
  EXPECT_NE(all.find("edge 12 (0 -> 2): one-way, no edge back from 2 to 0"), std::string::npos)
      << all;
  // Edge 12 must not get a clearance report, only the one-way one.
  EXPECT_EQ(all.find("edge 12 (0 -> 2): passes"), std::string::npos) << all;
  EXPECT_NE(all.find("edge 13 (3 -> 99): names node 99, which is not in the graph"),
            std::string::npos)
      << all;
  // Id 3 is used by node 3 and by edge 3.
  EXPECT_NE(all.find("id 3: used by 2 features"), std::string::npos) << all;
  // Node 5, node 6 and the pair 3–4 are not joined to nodes 0, 1 and 2.
  EXPECT_NE(all.find("not connected to the rest of the graph"), std::string::npos) << all;
  // Tighter: an edge passing 0.25 m from the wall piece at clearance 0.3.
  RouteGraph near;
  // A vertical edge at x 1.75 from y 0.55 to 1.55, beside the wall piece, which covers y 0.5 to
  // 1.5 m. Edges run both ways, so no one-way problem arises.
  ASSERT_TRUE(parseRouteGeoJson(
      collection(node(R"({"id": 0})", R"({"type": "Point", "coordinates": [1.75, 0.55]})") + "," +
                 node(R"({"id": 1})", R"({"type": "Point", "coordinates": [1.75, 1.55]})") + "," +
                 edge(R"({"id": 2, "startid": 0, "endid": 1})") + "," +
                 edge(R"({"id": 3, "startid": 1, "endid": 0})")),
      near, error))
      << error;
  ASSERT_TRUE(checkRouteGraph(map, near, {0.3, true, nullptr}, problems, error));
  // There is one report for edge 2 and one for its reverse, edge 3. The same `problems` vector is
  // reused, so the earlier reports must have been replaced.
  ASSERT_EQ(problems.size(), 2u);
  // The wall piece's west side is at x 2.0 m: 0.25 m from x 1.75.
  EXPECT_NE(problems[0].text.find("edge 2 (0 -> 1): passes 0.250 m from an obstacle at (1.750, "),
            std::string::npos)
      << problems[0].text;
  EXPECT_NE(problems[0].text.find("nearer than the clearance 0.300 m"), std::string::npos);
  // At a clearance of exactly 0.25 m the 0.25 m gap passes, so only distances strictly below the
  // clearance are reported.
  ASSERT_TRUE(checkRouteGraph(map, near, {0.25, true, nullptr}, problems, error));
  EXPECT_TRUE(problems.empty());
  // With no problems the summary gives the node and edge counts and the clearance to three
  // decimals.
  EXPECT_EQ(routeCheckSummary(near, {0.25, true, nullptr}, problems),
            "0 problems: 2 nodes, 2 edges at clearance 0.250 m");
}

}  // namespace
}  // namespace vintrel
