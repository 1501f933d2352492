/*
 * Answers the named properties of text nodes and works out how a place in the text is cited and
 * linked. text_property decodes the node and passes it on; each kind tries its built-in names
 * first or nearly so, then falls back on attributes, with tokens also looking at covering spans
 * and enclosing blocks. Citations follow milestones if the document has some and section paths if
 * not, and a note is cited where it is called, which makes block_cite and note_citation call each
 * other. Span lookups use an index built once per block and kept on the model.
 */
#include "nilvo-text/src/props/props.hpp"

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/bibref/bibref_text.hpp"
#include "nilvo-engine/src/stdlib/bodies.hpp"
#include "nilvo-text/src/ann/ann.hpp"
#include "nilvo-text/src/cite/cite.hpp"
#include "nilvo-text/src/modern/modern.hpp"
#include "nilvo-text/src/nav/nav.hpp"
#include "nilvo-text/src/tier/tier.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>

namespace nilvo {

namespace {

using Kind = TextBlockKind;

Value text_value(std::string_view text) { return Value::text(std::string(text)); }

std::optional<Value> optional_text(const std::optional<std::string>& field) {
  if (!field) return std::nullopt;
  return Value::text(*field);
}

std::optional<Value> optional_text(const BoxedText& field) {
  if (!field) return std::nullopt;
  return Value::text(*field);
}

// A symbol outside the string pool is treated like a missing one.
std::optional<Value> symbol_text(const TextModel& model, const std::optional<std::uint32_t>& symbol) {
  if (!symbol || *symbol >= model.strings.names.size()) return std::nullopt;
  return text_value(string_pool_text(model, *symbol));
}

// Values other than 1 and 2 count as a word.
std::string_view token_class_word(std::uint8_t token_class) {
  return token_class == 1 ? "number" : token_class == 2 ? "punct" : "word";
}

// The holder is made on the first request; the character checkpoints of the metadata code sit in
// the same object.
PropertyIndexes& indexes(const TextModel& model) {
  if (!model.property_indexes) model.property_indexes = std::make_shared<PropertyIndexes>();
  return *model.property_indexes;
}

// Descends a binary tree whose node covers entries low up to but not including high, with children
// at 2 * node and 2 * node + 1. A branch is dropped when it starts at or after "to", or when its
// furthest end does not pass the offset. As "to" is at most the number of entries, the unused
// leaves that pad the tree are not read as entries.
void collect_reaching(const SpanIndex& index, std::size_t node, std::size_t low, std::size_t high, std::size_t to,
                      std::uint32_t offset, std::vector<const SpanIndex::Entry*>& out) {
  if (low >= to || index.reach[node] <= offset) return;
  if (high - low == 1) {
    out.push_back(&index.entries[low]);
    return;
  }
  const std::size_t mid = low + (high - low) / 2;
  collect_reaching(index, 2 * node, low, mid, to, offset, out);
  collect_reaching(index, 2 * node + 1, mid, high, to, offset, out);
}

// Collects the element spans below a block for covering_spans. The result is cached by block, so
// the spans are taken as they are at the first request.
const SpanIndex& span_index(const TextModel& model, std::uint64_t block) {
  auto& spans = indexes(model).spans;
  if (const auto it = spans.find(block); it != spans.end()) return it->second;
  SpanIndex index;
  // Depth first in child order, only through element blocks.
  std::vector<std::uint64_t> stack;
  const auto& kids = model.blocks[block].children;
  // Children are pushed last to first so that the stack gives them back in reading order.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  std::uint32_t order = 0;
  while (!stack.empty()) {
    const std::uint64_t at = stack.back();
    stack.pop_back();
    // A block of another kind ends the descent here, so elements beneath it are not part of this
    // index.
    if (at >= model.blocks.size() || model.blocks[at].kind != Kind::element) continue;
    const TextBlock& b = model.blocks[at];
    // The running order records the depth-first visit, which puts an outer span before the spans
    // inside it. Elements without a span get no entry, but their children are still visited.
    if (b.span()) index.entries.push_back(SpanIndex::Entry{b.span()->start, b.span()->end, order++, at});
    for (auto it = b.children.rbegin(); it != b.children.rend(); ++it) stack.push_back(*it);
  }
  // The binary search in covering_spans needs the entries sorted by start.
  std::stable_sort(index.entries.begin(), index.entries.end(),
                   [](const auto& a, const auto& b) { return a.start < b.start; });
  // The leaf row is widened to a power of two so that halving a range always matches the numbering
  // of the tree. The root is node 1 and leaf i is at width + i.
  std::size_t width = 1;
  while (width < index.entries.size()) width *= 2;
  // Zero in the spare leaves means that they reach nothing, since no offset is below zero.
  index.reach.assign(2 * width, 0);
  for (std::size_t i = 0; i < index.entries.size(); ++i) index.reach[width + i] = index.entries[i].end;
  // Runs from the last inner node down to the root, so both children are final before their
  // maximum is taken. Ends 9, 4, 7 fill leaves 4 to 7 as 9, 4, 7, 0, then nodes 3, 2, 1 as 7, 9,
  // 9.
  for (std::size_t i = width; i-- > 1;) index.reach[i] = std::max(index.reach[2 * i], index.reach[2 * i + 1]);
  return spans.emplace(block, std::move(index)).first->second;
}

// Values of the innermost covering span that has the name.
std::optional<Value> span_attribute(const TextModel& model, std::uint64_t block, std::uint32_t offset,
                                    std::string_view name) {
  // covering_spans lists outer spans first, so walking backwards lets the innermost one answer.
  const std::vector<std::uint64_t> spans = covering_spans(model, block, offset);
  for (auto it = spans.rbegin(); it != spans.rend(); ++it)
    if (auto value = attribute_values(model.blocks[*it].parts().attributes, name)) return value;
  return std::nullopt;
}

std::optional<Value> node_attribute(const TextModel& model, TextNodeId node, std::string_view name) {
  // The key is the encoded node id, not a block or token index.
  const auto it = model.node_attributes.find(node);
  if (it == model.node_attributes.end()) return std::nullopt;
  return attribute_values(it->second, name);
}

// Kinds listed here answer any of their attributes by exact name. Sentences are handled apart in
// attribute_by_kind, and the remaining kinds give nothing.
bool has_attribute_lookup(Kind kind) {
  switch (kind) {
    case Kind::character:
    case Kind::place:
    case Kind::paragraph:
    case Kind::unordered_list:
    case Kind::ordered_list:
    case Kind::dialogue_line:
    case Kind::dialogue:
    case Kind::element:
    case Kind::milestone:
    case Kind::entry:
      return true;
    default:
      return false;
  }
}

std::optional<Value> attribute_by_kind(const TextBlock& b, std::string_view name) {
  if (b.kind == Kind::sentence) {
    // A sentence prefers the exact spelling and only then ignores case, so "Source" and "source"
    // can both exist and be told apart. Just the first match is returned, unlike the other kinds,
    // which gather repeated attributes.
    const auto* pair = find_attribute(b.parts().attributes, name);
    if (pair == nullptr) pair = find_attribute_ci(b.parts().attributes, name);
    if (pair == nullptr) return std::nullopt;
    return Value::text(pair->second);
  }
  if (has_attribute_lookup(b.kind)) return attribute_values(b.parts().attributes, name);
  return std::nullopt;
}

// A bib block's field: the name lower-cased and read through the aliases.
std::optional<Value> bib_field(const TextModel& model, const TextBlock& b, std::string_view name) {
  std::string key = lower_text(name);
  if (const auto alias = model.bib_field_names.find(key); alias != model.bib_field_names.end()) {
    key = alias->second;
  } else {
    // The lower-cased form serves only to find an alias. Without one the name is looked up as it
    // was written, so case matters then.
    key = std::string(name);
  }
  if (const auto* pair = find_attribute(b.parts().attributes, key)) return Value::text(pair->second);
  return std::nullopt;
}

// There is no record without an address. A missing document title becomes a null field and a
// missing text becomes an empty string, so the record has the same three fields in each case.
std::optional<Value> link_record(const TextModel& model, std::uint64_t block) {
  auto href = block_href(model, block);
  if (!href) return std::nullopt;
  const auto title = document_title(model);
  const auto text = text_node_text(model, block_node(block));
  Fields fields;
  fields.push_back(Field{"title", title ? Value::text(*title) : Value::null()});
  fields.push_back(Field{"href", Value::text(std::move(*href))});
  fields.push_back(
      Field{"text", text && text->tag() == ValueTag::Text ? *text : Value::text(std::string())});
  return Value::record(std::move(fields));
}

std::optional<Value> root_metadata(const TextModel& model, std::string_view name) {
  const TextMetadata& m = model.metadata;
  if (name == "tags") {
    if (m.tags.empty()) return std::nullopt;
    std::vector<Value> tags;
    for (const std::string& tag : m.tags) tags.push_back(Value::text(tag));
    return one_or_list(std::move(tags));
  }
  if (name == "title" || name == "lemma") return optional_text(m.title);
  if (name == "author") {
    // Every author a document names, each its own value.
    for (const auto& [key, values] : m.entries)
      if (key == "author" && values.size() > 1) return metadata_value(m.entries, "author");
    // With a single author, or none among the entries, the plain field answers.
    return optional_text(m.author);
  }
  if (name == "category") return optional_text(m.category);
  if (name == "description") return optional_text(m.description);
  if (name == "modified") return m.modified;
  if (name == "published") return m.published;
  return std::nullopt;
}

// The built-in names every block answers; `handled` is cleared for a name that goes on.
std::optional<Value> block_builtin(const TextModel& model, std::uint64_t block, std::string_view name, bool& handled) {
  // The flag lets the caller tell "known name without a value", which ends the search, from "not a
  // built-in name", which goes on to other sources. The result alone is empty in both cases.
  const TextBlock& b = model.blocks[block];
  handled = true;
  // On other kinds "id" is not built in and can still be answered as an attribute.
  if (name == "id" && b.kind == Kind::sentence) {
    const auto* pair = find_attribute(b.parts().attributes, "sent_id");
    return pair ? std::optional(Value::text(pair->second)) : std::nullopt;
  }
  if (name == "href") {
    auto href = block_href(model, block);
    return href ? std::optional(Value::text(std::move(*href))) : std::nullopt;
  }
  if (name == "link") return link_record(model, block);
  if (name == "onym") return optional_text(b.parts().name);
  if (name == "term" && b.kind == Kind::index_mark) return optional_text(b.parts().name);
  if ((name == "title" || name == "lemma") && b.kind != Kind::root) return optional_text(b.parts().title);
  if (name == "anchor") {
    auto found = nearest_name(model, block);
    return found ? std::optional(Value::text(std::move(*found))) : std::nullopt;
  }
  if (name == "target" && (b.kind == Kind::ref || b.kind == Kind::cit)) return optional_text(b.parts().target);
  if (name == "locator" && b.kind == Kind::cit) return optional_text(b.parts().extras().locator);
  handled = false;
  return std::nullopt;
}

// The order of the tests is the order of precedence: the citation, a bib block's own fields, the
// document metadata on the root, the built-in names, and attributes last. Moving a step changes
// which source wins when two have the same name. The caller has checked the block index.
std::optional<Value> block_property(const TextModel& model, std::uint64_t block, std::string_view name) {
  const TextBlock& b = model.blocks[block];
  if (name == "cite") {
    auto cite = block_cite(model, block);
    return cite ? std::optional(Value::text(std::move(*cite))) : std::nullopt;
  }
  const bool bib = b.kind == Kind::bib;
  // Fields come before the built-in names so that a bib block with a "title" field answers with it
  // rather than with the block's title.
  if (bib && !b.parts().attributes.empty())
    if (auto field = bib_field(model, b, name)) return field;
  if (b.kind == Kind::root) {
    static constexpr std::string_view kMetadata[] = {"tags",     "title",       "lemma",    "author",
                                                     "category", "description", "modified", "published"};
    // These names end the search on the root even when the metadata has no value for them.
    if (std::find(std::begin(kMetadata), std::end(kMetadata), name) != std::end(kMetadata))
      return root_metadata(model, name);
  }
  bool handled = false;
  auto builtin = block_builtin(model, block, name, handled);
  if (handled) return builtin;
  // The search ends here for bib blocks, so the names below are answered for other kinds only.
  if (bib) return bib_field(model, b, name);
  if (name == "ord" || name == "taxis") {
    if (!b.number()) return std::nullopt;
    return Value::integer(*b.number());
  }
  if (name == "text") return text_value(block_text(model, block));
  if (name == "body" || name == "grammata") {
    // An empty body is reported as no value, whereas "text" just above returns an empty string.
    std::string body = block_body(model, block);
    if (body.empty()) return std::nullopt;
    return Value::text(std::move(body));
  }
  if (name == "attribution" || name == "hypograph") return optional_text(b.parts().extras().attribution);
  return attribute_by_kind(b, name);
}

std::optional<Value> tier_sentence_property(const TextModel& model, const DecodedTextNode& node,
                                            std::string_view name) {
  const SharedBlockTiers tiers = tiers_of(model, node.block);
  if (!tiers || node.index >= tiers->sentences.size()) return std::nullopt;
  if (name == "cite") {
    // The sentence is cited at its first token. One without tokens, such as the second with
    // first_tokens {0, 3, 3}, is cited at offset 0 of the block.
    const std::uint32_t first = tiers->first_tokens[node.index];
    const std::uint32_t offset = first < tiers->first_tokens[node.index + 1] ? tiers->tokens[first].start : 0;
    auto cite = cite_at(model, node.block, offset);
    return cite ? std::optional(Value::text(std::move(*cite))) : std::nullopt;
  }
  if (name == "text") {
    auto text = sentence_text(model, node.block, node.index);
    return text ? std::optional(Value::text(std::move(*text))) : std::nullopt;
  }
  if (name == "ord" || name == "taxis") {
    const auto& ordinals = ordinal_index(model);
    const auto it = ordinals.find(node.block);
    if (it == ordinals.end()) return std::nullopt;
    // Numbers run through the document from one: 7 sentences in earlier blocks and index 0 give 8.
    return Value::integer(static_cast<std::int64_t>(it->second.second) + node.index + 1);
  }
  return std::nullopt;
}

// Names that describe a block. A token refuses them before the attribute search, which could
// otherwise return a value that belongs to an enclosing span or block.
bool token_answers_nothing(std::string_view name) {
  static constexpr std::string_view kNames[] = {"ord",    "onym",      "body",      "title",      "taxis",
                                                "grammata", "hypograph", "attribution"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// Names worked out from the token itself come first. Any other name is looked up in attributes
// from near to far: the node, the covering spans from the inside out, then the block and its
// ancestors. The first source that has the name wins.
std::optional<Value> tier_token_property(const TextModel& model, TextNodeId id, const DecodedTextNode& node,
                                         std::string_view name) {
  const SharedBlockTiers tiers = tiers_of(model, node.block);
  if (!tiers) return std::nullopt;
  const TierToken* token = tiers->token(node.index);
  if (token == nullptr) return std::nullopt;
  if (name == "cite") {
    auto cite = cite_at(model, node.block, token->start);
    return cite ? std::optional(Value::text(std::move(*cite))) : std::nullopt;
  }
  const std::string_view text = token_slice(model, node.block, token->start, token->end);
  if (name == "text") return text_value(text);
  if (name == "lower") return Value::text(lower_token_text(model, text));
  if (name == "modern") return Value::text(modern_text(model, text));
  if (name == "class") return text_value(token_class_word(token->token_class));
  if (name == "sentence") {
    auto sentence = sentence_text(model, node.block, token->sentence);
    return sentence ? std::optional(Value::text(std::move(*sentence))) : std::nullopt;
  }
  // Lemma, entity and mention are answered for corpus tokens; here they are refused so that an
  // attribute of the same name does not stand in for them.
  if (token_answers_nothing(name) || name == "lemma" || name == "entity" || name == "mention") return std::nullopt;
  if (auto value = node_attribute(model, id, name)) return value;
  if (auto value = span_attribute(model, node.block, token->start, name)) return value;
  for (std::uint64_t at = node.block; at < model.blocks.size();) {
    const TextBlock& b = model.blocks[at];
    if (auto value = attribute_values(b.parts().attributes, name)) return value;
    // A parent must have a smaller index than its child; stopping otherwise keeps the climb from
    // looping.
    if (!b.parent || *b.parent >= at) break;
    at = *b.parent;
  }
  return std::nullopt;
}

// Reads annotations from the token record first, then searches attributes in the order of token,
// node, covering spans and enclosing block.
std::optional<Value> corpus_token_property(const TextModel& model, TextNodeId id, std::uint32_t index,
                                           std::string_view name) {
  if (index >= model.tokens.size()) return std::nullopt;
  const TextToken& t = model.tokens[index];
  if (name == "id") return symbol_text(model, t.id);
  if (name == "text") return text_value(token_form(model, index));
  if (name == "lemma") return symbol_text(model, t.lemma);
  if (name == "upos") return symbol_text(model, t.upos);
  if (name == "xpos") return symbol_text(model, t.xpos);
  if (name == "feats") return symbol_text(model, t.feats);
  if (name == "deprel") return symbol_text(model, t.deprel);
  if (name == "deps") return symbol_text(model, t.deps);
  if (name == "misc") return symbol_text(model, t.misc);
  // The second symbol of the pair is given here; the metadata of the same name gives the first.
  if (name == "mwt") return t.mwt ? symbol_text(model, t.mwt->second) : std::nullopt;
  if (name == "cite") {
    auto cite = cite_at(model, t.owner, t.offset);
    return cite ? std::optional(Value::text(std::move(*cite))) : std::nullopt;
  }
  if (name == "lower") return Value::text(lower_token_text(model, token_form(model, index)));
  if (name == "modern") return Value::text(modern_text(model, token_form(model, index)));
  if (name == "class") return text_value(token_class_word(t.token_class));
  if (name == "entity") return mention_entity_types(model, index);
  if (name == "mention") return mention_texts(model, index);
  if (name == "sentence") {
    if (t.sentence >= model.blocks.size()) return std::nullopt;
    return text_value(block_text(model, t.sentence));
  }
  if (token_answers_nothing(name)) return std::nullopt;
  if (auto value = token_attribute(model, index, name)) return text_value(*value);
  if (auto value = node_attribute(model, id, name)) return value;
  // The owner is the block whose text the offset counts in, and it can differ from the sentence
  // block used further down.
  if (t.owner < model.blocks.size())
    if (auto value = span_attribute(model, t.owner, t.offset, name)) return value;
  std::uint64_t at = t.sentence;
  while (at < model.blocks.size()) {
    const TextBlock& b = model.blocks[at];
    // Derived sentences are passed over, and the first other block settles the answer whether or
    // not it has the attribute. The climb does not go on to its ancestors as it does for tier
    // tokens.
    if (!(b.kind == Kind::sentence && b.derived)) return attribute_values(b.parts().attributes, name);
    if (!b.parent) return std::nullopt;
    at = *b.parent;
  }
  return std::nullopt;
}

// The nearest note body at or above the block, cited where it is first called.
std::optional<std::optional<std::string>> note_citation(const TextModel& model, std::uint64_t block,
                                                        bool include_self) {
  // The outer optional says whether the block is in a note at all, the inner one whether that note
  // has a citation. Callers return as soon as the outer one is set, even if the inner one is
  // empty.
  std::uint64_t at = block;
  // positional_cite skips the block itself and asks only about an enclosing note; cite_at includes
  // it, because a position inside a note body belongs to that note.
  if (!include_self) {
    const TextBlock& b = model.blocks[at];
    if (!b.parent || *b.parent >= at) return std::nullopt;
    at = *b.parent;
  }
  while (at < model.blocks.size()) {
    const TextBlock& b = model.blocks[at];
    if (is_note_body(b)) {
      const auto& callers = cite_index(model).callers;
      const auto it = callers.find(at);
      // A note that nothing calls is reported as a note without a citation, which keeps the caller
      // from citing it by its position.
      if (it == callers.end()) return std::optional<std::string>{};
      // Goes back into block_cite, which limits how deep such a chain can get.
      return std::optional<std::optional<std::string>>(block_cite(model, it->second));
    }
    if (!b.parent || *b.parent >= at) break;
    at = *b.parent;
  }
  return std::nullopt;
}

// The first milestone whose container is the block or lies inside it.
std::optional<std::string> first_milestone_inside(const TextModel& model, std::uint64_t block) {
  // Records are tried in index order, and the first one inside decides, even when its milestone
  // has no value attribute.
  for (const MilestoneRecord& record : cite_index(model).milestones) {
    bool inside = false;
    for (std::uint64_t at = record.container; at < model.blocks.size();) {
      if (at == block) {
        inside = true;
        break;
      }
      const TextBlock& b = model.blocks[at];
      // Parents have smaller indices, so once the climb is below the block's index it cannot meet
      // it any more. For block 10, reaching 7 settles that the container lies outside.
      if (!b.parent || *b.parent >= at || at < block) break;
      at = *b.parent;
    }
    if (!inside) continue;
    const auto* value = find_attribute(model.blocks[record.milestone].parts().attributes, "value");
    return value ? std::optional(value->second) : std::nullopt;
  }
  return std::nullopt;
}

// Finds the container and offset where the block stands and leaves the lookup to milestone_cite.
// An enclosing note takes precedence, since its text is cited by where the note is called.
std::optional<std::string> positional_cite(const TextModel& model, std::uint64_t block) {
  if (auto cited = note_citation(model, block, false)) return *cited;
  const TextBlock& b = model.blocks[block];
  // A call-out, or a note body standing in place, is cited where it stands.
  if ((b.callout || is_note_kind(b.kind)) && b.span())
    return milestone_cite(model, b.parent.value_or(block), b.span()->start, block);
  if (b.kind == Kind::element || b.kind == Kind::milestone) {
    // Elements and milestones may be nested, so the climb goes on to the first block of another
    // kind. That block serves as the container for the lookup, and the span's start as the offset
    // in it.
    std::uint64_t container = block;
    while ((model.blocks[container].kind == Kind::element || model.blocks[container].kind == Kind::milestone) &&
           model.blocks[container].parent && *model.blocks[container].parent < container)
      container = *model.blocks[container].parent;
    return milestone_cite(model, container, b.span() ? b.span()->start : 0u, block);
  }
  if (b.kind == Kind::sentence && b.derived) {
    // A derived sentence is placed in its parent at the offset of its first token. It falls back
    // to 0 when it lists no tokens or the first is out of range.
    std::uint32_t offset = 0;
    if (const auto it = model.block_tokens.find(block); it != model.block_tokens.end() && !it->second.empty() &&
                                                        it->second.front() < model.tokens.size())
      offset = model.tokens[it->second.front()].offset;
    return milestone_cite(model, b.parent.value_or(block), offset, block);
  }
  return milestone_cite(model, block, 0, block);
}

}  // namespace

// ---------------------------------------------------------------- helpers

std::optional<Value> attribute_values(TextPairsView attributes, std::string_view name) {
  // Repeated attributes are all kept, in their stored order.
  std::vector<Value> values;
  for (const auto& [key, value] : attributes)
    if (key == name) values.push_back(Value::text(value));
  return one_or_list(std::move(values));
}

// Returns the first match as a pointer into the attribute storage, which must not change while the
// pointer is in use.
const std::pair<std::string, std::string>* find_attribute(TextPairsView attributes, std::string_view name) {
  for (const auto& pair : attributes)
    if (pair.first == name) return &pair;
  return nullptr;
}

const std::pair<std::string, std::string>* find_attribute_ci(TextPairsView attributes, std::string_view name) {
  for (const auto& pair : attributes)
    if (ascii_fold_equal(pair.first, name)) return &pair;
  return nullptr;
}

// Lists the element spans that contain the offset, outermost first. The start is included and the
// end is not: a span from 3 to 8 covers 3 and 7 but not 8.
std::vector<std::uint64_t> covering_spans(const TextModel& model, std::uint64_t block, std::uint32_t offset) {
  std::vector<std::uint64_t> out;
  if (block >= model.blocks.size()) return out;
  const SpanIndex& index = span_index(model, block);
  if (index.entries.empty()) return out;
  // Entries before this point start at or before the offset, so only their ends remain to be
  // tested.
  const auto end = std::upper_bound(index.entries.begin(), index.entries.end(), offset,
                                    [](std::uint32_t at, const SpanIndex::Entry& e) { return at < e.start; });
  std::vector<const SpanIndex::Entry*> found;
  // Starts at the root, node 1. Half the size of the reach table is the width of the leaf row.
  collect_reaching(index, 1, 0, index.reach.size() / 2, static_cast<std::size_t>(end - index.entries.begin()), offset,
                   found);
  // The search yields entries by start, where spans starting together need not say which is outer.
  // Sorting by visit order puts outer spans first, as span_attribute relies on.
  std::sort(found.begin(), found.end(), [](const auto* a, const auto* b) { return a->order < b->order; });
  for (const auto* entry : found) out.push_back(entry->block);
  return out;
}

// A range that is reversed or runs past the text gives an empty view. The view does not own its
// bytes.
std::string_view token_slice(const TextModel& model, std::uint64_t block, std::uint32_t start, std::uint32_t end) {
  const std::string_view text = tier_text(model, block);
  if (start > end || end > text.size()) return {};
  return text.substr(start, end - start);
}

std::optional<std::string> sentence_text(const TextModel& model, std::uint64_t block, std::uint32_t sentence) {
  const SharedBlockTiers tiers = tiers_of(model, block);
  if (!tiers || sentence >= tiers->sentences.size()) return std::nullopt;
  const ByteSpan span = tiers->sentences[sentence];
  const std::string_view text = tier_text(model, block);
  auto boundary = [&](std::uint32_t at) {
    return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
  };
  // A span that is reversed, too long or cuts through a UTF-8 character gives no text. The size
  // tests come first because the boundary test reads the byte at its position.
  if (span.start > span.end || span.end > text.size() || !boundary(span.start) || !boundary(span.end))
    return std::nullopt;
  return std::string(trim_white_space(text.substr(span.start, span.end - span.start)));
}

std::string lower_token_text(const TextModel& model, std::string_view text) {
  // Lower-casing is applied to the result of modern_text, not to the token as written.
  return lower_text(modern_text(model, text));
}

// The search starts at the block itself and climbs. Names on the root and on call-outs are passed
// over, so neither can serve as an anchor.
std::optional<std::string> nearest_name(const TextModel& model, std::uint64_t block) {
  for (std::uint64_t at = block; at < model.blocks.size();) {
    const TextBlock& b = model.blocks[at];
    if (at != model.root && !b.callout && b.parts().name) return *b.parts().name;
    if (!b.parent || *b.parent >= at) break;
    at = *b.parent;
  }
  return std::nullopt;
}

std::optional<std::string> document_title(const TextModel& model) {
  if (model.metadata.title) return *model.metadata.title;
  const TextBlock* root = text_block(model, model.root);
  if (root == nullptr) return std::nullopt;
  for (std::uint64_t kid : root->children) {
    if (kid >= model.blocks.size() || model.blocks[kid].kind != Kind::section) continue;
    // Only the first section directly under the root is asked. If it has no title, later sections
    // are not tried.
    return model.blocks[kid].parts().title;
  }
  return std::nullopt;
}

// Strips the title from the front and the attribution from the back, each only when the text
// really begins or ends with it. With the title "Aim", the text "Aim: go on" becomes "go on".
std::string block_body(const TextModel& model, std::uint64_t block) {
  const TextBlock* b = text_block(model, block);
  if (b == nullptr) return {};
  std::string_view text = block_text(model, block);
  if (b->parts().title && !b->parts().title->empty() && text.starts_with(*b->parts().title)) {
    text.remove_prefix(b->parts().title->size());
    // The separator is removed only after a title was found, so a text that merely starts with a
    // newline keeps it.
    if (text.starts_with(": ")) {
      text.remove_prefix(2);
    } else if (text.starts_with('\n')) {
      text.remove_prefix(1);
    }
  }
  const BoxedText& attribution = b->parts().extras().attribution;
  if (attribution && !attribution->empty() && text.ends_with(*attribution)) {
    text.remove_suffix(attribution->size());
    if (text.ends_with('\n')) text.remove_suffix(1);
  }
  return std::string(trim_white_space_end(text));
}

// Joins words with an encoded space and escapes each byte other than an ASCII letter or digit.
// Thus "l'or" becomes "l%27or", and a character of two bytes becomes two escapes. Commas and
// hyphens are escaped too, as they have a meaning of their own in a text fragment.
std::string encode_fragment_words(std::span<const std::string_view> words) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += "%20";
    for (char c : words[i]) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
        out.push_back(c);
      } else {
        out.push_back('%');
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 15]);
      }
    }
  }
  return out;
}

// Builds a link to the block from the document's address: by name if the block has its own,
// otherwise by quoting its text. Without an address or a source name there is no link.
std::optional<std::string> block_href(const TextModel& model, std::uint64_t block) {
  if (block >= model.blocks.size()) return std::nullopt;
  std::string base;
  if (model.base_url) {
    base = serialize_url(*model.base_url);
  } else if (model.source_name) {
    base = *model.source_name;
  } else {
    return std::nullopt;
  }
  if (block == model.root) return base;
  // Query and fragment are cut off only for judging the last path segment; the base used in the
  // result keeps them.
  const std::string_view path = std::string_view(base).substr(0, base.find_first_of("?#"));
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A fragment is added when the last segment is empty, has no dot, or ends in .html or .htm. For
  // a source called "notes.txt" the plain base is returned instead.
  const bool fragment_fits = (!path.empty() && path.ends_with('/')) || last.empty() ||
                             last.find('.') == std::string_view::npos || last.ends_with(".html") ||
                             last.ends_with(".htm");
  if (!fragment_fits) return base;
  const TextBlock& b = model.blocks[block];
  const auto name = nearest_name(model, block);
  // nearest_name may come from an ancestor, so the block's own name is compared with it. A name of
  // its own identifies the block fully and needs no quoted text.
  if (name && !b.callout && b.parts().name && *b.parts().name == *name) return base + "#" + *name;
  const std::vector<std::string_view> words = white_space_words(block_text(model, block));
  std::string out = base + "#";
  if (name) out += *name;
  // With no words to quote, the ancestor's name is the closest target, and without that the
  // document itself.
  if (words.empty()) return name ? out : base;
  out += ":~:text=";
  // Up to 12 words are quoted in full. A longer text is given as a range from its first six words
  // to its last six: with 13 words only the seventh is left out. The comma between the halves
  // stays unescaped because it marks the range.
  if (words.size() <= 12) {
    out += encode_fragment_words(words);
  } else {
    out += encode_fragment_words(std::span(words).first(6));
    out += ",";
    out += encode_fragment_words(std::span(words).last(6));
  }
  return out;
}

// Finds the last milestone at or before the position, which requires the milestones to be sorted
// by container and then position. With milestones at (4, 0), (4, 30) and (9, 5), the position (9,
// 2) is cited by (4, 30): a milestone stays in force in later containers until the next one.
std::optional<std::string> milestone_cite(const TextModel& model, std::uint64_t container, std::uint32_t offset,
                                          std::uint64_t fallback) {
  const auto& milestones = cite_index(model).milestones;
  const auto after = std::upper_bound(milestones.begin(), milestones.end(), std::pair{container, offset},
                                      [](const std::pair<std::uint64_t, std::uint32_t>& at, const MilestoneRecord& r) {
                                        return at.first != r.container ? at.first < r.container
                                                                       : at.second < r.position;
                                      });
  if (after != milestones.begin()) {
    const MilestoneRecord& found = *(after - 1);
    if (const auto* value = find_attribute(model.blocks[found.milestone].parts().attributes, "value")) return value->second;
  }
  // Reached when no milestone comes before the position or the one found has no value; the section
  // path of the fallback block is used then.
  return section_path(model, fallback);
}

// Cites an offset within a block's text, for sentences and tokens. A document without milestones
// is cited by section, and notes are tried before the position.
std::optional<std::string> cite_at(const TextModel& model, std::uint64_t block, std::uint32_t offset) {
  if (block >= model.blocks.size()) return std::nullopt;
  if (cite_index(model).milestones.empty()) return section_path(model, block);
  if (auto cited = note_citation(model, block, true)) return *cited;
  return milestone_cite(model, block, offset, block);
}

std::optional<std::string> block_cite(const TextModel& model, std::uint64_t block) {
  if (block >= model.blocks.size()) return std::nullopt;
  // Notes that call each other would cite each other for ever: a chain this deep answers nothing.
  static thread_local int depth = 0;
  // This return comes before the counter is raised. Past that point the guard object lowers it
  // again on each way out, so the count stays balanced; being thread-local, it is not shared
  // between threads.
  if (depth >= 64) return std::nullopt;
  ++depth;
  struct Leave {
    ~Leave() { --depth; }
  } leave;
  const CiteIndex& index = cite_index(model);
  if (index.milestones.empty()) return section_path(model, block);
  const TextBlock& b = model.blocks[block];
  // A root or section is cited by the first milestone it contains. A lookup by position would give
  // the milestone in force before it instead.
  if (b.kind == Kind::root || b.kind == Kind::section) return first_milestone_inside(model, block);
  // These kinds are placed by where they stand in a container, so they skip the container and note
  // tests below.
  if (b.kind == Kind::sentence || b.kind == Kind::element || b.kind == Kind::milestone)
    return positional_cite(model, block);
  // A block that has children but no text of its own is treated like a section, unless the index
  // lists it under reading.
  if (!index.reading.contains(block) && !b.children.empty() && block_text(model, block).empty())
    return first_milestone_inside(model, block);
  if (is_note_body(b)) {
    const auto it = index.callers.find(block);
    if (it == index.callers.end()) return std::nullopt;
    // Cites the caller in place of the note. The caller may itself lie in a note, so this can
    // repeat until the depth limit.
    return block_cite(model, it->second);
  }
  return positional_cite(model, block);
}

std::optional<Value> text_property(const TextModel& model, TextNodeId node, std::string_view name) {
  const DecodedTextNode decoded = decode(node);
  switch (decoded.kind) {
    case TextNodeKind::block:
      // block_property indexes the block list directly, so the range is checked here; the
      // functions for the other kinds check their own index.
      if (decoded.block >= model.blocks.size()) return std::nullopt;
      return block_property(model, decoded.block, name);
    case TextNodeKind::tier_sentence:
      return tier_sentence_property(model, decoded, name);
    case TextNodeKind::tier_token:
      return tier_token_property(model, node, decoded, name);
    case TextNodeKind::corpus_token:
      return corpus_token_property(model, node, decoded.index, name);
  }
  return std::nullopt;
}

}  // namespace nilvo
