/*
 * Holds the code model: build turns the flat lowered list into linked nodes plus two name indexes,
 * and the other methods only read them. A NodeId is an index into the node vector, so a lookup is
 * a bounds check, and build keeps parents before children. Calls and definitions meet through the
 * callee's last identifier: links goes from a call to the definitions index, backlinks from a
 * definition to the calls index. Locators rely on sibling numbers counted during the build.
 */
#include "nilvo-code/src/lib/code_model.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"

#include <algorithm>
#include <array>

namespace nilvo {

namespace {

Value integer_of(std::uint64_t n) { return Value::integer(static_cast<std::int64_t>(n)); }

// A last line without a newline still counts, and the result is at least 1: "a\nb" and "a\nb\n"
// both give 2, an empty text gives 1.
std::uint64_t count_lines(std::string_view text) {
  const auto breaks = static_cast<std::uint64_t>(std::ranges::count(text, '\n'));
  const std::uint64_t lines = breaks + (!text.empty() && text.back() != '\n' ? 1 : 0);
  return std::max<std::uint64_t>(lines, 1);
}

// One UTF-8 sequence ending just before `end`: its code point and its start.
// A malformed tail counts as one non-identifier byte.
std::pair<char32_t, std::size_t> last_code_point(std::string_view text, std::size_t end) {
  // Needs end > 0, which trailing_identifier's loop condition ensures. The walk back passes at
  // most three continuation bytes.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const auto lead = static_cast<unsigned char>(text[start]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // The length the lead byte announces must equal the bytes walked over; otherwise only the last
  // byte is consumed, as U+FFFD, which ends an identifier.
  if (length != end - start) return {0xFFFD, end - 1};
  if (length == 1) return {lead, start};
  // Keeps the payload bits of the lead byte. For C3 A9 the length is 2, the mask 0x1F leaves 3,
  // and the loop gives (3 << 6) | 0x29 = 0xE9.
  char32_t point = lead & (0xFF >> (length + 1));
  for (std::size_t i = start + 1; i < end; ++i) point = (point << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return {point, start};
}

bool is_identifier_point(char32_t point) {
  return point == '_' || point == '$' || is_query_alnum(point);
}

std::string_view strip_marks(std::string_view text) {
  while (!text.empty() && (text.back() == '?' || text.back() == '!')) text.remove_suffix(1);
  return text;
}

// The longest run of identifier characters at the end of the text.
std::string_view trailing_identifier(std::string_view text) {
  std::size_t start = text.size();
  while (start > 0) {
    const auto [point, at] = last_code_point(text, start);
    if (!is_identifier_point(point)) break;
    start = at;
  }
  // If the last character is no identifier character, start is still the text's size and the view
  // is empty.
  return text.substr(start);
}

constexpr std::array<std::string_view, 7> meta_names = {"kind",     "construct", "start-line", "end-line",
                                                        "lang",     "n-children", "n-params"};

std::optional<Value> text_or_none(const std::optional<std::string>& field) {
  if (!field) return std::nullopt;
  return Value::text(*field);
}

}  // namespace

std::string_view code_language_name(CodeLanguage language) noexcept {
  switch (language) {
    case CodeLanguage::Rust: return "rust";
    case CodeLanguage::Python: return "python";
    case CodeLanguage::JavaScript: return "javascript";
    case CodeLanguage::C: return "c";
  }
  return "";
}

// The returned view points into callee, so it must not outlive that text.
std::optional<std::string_view> call_key(std::string_view callee) noexcept {
  const std::string_view key = trailing_identifier(strip_marks(callee));
  if (key.empty()) return std::nullopt;
  return key;
}

CodeModel CodeModel::build(std::string source, CodeLanguage language, std::vector<LoweredNode> lowered) {
  CodeModel model;
  model.language_ = language;
  // One slot more than the list, for the root at id 0.
  model.nodes_.reserve(lowered.size() + 1);
  CodeNode& root = model.nodes_.emplace_back();
  root.end_byte = source.size();
  root.start_line = 1;
  // The root spans the whole text, so its size and line count are taken before source is moved
  // away at the end.
  root.end_line = count_lines(source);
  for (std::size_t at = 0; at < lowered.size(); ++at) {
    LoweredNode& from = lowered[at];
    const NodeId id = at + 1;
    // Ids are list indexes shifted by one for the root: the entry at index 2 with parent 0 becomes
    // node 3 under node 1. Requiring the parent to come earlier is what lets node_path climb
    // without looping.
    const NodeId parent = from.parent && *from.parent < at ? *from.parent + 1 : 0;
    model.nodes_[parent].children.push_back(id);
    CodeNode& node = model.nodes_.emplace_back();
    // Moves just the shared base fields; from.parent has been read already and is translated
    // separately.
    static_cast<CodeNodeFields&>(node) = std::move(from);
    node.parent = parent;
  }
  // Children come in id order, so one pass numbers each label among its siblings.
  struct SiblingLabel {
    NodeId parent;
    // A view into a node's name or construct, so nodes must not be added or renamed while the map
    // is in use.
    std::string_view label;
    bool operator==(const SiblingLabel&) const = default;
  };
  struct SiblingLabelHash {
    std::size_t operator()(const SiblingLabel& key) const noexcept {
      // Both parts enter the hash, so a label common under many parents, such as "call", does not
      // crowd one bucket.
      return std::hash<std::string_view>{}(key.label) ^ (std::hash<NodeId>{}(key.parent) * 0x9E3779B97F4A7C15ull);
    }
  };
  std::unordered_map<SiblingLabel, std::uint64_t, SiblingLabelHash> seen;
  seen.reserve(model.nodes_.size());
  // Must choose the same label as node_path writes, or the "[n]" suffixes would count other
  // siblings.
  const auto label_of = [](const CodeNode& node) -> std::string_view {
    return node.name ? std::string_view(*node.name) : node.construct;
  };
  for (NodeId id = 1; id < model.nodes_.size(); ++id) {
    CodeNode& node = model.nodes_[id];
    // Siblings f, g, f get positions 1, 1, 2; the map then holds 2 for f and 1 for g.
    node.label_position = ++seen[SiblingLabel{*node.parent, label_of(node)}];
  }
  // Needs its own pass, since a label's total is known only after the last sibling has been
  // counted.
  for (NodeId id = 1; id < model.nodes_.size(); ++id) {
    CodeNode& node = model.nodes_[id];
    node.label_count = seen.find(SiblingLabel{*node.parent, label_of(node)})->second;
  }
  // Ascending ids keep every list in both indexes in node order. Only named types and functions
  // count as definitions, so a field or constant is no link target.
  for (NodeId id = 0; id < model.nodes_.size(); ++id) {
    const CodeNode& node = model.nodes_[id];
    if ((node.construct == "type" || node.construct == "function") && node.name)
      model.definitions_[*node.name].push_back(id);
    if (node.callee)
      if (const auto key = call_key(*node.callee)) model.calls_[std::string(*key)].push_back(id);
  }
  // Calls to names the text does not define, such as library functions, are dropped here. This has
  // to wait for the full pass, because a call may come before its definition.
  std::erase_if(model.calls_, [&](const auto& entry) { return !model.definitions_.contains(entry.first); });
  model.source_ = std::move(source);
  return model;
}

NodeId CodeModel::root() const { return 0; }

std::vector<NodeId> CodeModel::children(NodeId id) const {
  const CodeNode* found = node(id);
  if (found == nullptr) return {};
  return found->children;
}

std::optional<std::string> CodeModel::name(NodeId id) const {
  const CodeNode* found = node(id);
  // The root has neither name nor construct, so it answers none rather than an empty string.
  if (found == nullptr || id == 0) return std::nullopt;
  if (found->name) return *found->name;
  return std::string(found->construct);
}

std::optional<NodeId> CodeModel::parent(NodeId id) const {
  const CodeNode* found = node(id);
  if (found == nullptr) return std::nullopt;
  return found->parent;
}

std::vector<std::string> CodeModel::traits(NodeId id) const {
  const CodeNode* found = node(id);
  if (found == nullptr) return {};
  return std::vector<std::string>(found->traits.begin(), found->traits.end());
}

std::optional<Value> CodeModel::property(NodeId id, std::string_view name) const {
  const CodeNode* found = node(id);
  if (found == nullptr) return std::nullopt;
  if (name == "doc") return text_or_none(found->doc);
  if (name == "callee") return text_or_none(found->callee);
  if (name == "signature") return text_or_none(found->signature);
  return std::nullopt;
}

std::optional<Value> CodeModel::default_value(NodeId id) const {
  const CodeNode* found = node(id);
  if (found == nullptr) return std::nullopt;
  // Clamping both ends keeps substr from throwing and the length from wrapping. With 8 source
  // bytes, a range of 10 to 12 becomes 8 to 8, an empty text.
  const std::uint64_t start = std::min<std::uint64_t>(found->start_byte, source_.size());
  const std::uint64_t end = std::max(start, std::min<std::uint64_t>(found->end_byte, source_.size()));
  return Value::text(source_.substr(start, end - start));
}

std::optional<Value> CodeModel::metadata(NodeId id, std::string_view name) const {
  const CodeNode* found = node(id);
  if (found == nullptr) return std::nullopt;
  // The root's kind and construct are empty and are answered as none.
  if (name == "kind") return found->kind.empty() ? std::nullopt : std::optional(Value::text(found->kind));
  if (name == "construct")
    return found->construct.empty() ? std::nullopt : std::optional(Value::text(std::string(found->construct)));
  if (name == "lang") return Value::text(std::string(code_language_name(language_)));
  if (name == "start-line") return integer_of(found->start_line);
  if (name == "end-line") return integer_of(found->end_line);
  if (name == "n-children") return integer_of(found->children.size());
  if (name == "n-params") {
    if (!found->n_params) return std::nullopt;
    return integer_of(*found->n_params);
  }
  return std::nullopt;
}

std::span<const std::string_view> CodeModel::metadata_names(NodeId id) const {
  if (node(id) == nullptr) return {};
  return code_model_metadata_names();
}

std::vector<Link> CodeModel::links(NodeId id) const {
  const CodeNode* found = node(id);
  if (found == nullptr || !found->callee) return {};
  const std::string_view stripped = strip_marks(*found->callee);
  const std::string_view key = trailing_identifier(stripped);
  if (key.empty()) return {};
  const auto candidates = definitions_.find(std::string(key));
  if (candidates == definitions_.end()) return {};
  // What stands before the key, separator included: "Foo::bar" has key "bar" and qualifier
  // "Foo::", trimmed below to "Foo".
  std::string_view qualifier = stripped.substr(0, stripped.size() - key.size());
  const std::size_t written = qualifier.size();
  while (qualifier.ends_with("::")) qualifier.remove_suffix(2);
  while (qualifier.ends_with('.')) qualifier.remove_suffix(1);
  std::vector<NodeId> answer = candidates->second;
  // Only a trimmed "::" or "." marks a real qualifier. For "*run" the rest is "*", nothing is
  // trimmed, and all definitions of "run" stay.
  if (qualifier.size() != written) {
    const std::string_view segment = trailing_identifier(strip_marks(qualifier));
    // These words stand for a scope rather than give its name, so they narrow nothing.
    constexpr std::array<std::string_view, 5> selves = {"self", "this", "Self", "super", "crate"};
    if (!segment.empty() && std::ranges::find(selves, segment) == selves.end()) {
      std::vector<NodeId> narrowed;
      for (NodeId candidate : answer) {
        const std::optional<NodeId> owner = nodes_[candidate].parent;
        // The root has no name, so a top-level definition never matches a qualifier.
        if (owner && nodes_[*owner].name == segment) narrowed.push_back(candidate);
      }
      // With no match the full list stays: in "obj.save" the qualifier is often a variable, not
      // the type that owns save.
      if (!narrowed.empty()) answer = std::move(narrowed);
    }
  }
  std::vector<Link> links;
  links.reserve(answer.size());
  for (NodeId target : answer) links.push_back(Link{"definition", target});
  return links;
}

std::vector<Link> CodeModel::backlinks(NodeId id) const {
  const CodeNode* found = node(id);
  if (found == nullptr || !found->name || (found->construct != "type" && found->construct != "function")) return {};
  // Callers are found by the last identifier of their callee alone; qualifiers play no part here.
  const auto callers = calls_.find(*found->name);
  if (callers == calls_.end()) return {};
  std::vector<Link> links;
  links.reserve(callers->second.size());
  for (NodeId caller : callers->second) links.push_back(Link{"definition", caller});
  return links;
}

bool CodeModel::is_tree() const { return true; }

// The span looks straight into the model's node, so it is valid only while the model lives;
// scratch is not needed for storage.
std::span<const NodeId> CodeModel::children_view(NodeId id, std::vector<NodeId>& scratch) const {
  const CodeNode* found = node(id);
  if (found == nullptr) {
    scratch.clear();
    return {};
  }
  return found->children;
}

std::string CodeModel::node_path(NodeId id) const {
  if (node(id) == nullptr) return {};
  // Collected from the node upwards and written in reverse. The root leaves it empty and gives
  // "/"; a second save inside Foo gives "/Foo/save[2]".
  std::vector<NodeId> chain;
  for (NodeId at = id; at != 0;) {
    chain.push_back(at);
    at = *nodes_[at].parent;  // smaller than `at`, so the climb ends
  }
  std::string path = "/";
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const CodeNode& step = nodes_[*it];
    if (it != chain.rbegin()) path += '/';
    path += step.name ? std::string_view(*step.name) : step.construct;
    if (step.label_count >= 2) path += "[" + std::to_string(step.label_position) + "]";
  }
  return path;
}

}  // namespace nilvo
