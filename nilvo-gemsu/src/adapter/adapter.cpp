// The operations: pure reads of the node table built at opening.

#include "nilvo-gemsu/src/adapter/adapter.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <limits>
#include <memory>

namespace nilvo {

namespace {

// Answers queries about a document from a table that is moved in at construction and only read
// afterwards. Nearly every operation begins with node(id), which is null for an unknown id and
// leads to an empty result. Strings are stored as slices that slice() turns into views, and flags
// tell an absent field from an empty one. References and their reverse links are already resolved
// in the table, so links, backlinks and default_value only look them up. Some operations come in
// pairs, one copying and one cheaper, and both must give the same answer.
constexpr std::string_view gemsu_kind_words[] = {
    "",          "para",    "paragraph", "stichoi",  "strophe",   "stichos",    "endo",
    "mono",      "deixis",  "diaphane",  "verbatim", "englossis", "enmedia",    "anaphor",
    "axioma",    "axioma-ref", "anchor", "milestone", "lemma",    "hypograph",
};

Value gemsu_text_value(std::string_view text) { return Value::text(std::string(text)); }

// An unsigned taxis: an Integer while it fits, else the nearest Float.
Value gemsu_ord_value(std::uint64_t ord) {
  // The largest Integer is 9223372036854775807; one more, 9223372036854775808, would not fit the
  // signed type and is returned as a Float.
  if (ord <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return Value::integer(static_cast<std::int64_t>(ord));
  return Value::real(static_cast<double>(ord));
}

}  // namespace

std::string_view gemsu_kind_word(GemsuNodeKind kind) noexcept {
  // The enum's numeric value is the position in the word list, so the two must change together. A
  // value past the end gives an empty word and not a read beyond the array.
  const auto index = static_cast<std::size_t>(kind);
  return index < std::size(gemsu_kind_words) ? gemsu_kind_words[index] : std::string_view{};
}

// Groups kinds under a broader trait word. Kinds that fall to the default, such as verbatim, have
// no class, and callers must expect the empty word.
std::string_view gemsu_class_word(GemsuNodeKind kind) noexcept {
  switch (kind) {
    case GemsuNodeKind::para:
    case GemsuNodeKind::paragraph:
    case GemsuNodeKind::stichoi:
    case GemsuNodeKind::englossis:
    case GemsuNodeKind::enmedia:
    case GemsuNodeKind::anaphor:
      return "block";
    case GemsuNodeKind::endo:
    case GemsuNodeKind::deixis:
    case GemsuNodeKind::anchor:
    case GemsuNodeKind::milestone:
      return "inline";
    case GemsuNodeKind::mono:
      return "mono";
    default:
      return {};
  }
}

GemsuAdapter::GemsuAdapter(Table table) : table_(std::move(table)) {}

std::vector<std::string> GemsuAdapter::genoses(const GemsuNode& n) const {
  std::vector<std::string> out;
  out.reserve(n.genos_count);
  // A node's genoses are one contiguous run in the shared genos_list, starting at first_genos and
  // genos_count long.
  for (std::uint32_t k = 0; k < n.genos_count; ++k) out.emplace_back(slice(table_.genos_list[n.first_genos + k]));
  return out;
}

std::optional<NodeId> GemsuAdapter::onym_node(std::string_view onym) const {
  // The index holds one node per onym, and a miss is an ordinary result.
  const auto found = table_.onym_index.find(onym);
  if (found == table_.onym_index.end()) return std::nullopt;
  return found->second;
}

std::vector<NodeId> GemsuAdapter::children(NodeId id) const {
  const GemsuNode* n = node(id);
  if (n == nullptr) return {};
  const auto kids = child_ids(*n);
  // Copies the ids, so the result does not depend on the adapter's lifetime, unlike children_view.
  return {kids.begin(), kids.end()};
}

// Hands out the table's own ids without copying. The caller's vector is left untouched, and the
// view is good only as long as the adapter.
std::span<const NodeId> GemsuAdapter::children_view(NodeId id, std::vector<NodeId>&) const {
  const GemsuNode* n = node(id);
  if (n == nullptr) return {};
  return child_ids(*n);
}

std::optional<std::string> GemsuAdapter::name(NodeId id) const {
  const GemsuNode* n = node(id);
  if (n == nullptr || !n->has(GemsuNode::has_name)) return std::nullopt;
  return std::string(slice(n->name));
}

bool GemsuAdapter::name_into(NodeId id, std::string& out) const {
  const GemsuNode* n = node(id);
  if (n == nullptr || !n->has(GemsuNode::has_name)) return false;
  // Appends to out without clearing it, so a caller can build up a longer string; on false, out is
  // unchanged.
  out += slice(n->name);
  return true;
}

std::optional<NodeId> GemsuAdapter::parent(NodeId id) const {
  const GemsuNode* n = node(id);
  if (n == nullptr || !n->has(GemsuNode::has_parent)) return std::nullopt;
  return n->parent;
}

bool GemsuAdapter::is_attached(NodeId id) const { return node(id) != nullptr; }

std::vector<NodeId> GemsuAdapter::children_named(NodeId id, std::string_view wanted) const {
  const GemsuNode* n = node(id);
  if (n == nullptr) return {};
  std::vector<NodeId> out;
  // The flag is tested as well as the text, because an unnamed node could otherwise match an empty
  // wanted name.
  for (NodeId kid : child_ids(*n))
    if (slice(table_.nodes[kid].name) == wanted && table_.nodes[kid].has(GemsuNode::has_name)) out.push_back(kid);
  return out;
}

bool GemsuAdapter::name_is(NodeId id, std::string_view text) const {
  const GemsuNode* n = node(id);
  return n != nullptr && n->has(GemsuNode::has_name) && slice(n->name) == text;
}

// Collects the trait words in a fixed order: class, kind, derived states, then the node's own
// genoses. has_trait tests the same conditions one by one, so a word added here must be added
// there too.
std::vector<std::string> GemsuAdapter::traits(NodeId id) const {
  const GemsuNode* n = node(id);
  if (n == nullptr) return {};
  std::vector<std::string> out;
  if (const auto word = gemsu_class_word(n->kind); !word.empty()) out.emplace_back(word);
  if (const auto word = gemsu_kind_word(n->kind); !word.empty()) out.emplace_back(word);
  if (const GemsuReference* ref = reference(*n)) {
    out.emplace_back("ref");
    // Only a strict reference that found no target is dangling; an unresolved one that is not
    // strict is just a ref.
    if (ref->strict && !ref->resolved) out.emplace_back("dangling");
  }
  // A milestone counts as a target even without an onym.
  if (n->has(GemsuNode::has_onym) || n->kind == GemsuNodeKind::milestone) out.emplace_back("target");
  if (is_noted(id)) {
    out.emplace_back("note");
    out.emplace_back("noted");
  }
  if (const GemsuSimInfo* info = sim_info(*n); info != nullptr && info->autonym) out.emplace_back("autonym");
  for (std::uint32_t k = 0; k < n->genos_count; ++k) out.emplace_back(slice(table_.genos_list[n->first_genos + k]));
  return out;
}

bool GemsuAdapter::has_trait(NodeId id, std::string_view word) const {
  const GemsuNode* n = node(id);
  if (n == nullptr) return false;
  // Needed before the comparison below: kinds without a class or kind word give an empty string,
  // which an empty query would match.
  if (word.empty()) return false;
  if (word == gemsu_class_word(n->kind) || word == gemsu_kind_word(n->kind)) return true;
  const GemsuReference* ref = reference(*n);
  if (word == "ref" && ref != nullptr) return true;
  if (word == "dangling" && ref != nullptr && ref->strict && !ref->resolved) return true;
  if (word == "target" && (n->has(GemsuNode::has_onym) || n->kind == GemsuNodeKind::milestone)) return true;
  if ((word == "note" || word == "noted") && is_noted(id)) return true;
  if (word == "autonym") {
    if (const GemsuSimInfo* info = sim_info(*n); info != nullptr && info->autonym) return true;
  }
  // Genoses are checked last, as the only part that takes a loop.
  for (std::uint32_t k = 0; k < n->genos_count; ++k)
    if (slice(table_.genos_list[n->first_genos + k]) == word) return true;
  return false;
}

// The text without its lemma and hypograph. With lemma "Title" and hypograph "Name", the text
// "Title\nverse\nName" gives "verse".
std::optional<std::string_view> GemsuAdapter::body(const GemsuNode& n) const {
  std::string_view rest = slice(n.text);
  if (n.has(GemsuNode::has_lemma)) {
    const std::string_view lemma = slice(n.lemma);
    // The lemma is cut only where the text really begins with it, together with one newline;
    // further blank lines remain part of the body.
    if (rest.starts_with(lemma)) {
      rest.remove_prefix(lemma.size());
      if (rest.starts_with('\n')) rest.remove_prefix(1);
    }
  }
  if (n.has(GemsuNode::has_hypograph)) {
    const std::string_view hypograph = slice(n.hypograph);
    // Compared with what is left after the lemma was cut, so the two can't claim the same
    // characters.
    if (hypograph.size() <= rest.size() && rest.ends_with(hypograph)) {
      rest.remove_suffix(hypograph.size());
      if (rest.ends_with('\n')) rest.remove_suffix(1);
    }
  }
  rest = trim_white_space_end(rest);
  // A body with nothing but white space counts as absent, not as empty text.
  if (rest.empty()) return std::nullopt;
  return rest;
}

std::optional<std::string_view> GemsuAdapter::text_field(const GemsuNode& n, std::string_view wanted,
                                                         bool& found) const {
  // Set up front and cleared only at the end: found stays true for a known name whose value is
  // absent, and turns false for a name this method does not know.
  found = true;
  auto field = [&](GemsuNode::Field flag, GemsuSlice s) -> std::optional<std::string_view> {
    if (!n.has(flag)) return std::nullopt;
    return slice(s);
  };
  if (wanted == "sim") return field(GemsuNode::has_name, n.name);
  if (wanted == "symbol") return field(GemsuNode::has_symbol, n.symbol);
  if (wanted == "onym") return field(GemsuNode::has_onym, n.onym);
  if (wanted == "text") return slice(n.text);
  if (wanted == "body" || wanted == "grammata") return body(n);
  if (wanted == "lemma" || wanted == "title") return field(GemsuNode::has_lemma, n.lemma);
  if (wanted == "hypograph" || wanted == "attribution") return field(GemsuNode::has_hypograph, n.hypograph);
  if (wanted == "param") return field(GemsuNode::has_param, n.param);
  if (wanted == "value") return field(GemsuNode::has_value, n.value);
  if (wanted == "scheme") return field(GemsuNode::has_scheme, n.scheme);
  // Gives the name as written in the reference, whether or not it resolved.
  if (wanted == "target") {
    if (const GemsuReference* ref = reference(n)) return slice(ref->name);
    return std::nullopt;
  }
  // The root answers with the dialect of the whole table, an englossis with its param.
  if (wanted == "dialect") {
    if (n.kind == GemsuNodeKind::root) return std::string_view(table_.dialect);
    if (n.kind == GemsuNodeKind::englossis) return field(GemsuNode::has_param, n.param);
    return std::nullopt;
  }
  found = false;
  return std::nullopt;
}

// Returns a view into the table without making a Value, so it must not outlive the adapter. ord,
// taxis and genoses are not text and are answered only by property.
std::optional<std::string_view> GemsuAdapter::property_text(NodeId id, std::string_view wanted) const {
  const GemsuNode* n = node(id);
  if (n == nullptr) return std::nullopt;
  bool found = false;
  return text_field(*n, wanted, found);
}

std::optional<Value> GemsuAdapter::property(NodeId id, std::string_view wanted) const {
  const GemsuNode* n = node(id);
  if (n == nullptr) return std::nullopt;
  // The names that do not yield text are handled before text_field, which would report them as
  // unknown.
  if (wanted == "ord" || wanted == "taxis") {
    if (!n->has(GemsuNode::has_ord)) return std::nullopt;
    return gemsu_ord_value(n->ord);
  }
  // A node without genoses gives an empty list, not an absent value.
  if (wanted == "genoses") {
    List items;
    items.reserve(n->genos_count);
    for (std::uint32_t k = 0; k < n->genos_count; ++k)
      items.push_back(gemsu_text_value(slice(table_.genos_list[n->first_genos + k])));
    return Value::list(std::make_shared<List>(std::move(items)));
  }
  bool found = false;
  // An unknown name and a known but absent field both end as no value here.
  const std::optional<std::string_view> text = text_field(*n, wanted, found);
  if (!text) return std::nullopt;
  return gemsu_text_value(*text);
}

std::optional<Value> GemsuAdapter::default_value(NodeId id) const {
  const GemsuNode* n = node(id);
  if (n == nullptr) return std::nullopt;
  if (const GemsuReference* ref = reference(*n)) {
    // An unresolved reference shows the name it was written with. A resolved one shows its
    // target's lemma, or the target's whole text if it has none. Only one step is followed, so
    // references that point at each other can't loop.
    if (!ref->resolved) return gemsu_text_value(slice(ref->name));
    const GemsuNode& target = table_.nodes[ref->target];
    return gemsu_text_value(target.has(GemsuNode::has_lemma) ? slice(target.lemma) : slice(target.text));
  }
  // A mono shows its param when it has one and otherwise its text, like the remaining kinds.
  if (n->kind == GemsuNodeKind::mono && n->has(GemsuNode::has_param)) return gemsu_text_value(slice(n->param));
  return gemsu_text_value(slice(n->text));
}

std::optional<Value> GemsuAdapter::metadata(NodeId id, std::string_view wanted) const {
  const GemsuNode* n = node(id);
  if (n == nullptr) return std::nullopt;
  // May be null, as not every node has such info; the branches that use it check first.
  const GemsuSimInfo* info = sim_info(*n);
  auto optional_text = [](const std::optional<std::string>& text) -> std::optional<Value> {
    if (!text) return std::nullopt;
    return gemsu_text_value(*text);
  };
  if (wanted == "form") {
    if (info == nullptr || info->form.empty()) return std::nullopt;
    return gemsu_text_value(info->form);
  }
  if (wanted == "keyword") return info ? optional_text(info->keyword) : std::nullopt;
  if (wanted == "short-desc") return info ? optional_text(info->short_desc) : std::nullopt;
  if (wanted == "long-desc") return info ? optional_text(info->long_desc) : std::nullopt;
  if (wanted == "bracket-matching") {
    // Unknown is reported as absent, so a false answer means a definite no.
    if (info == nullptr || info->bracket_matching == GemsuBracketMatching::unknown) return std::nullopt;
    return Value::boolean(info->bracket_matching == GemsuBracketMatching::yes);
  }
  if (wanted == "resolved") {
    const GemsuReference* ref = reference(*n);
    if (ref == nullptr) return std::nullopt;
    return Value::boolean(ref->resolved);
  }
  if (wanted == "lang") {
    // The first genos of a verbatim node serves as its language; later ones are plain traits.
    if (n->kind != GemsuNodeKind::verbatim || n->genos_count == 0) return std::nullopt;
    return gemsu_text_value(slice(table_.genos_list[n->first_genos]));
  }
  if (wanted == "media") {
    // The same slots mean different things by kind: for enmedia, param is the media and value the
    // sha256, while for englossis param is the dialect. The kind has to be tested before the slot
    // is read.
    if (n->kind != GemsuNodeKind::enmedia || !n->has(GemsuNode::has_param)) return std::nullopt;
    return gemsu_text_value(slice(n->param));
  }
  if (wanted == "sha256") {
    if (n->kind != GemsuNodeKind::enmedia || !n->has(GemsuNode::has_value)) return std::nullopt;
    return gemsu_text_value(slice(n->value));
  }
  if (wanted == "dialect") {
    if (n->kind == GemsuNodeKind::root) return gemsu_text_value(table_.dialect);
    if (n->kind == GemsuNodeKind::englossis && n->has(GemsuNode::has_param)) return gemsu_text_value(slice(n->param));
    return std::nullopt;
  }
  if (wanted == "dialect-version") {
    if (n->kind != GemsuNodeKind::root) return std::nullopt;
    return optional_text(table_.dialect_version);
  }
  return std::nullopt;
}

std::vector<Link> GemsuAdapter::links(NodeId id) const {
  const GemsuNode* n = node(id);
  if (n == nullptr) return {};
  const GemsuReference* ref = reference(*n);
  // A node has at most one outgoing link, and an unresolved reference has none.
  if (ref == nullptr || !ref->resolved) return {};
  return {Link{std::string(slice(ref->label)), ref->target}};
}

std::vector<Link> GemsuAdapter::backlinks(NodeId id) const {
  if (node(id) == nullptr) return {};
  // Looked up by target id in the reverse table, so no scan over the nodes is needed.
  const auto found = table_.referrers.find(id);
  if (found == table_.referrers.end()) return {};
  return found->second;
}

std::optional<NodeId> GemsuAdapter::resolve(NodeId id, std::string_view property_name,
                                            std::optional<std::string_view> label) const {
  const GemsuNode* n = node(id);
  if (n == nullptr) return std::nullopt;
  std::optional<NodeId> found;
  // Goes through the index by the node's own onym, so the answer is whichever node the index holds
  // for it.
  if (property_name == "onym") {
    if (n->has(GemsuNode::has_onym)) found = onym_node(slice(n->onym));
  } else if (property_name == "param" || property_name == "target") {
    // A resolved reference uses its stored target. Otherwise the param, if there is one, is tried
    // as an onym, which also lets nodes that are no references resolve.
    if (const GemsuReference* ref = reference(*n); ref != nullptr && ref->resolved)
      found = ref->target;
    else if (n->has(GemsuNode::has_param))
      found = onym_node(slice(n->param));
  }
  if (!found) return std::nullopt;
  // "*" admits any name, as every label of a step does.
  if (label && *label != "*" && !name_is(*found, *label)) return std::nullopt;
  return found;
}

std::optional<std::string> GemsuAdapter::reference_property(NodeId id) const {
  const GemsuNode* n = node(id);
  // Reported for unresolved references too; it names the property and does not promise a target.
  if (n == nullptr || reference(*n) == nullptr) return std::nullopt;
  return "target";
}

std::optional<std::vector<NodeId>> GemsuAdapter::referrers_of(NodeId id, std::optional<std::string_view> property,
                                                              std::optional<std::string_view> label) const {
  // No value means the property can't be a reference at all, while an empty list means that
  // nothing refers to this node. With no property given, the referrers are returned as for target.
  if (property && *property != "target" && *property != "param") return std::nullopt;
  std::vector<NodeId> out;
  if (node(id) == nullptr) return out;
  const auto found = table_.referrers.find(id);
  if (found == table_.referrers.end()) return out;
  // The label is compared with the one on the link, not with the name of the referring node.
  for (const Link& link : found->second)
    if (!label || *label == "*" || link.label == *label) out.push_back(link.node);
  return out;
}

std::string gemsu_node_path(const GemsuAdapter& source, NodeId id) {
  // Walks from the node up to the root, skipping unnamed ancestors. The size test ends the walk
  // once more named nodes have been gathered than the table holds.
  std::vector<const GemsuNode*> chain;
  for (const GemsuNode* n = source.node(id); n != nullptr && chain.size() <= source.node_count();
       n = n->has(GemsuNode::has_parent) ? source.node(n->parent) : nullptr)
    if (n->has(GemsuNode::has_name)) chain.push_back(n);
  // Reached for an unknown id as well as for a node with no name on its chain.
  if (chain.empty()) return "/";
  std::string path;
  // The chain runs from leaf to root, so it is read backwards to write the path from the top.
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    const GemsuNode& n = **at;
    path += '/';
    path += source.slice(n.name);
    // An onym identifies the step by itself and takes the place of the position. Otherwise the
    // position is written only if siblings share the name: a second b among two under a gives
    // "/a/b[2]", a lone one "/a/b".
    if (n.has(GemsuNode::has_onym)) {
      path += '(';
      path += source.slice(n.onym);
      path += ')';
    } else if (n.same_named >= 2) {
      path += '[';
      path += std::to_string(n.place);
      path += ']';
    }
  }
  return path;
}

}  // namespace nilvo
