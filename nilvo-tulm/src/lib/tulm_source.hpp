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
// tree never issued. A tree holds fewer than 2^32 nodes: a longer stream is
// refused.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "tulm/src/builder/builder.hpp"
#include "tulm/src/error/error.hpp"
#include "tulm/src/resolve/resolve.hpp"
#include "tulm/src/unit/unit.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// The tree is kept as columns by node id (parent, label, field record) and
// its child lists in one array, built after the last line; a field keeps its
// value as written, typed when asked, so a node costs a few words and no heap
// block of its own.
class TulmAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_tulm::TulmAdapter";

  // The tree of the empty stream: the root alone.
  TulmAdapter();

  std::size_t node_count() const noexcept { return parents_.size(); }
  const std::vector<std::pair<std::string, std::string>>& declarations() const noexcept { return declarations_; }
  const UnitTable& unit_definitions() const noexcept { return unit_definitions_; }
  // Whether the id is a field node (one the tree issued).
  bool is_field(NodeId node) const noexcept { return node < fields_.size() && fields_[node] != no_field; }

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
  friend std::expected<TulmAdapter, TulmError> build_tulm_tree(std::string_view stream, TulmLibraryContext& context);
  static constexpr std::uint32_t no_field = 0xFFFFFFFF;
  static constexpr std::uint32_t no_parent = 0xFFFFFFFF;

  struct Field {
    std::uint64_t value_offset = 0;  // the value as written, in `values_`
    std::uint64_t value_length = 0;
    std::uint32_t type = 0;               // in `words_`
    std::uint32_t unit = no_field;        // in `words_`, none without a unit
    std::uint32_t provenance = no_field;  // in `provenance_`, none without entries or an elided count
  };
  struct Provenance {
    std::vector<ProvenanceEntry> entries;
    std::uint32_t elided = 0;
  };

  std::string_view label(NodeId node) const noexcept;
  std::span<const std::uint32_t> child_ids(NodeId node) const noexcept;
  const Field* field(NodeId node) const noexcept { return is_field(node) ? &records_[fields_[node]] : nullptr; }
  const Provenance* provenance(const Field& field) const noexcept;
  Value value(const Field& field) const;

  std::vector<std::uint32_t> parents_;    // by id; no_parent for the root
  std::vector<std::uint64_t> label_ends_;  // by id: where its label ends in `labels_`
  std::string labels_;
  std::vector<std::uint32_t> fields_;      // by id: its record, no_field for a namespace
  std::vector<std::uint32_t> child_starts_;  // by id, and one past the last
  std::vector<std::uint32_t> child_ids_;
  std::vector<Field> records_;
  std::string values_;
  std::vector<std::string> words_;  // type words and units, each once
  std::vector<Provenance> provenance_;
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
