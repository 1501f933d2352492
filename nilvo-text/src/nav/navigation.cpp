/*
 * Answers what a node's children, parent, name, traits and text are by decoding its id into a
 * block, a corpus token, or a sentence or token of a block's tiers. Small lookups turn the id into
 * a pointer into the model, or null when it has no such node, and the public functions try these
 * lookups in turn, returning an empty list or none when they all fail. Children are put in reading
 * order, so notes may move away from their stored places. Text is read by kind, and a milestone's
 * text comes from the sorted records of the citation index.
 */
#include "nilvo-text/src/nav/nav.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-text/src/cite/cite.hpp"
#include "nilvo-text/src/tier/tier.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <cassert>

namespace nilvo {

namespace {

using Kind = TextBlockKind;

// Null covers both an id of another kind and a block that text_block does not find, so callers
// need one test before they go on to the token and tier lookups.
const TextBlock* block_of(const TextModel& model, TextNodeId node) {
  const DecodedTextNode decoded = decode(node);
  if (decoded.kind != TextNodeKind::block) return nullptr;
  return text_block(model, decoded.block);
}

// The index is checked against the token table before the address is taken. The pointer leads into
// model.tokens, so it lasts only while that vector is unchanged.
const TextToken* corpus_token_of(const TextModel& model, TextNodeId node) {
  const DecodedTextNode decoded = decode(node);
  if (decoded.kind != TextNodeKind::corpus_token || decoded.index >= model.tokens.size()) return nullptr;
  return &model.tokens[decoded.index];
}

// A missing entry and an empty list both come back as null, so a caller that gets a list may take
// its last element.
const std::vector<std::uint32_t>* tokens_of_block(const TextModel& model, std::uint64_t block) {
  const auto it = model.block_tokens.find(block);
  return it == model.block_tokens.end() || it->second.empty() ? nullptr : &it->second;
}

// Searches what has been added so far, so the first occurrence keeps its place and a later repeat
// is dropped.
void add_unique(std::vector<std::string>& out, std::string word) {
  if (std::find(out.begin(), out.end(), word) == out.end()) out.push_back(std::move(word));
}

// Any class number other than 1 and 2 reads as a word, 0 included.
std::string_view class_word(std::uint8_t token_class) {
  switch (token_class) {
    case 1:
      return "number";
    case 2:
      return "punct";
    default:
      return "word";
  }
}

// Takes a whole code point, not a byte. Besides the ASCII marks and the backtick it covers
// guillemets, curly and low quotes, CJK corner brackets and the full-width forms.
bool is_quote_mark(char32_t c) {
  return c == 0x22 || c == 0x27 || c == 0x60 || c == 0xAB || c == 0xBB || (c >= 0x2018 && c <= 0x201F) ||
         c == 0x2039 || c == 0x203A || (c >= 0x300C && c <= 0x300F) || (c >= 0x301D && c <= 0x301F) ||
         c == 0xFF02 || c == 0xFF07;
}

// Callouts and derived blocks are refused before the kind is looked at. A kind not listed here
// gets the trait, so a new inline or marker kind has to be added to the list to stay without it.
bool carries_block_trait(const TextBlock& b) {
  if (b.callout || b.derived) return false;
  switch (b.kind) {
    case Kind::character:
    case Kind::place:
    case Kind::index_mark:
    case Kind::ref:
    case Kind::cit:
    case Kind::anchor:
    case Kind::strophe:
    case Kind::stichos:
    case Kind::element:
    case Kind::milestone:
      return false;
    default:
      return true;
  }
}

// A tier node's block tiers and its own entry; null for an id the model has no tier node for.
struct TierNode {
  // The two pointers below lead into what this refers to, so the whole struct must be kept while
  // either is in use.
  SharedBlockTiers tiers;
  const ByteSpan* sentence = nullptr;
  const TierToken* token = nullptr;
};

// Three outcomes matter to callers: tiers null means no tier node or no tiers for the block; tiers
// set with both pointers null means the index finds no entry; otherwise one pointer is set,
// according to the id's kind.
TierNode tier_node(const TextModel& model, const DecodedTextNode& decoded) {
  TierNode out;
  if (decoded.kind != TextNodeKind::tier_sentence && decoded.kind != TextNodeKind::tier_token) return out;
  out.tiers = tiers_of(model, decoded.block);
  if (!out.tiers) return out;
  if (decoded.kind == TextNodeKind::tier_token) {
    out.token = out.tiers->token(decoded.index);
  } else if (decoded.index < out.tiers->sentences.size()) {
    out.sentence = &out.tiers->sentences[decoded.index];
  }
  return out;
}

// The range is half open, so 4 to 9 gives five bytes. Testing start against end first keeps the
// unsigned subtraction from wrapping; a reversed, empty or overlong range gives an empty view.
std::string_view tier_slice(const TextModel& model, std::uint64_t block, std::uint32_t start, std::uint32_t end) {
  const std::string_view text = tier_text(model, block);
  if (start >= end || end > text.size()) return {};
  return text.substr(start, end - start);
}

}  // namespace

std::vector<TextNodeId> text_children(const TextModel& model, TextNodeId node) {
  std::vector<TextNodeId> out;
  const DecodedTextNode decoded = decode(node);
  if (decoded.kind == TextNodeKind::tier_sentence) {
    const TierNode tier = tier_node(model, decoded);
    if (tier.sentence == nullptr) return out;
    // Entry s of first_tokens is where sentence s begins, and the next entry is where it ends.
    // With 0, 3, 7, sentence 1 holds tokens 3 to 6. The list therefore needs one entry more than
    // there are sentences.
    const std::uint32_t first = tier.tiers->first_tokens[decoded.index];
    const std::uint32_t end = tier.tiers->first_tokens[decoded.index + 1];
    if (end > first) out.reserve(end - first);
    for (std::uint32_t t = first; t < end; ++t) out.push_back(tier_token(decoded.block, t));
    return out;
  }
  const TextBlock* b = block_of(model, node);
  if (b == nullptr) return out;
  const auto* tokens = tokens_of_block(model, node);
  const SharedBlockTiers tiers = tiers_of(model, decoded.block);
  // Stays zero when the block has no tiers, so the branches below touch the tiers only when a
  // sentence exists.
  const std::size_t sentences = tiers ? tiers->sentences.size() : 0;
  out.reserve(b->children.size() + sentences + (tokens ? tokens->size() : 0));
  auto add_sentences = [&] {
    for (std::uint32_t s = 0; s < sentences; ++s) out.push_back(tier_sentence(decoded.block, s));
  };
  // A titled block's sentences are its title's, so they lead.
  const bool titled = tiers && is_titled(model, decoded.block);
  // Here the children follow in stored order, notes among them; no note is moved between the
  // title's sentences.
  if (titled) {
    add_sentences();
    for (std::uint64_t kid : b->children) out.push_back(block_node(kid));
  } else if (sentences == 0) {
    // A corpus reading's sentences are blocks: a note standing in the text
    // comes after the sentence block that holds its call.
    // Where a sentence block ends in this block's text: its span's end, or
    // its last token's.
    auto sentence_end = [&](std::uint64_t kid) -> std::optional<std::uint32_t> {
      const TextBlock& sentence = model.blocks[kid];
      if (sentence.kind != Kind::sentence) return std::nullopt;
      // A span of its own wins; the last token is consulted only for a sentence without one.
      if (sentence.span()) return sentence.span()->end;
      const auto it = model.block_tokens.find(kid);
      if (it == model.block_tokens.end() || it->second.empty() || it->second.back() >= model.tokens.size())
        return std::nullopt;
      const TextToken& last = model.tokens[it->second.back()];
      // A token's offset counts in its owner's text. One owned by another block could not be
      // compared with the note positions in this block, so such a sentence has no end here.
      if (last.owner != decoded.block) return std::nullopt;
      return static_cast<std::uint32_t>(last.offset + string_pool_text(model, last.form).size());
    };
    // When no child yields an end there is nothing to place notes against, and the children keep
    // their stored order.
    const bool cut = std::any_of(b->children.begin(), b->children.end(),
                                 [&](std::uint64_t kid) { return sentence_end(kid).has_value(); });
    // A note body without a span has no position to sort by, so it stays where it is stored.
    auto placed = [&](std::uint64_t kid) { return cut && is_note_body(model.blocks[kid]) && model.blocks[kid].span(); };
    std::vector<std::pair<std::uint32_t, std::uint64_t>> notes;
    for (std::uint64_t kid : b->children)
      if (placed(kid)) notes.emplace_back(model.blocks[kid].span()->start, kid);
    // Stability keeps notes that start at the same position in their stored order.
    std::stable_sort(notes.begin(), notes.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::size_t next = 0;
    for (std::uint64_t kid : b->children) {
      if (placed(kid)) continue;
      out.push_back(block_node(kid));
      const auto end = cut ? sentence_end(kid) : std::nullopt;
      if (!end) continue;
      // A note starting exactly at the sentence's end still belongs to that sentence. With
      // sentences ending at 20 and 45 and notes at 20, 33 and 60, the order is first sentence,
      // note 20, second sentence, note 33, and note 60 after the loop. Since next only moves
      // forward, no note is emitted twice.
      for (; next < notes.size() && notes[next].first <= *end; ++next)
        out.push_back(block_node(notes[next].second));
    }
    // Notes that start beyond the last sentence's end would be lost without this.
    for (; next < notes.size(); ++next) out.push_back(block_node(notes[next].second));
  } else {
    // A note standing in the text comes after the sentence that calls it;
    // the other children lead, as before.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> notes;
    for (std::uint64_t kid : b->children) {
      const TextBlock& child = model.blocks[kid];
      if (is_note_body(child) && child.span()) {
        notes.emplace_back(child.span()->start, kid);
      } else {
        out.push_back(block_node(kid));
      }
    }
    std::stable_sort(notes.begin(), notes.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::size_t next = 0;
    for (std::uint32_t s = 0; s < sentences; ++s) {
      out.push_back(tier_sentence(decoded.block, s));
      // The last sentence takes whatever notes remain, even those starting past its end, so none
      // is dropped.
      const bool last = s + 1 == sentences;
      for (; next < notes.size() && (last || notes[next].first <= tiers->sentences[s].end); ++next)
        out.push_back(block_node(notes[next].second));
    }
  }
  // Corpus tokens come after the blocks and sentences in each of the three layouts above.
  if (tokens)
    for (std::uint32_t token : *tokens) out.push_back(corpus_token(token));
  return out;
}

std::optional<TextNodeId> text_parent(const TextModel& model, TextNodeId node) {
  if (const TextBlock* b = block_of(model, node)) {
    if (!b->parent) return std::nullopt;
    // Parents have lower numbers than their children, which is what makes a walk upwards end.
    assert(*b->parent < node);
    return block_node(*b->parent);
  }
  if (const TextToken* token = corpus_token_of(model, node)) {
    // A token whose sentence number is past the block table has no parent.
    if (token->sentence >= model.blocks.size()) return std::nullopt;
    return block_node(token->sentence);
  }
  const DecodedTextNode decoded = decode(node);
  const TierNode tier = tier_node(model, decoded);
  if (tier.sentence) return block_node(decoded.block);
  // A tier token hangs under its sentence, not directly under the block, matching the way
  // text_children descends.
  if (tier.token) return tier_sentence(decoded.block, tier.token->sentence);
  return std::nullopt;
}

std::optional<std::string> text_name(const TextModel& model, TextNodeId node) {
  if (const TextBlock* b = block_of(model, node)) {
    const auto word = kind_word(*b);
    if (!word) return std::nullopt;
    return std::string(*word);
  }
  if (corpus_token_of(model, node)) return std::string("token");
  const TierNode tier = tier_node(model, decode(node));
  if (tier.sentence) return std::string("sentence");
  if (tier.token) return std::string("token");
  return std::nullopt;
}

bool is_quote_only(std::string_view text) noexcept {
  if (text.empty()) return false;
  std::size_t at = 0;
  // next_code_point moves the position past what it reads, so a mark of several bytes is tested
  // once as a whole.
  while (at < text.size())
    if (!is_quote_mark(next_code_point(text, at))) return false;
  return true;
}

std::vector<std::string> text_traits(const TextModel& model, TextNodeId node) {
  std::vector<std::string> out;
  if (const TextToken* token = corpus_token_of(model, node)) {
    // An empty token has this one trait and no class word.
    if (token->empty) return {"empty"};
    out.emplace_back(class_word(token->token_class));
    // Only punctuation can be a quote; an apostrophe classed as a word does not get the trait.
    if (token->token_class == 2 && is_quote_only(string_pool_text(model, token->form))) out.emplace_back("quote");
    return out;
  }
  const DecodedTextNode decoded = decode(node);
  // Tests the tiers rather than the entry, so a tier id with a bad index ends here with no traits.
  if (const TierNode tier = tier_node(model, decoded); tier.tiers) {
    if (tier.sentence) out.emplace_back("derived");
    if (tier.token) {
      out.emplace_back(class_word(tier.token->token_class));
      if (tier.token->token_class == 2 &&
          is_quote_only(tier_slice(model, decoded.block, tier.token->start, tier.token->end)))
        out.emplace_back("quote");
    }
    return out;
  }
  const TextBlock* b = block_of(model, node);
  if (b == nullptr) return out;
  // The root takes its metadata traits in place of the block trait.
  if (node == model.root) {
    auto identifier_trait = [&](std::string_view prefix, std::string_view text) {
      const std::string word = normalize_identifier_text(text);
      // A tag that normalizes to nothing is left out, so a bare prefix never appears as a trait.
      if (!word.empty()) add_unique(out, std::string(prefix) + word);
    };
    for (const std::string& tag : model.metadata.tags) identifier_trait("tag:", tag);
    if (model.metadata.category) identifier_trait("category:", *model.metadata.category);
  } else if (carries_block_trait(*b)) {
    out.emplace_back("block");
  }
  for (const std::string& word : b->parts().classes) add_unique(out, word);
  if (b->derived) out.emplace_back("derived");
  if ((b->kind == Kind::ref || b->kind == Kind::cit) && b->dangling) out.emplace_back("dangling");
  if (b->kind == Kind::bib && b->parts().extras().genus) out.push_back(*b->parts().extras().genus);
  const auto k = static_cast<unsigned>(b->kind);
  // The range compares numeric enumerator values, so reordering TextBlockKind or inserting a kind
  // before these changes which blocks count as targets.
  const bool unlabelled_kind = (k >= 11 && k <= 17) || b->kind == Kind::element || b->kind == Kind::milestone;
  if (b->kind == Kind::anchor || (b->parts().name && !b->callout && !unlabelled_kind)) out.emplace_back("target");
  if (b->kind == Kind::cit && b->parts().extras().locator) out.emplace_back("locator");
  // A callout and a note body are told apart here: the callout is a deixis, the body a note unless
  // it is an aside. Either may also be dangling.
  if (is_note_kind(b->kind)) {
    if (b->callout) {
      out.emplace_back("deixis");
    } else if (b->kind != Kind::aside) {
      out.emplace_back("note");
    }
    if (b->dangling) out.emplace_back("dangling");
  }
  if (b->table) out.emplace_back("tabula");
  if (b->row) out.emplace_back("row");
  if (b->cell) out.emplace_back("cell");
  return out;
}

namespace {

// A milestone's stretch of its container's text: from where it stands to the
// next milestone of the cited scheme (a verse's own words, not its
// paragraph's, over the lines it runs on to); empty for a milestone of
// another scheme.
std::string milestone_stretch(const TextModel& model, std::uint64_t block) {
  const std::vector<MilestoneRecord>& records = cite_index(model).milestones;
  std::uint64_t container = block;
  // Climbs out of nested elements and milestones to the block whose text the position counts in.
  // Requiring a lower parent number makes the loop end.
  while (container < model.blocks.size() &&
         (model.blocks[container].kind == Kind::element || model.blocks[container].kind == Kind::milestone) &&
         model.blocks[container].parent && *model.blocks[container].parent < container)
    container = *model.blocks[container].parent;
  const TextBlock& at = model.blocks[block];
  const std::uint32_t position = at.span() ? at.span()->start : 0u;
  // The binary search relies on the records being sorted by container, then by position.
  auto it = std::lower_bound(records.begin(), records.end(), std::pair{container, position},
                             [](const MilestoneRecord& r, const std::pair<std::uint64_t, std::uint32_t>& key) {
                               return r.container != key.first ? r.container < key.first : r.position < key.second;
                             });
  while (it != records.end() && it->container == container && it->position == position && it->milestone != block) ++it;
  // Several milestones can stand at one position, so the step above looks among them for this one.
  // If it is not there, the index does not hold it.
  if (it == records.end() || it->milestone != block) return {};
  while (it != records.end() && it->container == container && it->position == position) ++it;
  // The iterator has now passed all records at the same position, so milestones sharing a place
  // get the same stretch rather than an empty one.
  const std::string_view text = model.blocks[container].own_text;
  const std::size_t from = std::min<std::size_t>(position, text.size());
  std::size_t to = text.size();
  if (it != records.end() && it->container == container) {
    // With a 40-byte text, a milestone at 12 and the next at 30, this yields bytes 12 to 29. The
    // lower bound was capped at the text's size, so the clamp's limits are in order.
    to = std::clamp<std::size_t>(it->position, from, text.size());
    return std::string(trim_white_space(std::string_view(text).substr(from, to - from)));
  }
  // A verse that runs on past its line or paragraph: the text blocks of the
  // reading up to the next milestone of the scheme (the end of the text when
  // none follows), note bodies left out.
  std::string out(trim_white_space(text.substr(from)));
  // With no later record this is one past the last block. The loop then never reaches k == last,
  // and the end iterator is not read.
  const std::uint64_t last = it != records.end() ? it->container : model.blocks.size();
  const auto& reading = cite_index(model).reading;
  for (std::uint64_t k = container + 1; k <= last && k < model.blocks.size(); ++k) {
    if (!reading.contains(k) || nearest_note_body(model, k)) continue;
    std::string_view more = model.blocks[k].own_text;
    // The block holding the next milestone contributes only the text before it.
    if (k == last) more = more.substr(0, std::min<std::size_t>(it->position, more.size()));
    more = trim_white_space(more);
    if (more.empty()) continue;
    // Blank pieces were skipped, so exactly one space stands between two joined pieces.
    if (!out.empty()) out += ' ';
    out += more;
  }
  return out;
}

}  // namespace

std::optional<Value> text_node_text(const TextModel& model, TextNodeId node) {
  if (const TextToken* token = corpus_token_of(model, node))
    return Value::text(std::string(string_pool_text(model, token->form)));
  const DecodedTextNode decoded = decode(node);
  if (const TierNode tier = tier_node(model, decoded); tier.tiers) {
    if (tier.token)
      return Value::text(std::string(tier_slice(model, decoded.block, tier.token->start, tier.token->end)));
    if (tier.sentence == nullptr) return std::nullopt;
    // A sentence reaching past the text gives none, whereas a token in the same state gives empty
    // text through tier_slice.
    if (tier.sentence->end > tier_text(model, decoded.block).size()) return std::nullopt;
    return Value::text(
        std::string(trim_white_space(tier_slice(model, decoded.block, tier.sentence->start, tier.sentence->end))));
  }
  const TextBlock* b = block_of(model, node);
  if (b == nullptr) return std::nullopt;
  // A missing field reads as empty text, not as none, so the node still has a value.
  auto text_of = [](const std::optional<std::string>& field) { return Value::text(field.value_or("")); };
  if (b->kind == Kind::index_mark) return text_of(b->parts().name);
  // A callout reads as the note body it points to, and falls back to its own name when that block
  // is not found.
  if (b->callout) {
    if (b->parts().note && text_block(model, *b->parts().note) != nullptr)
      return Value::text(std::string(block_text(model, *b->parts().note)));
    return text_of(b->parts().name);
  }
  switch (b->kind) {
    case Kind::ref: {
      // The order of preference is the reference's own text, the linked block's title, the linked
      // block's text, and last the raw target.
      if (!b->own_text.empty()) return Value::text(std::string(b->own_text.view()));
      if (const TextBlock* linked = b->parts().link ? text_block(model, *b->parts().link) : nullptr) {
        if (linked->parts().title) return Value::text(*linked->parts().title);
        return Value::text(std::string(block_text(model, *b->parts().link)));
      }
      return text_of(b->parts().target);
    }
    case Kind::cit:
      return text_of(b->parts().target);
    case Kind::bib: {
      const std::string_view text = block_text(model, decoded.block);
      // Attributes are joined only when the entry has no text of its own.
      if (!text.empty() || b->parts().attributes.empty()) return Value::text(std::string(text));
      std::string joined;
      // Only the values are used, in stored order: "Ed, A.", "Title" and "1999" become "Ed, A.
      // Title. 1999".
      for (std::size_t i = 0; i < b->parts().attributes.size(); ++i) {
        // A value that ends in its own full stop ("Ed, A.") takes no second one.
        if (i > 0) joined += joined.ends_with('.') ? " " : ". ";
        joined += b->parts().attributes[i].second;
      }
      return Value::text(std::move(joined));
    }
    case Kind::anchor:
      return text_of(b->parts().name);
    case Kind::milestone:
      return Value::text(milestone_stretch(model, decoded.block));
    default:
      return Value::text(std::string(block_text(model, decoded.block)));
  }
}

}  // namespace nilvo
