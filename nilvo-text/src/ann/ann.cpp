/*
 * Turns CoNLL-U lines or plain text into model tokens, derives numbered mention ranges from the
 * tokens' features, and answers queries by token. Strings are interned in the model's pool, so
 * tokens and mentions hold symbols. attach_entity_layers has to run after the tokens are in place:
 * it fills one table with two runs, "ner" spans and then "Entity" mentions, and builds a max tree
 * over their last tokens. token_mentions needs table, run boundary and tree to agree, and the
 * type, id and text accessors start from its result. Mention numbers are table positions plus one,
 * so 0 names no mention.
 */
#include "nilvo-text/src/ann/ann.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-text/src/tier/tier.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>

namespace nilvo {

namespace {

std::optional<std::uint32_t> column(TextModel& model, std::string_view cell) {
  // "_" marks an unset column and becomes no symbol, so a later reader can tell it from a real
  // text.
  if (cell.empty() || cell == "_") return std::nullopt;
  return name_table_intern(model.strings, cell);
}

// Items at '|', each cut at its first '=' (none: an empty value).
void push_items(TextModel& model, std::string_view cell, BoxedPairs& out) {
  if (cell.empty() || cell == "_") return;
  for (std::size_t at = 0;;) {
    const std::size_t bar = cell.find('|', at);
    const std::string_view item = cell.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at);
    const std::size_t eq = item.find('=');
    const std::string_view name = item.substr(0, eq);
    // Only the first '=' splits: "a=b=c" gives name "a" and value "b=c".
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
    out.emplace_back(name_table_intern(model.strings, name), name_table_intern(model.strings, value));
    if (bar == std::string_view::npos) return;
    at = bar + 1;
  }
}

// A derived sentence stands in for its parent's text.
std::uint32_t owner_of(const TextModel& model, std::uint64_t block) {
  // For a sentence that is not derived, has no parent or is not found, the block is its own owner.
  const TextBlock* b = text_block(model, block);
  if (b != nullptr && b->kind == TextBlockKind::sentence && b->derived && b->parent)
    return static_cast<std::uint32_t>(*b->parent);
  return static_cast<std::uint32_t>(block);
}

// An exact NUM or PUNCT tag decides the class; with another or no tag the form decides, as it does
// for plain tokens.
std::uint8_t class_of(std::string_view upos, std::string_view form) {
  if (upos == "NUM") return 1;
  if (upos == "PUNCT") return 2;
  return token_class_number(form);
}

// The pointer goes into model.tokens, so it must not be kept across an append. An index past the
// end gives null.
const TextToken* token_at(const TextModel& model, std::uint32_t token) {
  return token < model.tokens.size() ? &model.tokens[token] : nullptr;
}

// Collects, in index order, the mentions in [from, to) whose last token is at least `token`.
void reach_search(const TextModel& model, std::size_t node, std::size_t low, std::size_t high, std::size_t from,
                  std::size_t to, std::uint32_t token, std::vector<std::uint32_t>& out) {
  // A node holds the highest last token below it, so a value under `token` rules out the whole
  // subtree. The range test also keeps out the padding leaves, whose 0 would pass for token 0.
  if (high <= from || to <= low || model.mention_reach[node] < token) return;
  if (high - low == 1) {
    // Leaf position to mention number: leaf 0 is mention 1.
    out.push_back(static_cast<std::uint32_t>(low + 1));
    return;
  }
  // Left half before right half keeps the output in table order.
  const std::size_t mid = low + (high - low) / 2;
  reach_search(model, 2 * node, low, mid, from, to, token, out);
  reach_search(model, 2 * node + 1, mid, high, from, to, token, out);
}

// Lays out a binary max tree in one array: root at 1, children of i at 2i and 2i+1, slot 0 unused.
// Three mentions give width 4, leaves in slots 4 to 6 and a zero in slot 7. It copies each
// mention's last token, so it has to run again whenever a range changes.
void build_reach(TextModel& model) {
  const std::size_t n = model.mention_table.size();
  std::size_t width = 1;
  while (width < n) width *= 2;
  model.mention_reach.assign(2 * width, 0);
  for (std::size_t i = 0; i < n; ++i) model.mention_reach[width + i] = model.mention_table[i].last;
  // Runs from width - 1 down to 1, so both children are final before their parent is computed.
  for (std::size_t i = width; i-- > 1;)
    model.mention_reach[i] = std::max(model.mention_reach[2 * i], model.mention_reach[2 * i + 1]);
}

// The "ner" spans: B, I, E and S tags, a span continued only within a sentence.
void named_entity_spans(TextModel& model) {
  struct Open {
    // An index, not a pointer, because the table may reallocate while the span is open.
    std::size_t mention;
    std::optional<std::string> type;
    std::uint32_t sentence;
  };
  std::optional<Open> open;
  for (std::uint32_t t = 0; t < model.tokens.size(); ++t) {
    const auto found = token_attribute(model, t, "ner");
    // A token without the feature ends the span, so a mention never bridges a gap.
    if (!found) {
      open.reset();
      continue;
    }
    // A copy: interning below may move the pool's texts.
    const std::string value(*found);
    const std::size_t dash = value.find('-');
    const std::string_view tag = std::string_view(value).substr(0, dash);
    // A missing type and an empty one differ here: "I" does not continue "B-", though neither
    // stores an entity type.
    const std::optional<std::string> type =
        dash == std::string::npos ? std::nullopt : std::optional(value.substr(dash + 1));
    // Other tags, such as "O", close the open span and make no mention.
    if (tag.size() != 1 || std::string_view("BIES").find(tag.front()) == std::string_view::npos) {
      open.reset();
      continue;
    }
    const std::uint32_t sentence = model.tokens[t].sentence_number;
    const char c = tag.front();
    const bool continues = (c == 'I' || c == 'E') && open && open->type.has_value() == type.has_value() &&
                           (!type || *open->type == *type) && open->sentence == sentence;
    std::size_t mention;
    if (continues) {
      mention = open->mention;
      model.mention_table[mention].last = t;
    } else {
      mention = model.mention_table.size();
      TextMention m;
      m.first = m.last = t;
      if (type && !type->empty()) m.entity_type = name_table_intern(model.strings, *type);
      model.mention_table.push_back(m);
    }
    if (c == 'B' || c == 'I') {
      open = Open{mention, type, sentence};
    } else {
      open.reset();
    }
  }
}

// Items of an "Entity" value: a '(' starts a new item, a ')' ends one.
std::vector<std::string_view> entity_items(std::string_view value) {
  std::vector<std::string_view> items;
  for (std::size_t at = 0;;) {
    const std::size_t bar = value.find('|', at);
    const std::string_view piece =
        value.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at);
    std::size_t start = 0;
    for (std::size_t i = 0; i < piece.size(); ++i) {
      // The test i > start avoids an empty item when '(' is the first character. "(e1-person(e2)"
      // splits into "(e1-person" and "(e2)".
      if (piece[i] == '(' && i > start) {
        items.push_back(piece.substr(start, i - start));
        start = i;
      }
      // The ')' stays with its item, since the caller tells closers by it: "e2)e1)" gives "e2)"
      // and "e1)".
      if (piece[i] == ')') {
        items.push_back(piece.substr(start, i + 1 - start));
        start = i + 1;
      }
    }
    if (start < piece.size()) items.push_back(piece.substr(start));
    if (bar == std::string_view::npos) return items;
    at = bar + 1;
  }
}

// Walks the tokens once with a list of open mentions. An opening item adds a table row at once, so
// rows are ordered by first token, as the search in token_mentions requires. While a mention is
// open its last token moves along; one that is never closed reaches the model's final token.
// `order` names the '-' separated fields of an opening item.
void entity_mentions(TextModel& model, std::string_view order) {
  std::vector<std::string_view> names;
  for (std::size_t at = 0;;) {
    const std::size_t dash = order.find('-', at);
    names.push_back(order.substr(at, dash == std::string_view::npos ? std::string_view::npos : dash - at));
    if (dash == std::string_view::npos) break;
    at = dash + 1;
  }
  struct Open {
    // The full key, bracket part included, because a closer is compared with all of it.
    std::string key;
    std::size_t mention;
  };
  std::vector<Open> stack;
  auto extend_open = [&](std::uint32_t t) {
    for (const Open& open : stack) {
      TextMention& m = model.mention_table[open.mention];
      if (m.last != t) m.last = t;
    }
  };
  for (std::uint32_t t = 0; t < model.tokens.size(); ++t) {
    const auto value = token_attribute(model, t, "Entity");
    if (!value) {
      // Tokens inside a mention need no value of their own to be covered.
      extend_open(t);
      continue;
    }
    // The value is a pool text, which the interning below may move: work on a copy.
    const std::string copy(*value);
    // These views point into `copy`, so they are valid for this token only.
    std::vector<std::string_view> closers;
    for (std::string_view item : entity_items(copy)) {
      const bool opens = item.starts_with('(');
      const bool closes = item.ends_with(')');
      // An item with neither bracket marks no boundary and is ignored.
      if (!opens && !closes) continue;
      std::string_view text = item;
      while (text.starts_with('(')) text.remove_prefix(1);
      while (text.ends_with(')')) text.remove_suffix(1);
      if (!opens) {
        closers.push_back(text);
        continue;
      }
      std::vector<std::string_view> fields;
      std::size_t at = 0;
      // Stops one field short of the order's count, so the last field keeps its dashes: with four
      // names, "e1-person-1-a-b" gives "e1", "person", "1" and "a-b". There are never more fields
      // than names, which keeps names[j] below in range.
      while (fields.size() + 1 < names.size()) {
        const std::size_t dash = text.find('-', at);
        if (dash == std::string_view::npos) break;
        fields.push_back(text.substr(at, dash - at));
        at = dash + 1;
      }
      fields.push_back(text.substr(at));
      const std::string_view key = fields.front();
      TextMention m;
      m.first = m.last = t;
      // The id drops what follows '[': key "e1[1/2]" is stored as id "e1", so the parts of one
      // entity share an id.
      m.entity_id = name_table_intern(model.strings, key.substr(0, key.find('[')));
      for (std::size_t j = 1; j < fields.size(); ++j)
        if (names[j] == "etype" && !fields[j].empty()) m.entity_type = name_table_intern(model.strings, fields[j]);
      // An item with both brackets covers this token alone and is never left open. The index is
      // taken before the push_back below, so it is the new row's position.
      if (!closes) stack.push_back(Open{std::string(key), model.mention_table.size()});
      model.mention_table.push_back(m);
    }
    // Must come before the closers are handled, or a mention would lose its closing token.
    extend_open(t);
    for (std::string_view closer : closers) {
      // Searches from the latest opened, so of two open mentions with equal keys the inner one
      // ends first. A closer without a match changes nothing.
      for (std::size_t i = stack.size(); i-- > 0;) {
        if (stack[i].key == closer) {
          stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
    }
  }
}

}  // namespace

// Takes the vector by value so that the single element can be moved out.
std::optional<Value> one_or_list(std::vector<Value> values) {
  if (values.empty()) return std::nullopt;
  if (values.size() == 1) return std::move(values.front());
  return list_value(std::move(values));
}

// Fills one token from a parsed line and appends it. feats and misc are stored twice, split into
// features for lookup by name and whole as columns.
TextNodeId push_corpus_token(TextModel& model, std::uint64_t block, const ConlluToken& line, std::uint32_t number,
                             std::uint32_t sentence_number,
                             const std::optional<std::pair<std::string_view, std::string_view>>& mwt) {
  TextToken token;
  // This order sets precedence: token_attribute returns the first match, so among equal names
  // feats wins over misc, and misc over the extra pairs.
  push_items(model, line.feats, token.features);
  push_items(model, line.misc, token.features);
  for (const auto& [name, value] : line.extra)
    token.features.emplace_back(name_table_intern(model.strings, name), name_table_intern(model.strings, value));
  token.lemma = column(model, line.lemma);
  token.upos = column(model, line.upos);
  token.xpos = column(model, line.xpos);
  token.feats = column(model, line.feats);
  token.deprel = column(model, line.deprel);
  token.deps = column(model, line.deps);
  token.misc = column(model, line.misc);
  // Form and id skip column(), so a form that really is "_" stays a text.
  token.form = name_table_intern(model.strings, line.form);
  token.id = name_table_intern(model.strings, line.id);
  token.token_class = class_of(line.upos, line.form);
  // Owner and sentence differ for a derived sentence: the owner is its parent, the sentence the
  // block itself.
  token.owner = owner_of(model, block);
  token.sentence = static_cast<std::uint32_t>(block);
  token.number = number;
  token.sentence_number = sentence_number;
  token.empty = line.empty;
  if (mwt) token.mwt = std::pair{name_table_intern(model.strings, mwt->first), name_table_intern(model.strings, mwt->second)};
  return append_corpus_token(model, block, std::move(token));
}

// Plain tokens have no columns or features to fill; the id is the number in decimal, and the class
// comes from the text alone.
TextNodeId push_plain_token(TextModel& model, std::uint64_t block, std::string_view text, std::uint32_t number,
                            std::uint32_t sentence_number, std::uint32_t offset) {
  TextToken token;
  token.form = name_table_intern(model.strings, text);
  token.id = name_table_intern(model.strings, std::to_string(number));
  token.token_class = token_class_number(text);
  token.owner = owner_of(model, block);
  token.sentence = static_cast<std::uint32_t>(block);
  token.number = number;
  token.sentence_number = sentence_number;
  token.offset = offset;
  return append_corpus_token(model, block, std::move(token));
}

// Two passes, so a later exact name beats an earlier one that differs in case. The view points
// into the string pool: copy it before interning anything.
std::optional<std::string_view> token_attribute(const TextModel& model, std::uint32_t token, std::string_view name) {
  const TextToken* t = token_at(model, token);
  if (t == nullptr) return std::nullopt;
  for (const auto& [key, value] : t->features)
    if (string_pool_text(model, key) == name) return string_pool_text(model, value);
  for (const auto& [key, value] : t->features)
    if (ascii_fold_equal(string_pool_text(model, key), name)) return string_pool_text(model, value);
  return std::nullopt;
}

std::string_view token_form(const TextModel& model, std::uint32_t token) {
  const TextToken* t = token_at(model, token);
  return t == nullptr ? std::string_view{} : string_pool_text(model, t->form);
}

// Rebuilds both layers from scratch, so it can be called again after tokens change. Old surface
// texts go too, as they are kept by mention number and the numbers are reassigned.
void attach_entity_layers(TextModel& model, std::optional<std::string_view> order) {
  drop_derived_indexes(model);
  model.mention_table.clear();
  model.mention_surface.clear();
  named_entity_spans(model);
  // Marks where the second run starts; it has to be read between the two fills.
  model.entity_mentions_from = static_cast<std::uint32_t>(model.mention_table.size());
  entity_mentions(model, order.value_or("eid-etype-head-other"));
  // Comes last, since entity_mentions keeps moving the last tokens until its end.
  build_reach(model);
}

// A mention covers the token if first <= token <= last. Binary search handles the first half, the
// tree the second. With ranges 0..4, 1..1 and 3..5, token 3 keeps all three by first token, then
// drops the second by last token, giving 1 and 3.
std::vector<std::uint32_t> token_mentions(const TextModel& model, std::uint32_t token) {
  std::vector<std::uint32_t> out;
  const auto& table = model.mention_table;
  // A tree smaller than the table needs was not built for it; the result is then empty instead of
  // a read past the end.
  if (table.empty() || token >= model.tokens.size() || model.mention_reach.size() < 2 * table.size()) return out;
  const std::size_t width = model.mention_reach.size() / 2;
  auto search_run = [&](std::size_t from, std::size_t to) {
    // Within a run the first tokens never decrease: the mentions that start by `token` are a prefix.
    const auto end = std::upper_bound(table.begin() + static_cast<std::ptrdiff_t>(from),
                                      table.begin() + static_cast<std::ptrdiff_t>(to), token,
                                      [](std::uint32_t t, const TextMention& m) { return t < m.first; });
    reach_search(model, 1, 0, width, from, static_cast<std::size_t>(end - table.begin()), token, out);
  };
  // The runs are searched apart because first tokens start over at the "Entity" run, so the table
  // as a whole is not sorted.
  search_run(0, model.entity_mentions_from);
  search_run(model.entity_mentions_from, table.size());
  return out;
}

std::string mention_text(const TextModel& model, std::span<const TextNodeId> tokens) {
  std::string out;
  std::optional<std::uint32_t> previous;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const DecodedTextNode decoded = decode(tokens[i]);
    const bool corpus = decoded.kind == TextNodeKind::corpus_token && decoded.index < model.tokens.size();
    if (corpus) {
      // A missing SpaceAfter also compares unequal to "No", so a space is the default.
      if (i > 0 && previous && token_attribute(model, *previous, "SpaceAfter") != "No") out.push_back(' ');
      out += token_form(model, decoded.index);
    }
    // A node that is no corpus token adds no text and clears this, so the token after it gets no
    // space either.
    previous = corpus ? std::optional(decoded.index) : std::nullopt;
  }
  return out;
}

// Fills the cache even through a const model, so a first call is a write. The reference points
// into that cache and must not be used after attach_entity_layers runs again. Number 0 or one past
// the table gives an empty string.
const std::string& mention_surface_text(const TextModel& model, std::uint32_t number) {
  static const std::string none;
  if (number == 0 || number > model.mention_table.size()) return none;
  if (model.mention_surface.size() != model.mention_table.size()) model.mention_surface.resize(model.mention_table.size());
  std::optional<std::string>& kept = model.mention_surface[number - 1];
  if (!kept) {
    const TextMention& m = model.mention_table[number - 1];
    std::vector<TextNodeId> ids;
    ids.reserve(m.last - m.first + 1);
    // The 64-bit counter lets the loop end even if the last token is the largest 32-bit number.
    for (std::uint64_t t = m.first; t <= m.last; ++t) ids.push_back(corpus_token(static_cast<std::uint32_t>(t)));
    kept = mention_text(model, ids);
  }
  return *kept;
}

namespace {

// One symbol field of each of the token's mentions, those without it skipped.
std::optional<Value> mention_symbols(const TextModel& model, std::uint32_t token,
                                     std::optional<std::uint32_t> TextMention::*field) {
  // Skipping makes this list shorter than the mention list at times, so its positions need not
  // match those of mention_texts.
  std::vector<Value> out;
  for (std::uint32_t number : token_mentions(model, token))
    if (const auto& symbol = model.mention_table[number - 1].*field)
      out.push_back(Value::text(std::string(string_pool_text(model, *symbol))));
  return one_or_list(std::move(out));
}

}  // namespace

std::optional<Value> mention_entity_types(const TextModel& model, std::uint32_t token) {
  return mention_symbols(model, token, &TextMention::entity_type);
}

std::optional<Value> mention_texts(const TextModel& model, std::uint32_t token) {
  std::vector<Value> out;
  for (std::uint32_t number : token_mentions(model, token)) out.push_back(Value::text(mention_surface_text(model, number)));
  return one_or_list(std::move(out));
}

// Only "Entity" mentions are given an id, so "ner" spans add nothing here.
std::optional<Value> mention_entity_ids(const TextModel& model, std::uint32_t token) {
  return mention_symbols(model, token, &TextMention::entity_id);
}

// Block nodes keep attributes in the block itself, other nodes in a map on the model. An unknown
// block or node has none, and names must match in case, unlike in token_attribute.
bool has_node_attribute(const TextModel& model, TextNodeId node, std::string_view name) {
  std::span<const std::pair<std::string, std::string>> pairs;
  const DecodedTextNode decoded = decode(node);
  if (decoded.kind == TextNodeKind::block) {
    if (const TextBlock* b = text_block(model, decoded.block)) pairs = b->parts().attributes;
  } else if (const auto it = model.node_attributes.find(node); it != model.node_attributes.end()) {
    pairs = it->second;
  }
  return std::any_of(pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.first == name; });
}

void set_node_attribute(TextModel& model, TextNodeId node, std::string_view name, std::string_view value) {
  // The first value set for a name stays; a later call does not overwrite it.
  if (has_node_attribute(model, node, name)) return;
  const DecodedTextNode decoded = decode(node);
  if (decoded.kind == TextNodeKind::block) {
    // A block number past the end is ignored without a sign to the caller.
    if (decoded.block < model.blocks.size()) model.blocks[decoded.block].edit().attributes.emplace_back(name, value);
    return;
  }
  // operator[] creates the node's list on its first attribute.
  model.node_attributes[node].emplace_back(name, value);
}

}  // namespace nilvo
