/*
 * Answers metadata names for blocks, tier sentences, tier tokens and corpus tokens, and the
 * relation name on links between corpus tokens. text_meta_property decodes the node and hands it
 * to the function for its kind, where a name that does not apply gives no value. Positions are
 * stored as byte offsets but reported as character counts, which char_offset works out from a
 * table of checkpoints per block. Running numbers of tier nodes come from ordinal_index. Both
 * tables are built on first use and kept on the model.
 */
#include "nilvo-text/src/props/props.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-text/src/ann/ann.hpp"
#include "nilvo-text/src/tier/tier.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <array>

namespace nilvo {

namespace {

using Kind = TextBlockKind;

// Distance in bytes between two checkpoints. The builder and char_offset must use the same value,
// or a slot would stand for the wrong byte.
constexpr std::uint32_t kCheckpoint = 256;

// In UTF-8 a continuation byte has the top bits 10, so counting the other bytes counts characters.
// The two bytes C3 A9 count as one: C3 masks to C0, A9 masks to 80.
bool is_lead_byte(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

std::uint32_t lead_bytes(std::string_view text) noexcept {
  std::uint32_t n = 0;
  for (char c : text) n += is_lead_byte(c) ? 1 : 0;
  return n;
}

// Entry i holds the number of characters that start before byte i * 256. For 600 bytes of ASCII
// the table is {0, 256, 512}. It is cached under the block alone, so the text passed must be the
// same for each call with that block. An empty text gives an empty table.
const std::vector<std::uint32_t>& char_checkpoints(const TextModel& model, std::uint64_t block,
                                                   std::string_view text) {
  if (!model.property_indexes) model.property_indexes = std::make_shared<PropertyIndexes>();
  auto& all = model.property_indexes->chars;
  if (const auto it = all.find(block); it != all.end()) return it->second;
  std::vector<std::uint32_t> table;
  table.reserve(text.size() / kCheckpoint + 1);
  std::uint32_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += kCheckpoint) {
    table.push_back(count);
    // A slice may cut a character in two; its lead byte falls in just one slice, so it is still
    // counted once.
    count += lead_bytes(text.substr(at, kCheckpoint));
  }
  return all.emplace(block, std::move(table)).first->second;
}

std::optional<Value> meta_integer(std::uint64_t n) { return Value::integer(static_cast<std::int64_t>(n)); }

// "at" and "end" of a sentence block from the corpus tokens it lists.
std::optional<Value> sentence_position(const TextModel& model, std::uint64_t block, bool end) {
  const TextBlock& b = model.blocks[block];
  if (b.kind != Kind::sentence) return std::nullopt;
  const auto it = model.block_tokens.find(block);
  if (it == model.block_tokens.end() || it->second.empty()) return std::nullopt;
  // The first and last listed tokens stand for the whole range, so the list has to be in text
  // order.
  const std::uint32_t first = it->second.front();
  const std::uint32_t last = it->second.back();
  if (first >= model.tokens.size() || last >= model.tokens.size()) return std::nullopt;
  const TextToken& head = model.tokens[first];
  // Tokens owned by the sentence itself mean that positions are measured in its own text, which
  // runs from 0 to its full length.
  if (head.owner == block) return meta_integer(end ? char_count(block_text(model, block)) : 0);
  if (!end) return meta_integer(char_offset(model, head.owner, head.offset));
  const TextToken& tail = model.tokens[last];
  // Otherwise positions are measured in the text of the first token's owner. The last token's
  // offset is read in that same text, so both tokens need to share the owner.
  return meta_integer(char_offset(model, head.owner, tail.offset) + char_count(token_form(model, last)));
}

// The caller has checked that the block is in range. On the root, an entry of the document's own
// metadata wins over the built-in names below.
std::optional<Value> block_meta(const TextModel& model, std::uint64_t block, std::string_view name) {
  const TextBlock& b = model.blocks[block];
  if (block == model.root)
    if (auto value = metadata_value(model.metadata.entries, name)) return value;
  if (name == "n" || name == "sentence") {
    if (b.kind != Kind::sentence || !b.number()) return std::nullopt;
    return Value::integer(*b.number());
  }
  if (name == "at") {
    if (b.span()) return meta_integer(b.span()->start);
    return sentence_position(model, block, false);
  }
  if (name == "end") return sentence_position(model, block, true);
  if (name == "lang") {
    if (b.parts().extras().lang) return Value::text(*b.parts().extras().lang);
    // Without an explicit language, the class that follows "foreign" is taken: classes {"foreign",
    // "la"} give "la". If "foreign" is the last class there is no value.
    const auto foreign = std::find(b.parts().classes.begin(), b.parts().classes.end(), "foreign");
    if (foreign == b.parts().classes.end() || foreign + 1 == b.parts().classes.end()) return std::nullopt;
    return Value::text(*(foreign + 1));
  }
  if (name == "form") {
    if (!b.margin) return std::nullopt;
    return Value::text("margin");
  }
  if (name == "level") {
    if (!b.parts().level) return std::nullopt;
    return meta_integer(*b.parts().level);
  }
  if (name == "genus") {
    if (b.kind != Kind::bib || !b.parts().extras().genus) return std::nullopt;
    return Value::text(*b.parts().extras().genus);
  }
  if (name == "resolved") {
    if (b.callout) return Value::boolean(!b.dangling);
    // A reference that is not internal gives no value rather than false, since there is nothing in
    // the document to resolve it to.
    if ((b.kind == Kind::ref && b.internal) || b.kind == Kind::cit) return Value::boolean(b.parts().link.has_value());
    return std::nullopt;
  }
  return std::nullopt;
}

// Number of tier sentences in the blocks ahead of this one.
std::optional<std::uint32_t> sentences_before(const TextModel& model, std::uint64_t block) {
  const auto& ordinals = ordinal_index(model);
  const auto it = ordinals.find(block);
  if (it == ordinals.end()) return std::nullopt;
  return it->second.second;
}

std::optional<Value> tier_sentence_meta(const TextModel& model, const DecodedTextNode& node, std::string_view name) {
  const SharedBlockTiers tiers = tiers_of(model, node.block);
  if (!tiers) return std::nullopt;
  if (name == "n" || name == "sentence") {
    // With 7 sentences in earlier blocks, index 2 gives 7 + 2 + 1 = 10.
    const auto before = sentences_before(model, node.block);
    if (!before) return std::nullopt;
    return meta_integer(std::uint64_t{*before} + node.index + 1);
  }
  if (name != "at" && name != "end") return std::nullopt;
  if (node.index >= tiers->sentences.size()) return std::nullopt;
  const ByteSpan span = tiers->sentences[node.index];
  const std::string_view text = tier_text(model, node.block);
  // The end of the text is tested first because there is no byte to read there. The checks below
  // put the size tests ahead of this call for the same reason.
  auto boundary = [&](std::uint32_t at) { return at == text.size() || is_lead_byte(text[at]); };
  if (span.start > span.end || span.end > text.size() || !boundary(span.start) || !boundary(span.end))
    return std::nullopt;
  const std::string_view range = text.substr(span.start, span.end - span.start);
  if (name == "at") {
    // White space at the edges of the stored span is left out. For "  Go. " at bytes 10 to 16 the
    // lead is 2, so "at" is taken at byte 12; five bytes are kept from the front, so "end" is
    // taken at byte 15.
    const std::size_t lead = range.size() - trim_white_space_start(range).size();
    return meta_integer(char_offset(model, node.block, static_cast<std::uint32_t>(span.start + lead)));
  }
  const std::size_t kept = trim_white_space_end(range).size();
  return meta_integer(char_offset(model, node.block, static_cast<std::uint32_t>(span.start + kept)));
}

std::optional<Value> tier_token_meta(const TextModel& model, const DecodedTextNode& node, std::string_view name) {
  const SharedBlockTiers tiers = tiers_of(model, node.block);
  if (!tiers) return std::nullopt;
  const TierToken* token = tiers->token(node.index);
  if (token == nullptr) return std::nullopt;
  if (name == "n" || name == "sentence") {
    // The pair holds tokens first and sentences second. With {40, 3}, token index 4 in sentence
    // index 1 has "n" 45 and "sentence" 5.
    const auto& ordinals = ordinal_index(model);
    const auto it = ordinals.find(node.block);
    if (it == ordinals.end()) return std::nullopt;
    if (name == "n") return meta_integer(std::uint64_t{it->second.first} + node.index + 1);
    return meta_integer(std::uint64_t{it->second.second} + token->sentence + 1);
  }
  if (name == "at") return meta_integer(char_offset(model, node.block, token->start));
  if (name == "end") return meta_integer(char_offset(model, node.block, token->end));
  return std::nullopt;
}

std::optional<Value> corpus_token_meta(const TextModel& model, std::uint32_t index, std::string_view name) {
  // The longest name answered here, "sentence", has eight letters, so longer names are refused at
  // once. Adding a longer name means raising this limit.
  if (index >= model.tokens.size() || name.size() > 8) return std::nullopt;
  const TextToken& t = model.tokens[index];
  if (name == "n") {
    // Zero stands for a token without a number.
    if (t.number == 0) return std::nullopt;
    return meta_integer(t.number);
  }
  if (name == "at" || name == "end") {
    // An empty token takes up no text, so it has no position.
    if (t.empty || t.owner >= model.blocks.size()) return std::nullopt;
    const std::uint32_t at = char_offset(model, t.owner, t.offset);
    return meta_integer(name == "at" ? at : at + char_count(token_form(model, index)));
  }
  if (name == "mwt") {
    if (!t.mwt || t.mwt->first >= model.strings.names.size()) return std::nullopt;
    return Value::text(std::string(string_pool_text(model, t.mwt->first)));
  }
  if (name == "entity") return mention_entity_ids(model, index);
  if (name == "mention") {
    std::vector<Value> numbers;
    for (std::uint32_t number : token_mentions(model, index)) numbers.push_back(Value::integer(number));
    return one_or_list(std::move(numbers));
  }
  if (name == "sentence") return meta_integer(t.sentence_number);
  return std::nullopt;
}

}  // namespace

std::uint32_t char_count(std::string_view text) noexcept { return lead_bytes(text); }

// An offset past the end or inside a character gives 0, which a caller cannot tell from the start
// of the text. Otherwise the checkpoint at or before the offset is read and only the rest is
// counted: ASCII offset 600 gives 512 + 88.
std::uint32_t char_offset(const TextModel& model, std::uint64_t block, std::uint32_t offset) {
  const std::string_view text = tier_text(model, block);
  if (offset > text.size() || (offset < text.size() && !is_lead_byte(text[offset]))) return 0;
  if (offset == 0) return 0;
  const auto& table = char_checkpoints(model, block, text);
  // The clamp matters when the offset is the end of a text whose size is a multiple of 256. At 512
  // bytes the table has two entries, so slot 2 becomes slot 1 and the count is 256 + 256.
  const std::size_t slot = std::min<std::size_t>(offset / kCheckpoint, table.size() - 1);
  const std::size_t from = slot * kCheckpoint;
  return table[slot] + lead_bytes(text.substr(from, offset - from));
}

// Maps each tiered block to the tokens and sentences that come before it, in the order of
// tiered_blocks. If the first block has 5 tokens and 2 sentences, it gets {0, 0} and the second
// gets {5, 2}. Once built, the table is reused as it is.
const std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>>& ordinal_index(
    const TextModel& model) {
  if (model.ordinal_index) return *model.ordinal_index;
  std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> index;
  std::uint32_t tokens = 0;
  std::uint32_t sentences = 0;
  for (std::uint64_t block : tiered_blocks(model)) {
    index.emplace(block, std::pair{tokens, sentences});
    if (const SharedBlockTiers tiers = tiers_of(model, block)) {
      tokens += static_cast<std::uint32_t>(tiers->tokens.size());
      sentences += static_cast<std::uint32_t>(tiers->sentences.size());
    }
  }
  model.ordinal_index = std::move(index);
  return *model.ordinal_index;
}

std::optional<Value> text_meta_property(const TextModel& model, TextNodeId node, std::string_view name) {
  const DecodedTextNode decoded = decode(node);
  switch (decoded.kind) {
    case TextNodeKind::block:
      if (decoded.block >= model.blocks.size()) return std::nullopt;
      return block_meta(model, decoded.block, name);
    case TextNodeKind::tier_sentence:
      return tier_sentence_meta(model, decoded, name);
    case TextNodeKind::tier_token:
      return tier_token_meta(model, decoded, name);
    case TextNodeKind::corpus_token:
      return corpus_token_meta(model, decoded.index, name);
  }
  return std::nullopt;
}

std::span<const std::string_view> metadata_names() {
  // Static storage keeps the returned span valid after the call.
  static constexpr std::array<std::string_view, 4> kNames = {"level", "lang", "form", "n"};
  return kNames;
}

std::optional<Value> text_edge_property(const TextModel& model, TextNodeId from, std::string_view label,
                                        TextNodeId to, std::string_view name) {
  if (name != "rel") return std::nullopt;
  const DecodedTextNode source = decode(from);
  const DecodedTextNode target = decode(to);
  if (source.kind != TextNodeKind::corpus_token || target.kind != TextNodeKind::corpus_token ||
      source.index >= model.tokens.size())
    return std::nullopt;
  const TextToken& t = model.tokens[source.index];
  auto relation = [&](std::uint32_t symbol) -> std::optional<Value> {
    if (symbol >= model.strings.names.size()) return std::nullopt;
    return Value::text(std::string(string_pool_text(model, symbol)));
  };
  if (label == "head") {
    // The relation belongs to one particular head, so a target that is not the token's head gives
    // no value.
    if (!t.head || *t.head != target.index || !t.deprel) return std::nullopt;
    return relation(*t.deprel);
  }
  if (label == "ehead") {
    // The first pair with the target as its head decides, even when several relations lead there.
    for (const auto& [head, rel] : t.enhanced)
      if (head == target.index) return relation(rel);
  }
  return std::nullopt;
}

}  // namespace nilvo
