#include "nilvo-archive/src/adapter/adapter.hpp"

#include "nilvo-zip/src/zip/zip.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/plan/plan.hpp"

namespace nilvo {

ArchiveAdapter::ArchiveAdapter(std::vector<ArchiveNode> nodes, DecodeOptions options,
                               std::vector<std::optional<std::string>> texts,
                               std::vector<std::optional<MemberReport>> reports)
    : nodes_(std::move(nodes)), options_(std::move(options)), texts_(std::move(texts)), reports_(std::move(reports)) {}

ArchiveAdapter::ArchiveAdapter(std::vector<ArchiveNode> nodes, DecodeOptions options, MemberTexts members)
    : nodes_(std::move(nodes)),
      options_(std::move(options)),
      texts_(std::move(members.texts)),
      reports_(std::move(members.reports)),
      bytes_(std::move(members.bytes)),
      as_itself_(std::move(members.as_itself)) {}

ArchiveAdapter::ArchiveAdapter(std::vector<ArchiveNode> nodes, DecodeOptions options, std::shared_ptr<ZipArchive> zip,
                               std::vector<std::string> member_names, std::vector<std::uint64_t> zip_index,
                               SharedDecompressionBudget budget, std::string shown_prefix)
    : nodes_(std::move(nodes)),
      options_(std::move(options)),
      zip_(std::move(zip)),
      member_names_(std::move(member_names)),
      zip_index_(std::move(zip_index)),
      budget_(std::move(budget)),
      shown_prefix_(std::move(shown_prefix)),
      charged_(member_names_.size(), false),
      texts_(member_names_.size()),
      reports_(member_names_.size()) {}

ArchiveAdapter::~ArchiveAdapter() = default;

std::uint64_t MemberTexts::add(std::expected<DecodedText, TextDecodeError> decoded) {
  if (decoded) {
    texts.emplace_back(std::move(decoded->text));
    reports.emplace_back(MemberReport{std::move(decoded->encoding), decoded->replacements});
  } else {
    texts.emplace_back();
    reports.emplace_back();
  }
  bytes.resize(texts.size());
  as_itself.resize(texts.size(), false);
  return texts.size() - 1;
}

std::uint64_t MemberTexts::add_member(const DecodeOptions& options, std::string_view name, std::string&& content) {
  if (decodes_as_itself(options, name, content)) {
    const std::uint64_t slot = add(decode_owned_text_bytes(options, name, std::move(content)));
    as_itself[slot] = true;
    return slot;
  }
  const std::uint64_t slot = add(decode_text_bytes(options, name, content));
  bytes[slot] = std::move(content);
  return slot;
}

const ArchiveNode* ArchiveAdapter::node_at(NodeId node) const noexcept {
  return arena_entry(std::span<const ArchiveNode>(nodes_), node);
}

std::optional<std::string> ArchiveAdapter::read_zip_bytes(std::uint64_t slot) const {
  if (!zip_ || slot >= zip_index_.size()) return std::nullopt;
  const std::uint64_t index = zip_index_[slot];
  if (index >= zip_->entries().size()) return std::nullopt;
  const ZipEntry& entry = zip_->entries()[static_cast<std::size_t>(index)];
  const std::string shown = shown_prefix_ + member_names_[slot];
  if (entry.uncompressed > zip_member_bound) {
    record_source_error("archive: " + shown + ": " + std::to_string(entry.uncompressed) +
                        " bytes decompressed exceeds the " + std::to_string(zip_member_bound) +
                        "-byte bound on a member read into memory");
    return std::nullopt;
  }
  // Claimed before the work, once for each member however often it is read
  // (its bytes, then its text): entries cannot share bytes (refused at open),
  // so the open's budget bounds what the whole file can be made to decompress.
  if (budget_ && !charged_[slot]) {
    if (auto refused = budget_->claim(shown, entry.uncompressed, "a zip member")) {
      record_source_error("archive: " + shown + ": the members read so far exceed " +
                          std::to_string(budget_->limit()) + " bytes decompressed");
      return std::nullopt;
    }
    charged_[slot] = true;
  }
  ++member_reads_;
  // Its size and CRC-32 checked: a damaged, sealed or unread member fails the
  // run that asked for it, named, as a damaged tar member does at opening.
  auto read = zip_->read_member(index, UINT64_MAX, true);
  if (!read) {
    record_source_error("archive: " + shown + ": " + read.error());
    return std::nullopt;
  }
  return std::move(*read);
}

std::optional<std::string> ArchiveAdapter::read_member_bytes(std::uint64_t slot) const {
  if (zip_) return read_zip_bytes(slot);
  if (slot < bytes_.size() && bytes_[slot]) return bytes_[slot];
  if (slot < as_itself_.size() && as_itself_[slot] && slot < texts_.size()) return texts_[slot];
  return std::nullopt;
}

std::optional<std::string> ArchiveAdapter::read_member_text(std::uint64_t slot) const {
  if (slot >= texts_.size()) return std::nullopt;
  if (texts_[slot]) return texts_[slot];
  auto bytes = read_zip_bytes(slot);
  if (!bytes) return std::nullopt;
  auto decoded = decode_owned_text_bytes(options_, member_names_[slot], std::move(*bytes));
  if (!decoded) return std::nullopt;
  reports_[slot] = MemberReport{decoded->encoding, decoded->replacements};
  // Kept only while it is small and the kept texts stay within the bound; past
  // it the text is still the answer, read again next time. A large text is
  // held by whoever asked (a graft's reader, under its budget), not twice.
  if (decoded->text.size() <= kept_member_text_bound && decoded->text.size() <= zip_member_bound - kept_bytes_) {
    kept_bytes_ += decoded->text.size();
    texts_[slot] = decoded->text;
  }
  return std::move(decoded->text);
}

const std::optional<MemberReport>* ArchiveAdapter::report_of(std::uint64_t slot) const {
  if (slot >= reports_.size()) return nullptr;
  if (!reports_[slot]) (void)read_member_text(slot);
  return &reports_[slot];
}

std::vector<NodeId> ArchiveAdapter::children(NodeId node) const {
  const ArchiveNode* at = node_at(node);
  return at ? at->children : std::vector<NodeId>{};
}

std::optional<std::string> ArchiveAdapter::name(NodeId node) const {
  const ArchiveNode* at = node_at(node);
  if (!at || at->name.empty()) return std::nullopt;
  return at->name;
}

std::optional<NodeId> ArchiveAdapter::parent(NodeId node) const {
  const ArchiveNode* at = node_at(node);
  return at ? at->parent : std::nullopt;
}

std::vector<std::string> ArchiveAdapter::traits(NodeId node) const {
  const ArchiveNode* at = node_at(node);
  if (!at || node == 0) return {};
  return {at->is_file ? "file" : "dir"};
}

bool ArchiveAdapter::defines_references() const { return false; }

std::optional<Value> ArchiveAdapter::default_value(NodeId node) const {
  const ArchiveNode* at = node_at(node);
  if (!at || !at->is_file) return std::nullopt;
  auto text = read_member_text(at->slot);
  if (!text) return std::nullopt;
  return Value::text(std::move(*text));
}

std::optional<Value> ArchiveAdapter::metadata(NodeId node, std::string_view name) const {
  const ArchiveNode* at = node_at(node);
  if (!at) return std::nullopt;
  if (node == 0) {
    if (name == "n-entries") return Value::integer(static_cast<std::int64_t>(nodes_.size() - 1));
    return std::nullopt;
  }
  if (!at->is_file) return std::nullopt;
  if (name == "size" && at->size) return byte_size_value(static_cast<std::int64_t>(*at->size));
  if (name == "compressed" && at->compressed) return Value::integer(static_cast<std::int64_t>(*at->compressed));
  if (name == "encoding" || name == "replaced") {
    const std::optional<MemberReport>* report = report_of(at->slot);
    if (!report || !*report) return std::nullopt;
    if (name == "encoding") return Value::text((*report)->encoding);
    return Value::integer(static_cast<std::int64_t>((*report)->replacements));
  }
  return std::nullopt;
}

namespace {

constexpr std::string_view root_metadata[] = {"n-entries"};
constexpr std::string_view member_metadata[] = {"size", "compressed", "encoding", "replaced"};

}  // namespace

std::span<const std::string_view> ArchiveAdapter::metadata_names(NodeId node) const {
  const ArchiveNode* at = node_at(node);
  if (!at) return {};
  if (node == 0) return root_metadata;
  if (!at->is_file) return {};
  return member_metadata;
}

namespace {

class ArchiveWalk final : public CountWalkTree {
 public:
  explicit ArchiveWalk(const ArchiveAdapter& adapter) : adapter_(adapter) {}
  NodeId walk_root() const override { return 0; }
  void walk_children(NodeId node, std::vector<NodeId>& out) const override {
    if (const ArchiveNode* at = adapter_.node_at(node)) out.insert(out.end(), at->children.begin(), at->children.end());
  }
  bool walk_name_is(NodeId node, std::string_view name) const override {
    const ArchiveNode* at = adapter_.node_at(node);
    return at && !at->name.empty() && at->name == name;
  }
  bool walk_measures_bytes() const override { return true; }
  std::uint64_t walk_bytes(NodeId node) const override {
    const ArchiveNode* at = adapter_.node_at(node);
    if (!at || !at->is_file || !at->size) return 0;
    const auto signed_size = static_cast<std::int64_t>(*at->size);
    return signed_size < 0 ? 0 : static_cast<std::uint64_t>(signed_size);
  }

 private:
  const ArchiveAdapter& adapter_;
};

}  // namespace

std::optional<StepEstimate> ArchiveAdapter::estimate_step(std::span<const std::string> path,
                                                          const ChildStep& step) const {
  return estimate_tree_step(ArchiveWalk(*this), path, step);
}

bool ArchiveAdapter::is_tree() const { return true; }

std::string archive_node_path(const ArchiveAdapter& adapter, NodeId node) {
  std::vector<const std::string*> names;
  for (const ArchiveNode* at = adapter.node_at(node); at != nullptr;
       at = at->parent ? adapter.node_at(*at->parent) : nullptr) {
    if (!at->name.empty()) names.push_back(&at->name);
    if (names.size() > adapter.nodes().size()) break;
  }
  std::string out;
  for (auto name = names.rbegin(); name != names.rend(); ++name) out += "/" + **name;
  return out.empty() ? "/" : out;
}

namespace {

std::string member_path(const ArchiveAdapter& adapter, NodeId node) {
  std::string path = archive_node_path(adapter, node);
  const std::size_t start = path.find_first_not_of('/');
  return start == std::string::npos ? std::string() : path.substr(start);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> archive_member_texts(const ArchiveAdapter& adapter) {
  std::vector<std::pair<std::string, std::string>> out;
  for (NodeId id = 0; id < adapter.nodes().size(); ++id) {
    const ArchiveNode& node = adapter.nodes()[static_cast<std::size_t>(id)];
    if (!node.is_file) continue;
    if (auto text = adapter.read_member_text(node.slot)) out.emplace_back(member_path(adapter, id), std::move(*text));
  }
  return out;
}

std::vector<std::string> archive_unreadable_members(const ArchiveAdapter& adapter) {
  std::vector<std::string> out;
  for (NodeId id = 0; id < adapter.nodes().size(); ++id) {
    const ArchiveNode& node = adapter.nodes()[static_cast<std::size_t>(id)];
    if (node.is_file && !adapter.read_member_text(node.slot)) out.push_back(member_path(adapter, id));
  }
  return out;
}

}  // namespace nilvo
