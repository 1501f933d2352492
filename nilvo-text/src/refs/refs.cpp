/*
 * Answers which links leave a text node and which arrive at it, follows a ref, cit or label to the
 * block it names, and turns a ref's written target into an http or https reference. Links between
 * blocks are read from fields the model already holds, while the dependents of corpus tokens and
 * the abbreviation list are worked out on first use and kept in the model, which is why functions
 * taking a const model still write to it. The labels given for outgoing and incoming links have to
 * agree, so a change in text_references usually needs its counterpart in text_referrers. A node
 * that doesn't fit a question gets an empty list or no value.
 */
#include "nilvo-text/src/refs/refs.hpp"

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <unordered_map>
#include <utility>

namespace nilvo {
namespace {

using DependentsMap = std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>;

// Null for token nodes too, so callers test for null instead of checking the node kind.
const TextBlock* block_at(const TextModel& model, TextNodeId node) noexcept {
  const DecodedTextNode decoded = decode(node);
  return decoded.kind == TextNodeKind::block ? text_block(model, decoded.block) : nullptr;
}

bool is_label(const TextBlock& block) noexcept {
  return block.kind == TextBlockKind::element && block.parts().element && *block.parts().element == "label";
}

// Empty when the kind has no path word; the link is then still given, with an empty label.
std::string kind_label(const TextBlock& block) {
  const auto word = kind_path_word(block.kind);
  return word ? std::string(*word) : std::string();
}

void push_cast(const TextModel& model, TextNodeId node, std::vector<Link>& out) {
  if (const auto c = model.node_characters.find(node); c != model.node_characters.end())
    out.push_back({"character", block_node(c->second)});
  if (const auto p = model.node_places.find(node); p != model.node_places.end())
    out.push_back({"place", block_node(p->second)});
}

// Both indexes in one pass over the corpus tokens.
void build_dependents(const TextModel& model) {
  // Filled locally and moved into the model at the end. Tokens are visited in ascending order, so
  // each list is ascending: if tokens 0 and 2 both have head 1, plain[1] is {0, 2}.
  DependentsMap plain, enhanced;
  const auto count = static_cast<std::uint32_t>(model.tokens.size());
  for (std::uint32_t i = 0; i < count; ++i) {
    const TextToken& t = model.tokens[i];
    // A head past the token table is dropped here and in the enhanced loop below, so the keys are
    // valid token indexes.
    if (t.head && *t.head < count) plain[*t.head].push_back(i);
    for (const auto& [head, relation] : t.enhanced)
      if (head < count) enhanced[head].push_back(i);
  }
  // Set even when no token has a head, so the pass isn't repeated for a corpus without
  // dependencies.
  model.dependents = std::move(plain);
  model.enhanced_dependents = std::move(enhanced);
}

const std::vector<std::uint32_t>* dependents_of(const DependentsMap& map, std::uint32_t token) {
  const auto at = map.find(token);
  return at == map.end() ? nullptr : &at->second;
}

// The first list of kind "abbreviations", remembered with the derived indexes.
std::optional<std::uint64_t> abbreviation_list(const TextModel& model) {
  // Two levels of optional: the outer one empty means not searched yet, the inner one empty means
  // searched and no such list found.
  if (!model.abbreviation_list) {
    std::optional<std::uint64_t> found;
    for (std::uint64_t i = 0; i < model.blocks.size() && !found; ++i) {
      const TextBlock& b = model.blocks[i];
      if (b.kind != TextBlockKind::unordered_list && b.kind != TextBlockKind::ordered_list) continue;
      for (const auto& [name, value] : b.parts().attributes)
        if (name == "kind" && value == "abbreviations") {
          found = i;
          // Leaves the attribute loop; the !found test in the outer loop then ends the search.
          break;
        }
    }
    model.abbreviation_list = found;
  }
  return *model.abbreviation_list;
}

// True if one comma-separated piece of the title, trimmed, equals the text exactly, case included.
// For "Dr, Dr." and "Dr." the first piece "Dr" fails, the prefix up to the comma is cut, and "
// Dr." trims to a match.
bool title_names(std::string_view title, std::string_view text) {
  while (true) {
    const std::size_t comma = title.find(',');
    if (trim_white_space(title.substr(0, comma)) == text) return true;
    if (comma == std::string_view::npos) return false;
    title.remove_prefix(comma + 1);
  }
}

}  // namespace

std::optional<std::uint64_t> find_abbreviation_entry(const TextModel& model, std::string_view text) {
  const std::string_view wanted = trim_white_space(text);
  // A title such as "a," has an empty last piece, which an empty label would otherwise match.
  if (wanted.empty()) return std::nullopt;
  const auto list = abbreviation_list(model);
  if (!list) return std::nullopt;
  for (std::uint64_t child : model.blocks[*list].children) {
    const TextBlock* entry = text_block(model, child);
    if (entry && entry->parts().title && title_names(*entry->parts().title, wanted)) return child;
  }
  return std::nullopt;
}

// For a block the cases are tried in order and the first that applies gives the whole answer, so
// their order decides which links are seen.
std::vector<Link> text_references(const TextModel& model, TextNodeId node) {
  std::vector<Link> out;
  const DecodedTextNode decoded = decode(node);
  if (decoded.kind == TextNodeKind::corpus_token) {
    if (decoded.index >= model.tokens.size()) return out;
    const TextToken& t = model.tokens[decoded.index];
    if (t.head) out.push_back({"head", corpus_token(*t.head)});
    for (const auto& [head, relation] : t.enhanced) out.push_back({"ehead", corpus_token(head)});
    push_cast(model, node, out);
    return out;
  }
  if (decoded.kind == TextNodeKind::tier_token) {
    push_cast(model, node, out);
    return out;
  }
  const TextBlock* b = block_at(model, node);
  if (b == nullptr) return out;
  // A label without an entry isn't finished here: it goes on to the cases below like other
  // elements.
  if (is_label(*b))
    if (const auto entry = find_abbreviation_entry(model, block_own_text(model.blocks, decode(node).block))) return {{"abbreviation", block_node(*entry)}};
  std::vector<Link> cast;
  if (b->parts().extras().character) cast.push_back({"character", block_node(*b->parts().extras().character)});
  if (b->parts().extras().place) cast.push_back({"place", block_node(*b->parts().extras().place)});
  // An element waits, because its link outranks its cast and its covered tokens are listed before
  // the cast.
  if (!cast.empty() && b->kind != TextBlockKind::element) return cast;
  if (b->parts().link) return {{b->kind == TextBlockKind::cit ? "cit" : "ref", block_node(*b->parts().link)}};
  if (b->kind == TextBlockKind::element && (!b->parts().extras().covered_tokens.empty() || !cast.empty())) {
    for (TextNodeId token : b->parts().extras().covered_tokens) out.push_back({"token", token});
    out.insert(out.end(), cast.begin(), cast.end());
    return out;
  }
  if (b->parts().note) return {{kind_label(*b), block_node(*b->parts().note)}};
  return out;
}

std::vector<Link> text_referrers(const TextModel& model, TextNodeId node) {
  std::vector<Link> out;
  const DecodedTextNode decoded = decode(node);
  if (decoded.kind == TextNodeKind::corpus_token) {
    if (decoded.index >= model.tokens.size()) return out;
    // The two indexes are built together, so one missing is enough to rebuild both.
    if (!model.dependents || !model.enhanced_dependents) build_dependents(model);
    if (const auto* list = dependents_of(*model.dependents, decoded.index))
      for (std::uint32_t d : *list) out.push_back({"head", corpus_token(d)});
    if (const auto* list = dependents_of(*model.enhanced_dependents, decoded.index))
      for (std::uint32_t d : *list) out.push_back({"ehead", corpus_token(d)});
    return out;
  }
  const TextBlock* b = block_at(model, node);
  if (b == nullptr) return out;
  for (std::uint64_t from : b->parts().cited_by) {
    const TextBlock* citing = text_block(model, from);
    // The label comes from the citing block's kind, matching what text_references gives from the
    // other end.
    if (citing) out.push_back({citing->kind == TextBlockKind::cit ? "cit" : "ref", block_node(from)});
  }
  if (!b->parts().extras().callouts.empty()) {
    // Here the word is that of the block called out, not of the block calling it.
    const std::string word = kind_label(*b);
    for (std::uint64_t from : b->parts().extras().callouts) out.push_back({word, block_node(from)});
  }
  const char* mention = b->kind == TextBlockKind::place ? "place" : "character";
  for (TextNodeId from : b->parts().extras().mentions) out.push_back({mention, from});
  return out;
}

std::optional<std::string> text_reference_properties(const TextModel& model, TextNodeId node) {
  const TextBlock* b = block_at(model, node);
  if (b == nullptr) return std::nullopt;
  if (is_label(*b)) return std::string("abbreviation");
  if (b->kind == TextBlockKind::ref || b->kind == TextBlockKind::cit) return std::string("target");
  return std::nullopt;
}

// Without a test, or with "*", a ref or cit gives the linked block itself; "point" accepts it if
// it is an anchor, and "block" replaces an anchor by the block around it.
std::optional<TextNodeId> text_deref(const TextModel& model, TextNodeId node, std::string_view property,
                                     std::optional<std::string_view> test) {
  const TextBlock* b = block_at(model, node);
  if (b == nullptr) return std::nullopt;
  if ((b->kind == TextBlockKind::ref || b->kind == TextBlockKind::cit) && property == "target" && b->parts().link) {
    const TextBlock* target = text_block(model, *b->parts().link);
    if (target == nullptr) return std::nullopt;
    const bool anchor = target->kind == TextBlockKind::anchor;
    if (!test || *test == "*") return block_node(*b->parts().link);
    if (*test == "point") return anchor ? std::optional(block_node(*b->parts().link)) : std::nullopt;
    if (*test != "block") return std::nullopt;
    if (!anchor) return block_node(*b->parts().link);
    // Up from the anchor past index marks, refs and anchors; a parent's index is below its child's.
    std::uint64_t child = *b->parts().link;
    // Requiring a smaller index at each step makes the walk end. For anchor 9 in ref 8 in
    // paragraph 5, it passes 8 as a ref and returns 5.
    for (auto up = target->parent; up && *up < child; child = *up, up = model.blocks[*up].parent) {
      const TextBlockKind kind = model.blocks[*up].kind;
      // An anchor with nothing but skipped kinds between it and the root has no enclosing block to
      // give.
      if (kind == TextBlockKind::root) return std::nullopt;
      if (kind != TextBlockKind::index_mark && kind != TextBlockKind::ref && kind != TextBlockKind::anchor)
        return block_node(*up);
    }
    return std::nullopt;
  }
  if (is_label(*b) && property == "abbreviation" && (!test || *test == "block" || *test == "*")) {
    const auto entry = find_abbreviation_entry(model, block_own_text(model.blocks, decode(node).block));
    return entry ? std::optional(block_node(*entry)) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<ExternalReference> text_resolve_ref(const TextModel& model, TextNodeId node,
                                                  std::string_view property, std::optional<std::string_view> test) {
  if (test && *test != "*") return std::nullopt;
  const TextBlock* b = block_at(model, node);
  if (b == nullptr || b->kind != TextBlockKind::ref || property != "target" || b->internal || !b->parts().target)
    return std::nullopt;
  const std::string_view text = trim_white_space(*b->parts().target);
  // An empty target or a bare fragment points into the document itself, so it isn't external.
  if (text.empty() || text.front() == '#') return std::nullopt;
  std::optional<Url> url = parse_url(text);
  // The base is used just for text without a scheme; text that has one but fails to parse gives
  // nothing instead of being read as a relative path.
  if (!url && !starts_with_url_scheme(text)) {
    // base_href wins over base_url when both are set.
    const Url* base = model.base_href ? &*model.base_href : model.base_url ? &*model.base_url : nullptr;
    if (base == nullptr) return std::nullopt;
    url = parse_url(text, base);
  }
  if (!url || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
  return split_at_hash(serialize_url(*url));
}

// The node is ignored: the fragment is looked up among the anchors of the whole model.
std::optional<TextNodeId> text_resolve_fragment(const TextModel& model, TextNodeId, std::string_view fragment) {
  const std::optional<std::uint64_t> at = model.anchors.find(model.blocks, fragment);
  if (!at) return std::nullopt;
  return block_node(*at);
}

}  // namespace nilvo
