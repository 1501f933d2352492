#pragma once

// The Cloudflare Logpull source: one GET of the zone's window at open
// (`open_cfl_source`), then a root over the entries in time order (stable,
// so equal times keep the reply's order). Entries are leaves: their fields
// are properties ("ray" reads RayID, "timestamp" the sort time), "zone" and
// "cache" their attributes, "METHOD HOST+URI [STATUS]" their text.

#include "nilvo-cflogs/src/error/error.hpp"
#include "nilvo-cflogs/src/source/source.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/source/http/http.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class CflAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_cflogs::CflAdapter";

  CflAdapter(std::string zone, std::vector<CflEntry> entries);

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;

  const std::vector<CflEntry>& entries() const noexcept { return entries_; }

 private:
  const CflEntry* entry_of(NodeId node) const noexcept;

  std::string zone_;
  std::vector<CflEntry> entries_;
};

// `now_seconds` fixes the clock (a test's); `body_limit` caps the reply as it arrives.
std::expected<std::shared_ptr<const CflAdapter>, CflogsError> open_cfl_source(
    std::string_view target, std::optional<std::int64_t> now_seconds = std::nullopt,
    std::uint64_t body_limit = response_text_limit);

// "/" for the root, "/entry[n]" for the n-th entry, "/?" past them.
std::string cfl_node_path(const CflAdapter& source, NodeId node);

}  // namespace nilvo
