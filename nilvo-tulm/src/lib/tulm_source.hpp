#pragma once

// The tulm source: one notation document as a tree. Namespaces are inner
// nodes; every canonical assignment is a field node holding a typed value
// (Integer, Float, Quantity with its SI-base expansion and written form,
// Duration for time units, Instant, Boolean, Null or Text), the type word and
// unit it was written with, and its provenance, answered as origin records.
//
// Whatever was authored, the tree is built from a ".!dulm" stream: a ".tulm"
// document is compiled and denormalised first, a ".rulm" stream denormalised.
// Unit libraries named by ".!units" resolve through a library context built
// from the "tulm.tulm" beside the document; registries are local directories,
// so opening never reaches the network. The tree is built whole at open and
// read-only afterwards; every operation answers none or empty for an id the
// tree never issued.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "tulm/src/builder/builder.hpp"
#include "tulm/src/error/error.hpp"
#include "tulm/src/resolve/resolve.hpp"
#include "tulm/src/unit/unit.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

struct TulmAssignment {
  std::vector<ProvenanceEntry> provenance;
  std::string type_name;
  std::optional<std::string> written_unit;
  Value value;
  std::uint32_t elided = 0;
};

struct TulmNode {
  std::optional<NodeId> parent;
  std::string name;
  std::vector<NodeId> children;
  std::optional<TulmAssignment> assignment;  // present exactly on field nodes
};

class TulmAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_tulm::TulmAdapter";

  TulmAdapter(std::vector<TulmNode> nodes, std::vector<std::pair<std::string, std::string>> declarations,
              UnitTable unit_definitions);

  const std::vector<TulmNode>& nodes() const noexcept { return nodes_; }
  const std::vector<std::pair<std::string, std::string>>& declarations() const noexcept { return declarations_; }
  const UnitTable& unit_definitions() const noexcept { return unit_definitions_; }
  // The node, or none for an id the tree never issued.
  const TulmNode* node(NodeId id) const noexcept { return id < nodes_.size() ? &nodes_[id] : nullptr; }

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  OriginRecord origin(NodeId node) const override;
  bool is_attached(NodeId node) const override;
  OriginList origins(NodeId node) const override;
  std::optional<UnitResolution> parse_literal(std::string_view text) const override;
  bool is_tree() const override { return true; }

 private:
  std::vector<TulmNode> nodes_;
  std::vector<std::pair<std::string, std::string>> declarations_;
  UnitTable unit_definitions_;
};

// The context for a document in `directory`: its "tulm.tulm" when that reads
// and loads, else the defaults, silently; base_dir is the directory, and a
// "default" registry the configuration does not name is the directory itself.
TulmLibraryContext tulm_library_context(const std::optional<std::string>& directory);

// The tree of a ".!dulm" stream.
std::expected<TulmAdapter, TulmError> build_tulm_tree(std::string_view stream, TulmLibraryContext& context);

// A ".tulm" document, a ".rulm" stream and a ".dulm" stream.
std::expected<TulmAdapter, TulmError> open_tulm(std::string_view text, const std::optional<std::string>& directory);
std::expected<TulmAdapter, TulmError> open_tulm_rulm_stream(std::string_view text,
                                                            const std::optional<std::string>& directory);
std::expected<TulmAdapter, TulmError> open_tulm_stream(std::string_view text,
                                                       const std::optional<std::string>& directory);

// "/a/b" for a namespace, "/a/b::f" for a field, "::f" under the root; "/"
// for the root and any id the tree never issued.
std::string tulm_node_path(const TulmAdapter& tree, NodeId node);

}  // namespace nilvo
