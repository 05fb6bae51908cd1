/*
 * Checks a route graph against a grid map and appends what it finds to problems. It builds one
 * clearance map for the whole check and groups the problems in a fixed order. Repeated ids come
 * first, then blocked nodes, then, edge by edge, missing nodes, crossings or near passes, and
 * one-way edges. Edge endpoints are joined in a union-find as the edges go by, and every part
 * except the largest is reported at the end. The result is false only for a clearance that is not
 * a finite number of at least 0, or a clearance map that cannot be built.
 */
#include "route/RouteCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <unordered_map>

#include "route/ClearanceMap.h"
#include "route/RouteMaker.h"

namespace vintrel {
namespace {

// Three decimals, so 0.3 prints as "0.300".
std::string metres(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

std::string point(double x, double y) { return "(" + metres(x) + ", " + metres(y) + ")"; }

// Union-find over node indices, for the connected parts.
class Parts {
 public:
  // Each node starts as its own root.
  explicit Parts(std::size_t count) : parent_(count) {
    std::iota(parent_.begin(), parent_.end(), std::size_t{0});
  }
  std::size_t find(std::size_t i) {
    while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
    return i;
  }
  // Hangs a's root under b's root, with no rank, so which root survives depends on the argument
  // order.
  void join(std::size_t a, std::size_t b) { parent_[find(a)] = find(b); }

 private:
  std::vector<std::size_t> parent_;
};

// Cell centres lie at whole local coordinates, so the extent runs from -0.5 to width - 0.5, and
// lround picks the cell a node falls in. A keepout value of at least 0.995 counts as keepout, a
// map value above 0.5 as obstacle, and a value that is neither below nor above 0.5 (exactly 0.5 or
// NaN) as unknown. Keepout wins over obstacle, which wins over unknown, so a node gets at most one
// problem.
void checkNodes(const GridMap& map, const RouteGraph& graph, const RouteCheckRules& rules,
                const ClearanceMap& clearance, std::vector<RouteProblem>& problems) {
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    const RouteNode& node = graph.nodes[i];
    double lx = 0.0, ly = 0.0;
    worldToLocal(map, node.x, node.y, lx, ly);
    std::string where;
    // Written as a negation so that a NaN coordinate also lands in "outside the map".
    if (!(lx >= -0.5 && ly >= -0.5 && lx < clearance.width() - 0.5 &&
          ly < clearance.height() - 0.5)) {
      where = "outside the map";
    } else {
      const int cx = static_cast<int>(std::lround(lx));
      const int cy = static_cast<int>(std::lround(ly));
      // The clearance map's extent starts at west(), south() within the map, so local cells are
      // shifted back into map cells.
      const double value = map.get(clearance.west() + cx, clearance.south() + cy);
      const bool keepout = rules.keepout != nullptr &&
                           rules.keepout->get(clearance.west() + cx, clearance.south() + cy) *
                                   100.0 >= 99.5;
      if (keepout)
        where = "in a keepout zone";
      else if (value > 0.5)
        where = "in an obstacle";
      else if (!(value < 0.5) && rules.unknownIsObstacle)
        where = "in unknown space";
    }
    if (where.empty()) continue;
    problems.push_back({RouteProblem::Kind::NodeBlocked,
                        "node " + std::to_string(node.id) + " at " + point(node.x, node.y) + ": " +
                            where,
                        static_cast<int>(i), -1});
  }
}

}  // namespace

bool checkRouteGraph(const GridMap& map, const RouteGraph& graph, const RouteCheckRules& rules,
                     std::vector<RouteProblem>& problems, std::string& error) {
  problems.clear();
  // isfinite also rejects NaN, which the comparison alone would let through.
  if (!std::isfinite(rules.clearance) || rules.clearance < 0.0) {
    error = "the clearance must be a number of at least 0 m";
    return false;
  }
  ClearanceMap clearance;
  if (!clearance.build(map, {rules.unknownIsObstacle, rules.keepout}, error)) return false;
  // Ids: every one unique over nodes and edges.
  std::map<std::uint32_t, int> uses;
  for (const RouteNode& node : graph.nodes) ++uses[node.id];
  for (const RouteEdge& edge : graph.edges) ++uses[edge.id];
  for (const auto& [id, count] : uses)
    if (count > 1)
      problems.push_back({RouteProblem::Kind::RepeatedId,
                          "id " + std::to_string(id) + ": used by " + std::to_string(count) +
                              " features",
                          -1, -1});
  std::unordered_map<std::uint32_t, std::size_t> nodeAt;
  // emplace keeps the first index for a repeated node id, so edges always resolve to that node.
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) nodeAt.emplace(graph.nodes[i].id, i);

  checkNodes(map, graph, rules, clearance, problems);

  const double resolution = map.frame().resolution;
  // Counts each directed start and end pair, so the reverse of any edge can be looked up below.
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
  for (const RouteEdge& edge : graph.edges) ++directed[{edge.start, edge.end}];
  Parts parts(graph.nodes.size());
  for (std::size_t i = 0; i < graph.edges.size(); ++i) {
    const RouteEdge& edge = graph.edges[i];
    const std::string name = "edge " + std::to_string(edge.id) + " (" + std::to_string(edge.start) +
                             " -> " + std::to_string(edge.end) + ")";
    const auto a = nodeAt.find(edge.start);
    const auto b = nodeAt.find(edge.end);
    if (a == nodeAt.end() || b == nodeAt.end()) {
      const std::uint32_t missing = a == nodeAt.end() ? edge.start : edge.end;
      problems.push_back({RouteProblem::Kind::MissingNode,
                          name + ": names node " + std::to_string(missing) +
                              ", which is not in the graph",
                          -1, static_cast<int>(i)});
      continue;
    }
    // Parts are joined before the obstacle checks, so a blocked edge still connects its nodes.
    parts.join(a->second, b->second);
    const RouteNode& from = graph.nodes[a->second];
    const RouteNode& to = graph.nodes[b->second];
    double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
    worldToLocal(map, from.x, from.y, ax, ay);
    worldToLocal(map, to.x, to.y, bx, by);
    const SegmentObstacle nearest = clearance.nearestObstacle(ax, ay, bx, by);
    double wx = 0.0, wy = 0.0;
    if (nearest.crosses) {
      localToWorld(map, nearest.crossX, nearest.crossY, wx, wy);
      problems.push_back({RouteProblem::Kind::EdgeCrosses,
                          name + ": crosses an obstacle at " + point(wx, wy), -1,
                          static_cast<int>(i)});
    } else {
      // The distance runs from the obstacle cell's centre, so half a cell is taken off, clamped at
      // 0, then turned into metres. For example, 3.5 cells at 0.05 m per cell gives 0.15 m.
      // kClearanceSlack lets a gap just under the clearance pass.
      const double gap = std::max(0.0, nearest.distance - 0.5) * resolution;
      if (gap + kClearanceSlack < rules.clearance) {
        localToWorld(map, nearest.nearX, nearest.nearY, wx, wy);
        problems.push_back({RouteProblem::Kind::EdgeTooNear,
                            name + ": passes " + metres(gap) + " m from an obstacle at " +
                                point(wx, wy) + ", nearer than the clearance " +
                                metres(rules.clearance) + " m",
                            -1, static_cast<int>(i)});
      }
    }
    // A self-loop is never reported as one-way.
    if (edge.start != edge.end && directed.count({edge.end, edge.start}) == 0)
      problems.push_back({RouteProblem::Kind::OneWay,
                          name + ": one-way, no edge back from " + std::to_string(edge.end) +
                              " to " + std::to_string(edge.start),
                          -1, static_cast<int>(i)});
  }
  // Parts: the largest is the graph; every other is reported with its nodes.
  std::map<std::size_t, std::vector<std::size_t>> members;
  // Only the first node of each id is a member, which matches what nodeAt resolves to.
  for (std::size_t i = 0; i < graph.nodes.size(); ++i)
    if (nodeAt.at(graph.nodes[i].id) == i) members[parts.find(i)].push_back(i);
  if (members.size() > 1) {
    // The comparison is strict, so on a tie the root that comes first in map order stays the
    // largest.
    std::size_t largest = members.begin()->first;
    for (const auto& [root, list] : members)
      if (list.size() > members[largest].size()) largest = root;
    for (const auto& [root, list] : members) {
      if (root == largest) continue;
      std::string ids;
      // At most five ids are listed, and "..." marks that more were left out.
      for (std::size_t k = 0; k < list.size() && k < 5; ++k)
        ids += (k > 0 ? ", " : "") + std::to_string(graph.nodes[list[k]].id);
      if (list.size() > 5) ids += ", ...";
      const RouteNode& first = graph.nodes[list.front()];
      problems.push_back({RouteProblem::Kind::Disconnected,
                          "node" + std::string(list.size() > 1 ? "s " : " ") + ids + " (" +
                              std::to_string(list.size()) + " at " + point(first.x, first.y) +
                              "): not connected to the rest of the graph",
                          static_cast<int>(list.front()), -1});
    }
  }
  return true;
}

// Counts only, with no problem texts. For example, one problem gives "1 problem: ...".
std::string routeCheckSummary(const RouteGraph& graph, const RouteCheckRules& rules,
                              const std::vector<RouteProblem>& problems) {
  return std::to_string(problems.size()) + (problems.size() == 1 ? " problem: " : " problems: ") +
         std::to_string(graph.nodes.size()) + " nodes, " + std::to_string(graph.edges.size()) +
         " edges at clearance " + metres(rules.clearance) + " m";
}

}  // namespace vintrel
