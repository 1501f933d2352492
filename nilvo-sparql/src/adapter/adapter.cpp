/*
 * Presents a SPARQL endpoint as a tree of classes and their resources, asking the server when a
 * part is first needed. Opening fetches the class list; `children` then lists members, and `links`
 * and `backlinks` turn IRIs into nodes through the interning methods. A node's id is its index in
 * `nodes_`, which only grows, so ids stay valid while references into it may not. The const
 * methods fill these caches. A failed query after opening is recorded as a source error, gives an
 * empty result and is not cached, so the next call asks again.
 */
#include "nilvo-sparql/src/adapter/adapter.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-sparql/src/request/request.hpp"
#include "nilvo-sparql/src/terms/terms.hpp"

#include <algorithm>
#include <array>

namespace nilvo {

namespace {

using Kind = SparqlNode::Kind;

// `metadata_names` returns spans over these arrays, so they must outlive every call.
constexpr std::array<std::string_view, 3> class_attributes{"iri", "n-rows", "complete"};
constexpr std::array<std::string_view, 1> resource_attributes{"iri"};

// The text at the pointer of a row when it is a JSON string.
std::optional<std::string> string_at(const Document& row, std::string_view pointer) {
  const Document* found = document_at_pointer(row, pointer);
  if (found == nullptr || !found->is(DocumentKind::String)) return std::nullopt;
  return std::string(found->as_string());
}

}  // namespace

SparqlAdapter::SparqlAdapter(SparqlTarget target, std::vector<std::string> class_iris)
    : target_(std::move(target)), class_count_(class_iris.size()) {
  nodes_.reserve(class_iris.size() + 1);
  // The root takes index 0, which makes entry i of the class list node i + 1. `children` and
  // `intern_resource` count on this layout.
  nodes_.push_back(SparqlNode{});
  for (std::string& iri : class_iris) {
    SparqlNode node;
    node.parent = 0;
    node.kind = Kind::Class;
    // The label has to be taken before the IRI is moved into the node.
    node.label = local_name(iri);
    node.iri = std::move(iri);
    nodes_.push_back(std::move(node));
  }
}

// Appends a new node on every call, so callers look in their maps first. The label is the IRI's
// local name unless a key is set and the server returns a text for it.
std::optional<NodeId> SparqlAdapter::make_resource(const std::string& iri, std::optional<NodeId> parent) const {
  std::string label = local_name(iri);
  if (target_.key) {
    if (auto query = label_query(iri, *target_.key, target_.lang)) {
      auto answer = sparql_select(target_.endpoint, *query);
      // A failed label query gives no node at all; a node with the fallback label would be cached
      // and keep it for good.
      if (!answer) {
        record_source_error("sparql: labelling " + iri + ": " + answer.error());
        return std::nullopt;
      }
      // No row, or one without a text, leaves the local name in place.
      const DocumentItems rows = answer->rows();
      if (!rows.empty()) {
        if (auto text = string_at(rows.front(), "/n/value")) label = std::move(*text);
      }
    }
  }
  SparqlNode node;
  node.parent = parent;
  node.kind = Kind::Resource;
  node.label = std::move(label);
  node.iri = iri;
  // The id is the size before the append, that is, the index the node is about to get.
  const NodeId id = nodes_.size();
  nodes_.push_back(std::move(node));
  return id;
}

std::optional<NodeId> SparqlAdapter::intern_member(const std::string& iri, NodeId class_node) const {
  // The class is part of the key, so an IRI listed under classes 3 and 5 gets two nodes, each with
  // its own parent.
  std::string key = std::to_string(class_node) + ' ' + iri;
  if (auto found = members_.find(key); found != members_.end()) return found->second;
  const std::optional<NodeId> id = make_resource(iri, class_node);
  if (id) members_.emplace(std::move(key), *id);
  return id;
}

std::optional<NodeId> SparqlAdapter::intern_resource(const std::string& iri) const {
  // Keyed by IRI alone: links to a resource lead to one node, whatever number of classes it
  // belongs to.
  if (auto found = resources_.find(iri); found != resources_.end()) return found->second;
  // The resource's place is its first class in the class list's order, asked
  // of the server, so it is the same whichever query reached it first.
  std::optional<NodeId> home;
  if (auto query = first_class_query(iri)) {
    auto answer = sparql_select(target_.endpoint, *query);
    if (!answer) {
      record_source_error("sparql: classes of " + iri + ": " + answer.error());
      return std::nullopt;
    }
    const DocumentItems rows = answer->rows();
    std::optional<std::string> first;
    if (!rows.empty()) first = string_at(rows.front(), "/t/value");
    // Class nodes are 1 to `class_count_`. A first class that is not among them leaves `home`
    // empty, and the resource gets no parent.
    for (NodeId c = 1; first && c <= class_count_ && !home; ++c)
      if (nodes_[c].iri == *first) home = c;
  }
  // Going through `intern_member` makes a link reach the same node that listing the home class
  // gives, whichever happens first.
  const std::optional<NodeId> id = home ? intern_member(iri, *home) : make_resource(iri, std::nullopt);
  if (id) resources_.emplace(iri, *id);
  return id;
}

// Fills `children` and `complete` together, and only once every member has a node; on failure both
// stay as they were.
bool SparqlAdapter::list_members(NodeId node) const {
  const std::string iri = nodes_[node].iri;
  std::vector<std::string> members;
  std::uint64_t rows = 0;
  if (auto query = members_query(iri, target_.limit)) {
    auto answer = sparql_select(target_.endpoint, *query);
    if (!answer) {
      record_source_error("sparql: listing class " + iri + ": " + answer.error());
      return false;
    }
    for (const Document& row : answer->rows()) {
      // Counts every row, even one without a usable IRI, because it is compared with the limit the
      // query was given.
      ++rows;
      if (auto member = string_at(row, "/s/value")) members.push_back(std::move(*member));
    }
  }
  std::vector<NodeId> ids;
  ids.reserve(members.size());
  for (const std::string& member : members) {
    // Members interned before a failure stay in `members_`, so a repeated listing does not ask for
    // their labels again.
    const std::optional<NodeId> id = intern_member(member, node);
    if (!id) return false;
    ids.push_back(*id);
  }
  // `nodes_` is indexed afresh, since interning may have moved its elements.
  nodes_[node].children = std::move(ids);
  // With a limit of 100, 99 rows are the whole class; 100 rows may have been cut off, so the list
  // counts as incomplete.
  nodes_[node].complete = rows < target_.limit;
  return true;
}

std::vector<NodeId> SparqlAdapter::children(NodeId node) const {
  const SparqlNode* at = find(node);
  if (at == nullptr) return {};
  switch (at->kind) {
    case Kind::Root: {
      std::vector<NodeId> classes(class_count_);
      for (std::size_t i = 0; i < class_count_; ++i) classes[i] = i + 1;
      return classes;
    }
    case Kind::Class:
      // An unset `children` means not listed yet, an empty one means listed without members. The
      // result is read through the index because `list_members` may grow `nodes_` under `at`.
      if (!at->children && !list_members(node)) return {};
      return *nodes_[node].children;
    case Kind::Resource:
      return {};
  }
  return {};
}

std::optional<std::string> SparqlAdapter::name(NodeId node) const {
  const SparqlNode* at = find(node);
  return at != nullptr ? at->label : std::nullopt;
}

std::optional<NodeId> SparqlAdapter::parent(NodeId node) const {
  const SparqlNode* at = find(node);
  return at != nullptr ? at->parent : std::nullopt;
}

std::vector<std::string> SparqlAdapter::traits(NodeId node) const {
  const SparqlNode* at = find(node);
  if (at != nullptr && at->kind == Kind::Class) return {"class"};
  return {};
}

// Returns a copy, which stays valid when the caller goes on to add nodes. Nodes other than
// resources give empty triples without a query.
ResourceTriples SparqlAdapter::resource_triples(NodeId node) const {
  const SparqlNode* at = find(node);
  if (at == nullptr || at->kind != Kind::Resource) return {};
  if (at->triples) return *at->triples;
  const std::string iri = at->iri;
  ResourceTriples out;
  if (auto query = triples_query(iri, target_.limit)) {
    auto answer = sparql_select(target_.endpoint, *query);
    if (!answer) {
      record_source_error("sparql: reading " + iri + ": " + answer.error());
      // Leaves without storing, so an empty answer caused by a failure is not mistaken for a
      // resource without triples.
      return {};
    }
    for (const Document& row : answer->rows()) {
      const std::optional<std::string> predicate = string_at(row, "/p/value");
      const Document* object = document_at_pointer(row, "/o");
      // A row lacking its predicate or object is skipped and the rest still counts.
      if (!predicate || object == nullptr) continue;
      std::string label = local_name(*predicate);
      const std::optional<std::string> type = string_at(*object, "/type");
      // Other object types, such as blank nodes, match neither branch and are left out. The
      // language filter applies to literals alone.
      if (type == "literal" || type == "typed-literal") {
        if (!lang_accepts(document_at_pointer(*object, "/xml:lang"), target_.lang)) continue;
        Value value = term_value(*object);
        // Values are grouped by local name in the order first seen, so predicates whose IRIs
        // differ but share a local name end up in one property.
        auto entry = std::find_if(out.properties.begin(), out.properties.end(),
                                  [&](const auto& each) { return each.first == label; });
        if (entry != out.properties.end()) {
          entry->second.push_back(std::move(value));
        } else {
          out.properties.emplace_back(std::move(label), std::vector<Value>{std::move(value)});
        }
      } else if (type == "uri") {
        // Only the IRI is kept; `links` makes the nodes, so reading properties sends no queries
        // for the targets.
        if (auto target = string_at(*object, "/value")) out.links.emplace_back(std::move(label), std::move(*target));
      }
    }
  }
  nodes_[node].triples = out;
  return out;
}

std::optional<Value> SparqlAdapter::property(NodeId node, std::string_view name) const {
  const ResourceTriples triples = resource_triples(node);
  for (const auto& [label, values] : triples.properties) {
    if (label != name) continue;
    // A single value is returned bare, several as a list in row order: one 5 gives 5, while 5 and
    // 6 give a list of both.
    if (values.size() == 1) return values.front();
    return list_value(List(values.begin(), values.end()));
  }
  return std::nullopt;
}

std::optional<Value> SparqlAdapter::metadata(NodeId node, std::string_view name) const {
  const SparqlNode* at = find(node);
  if (at == nullptr || at->kind == Kind::Root) return std::nullopt;
  if (name == "iri") return Value::text(at->iri);
  if (at->kind != Kind::Class) return std::nullopt;
  if (name == "complete") {
    // Completeness is known only after a listing, so asking for it may list the class and create
    // its member nodes.
    if (!at->complete && !list_members(node)) return std::nullopt;
    const std::optional<bool> complete = nodes_[node].complete;
    return complete ? std::optional(Value::boolean(*complete)) : std::nullopt;
  }
  if (name != "n-rows") return std::nullopt;
  // The count comes from its own query each time it is asked for. It is neither cached nor derived
  // from the listed children, which the limit may have cut short.
  const std::string iri = at->iri;
  auto query = class_size_query(iri);
  if (!query) return std::nullopt;
  auto answer = sparql_select(target_.endpoint, *query);
  if (!answer) {
    record_source_error("sparql: counting class " + iri + ": " + answer.error());
    return std::nullopt;
  }
  const DocumentItems rows = answer->rows();
  if (rows.empty()) return std::nullopt;
  const Document* count = document_at_pointer(rows.front(), "/c");
  if (count == nullptr) return std::nullopt;
  return term_value(*count);
}

std::span<const std::string_view> SparqlAdapter::metadata_names(NodeId node) const {
  const SparqlNode* at = find(node);
  if (at == nullptr || at->kind == Kind::Root) return {};
  if (at->kind == Kind::Class) return class_attributes;
  return resource_attributes;
}

std::vector<Link> SparqlAdapter::links(NodeId node) const {
  const ResourceTriples triples = resource_triples(node);
  std::vector<Link> out;
  out.reserve(triples.links.size());
  for (const auto& [label, iri] : triples.links) {
    const std::optional<NodeId> id = intern_resource(iri);
    // One target that cannot be resolved empties the whole result, so a partial list is never
    // passed off as complete.
    if (!id) return {};
    out.push_back(Link{label, *id});
  }
  return out;
}

// The referrers are not cached: each call queries again, though the nodes found are reused through
// `intern_resource`.
std::vector<Link> SparqlAdapter::backlinks(NodeId node) const {
  const SparqlNode* at = find(node);
  if (at == nullptr || at->kind != Kind::Resource) return {};
  const std::string iri = at->iri;
  auto query = referrers_query(iri, target_.limit);
  if (!query) return {};
  auto answer = sparql_select(target_.endpoint, *query);
  if (!answer) {
    record_source_error("sparql: referrers of " + iri + ": " + answer.error());
    return {};
  }
  // The rows are reduced to label and IRI pairs first, and only then does interning send queries
  // of its own.
  std::vector<std::pair<std::string, std::string>> found;
  for (const Document& row : answer->rows()) {
    auto predicate = string_at(row, "/p/value");
    auto subject = string_at(row, "/s/value");
    if (predicate && subject) found.emplace_back(local_name(*predicate), std::move(*subject));
  }
  std::vector<Link> out;
  out.reserve(found.size());
  for (auto& [label, subject] : found) {
    const std::optional<NodeId> id = intern_resource(subject);
    if (!id) return {};
    out.push_back(Link{std::move(label), *id});
  }
  return out;
}

bool SparqlAdapter::defines_references() const { return false; }

std::string SparqlAdapter::node_path(NodeId node) const {
  // An id outside `nodes_` gives the root's path instead of reading past the end.
  if (node >= nodes_.size()) return "/";
  // The second callback hands out a pointer into `nodes_`, null for a node without a label, so
  // nothing may be added while the path is built.
  return labelled_node_path(
      node, nodes_.size(), [&](NodeId id) { return nodes_[id].parent; },
      [&](NodeId id) { return nodes_[id].label ? &*nodes_[id].label : nullptr; });
}

std::string sparql_node_path(const SparqlAdapter& source, NodeId node) { return source.node_path(node); }

// A target that does not parse returns the parser's error, and a failed class query an api error,
// so no adapter exists without its class list.
std::expected<std::shared_ptr<const SparqlAdapter>, SparqlError> open_sparql_source(std::string_view target) {
  auto parsed = parse_sparql_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto answer = sparql_select(parsed->endpoint, class_list_query(parsed->limit));
  if (!answer) return std::unexpected(SparqlError::api(std::move(answer.error())));
  std::vector<std::string> classes;
  // Rows without a text IRI are skipped, so class nodes are numbered by the rows kept.
  for (const Document& row : answer->rows()) {
    if (auto iri = string_at(row, "/t/value")) classes.push_back(std::move(*iri));
  }
  return std::make_shared<const SparqlAdapter>(std::move(*parsed), std::move(classes));
}

}  // namespace nilvo
