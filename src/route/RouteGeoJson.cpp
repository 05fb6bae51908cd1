/*
 * Reads and writes route graphs as GeoJSON FeatureCollections with nlohmann::json. Reading first
 * bounds the text's size and nesting depth. It then parses and walks the features in order,
 * turning Point features into nodes and LineString or MultiLineString features into edges, and
 * stops at the first bad feature with a message naming it. Results go into a scratch graph that
 * replaces the caller's only on success. Writing streams the features one at a time into an output
 * stream, nodes first and then edges, and takes each edge's line from its end nodes' coordinates.
 * The file version goes through writeFileAtomically.
 */
#include "route/RouteGeoJson.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "grid/AtomicFile.h"

namespace vintrel {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// The deepest nesting of arrays and objects in the text, strings skipped: a parse and a copy of
// a value are recursive, so a hostile file must not nest without bound.
int nestingDepth(const std::string& text) {
  // A single pass with no parsing. For example, "[[1],{}]" gives 2. Unbalanced closers can drive
  // depth below 0, but only the running maximum is returned.
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so \" does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// Names a feature in messages: "feature 3 (id 12)".
std::string featureName(std::size_t index, const Json& properties) {
  // "id" is preferred over "edge_id". A string id is shown without quotes and a number as its JSON
  // text.
  std::string name = "feature " + std::to_string(index);
  if (properties.is_object()) {
    for (const char* key : {"id", "edge_id"}) {
      const auto it = properties.find(key);
      if (it != properties.end() && (it->is_number() || it->is_string())) {
        name += " (id " + (it->is_string() ? it->get<std::string>() : it->dump()) + ")";
        break;
      }
    }
  }
  return name;
}

// An unsigned 32-bit id; otherwise error says why.
bool readId(const Json& value, const char* key, std::uint32_t& id, std::string& error) {
  // A float is always refused, even a whole one such as 3.0. If it is whole and outside 0 to 2^32
  // - 1 (for example -1.0) the message says out of range; otherwise it says not a whole number. A
  // signed integer value, which the parser gives for negative numbers, is out of range. An
  // unsigned value above 4294967295, such as 4294967296, is also refused.
  if (!value.is_number()) {
    error = std::string("its \"") + key + "\" is not a number";
    return false;
  }
  const double limit = std::numeric_limits<std::uint32_t>::max();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (number == std::floor(number) && (number < 0.0 || number > limit)) {
      error = std::string("its \"") + key + "\" is out of range (ids are 0 to 4294967295)";
      return false;
    }
    error = std::string("its \"") + key + "\" is not a whole number";
    return false;
  }
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    error = std::string("its \"") + key + "\" is out of range (ids are 0 to 4294967295)";
    return false;
  }
  const std::uint64_t number = value.get<std::uint64_t>();
  if (number > std::numeric_limits<std::uint32_t>::max()) {
    error = std::string("its \"") + key + "\" is out of range (ids are 0 to 4294967295)";
    return false;
  }
  id = static_cast<std::uint32_t>(number);
  return true;
}

// The first present key of the names, or nullptr.
const Json* findKey(const Json& object, std::initializer_list<const char*> names) {
  // The order of names sets precedence: the first alias present wins, even if a later one is also
  // there.
  for (const char* name : names) {
    const auto it = object.find(name);
    if (it != object.end()) return &*it;
  }
  return nullptr;
}

bool readCoordinate(const Json& value, double& out) {
  // Rejects non-numbers and infinities; it is also used for an edge's cost.
  if (!value.is_number()) return false;
  out = value.get<double>();
  return std::isfinite(out);
}

// The optional metadata and operations of a feature's properties.
bool readExtras(const Json& properties, Json& metadata, Json& operations, std::string& error) {
  // Reset first, so an absent field leaves an empty object rather than an earlier value.
  metadata = Json::object();
  operations = Json::object();
  if (const auto it = properties.find("metadata"); it != properties.end()) {
    if (!it->is_object()) {
      error = "its \"metadata\" is not an object";
      return false;
    }
    metadata = *it;
  }
  if (const auto it = properties.find("operations"); it != properties.end()) {
    if (!it->is_object()) {
      error = "its \"operations\" is not an object";
      return false;
    }
    // Only "type", "trigger" and "metadata" are checked; other keys of an operation are kept
    // unchecked. A trigger that is not a string is read as "" and so refused.
    for (const auto& [name, operation] : it->items()) {
      if (!operation.is_object()) {
        error = "its operation \"" + name + "\" is not an object";
        return false;
      }
      const auto type = operation.find("type");
      if (type != operation.end() && !type->is_string()) {
        error = "its operation \"" + name + "\" has a \"type\" that is not a string";
        return false;
      }
      const auto trigger = operation.find("trigger");
      if (trigger != operation.end()) {
        const std::string text = trigger->is_string() ? trigger->get<std::string>() : "";
        if (text != "NODE" && text != "ON_ENTER" && text != "ON_EXIT") {
          error = "its operation \"" + name + "\" has a trigger other than NODE, ON_ENTER, ON_EXIT";
          return false;
        }
      }
      const auto meta = operation.find("metadata");
      if (meta != operation.end() && !meta->is_object()) {
        error = "its operation \"" + name + "\" has \"metadata\" that is not an object";
        return false;
      }
    }
    // The operations object is stored whole, once every entry has passed.
    operations = *it;
  }
  return true;
}

bool readNode(const Json& geometry, const Json& properties, RouteNode& node, std::string& error) {
  const auto coordinates = geometry.find("coordinates");
  // Coordinates past the second, such as a height, are ignored.
  if (coordinates == geometry.end() || !coordinates->is_array() || coordinates->size() < 2) {
    error = "it is a node without coordinates";
    return false;
  }
  if (!readCoordinate((*coordinates)[0], node.x) || !readCoordinate((*coordinates)[1], node.y)) {
    error = "its coordinates are not numbers";
    return false;
  }
  // Bounded by kFarthestRouteCoordinate, which the message gives as 1e9 m.
  if (std::abs(node.x) > kFarthestRouteCoordinate || std::abs(node.y) > kFarthestRouteCoordinate) {
    error = "its coordinates are out of range (beyond 1e9 m)";
    return false;
  }
  // Nodes take only "id"; "edge_id" is an edge alias.
  const Json* id = findKey(properties, {"id"});
  if (id == nullptr) {
    error = "it is a node without an \"id\"";
    return false;
  }
  if (!readId(*id, "id", node.id, error)) return false;
  // frame is optional, and node.frame keeps its default when it is absent.
  if (const auto frame = properties.find("frame"); frame != properties.end()) {
    if (!frame->is_string()) {
      error = "its \"frame\" is not a string";
      return false;
    }
    node.frame = frame->get<std::string>();
  }
  return readExtras(properties, node.metadata, node.operations, error);
}

bool readEdge(const Json& properties, RouteEdge& edge, std::string& error) {
  // Each id has its aliases in order of precedence, and the first alias is the name used in
  // messages.
  const struct {
    std::initializer_list<const char*> names;
    std::uint32_t* target;
  } ids[] = {{{"id", "edge_id"}, &edge.id},
             {{"startid", "start_node"}, &edge.start},
             {{"endid", "end_node"}, &edge.end}};
  for (const auto& [names, target] : ids) {
    const Json* value = findKey(properties, names);
    if (value == nullptr) {
      error = std::string("it is an edge without \"") + *names.begin() + "\"";
      return false;
    }
    if (!readId(*value, *names.begin(), *target, error)) return false;
  }
  if (const auto cost = properties.find("cost"); cost != properties.end()) {
    // cost is optional and must be finite and at most 1e18 in size.
    if (!readCoordinate(*cost, edge.cost) || std::abs(edge.cost) > 1e18) {
      error = "its \"cost\" is not a number in range";
      return false;
    }
  }
  if (const auto overridable = properties.find("overridable"); overridable != properties.end()) {
    if (!overridable->is_boolean()) {
      error = "its \"overridable\" is not true or false";
      return false;
    }
    edge.overridable = overridable->get<bool>();
  }
  return readExtras(properties, edge.metadata, edge.operations, error);
}

bool readFeatures(const Json& document, RouteGraph& graph, std::string& error,
                  const RouteReadOptions& options) {
  if (!document.is_object()) {
    error = "the file is not a GeoJSON FeatureCollection (not a JSON object)";
    return false;
  }
  const auto features = document.find("features");
  if (features == document.end() || !features->is_array()) {
    error = "the file has no \"features\" list";
    return false;
  }
  std::set<std::uint32_t> ids;
  std::vector<std::size_t> edgeFeature;
  for (std::size_t index = 0; index < features->size(); ++index) {
    const Json& feature = (*features)[index];
    // Looked up before the object check so that every message can name the feature's id; missing
    // properties end up as a non-object and are refused below.
    const Json& properties =
        feature.is_object() && feature.contains("properties") ? feature["properties"] : Json();
    const std::string name = featureName(index, properties);
    if (!feature.is_object()) {
      error = name + ": it is not an object";
      return false;
    }
    const auto geometry = feature.find("geometry");
    if (geometry == feature.end() || !geometry->is_object()) {
      error = name + ": it has no \"geometry\"";
      return false;
    }
    if (!properties.is_object()) {
      error = name + ": it has no \"properties\"";
      return false;
    }
    const auto type = geometry->find("type");
    // A missing or non-string type gives "", which falls through to the geometry error.
    const std::string kind = type != geometry->end() && type->is_string() ? type->get<std::string>()
                                                                          : "";
    std::string reason;
    std::uint32_t id = 0;
    if (kind == "Point") {
      RouteNode node;
      if (!readNode(*geometry, properties, node, reason)) {
        error = name + ": " + reason;
        return false;
      }
      id = node.id;
      graph.nodes.push_back(std::move(node));
    } else if (kind == "LineString" || kind == "MultiLineString") {
      RouteEdge edge;
      if (!readEdge(properties, edge, reason)) {
        error = name + ": " + reason;
        return false;
      }
      id = edge.id;
      graph.edges.push_back(std::move(edge));
      // Records the feature index of each edge, for the broken-link message below.
      edgeFeature.push_back(index);
    } else {
      error = name + ": its geometry is neither a Point (node) nor a LineString (edge)";
      return false;
    }
    // Ids are shared between nodes and edges. A repeat is refused only under refuseBrokenLinks;
    // otherwise it is kept, and checkRouteGraph reports it later.
    if (!ids.insert(id).second && options.refuseBrokenLinks) {
      error = name + ": its id " + std::to_string(id) + " is used by another feature";
      return false;
    }
  }
  // Both kinds are required, so a file with only nodes or only edges is refused.
  if (graph.nodes.empty() || graph.edges.empty()) {
    error = graph.nodes.empty() ? "the file holds no nodes: it is not a route graph"
                                : "the file holds no edges: it is not a route graph";
    return false;
  }
  if (options.refuseBrokenLinks) {
    std::unordered_set<std::uint32_t> nodeIds;
    for (const RouteNode& node : graph.nodes) nodeIds.insert(node.id);
    for (std::size_t i = 0; i < graph.edges.size(); ++i) {
      const RouteEdge& edge = graph.edges[i];
      for (const std::uint32_t end : {edge.start, edge.end}) {
        if (nodeIds.count(end) == 0) {
          error = "feature " + std::to_string(edgeFeature[i]) + " (id " + std::to_string(edge.id) +
                  "): the edge names node " + std::to_string(end) + ", which is not in the file";
          return false;
        }
      }
    }
  }
  return true;
}

// Text a person typed may hold bytes that are not UTF-8: they are written as U+FFFD.
constexpr auto kReplaceBadText = Json::error_handler_t::replace;

// Round-trips through text to turn a Json into an ordered_json; the keys come out in Json's sorted
// order. The replace handler turns bad UTF-8 into U+FFFD instead of throwing.
OrderedJson ordered(const Json& value) {
  return OrderedJson::parse(value.dump(-1, ' ', false, kReplaceBadText));
}

}  // namespace

bool parseRouteGeoJson(const std::string& text, RouteGraph& graph, std::string& error,
                       const RouteReadOptions& options) {
  // kLargestRouteFileBytes >> 20 gives the limit in MB for the message.
  if (static_cast<std::int64_t>(text.size()) > kLargestRouteFileBytes) {
    error = "the file is larger than " + std::to_string(kLargestRouteFileBytes >> 20) +
            " MB, more than a route graph holds";
    return false;
  }
  // Checked before parsing, so deep nesting never reaches the recursive parser.
  if (nestingDepth(text) > kDeepestRouteNesting) {
    error = "the file nests values more than " + std::to_string(kDeepestRouteNesting) + " deep";
    return false;
  }
  Json document;
  try {
    document = Json::parse(text);
  } catch (const Json::exception& failure) {
    // The library's message names the byte where the text stops being JSON.
    error = std::string("the file is not JSON: ") + failure.what();
    return false;
  }
  // The caller's graph is left untouched when reading fails.
  RouteGraph read;
  if (!readFeatures(document, read, error, options)) return false;
  graph = std::move(read);
  return true;
}

bool readRouteGeoJson(const std::string& path, RouteGraph& graph, std::string& error,
                      const RouteReadOptions& options) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  // The size is found by seeking to the end, so an oversized file is refused before any memory is
  // allocated for it.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) {
    error = "cannot read " + path;
    return false;
  }
  if (size > kLargestRouteFileBytes) {
    error = path + ": the file is larger than " + std::to_string(kLargestRouteFileBytes >> 20) +
            " MB, more than a route graph holds";
    return false;
  }
  in.seekg(0);
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!in.read(text.data(), size)) {
    error = "cannot read " + path;
    return false;
  }
  // Every message from parsing is prefixed with the path.
  if (!parseRouteGeoJson(text, graph, error, options)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

namespace {

// The file's text, a feature at a time, straight into a stream: a large graph's text is never
// held whole.
void writeFeatures(std::ostream& out, const RouteGraph& graph) {
  // The header, including the EPSG:3857 CRS, is fixed text and is not taken from the graph.
  out << "{\n\"type\": \"FeatureCollection\",\n\"name\": \"graph\",\n"
         "\"crs\": {\"type\": \"name\", \"properties\": {\"name\": \"urn:ogc:def:crs:EPSG::3857\"}},\n"
         "\"features\": [";
  bool first = true;
  // Puts a comma before every feature but the first, so the array stays valid JSON.
  const auto emit = [&](const OrderedJson& feature) {
    out << (first ? "\n" : ",\n") << feature.dump(-1, ' ', false, kReplaceBadText);
    first = false;
  };
  for (const RouteNode& node : graph.nodes) {
    // frame is always written, even when empty, while metadata and operations are left out when
    // empty.
    OrderedJson properties = {{"id", node.id}, {"frame", node.frame}};
    if (!node.metadata.empty()) properties["metadata"] = ordered(node.metadata);
    if (!node.operations.empty()) properties["operations"] = ordered(node.operations);
    emit({{"type", "Feature"},
          {"properties", properties},
          {"geometry", {{"type", "Point"}, {"coordinates", {node.x, node.y}}}}});
  }
  std::unordered_map<std::uint32_t, std::size_t> nodeAt;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) nodeAt.emplace(graph.nodes[i].id, i);
  for (const RouteEdge& edge : graph.edges) {
    OrderedJson properties = {{"id", edge.id},
                              {"startid", edge.start},
                              {"endid", edge.end},
                              {"cost", edge.cost},
                              {"overridable", edge.overridable}};
    if (!edge.metadata.empty()) properties["metadata"] = ordered(edge.metadata);
    if (!edge.operations.empty()) properties["operations"] = ordered(edge.operations);
    OrderedJson line = OrderedJson::array();
    // Only ends that name a node get a point, so an edge naming a missing node gets a shorter
    // line. A repeated node id resolves to its first node.
    for (const std::uint32_t end : {edge.start, edge.end})
      if (const auto found = nodeAt.find(end); found != nodeAt.end()) {
        const RouteNode& node = graph.nodes[found->second];
        line.push_back({node.x, node.y});
      }
    emit({{"type", "Feature"},
          {"properties", properties},
          {"geometry", {{"type", "LineString"}, {"coordinates", line}}}});
  }
  out << "\n]\n}\n";
}

}  // namespace

// Builds the whole text in memory, unlike the file path.
std::string routeGeoJsonText(const RouteGraph& graph) {
  std::ostringstream out;
  writeFeatures(out, graph);
  return out.str();
}

bool writeRouteGeoJson(const std::string& path, const RouteGraph& graph, std::string& error) {
  return writeFileAtomically(
      path,
      [&graph](std::ostream& out) {
        writeFeatures(out, graph);
        return static_cast<bool>(out);
      },
      error);
}

}  // namespace vintrel
