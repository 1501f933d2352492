/*
 * Opens a Neptune graph and serves the parts of its tree that need a request: labels, members of a
 * label and their count. `open_neptune_source` parses the target, loads credentials, gathers the
 * labels and builds the adapter, which keeps the connection for later statements. Node objects in
 * the rows go through `intern_node`, so a node met by different routes keeps one id in `tree_`.
 * Failures during open are returned to the caller, while those of later calls are recorded and
 * answered empty.
 */
#include "nilvo-neptune/src/adapter/adapter.hpp"

#include "nilvo-cypher/src/text/text.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <algorithm>
#include <array>

namespace nilvo {

namespace {

using Kind = GraphNode::Kind;

// These lists must agree with the names `metadata` answers for the root, a label group and a node.
// They sit at namespace scope because `metadata_names` returns a span, which owns nothing.
constexpr std::array<std::string_view, 1> root_attributes{"labels"};
constexpr std::array<std::string_view, 1> label_attributes{"n-rows"};
constexpr std::array<std::string_view, 2> node_attributes{"id", "labels"};

// "m.`a`, m.`b`, id(m)" inside coalesce, or "id(m)" without keys.
std::string order_expression(const std::vector<std::string>& keys) {
  if (keys.empty()) return "id(m)";
  // coalesce yields its first value that is not null, so a node lacking the listed keys still
  // sorts, by its id.
  std::string out = "coalesce(";
  for (const std::string& key : keys) out += "m." + quote_cypher_identifier(key) + ", ";
  return out + "id(m))";
}

}  // namespace

// The base is built before `connection_`, so the keys are read from the parameter before it is
// moved from.
NeptuneAdapter::NeptuneAdapter(NeptuneConnection connection, std::vector<std::string> labels)
    : GraphAdapter(std::move(labels), connection.target.keys), connection_(std::move(connection)) {}

std::optional<NodeId> NeptuneAdapter::intern_node(const Document& object) const {
  // In a JSON pointer "~0" stands for "~", so this reads the member "~id".
  const Document* id = document_at_pointer(object, "/~0id");
  if (id == nullptr || !id->is(DocumentKind::String)) return std::nullopt;
  return tree_.intern(id->as_string(), document_at_pointer(object, "/~0labels"),
                      document_at_pointer(object, "/~0properties"), id->as_string());
}

std::vector<NodeId> NeptuneAdapter::list_label(NodeId node) const {
  const std::string label = *tree_.name(node);
  auto rows = run_opencypher(connection_, "MATCH (m:" + quote_cypher_identifier(label) + ") RETURN m ORDER BY " +
                                              order_expression(tree_.keys()));
  if (!rows) {
    record_source_error("neptune: listing label " + label + ": " + rows.error().message());
    return {};
  }
  // Reached only after a successful request, so a label without members stores an empty list,
  // while a failure stores none. Rows without a usable node are skipped.
  std::vector<NodeId> ids;
  for (const Document& row : rows->rows()) {
    const Document* member = document_at_pointer(row, "/m");
    if (member == nullptr) continue;
    if (auto id = intern_node(*member)) ids.push_back(*id);
  }
  tree_.keep_children(node, ids);
  return ids;
}



// A step that follows a property names the label to look in.
std::optional<Value> NeptuneAdapter::metadata(NodeId node, std::string_view name) const {
  const GraphNode* at = tree_.find(node);
  if (at == nullptr) return std::nullopt;
  switch (at->kind) {
    case Kind::Root: return name == "labels" ? std::optional(text_list(tree_.labels())) : std::nullopt;
    case Kind::Graph:
      if (name == "id") return Value::text(at->id);
      if (name == "labels") return text_list(at->labels);
      return std::nullopt;
    case Kind::Label: break;
  }
  // Only label groups get here. The count is not stored, so each call sends a statement.
  if (name != "n-rows") return std::nullopt;
  const std::string label = *at->name;
  auto rows = run_opencypher(connection_, "MATCH (m:" + quote_cypher_identifier(label) + ") RETURN count(m) AS c");
  if (!rows) {
    record_source_error("neptune: counting a label: " + rows.error().message());
    return std::nullopt;
  }
  if (rows->rows().empty()) return std::nullopt;
  const Document* count = document_at_pointer(rows->rows().front(), "/c");
  if (count == nullptr) return std::nullopt;
  return value_from_json(*count);
}

std::span<const std::string_view> NeptuneAdapter::metadata_names(NodeId node) const {
  return names_by_kind(node, root_attributes, label_attributes, node_attributes);
}

std::string neptune_node_path(const NeptuneAdapter& source, NodeId node) { return source.node_path(node); }

std::expected<std::shared_ptr<const NeptuneAdapter>, NeptuneError> open_neptune_source(std::string_view target) {
  auto parsed = parse_neptune_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  std::optional<AwsCredentials> credentials = load_aws_credentials();
  if (!credentials) return std::unexpected(NeptuneError::no_credentials());
  NeptuneConnection connection{std::move(*parsed), std::move(*credentials)};
  std::vector<std::string> labels;
  // A failed summary does not fail the open: its error is dropped and the label query below
  // decides.
  auto summary = neptune_request(connection, false, connection.target.endpoint + "/propertygraph/statistics/summary",
                                 "", std::nullopt);
  if (summary) {
    const Document* found = document_at_pointer(*summary, "/payload/graphSummary/nodeLabels");
    if (found != nullptr && found->is(DocumentKind::Array)) {
      for (const Document& label : found->as_array())
        if (label.is(DocumentKind::String)) labels.emplace_back(label.as_string());
    }
  }
  // Also taken when the summary succeeds but lists no labels. If the query finds none either, the
  // source opens with an empty root.
  if (labels.empty()) {
    auto rows = run_opencypher(connection, neptune_label_query);
    if (!rows) return std::unexpected(std::move(rows.error()));
    for (const Document& row : rows->rows()) {
      const Document* label = document_at_pointer(row, "/l");
      if (label != nullptr && label->is(DocumentKind::String)) labels.emplace_back(label->as_string());
    }
  }
  std::sort(labels.begin(), labels.end());
  // `std::unique` drops only neighbouring duplicates, so the sort must come first.
  labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
  return std::make_shared<const NeptuneAdapter>(std::move(connection), std::move(labels));
}

}  // namespace nilvo
