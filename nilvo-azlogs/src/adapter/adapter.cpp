#include "nilvo-azlogs/src/adapter/adapter.hpp"

namespace nilvo {

namespace {

constexpr std::string_view kEntryMetadata[] = {"type", "table", "workspace"};

std::optional<Value> scalar_field(const AzlEntry& entry, std::string_view name) {
  const LogValue* value = entry.field(name);
  return value == nullptr ? std::nullopt : log_value_scalar(*value);
}

}  // namespace

AzlAdapter::AzlAdapter(std::string workspace, std::vector<AzlTable> tables)
    : workspace_(std::move(workspace)), tables_(std::move(tables)) {
  if (tables_.size() == 1) {
    arena_.push_entries(0, 0, tables_[0].entries.size(), 0);
    return;
  }
  std::vector<NodeId> ids;
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    LogNode node;
    node.parent = 0;
    node.label = tables_[i].name;
    node.kind = LogNodeKind::Branch;
    node.index = i;
    ids.push_back(arena_.push(std::move(node)));
  }
  arena_.set_children(0, std::move(ids));
}

std::expected<std::shared_ptr<const AzlAdapter>, AzlogsError> open_azl_source(std::string_view target,
                                                                               std::uint64_t body_limit,
                                                                               std::uint64_t token_bound) {
  auto parsed = parse_azl_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto token = obtain_azl_token(token_bound);
  if (!token) return std::unexpected(std::move(token.error()));
  auto fetched = fetch_azl_tables(*parsed, *token, body_limit);
  if (!fetched) return std::unexpected(std::move(fetched.error()));
  std::vector<AzlTable> tables;
  tables.reserve(parsed->tables.size());
  for (std::size_t i = 0; i < parsed->tables.size(); ++i)
    tables.push_back({std::move(parsed->tables[i]), std::move((*fetched)[i])});
  return std::make_shared<const AzlAdapter>(std::move(parsed->workspace), std::move(tables));
}

const AzlEntry* AzlAdapter::entry_of(NodeId node) const noexcept {
  const LogNode* at = arena_.node(node);
  if (at == nullptr || at->kind != LogNodeKind::Entry || at->index >= tables_.size()) return nullptr;
  const auto& entries = tables_[at->index].entries;
  if (at->ordinal == 0 || at->ordinal > entries.size()) return nullptr;
  return &entries[at->ordinal - 1];
}

std::vector<NodeId> AzlAdapter::children(NodeId node) const {
  return arena_.children(node, [this](NodeId id, std::vector<NodeId>& into) {
    const LogNode* at = arena_.node(id);
    if (at->kind == LogNodeKind::Branch) {
      const std::size_t table = at->index;
      arena_.push_entries(id, table, tables_[table].entries.size(), 0);
      into = *arena_.node(id)->children;
      return;
    }
    const AzlEntry* entry = entry_of(id);
    if (entry == nullptr) return;
    for (const auto& [column, value] : entry->fields)
      if (value.kind != LogValue::Kind::Scalar) into.push_back(arena_.push_field(id, column, &value));
  });
}

std::optional<std::string> AzlAdapter::name(NodeId node) const { return arena_.name(node); }
std::optional<NodeId> AzlAdapter::parent(NodeId node) const { return arena_.parent(node); }

std::vector<std::string> AzlAdapter::traits(NodeId node) const {
  if (arena_.is(node, LogNodeKind::Branch)) return {"table"};
  if (arena_.is(node, LogNodeKind::Entry)) return {"entry"};
  return {};
}

std::optional<Value> AzlAdapter::default_value(NodeId node) const {
  const AzlEntry* entry = entry_of(node);
  if (entry == nullptr) return arena_.field_scalar(node);
  if (auto message = scalar_field(*entry, "Message")) return message;
  if (auto message = scalar_field(*entry, "message")) return message;
  const auto name = scalar_field(*entry, "Name");
  if (!name) return std::nullopt;
  std::string text;
  display_value(*name, text);
  if (const auto code = scalar_field(*entry, "ResultCode")) {
    text += ' ';
    display_value(*code, text);
  }
  return Value::text(std::move(text));
}

std::optional<Value> AzlAdapter::property(NodeId node, std::string_view name) const {
  const AzlEntry* entry = entry_of(node);
  if (entry == nullptr) return arena_.field_member(node, name);
  if (name == "timestamp") return Value::instant(Instant{entry->seconds, entry->nanoseconds, std::nullopt});
  if (auto value = scalar_field(*entry, name)) return value;
  for (const std::size_t position : entry->object_fields)
    if (const LogValue* member = entry->fields[position].second.member(name))
      if (auto scalar = log_value_scalar(*member)) return scalar;
  return std::nullopt;
}

std::optional<Value> AzlAdapter::metadata(NodeId node, std::string_view name) const {
  const AzlEntry* entry = entry_of(node);
  if (entry == nullptr) return std::nullopt;
  if (name == "type") return scalar_field(*entry, "Type");
  if (name == "table") return Value::text(tables_[arena_.node(node)->index].name);
  if (name == "workspace") return Value::text(workspace_);
  return std::nullopt;
}

std::span<const std::string_view> AzlAdapter::metadata_names(NodeId node) const {
  if (entry_of(node) == nullptr) return {};
  return kEntryMetadata;
}

}  // namespace nilvo
