#pragma once

// The DynamoDB source: the account's tables (listed at open, sorted by name
// bytes), each table's items read by Scan on first need (all pages) and
// ordered by partition then sort key text, and each item's attributes as
// children and its scalar attributes as properties. "hash-key" and
// "range-key" of a table read its key schema (DescribeTable, cached once
// read); "table" of an item names its table. `resolve` follows a value to the
// item of the table the property names ("customer_id": "customers", then
// "customer") with that partition key, by GetItem or by Query when the table
// has a sort key, and appends it as a parentless node. Failures after open
// are recorded as the run's source error and leave nothing stored, so the
// next ask tries again. Ids are arena indices: one never issued answers
// empty. No arena reference is held across a request.

#include "nilvo-dynamodb/src/error/error.hpp"
#include "nilvo-dynamodb/src/request/request.hpp"
#include "nilvo-dynamodb/src/schema/schema.hpp"
#include "nilvo-dynamodb/src/tree/tree.hpp"

#include <expected>
#include <map>
#include <memory>
#include <span>
#include <string_view>

namespace nilvo {

// A scan's bodies together stay within this many bytes, each item charged
// `dynamodb_item_slot` beside them, so a page of empty items counts too.
inline constexpr std::uint64_t dynamodb_scan_limit = std::uint64_t{1} << 32;
inline constexpr std::uint64_t dynamodb_item_slot = sizeof(DynamodbNode);
// The table list read at open: its bodies and each name's slot together stay
// within this many bytes. Tests lower it.
inline std::uint64_t dynamodb_table_list_limit = std::uint64_t{1} << 30;
inline constexpr std::uint64_t dynamodb_table_slot = sizeof(std::string) + sizeof(DynamodbNode);

class DynamodbAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_dynamodb::DynamodbAdapter";

  DynamodbAdapter(DynamodbConnection connection, std::vector<std::string> tables);

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::optional<std::string> reference_label(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  bool walks_for_references() const override;
  bool defines_references() const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;

  // The key schema, from the cache or one DescribeTable.
  std::expected<KeyNames, DynamodbError> describe_table(const std::string& table) const;
  // Every item of the table, all pages, each page converted before the next is asked.
  std::expected<std::vector<ScannedItem>, DynamodbError> scan_table(const std::string& table,
                                                                    const KeyNames& keys) const;
  // The first item whose partition key equals the value; a failed request
  // is recorded and finds nothing.
  std::optional<Document> fetch_item(const std::string& table, const KeyNames& keys, const Value& key) const;

  std::string node_path(NodeId node) const;
  std::size_t node_count() const noexcept { return nodes_.size(); }
  // A test lowers the scan's bound.
  void set_scan_limit(std::uint64_t limit) const { scan_limit_ = limit; }

 private:
  const DynamodbNode* find(NodeId node) const noexcept { return node < nodes_.size() ? &nodes_[node] : nullptr; }
  std::vector<NodeId> list_table(NodeId node) const;
  void list_attributes(NodeId node) const;

  DynamodbConnection connection_;
  std::size_t table_count_ = 0;
  mutable std::vector<DynamodbNode> nodes_;
  mutable std::map<std::string, KeyNames, std::less<>> schemas_;
  mutable std::uint64_t scan_limit_ = dynamodb_scan_limit;
};

// Reads the target, the credentials and the table list.
std::expected<std::shared_ptr<const DynamodbAdapter>, DynamodbError> open_dynamodb_source(std::string_view target);

std::string dynamodb_node_path(const DynamodbAdapter& source, NodeId node);

}  // namespace nilvo
