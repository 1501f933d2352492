#pragma once

// The Azure Log Analytics source: every table's rows fetched at open
// (`open_azl_source`). With one table the root's children are its entries;
// with several, one node per table. An entry's children are its object- and
// array-valued cells; its scalar cells are properties (then a scalar member
// of an object cell, one level deep); its text is Message, message, or
// "Name ResultCode"; "type", "table" and "workspace" are its attributes.

#include "nilvo-azlogs/src/error/error.hpp"
#include "nilvo-azlogs/src/source/source.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-logs/src/fields/fields.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

struct AzlTable {
  std::string name;
  std::vector<AzlEntry> entries;
};

class AzlAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_azlogs::AzlAdapter";

  AzlAdapter(std::string workspace, std::vector<AzlTable> tables);

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;

  std::string node_path(NodeId node) const { return arena_.path(node); }
  const std::vector<AzlTable>& tables() const noexcept { return tables_; }

 private:
  const AzlEntry* entry_of(NodeId node) const noexcept;

  std::string workspace_;
  std::vector<AzlTable> tables_;
  mutable LogFieldArena arena_;
};

// `body_limit` caps each reply as it arrives; `token_bound` the tool's output (tests lower them).
std::expected<std::shared_ptr<const AzlAdapter>, AzlogsError> open_azl_source(
    std::string_view target, std::uint64_t body_limit = response_text_limit,
    std::uint64_t token_bound = tool_output_bound);

// "/", "/entry[n]/Column/…" or "/TABLE/entry[n]/…"; "/?" for an id past the arena.
inline std::string azl_node_path(const AzlAdapter& source, NodeId node) { return source.node_path(node); }

}  // namespace nilvo
