/*
 * Cuts the text of a model's blocks into sentences and tokens, in one of two modes that
 * segment_text_tiers chooses between. In the lazy mode a block is cut when its tiers are first
 * asked for, and the result is kept in model.tier_cache. In the other mode materialise_tiers
 * writes derived sentence blocks and corpus tokens into the model itself. Both modes visit blocks
 * in the order of tiered_blocks, which merges titles into reading_order. Offsets are bytes into
 * the text of the block that holds the sentence or token, and attach_span_tokens must run after a
 * cut so that inline elements know the tokens they cover.
 */
#include "nilvo-text/src/tier/tier.hpp"

#include "kavritulo/src/split/split.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/text/text.hpp"
#include "nilvo-text/src/ann/ann.hpp"
#include "nilvo-text/src/nav/nav.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <string>
#include <utility>

namespace nilvo {

namespace {

using Kind = TextBlockKind;

bool all_white_space(std::string_view text) noexcept { return trim_white_space(text).empty(); }

// UTF-8 continuation bytes have the form 10xxxxxx. In a two-byte character C3 A9, offset 1 gives
// A9 & C0 = 80, so no span may start or end there. The end of the text answers false and so counts
// as a boundary.
bool is_continuation_byte(std::string_view text, std::size_t at) noexcept {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// A span inside the text whose ends fall between characters; any other is dropped, never sliced.
bool on_boundaries(std::string_view text, ByteSpan span) noexcept {
  return span.start <= span.end && span.end <= text.size() && !is_continuation_byte(text, span.start) &&
         !is_continuation_byte(text, span.end);
}

// A block text's sentences, each with the white space after it: held together
// by the rule set's bonds when there is one, else at every Unicode boundary.
std::vector<std::string_view> sentence_pieces(const kavritulo::SentenceBondRules* rules, std::string_view text) {
  if (rules == nullptr) return sentence_boundary_segments(text);
  std::vector<std::string_view> pieces;
  // The pieces have to be views into `text`, because callers find a piece's offset by subtracting
  // the two data pointers.
  for (const kavritulo::SentenceSpan& span : kavritulo::split_sentences(*rules, text)) pieces.push_back(span.text);
  return pieces;
}

// The text-bearing rule without the note bodies' look at their descendants.
bool bears_text_itself(const TextModel& model, std::uint64_t index) {
  const TextBlock& b = model.blocks[index];
  if (block_text(model, index).empty()) return false;
  switch (b.kind) {
    case Kind::paragraph:
      for (std::uint64_t kid : b.children) {
        const TextBlock& child = model.blocks[kid];
        // A paragraph with sentences of its own leaves its text to them. Derived sentences are
        // passed over, so writing tiers into the model does not stop the paragraph from bearing
        // text.
        if (child.kind == Kind::sentence && !child.derived) return false;
      }
      return true;
    case Kind::unordered_item:
    case Kind::ordered_item:
      // A table's row holds no text of its own: its cells bear it.
      return !b.row;
    case Kind::stichos:
    case Kind::dialogue_line:
    case Kind::dialogue:
      return true;
    case Kind::sentence:
      // A derived sentence repeats part of its parent's text, so counting it would read that text
      // twice.
      return !b.derived;
    default:
      return false;
  }
}

// A note body with text is text-bearing or holds a text-bearing block, so a
// block has a text-bearing descendant exactly when some descendant passes
// this test; no recursion through nested notes is needed.
bool counts_below(const TextModel& model, std::uint64_t index) {
  const TextBlock& b = model.blocks[index];
  if (is_note_body(b)) return !block_text(model, index).empty();
  return bears_text_itself(model, index);
}

// Every block's text-bearing flag, children before parents (a child's index is above its parent's).
std::vector<bool> text_bearing_flags(const TextModel& model) {
  const std::size_t n = model.blocks.size();
  std::vector<bool> below(n, false);
  std::vector<bool> bearing(n, false);
  for (std::size_t i = n; i-- > 0;) {
    const TextBlock& b = model.blocks[i];
    // The downward walk has already seen the children, so below[i] is final here. With a note body
    // at 5 and a paragraph with text at 6, bearing[6] sets below[5], and the body then does not
    // bear text itself.
    bearing[i] = is_note_body(b) ? !below[i] && !block_text(model, i).empty() : bears_text_itself(model, i);
    if (b.parent && *b.parent < i && (bearing[i] || below[i])) below[*b.parent] = true;
  }
  return bearing;
}

// Tries three sources in turn: the given sentences, the title as a single sentence, then the
// splitter. Spans come back in text order from the last two; given spans keep their stored order.
std::vector<ByteSpan> cut_sentences(const TextModel& model, std::uint64_t block, std::string_view text) {
  std::vector<ByteSpan> spans;
  // A block listed here never falls through to the splitter, even when its spans are all dropped.
  // The empty result then becomes one sentence over the whole text in build_block_tiers.
  if (const auto given = model.given_sentences.find(block); given != model.given_sentences.end()) {
    for (const ByteSpan& span : given->second)
      if (on_boundaries(text, span)) spans.push_back(span);
    return spans;
  }
  if (is_titled(model, block)) {
    // The title's outer white space stays outside the sentence. For " Intro " of 7 bytes, lead is
    // 7 - 6 = 1 and kept is 6, giving the span 1 to 6.
    const std::size_t lead = text.size() - trim_white_space_start(text).size();
    const std::size_t kept = trim_white_space_end(text).size();
    spans.push_back(ByteSpan{static_cast<std::uint32_t>(lead), static_cast<std::uint32_t>(kept)});
    return spans;
  }
  for (std::string_view piece : sentence_pieces(model.bond_rules.get(), text)) {
    if (all_white_space(piece)) continue;
    const auto start = static_cast<std::uint32_t>(piece.data() - text.data());
    spans.push_back(ByteSpan{start, static_cast<std::uint32_t>(start + piece.size())});
  }
  return spans;
}

}  // namespace

// The numbers are 0 for a word, 1 for a number and 2 for everything else; word_tokens keeps only
// class 0.
std::uint8_t token_class_number(std::string_view text) noexcept {
  const std::string_view word = token_class(text);
  if (word == "word") return 0;
  return word == "number" ? 1 : 2;
}

bool is_note_body(const TextBlock& block) noexcept { return is_note_kind(block.kind) && !block.callout; }

// The search starts at the block itself, so a note body answers with its own index, and the
// innermost of nested bodies wins. Each step must go to a lower index, which guarantees an end.
// The index must lie within model.blocks.
std::optional<std::uint64_t> nearest_note_body(const TextModel& model, std::uint64_t index) {
  for (std::uint64_t at = index;;) {
    const TextBlock& b = model.blocks[at];
    if (is_note_body(b)) return at;
    if (!b.parent || *b.parent >= at) return std::nullopt;
    at = *b.parent;
  }
}


// Walks down with an explicit stack, so deep nesting costs no call depth. The block itself is not
// tested, and the first hit ends the walk.
bool has_text_bearing_descendant(const TextModel& model, std::uint64_t block) {
  const TextBlock* b = text_block(model, block);
  if (b == nullptr) return false;
  std::vector<std::uint64_t> stack(b->children.begin(), b->children.end());
  while (!stack.empty()) {
    const std::uint64_t at = stack.back();
    stack.pop_back();
    if (counts_below(model, at)) return true;
    const auto& kids = model.blocks[at].children;
    stack.insert(stack.end(), kids.begin(), kids.end());
  }
  return false;
}

// A note body bears its text only when nothing below it does. text_bearing_flags applies the same
// rule to the whole model in one pass, so the two must be changed together.
bool is_text_bearing(const TextModel& model, std::uint64_t block) {
  const TextBlock* b = text_block(model, block);
  if (b == nullptr) return false;
  if (is_note_body(*b)) return !block_text(model, block).empty() && !has_text_bearing_descendant(model, block);
  return bears_text_itself(model, block);
}

// Only a section or the root can be titled, and the root's title is kept in the metadata. An empty
// title counts as none.
bool is_titled(const TextModel& model, std::uint64_t block) {
  const TextBlock* b = text_block(model, block);
  if (b == nullptr) return false;
  if (b->kind == Kind::section) return b->parts().title && !b->parts().title->empty();
  if (b->kind == Kind::root) return model.metadata.title && !model.metadata.title->empty();
  return false;
}

// Only the lazy mode has tiers in this sense. When notes are omitted, a block inside a note body
// has none, even if it bears text or has a title.
bool has_tier(const TextModel& model, std::uint64_t block) {
  if (!model.lazy_tiers || block >= model.blocks.size()) return false;
  if (!is_titled(model, block) && !is_text_bearing(model, block)) return false;
  return !model.omit_notes || !nearest_note_body(model, block);
}

// The title takes precedence over the block's own text, under the same conditions as is_titled.
// The view points into the model, so it must not be kept across a change to that text.
std::string_view tier_text(const TextModel& model, std::uint64_t block) noexcept {
  const TextBlock* b = text_block(model, block);
  if (b == nullptr) return {};
  if (b->kind == Kind::section && b->parts().title && !b->parts().title->empty()) return *b->parts().title;
  if (b->kind == Kind::root && model.metadata.title && !model.metadata.title->empty()) return *model.metadata.title;
  return block_text(model, block);
}

// Lists the text-bearing blocks with each note placed after the block it is anchored to, then the
// notes without an anchor, then those not reached at all. With notes omitted only the main text is
// returned.
std::vector<std::uint64_t> reading_order(const TextModel& model) {
  const std::vector<bool> bearing = text_bearing_flags(model);
  std::vector<std::uint64_t> main;
  // The map is ordered by note index, so notes that share an anchor, and those that trail, are
  // read in document order.
  std::map<std::uint64_t, std::vector<std::uint64_t>> notes;
  for (std::uint64_t i = 0; i < model.blocks.size(); ++i) {
    if (!bearing[i]) continue;
    if (const auto note = nearest_note_body(model, i)) {
      notes[*note].push_back(i);
    } else {
      main.push_back(i);
    }
  }
  if (model.omit_notes || notes.empty()) return main;

  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> anchored;
  std::vector<std::uint64_t> trailing;
  for (const auto& [note, blocks] : notes) {
    const TextBlock& body = model.blocks[note];
    // Read after the nearest text-bearing block from its first call-out up,
    // or, for a body standing in place, from the block it stands in.
    std::optional<std::uint64_t> from;
    // An endnote never gets a starting point, so it trails the main text. So does a body whose
    // first call-out index is out of range, because the second case wants no call-outs at all.
    if (body.kind != Kind::endnote && !body.parts().extras().callouts.empty() && body.parts().extras().callouts.front() < model.blocks.size()) {
      from = body.parts().extras().callouts.front();
    } else if (body.kind != Kind::endnote && body.parts().extras().callouts.empty() && body.span() && body.parent) {
      from = *body.parent;
    }
    std::optional<std::uint64_t> anchor;
    // `from` only decides whether the climb starts. A call-out at 12 inside a text-bearing
    // paragraph at 9 gives the anchor 9; if no ancestor bears text, the note trails.
    for (std::uint64_t at = from.value_or(0); from;) {
      if (bearing[at]) {
        anchor = at;
        break;
      }
      const TextBlock& b = model.blocks[at];
      if (!b.parent || *b.parent >= at) break;
      at = *b.parent;
    }
    if (anchor) {
      anchored[*anchor].push_back(note);
    } else {
      trailing.push_back(note);
    }
  }

  // An explicit stack with the emitted set: notes that call each other end.
  std::vector<std::uint64_t> out;
  out.reserve(main.size());
  std::vector<bool> emitted(model.blocks.size(), false);
  // A position in a list of blocks or of notes. The lists belong to main, notes, anchored,
  // trailing or rest, which must not change while a frame points into them.
  struct Frame {
    const std::vector<std::uint64_t>* items;
    std::size_t at;
    bool are_notes;
  };
  std::vector<Frame> stack;
  auto run = [&] {
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.at == top.items->size()) {
        stack.pop_back();
        continue;
      }
      // The position moves on before anything is pushed, because push_back may move the frames and
      // leave `top` dangling.
      const std::uint64_t item = (*top.items)[top.at++];
      if (top.are_notes) {
        if (emitted[item]) continue;
        // Marked before its blocks are read, so a note that calls itself or one of its callers is
        // skipped the second time.
        emitted[item] = true;
        stack.push_back(Frame{&notes.at(item), 0, false});
        continue;
      }
      out.push_back(item);
      // The notes go on top of the stack and so are read before the list resumes. With main blocks
      // 3 and 7 and a note anchored at 3 that holds block 6, the order is 3, 6, 7.
      if (const auto it = anchored.find(item); it != anchored.end()) stack.push_back(Frame{&it->second, 0, true});
    }
  };
  stack.push_back(Frame{&main, 0, false});
  run();
  stack.push_back(Frame{&trailing, 0, true});
  run();
  // Notes anchored only in each other are reached from neither the main text nor the trailing
  // list. Offering every note again brings them in, and the emitted flags hold back those already
  // read.
  std::vector<std::uint64_t> rest;
  for (const auto& entry : notes) rest.push_back(entry.first);
  stack.push_back(Frame{&rest, 0, true});
  run();
  return out;
}

std::vector<std::uint64_t> titled_blocks(const TextModel& model) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 0; i < model.blocks.size(); ++i)
    if (is_titled(model, i)) out.push_back(i);
  return out;
}

// Puts each titled block before the first block in reading order that has a higher index. Titles
// at 0 and 4 with the order 2, 9, 5 give 0, 2, 4, 9, 5. Titles with no such block come last.
std::vector<std::uint64_t> tiered_blocks(const TextModel& model) {
  const std::vector<std::uint64_t> titled = titled_blocks(model);
  std::vector<std::uint64_t> out;
  std::size_t next = 0;
  for (std::uint64_t block : reading_order(model)) {
    while (next < titled.size() && titled[next] < block) out.push_back(titled[next++]);
    out.push_back(block);
  }
  while (next < titled.size()) out.push_back(titled[next++]);
  return out;
}

// The sentences must be in text order, since a single forward cursor hands out the tokens. An
// empty list becomes one sentence over the whole text, so the result always has at least one
// sentence.
BlockTiers build_block_tiers(std::string_view text, std::vector<ByteSpan> sentences) {
  BlockTiers tiers;
  if (sentences.empty()) sentences.push_back(ByteSpan{0, static_cast<std::uint32_t>(text.size())});
  if (sentences.size() > max_tier_sentences) {
    // Sentences past the id width join the last one, so every token still has a sentence.
    sentences.resize(max_tier_sentences);
    sentences.back().end = std::max(sentences.back().end, static_cast<std::uint32_t>(text.size()));
  }
  tiers.sentences = std::move(sentences);
  const std::size_t last = tiers.sentences.size() - 1;
  std::size_t k = 0;
  for (std::string_view segment : word_boundary_segments(text)) {
    if (all_white_space(segment)) continue;
    // Checked before the token is added, so the list never exceeds the limit; `capped` tells
    // block_tiers to report the cut.
    if (tiers.tokens.size() == max_tier_tokens) {
      tiers.capped = true;
      break;
    }
    // A token belongs to the first sentence that ends after the token's start, and the last
    // sentence takes whatever remains. With sentences 0 to 5 and 6 to 11, a token at 6 passes the
    // end at 5 and gets sentence 1.
    const auto start = static_cast<std::uint32_t>(segment.data() - text.data());
    while (k != last && start >= tiers.sentences[k].end) ++k;
    tiers.tokens.push_back(TierToken{start, static_cast<std::uint32_t>(start + segment.size()),
                                     static_cast<std::uint32_t>(k), token_class_number(segment)});
  }
  // Held while the model lives: no room left over from growing.
  tiers.tokens.shrink_to_fit();
  // Sentence s owns the tokens from first_tokens[s] up to, but not including, first_tokens[s + 1];
  // the extra entry closes the last one. Three sentences whose tokens carry 0, 0, 2 give 0, 2, 2,
  // 3, so sentence 1 is empty.
  tiers.first_tokens.assign(tiers.sentences.size() + 1, 0);
  std::size_t next = 0;
  for (std::size_t i = 0; i < tiers.tokens.size(); ++i)
    for (; next <= tiers.tokens[i].sentence; ++next) tiers.first_tokens[next] = static_cast<std::uint32_t>(i);
  for (; next < tiers.first_tokens.size(); ++next)
    tiers.first_tokens[next] = static_cast<std::uint32_t>(tiers.tokens.size());
  return tiers;
}

// Does not test whether the block should have a tier; callers ask has_tier first or go through
// tiers_of. The result is shared, so a caller can go on using it after the cache is cleared.
SharedBlockTiers block_tiers(const TextModel& model, std::uint64_t block) {
  // No reference into the cache is held while cutting: the cut may look other blocks up.
  if (const auto it = model.tier_cache.find(block); it != model.tier_cache.end()) return it->second;
  const std::string_view text = tier_text(model, block);
  auto tiers = std::make_shared<BlockTiers>(build_block_tiers(text, cut_sentences(model, block, text)));
  // Reached only when a block is cut, so lookups answered by the cache do not repeat the notice.
  if (tiers->capped)
    note_notice("text: " + text_node_path(model, block_node(block)) + " has more than 1048575 tokens; " +
                "the rest of its text has no tokens");
  SharedBlockTiers shared = std::move(tiers);
  model.tier_cache.insert_or_assign(block, shared);
  return shared;
}

SharedBlockTiers tiers_of(const TextModel& model, std::uint64_t block) {
  // A block already cut had a tier: its test, which walks the block's
  // children, is not repeated for each of its sentences and tokens (a
  // paragraph of many verse milestones would be quadratic).
  if (model.lazy_tiers)
    if (const auto it = model.tier_cache.find(block); it != model.tier_cache.end())
      return model.omit_notes && nearest_note_body(model, block) ? nullptr : it->second;
  // A block not yet cut needs the full test, as block_tiers would cut it regardless. Null means
  // the block has no tier.
  return has_tier(model, block) ? block_tiers(model, block) : nullptr;
}

// The token's index is its place in model.tokens, and block_tokens records it under the given
// block in order of appending. Callers that note an index beforehand rely on it being the current
// size.
TextNodeId append_corpus_token(TextModel& model, std::uint64_t block, TextToken token) {
  const auto index = static_cast<std::uint32_t>(model.tokens.size());
  model.tokens.push_back(std::move(token));
  model.block_tokens[block].push_back(index);
  return corpus_token(index);
}

// Gives each inline element that has a span the tokens that start inside it. For a span from 4 to
// 9, a token from 0 to 5 is left out although it overlaps, and one from 6 to 9 is covered.
void attach_span_tokens(TextModel& model) {
  for (std::uint64_t i = 0; i < model.blocks.size(); ++i) {
    const TextBlock& b = model.blocks[i];
    if (b.kind != Kind::element || !b.span()) continue;
    // Elements can nest, and their spans are measured in the text of the nearest ancestor that is
    // not an element. The climb finds that block.
    std::uint64_t host = i;
    while (model.blocks[host].kind == Kind::element && model.blocks[host].parent &&
           *model.blocks[host].parent < host)
      host = *model.blocks[host].parent;
    const ByteSpan span = *b.span();
    std::vector<TextNodeId> covered;
    // Lazy tokens are named by host and position, corpus tokens by their index in the model. In
    // the lazy mode this cuts the host at once if it is not in the cache.
    if (model.lazy_tiers) {
      if (!has_tier(model, host)) continue;
      const SharedBlockTiers tiers = block_tiers(model, host);
      for (std::uint32_t t = 0; t < tiers->tokens.size(); ++t)
        if (span.start <= tiers->tokens[t].start && tiers->tokens[t].start < span.end)
          covered.push_back(tier_token(host, t));
    } else {
      for (std::uint32_t t = 0; t < model.tokens.size(); ++t)
        if (model.tokens[t].owner == host && span.start <= model.tokens[t].offset && model.tokens[t].offset < span.end)
          covered.push_back(corpus_token(t));
    }
    // An empty list is written only where extras already exist, so that it replaces a list from an
    // earlier cut.
    if (!covered.empty() || (model.blocks[i].has_parts() && model.blocks[i].parts().has_extras()))
      model.blocks[i].edit().edit_extras().covered_tokens = std::move(covered);
  }
}

// Lazy words come in the order of tiered_blocks, corpus words in the order of model.tokens. The
// texts are copies, so the result does not depend on the model's buffers.
std::vector<WordToken> word_tokens(const TextModel& model) {
  std::vector<WordToken> out;
  if (model.lazy_tiers) {
    for (std::uint64_t block : tiered_blocks(model)) {
      // titled_blocks takes no account of omitted notes, so a titled block inside one is dropped
      // here.
      if (!has_tier(model, block)) continue;
      const SharedBlockTiers tiers = block_tiers(model, block);
      const std::string_view text = tier_text(model, block);
      for (std::uint32_t t = 0; t < tiers->tokens.size(); ++t) {
        const TierToken& token = tiers->tokens[t];
        if (token.token_class != 0) continue;
        out.push_back(WordToken{std::string(text.substr(token.start, token.end - token.start)), tier_token(block, t),
                                tier_sentence(block, token.sentence)});
      }
    }
    return out;
  }
  for (std::uint32_t t = 0; t < model.tokens.size(); ++t) {
    const TextToken& token = model.tokens[t];
    if (token.token_class != 0 || token.empty) continue;
    out.push_back(WordToken{std::string(string_pool_text(model, token.form)), corpus_token(t), block_node(token.sentence)});
  }
  return out;
}

// Appends the sentence as the parent's last child and returns its index. The block stores the
// trimmed text, while token offsets go on counting in the parent's untrimmed text.
std::uint64_t add_derived_sentence(TextModel& model, std::uint64_t parent, std::string_view text,
                                   std::uint32_t number) {
  drop_derived_indexes(model);
  // The text may lie in the model's own buffer, which the block's text is appended to.
  const std::string trimmed(trim_white_space(text));
  // This may move model.blocks, so a reference to a block taken earlier must not be used after it.
  const std::uint64_t at = push_block(model.blocks, Kind::sentence, parent);
  TextBlock& b = model.blocks[at];
  b.own_text = trimmed;
  b.set_number(number);
  // Keeps bears_text_itself from counting this sentence as a text of its own.
  b.derived = true;
  set_block_text(model, at, trimmed);
  return at;
}

// Writes a title as one derived sentence with its tokens. Both counters belong to the caller and
// run on through the whole model; a block without a title leaves them untouched.
void tokenize_title(TextModel& model, std::uint64_t block, std::uint32_t& words, std::uint32_t& sentences) {
  const TextBlock* b = text_block(model, block);
  if (b == nullptr) return;
  const std::string* field = b->kind == Kind::root ? (model.metadata.title ? &*model.metadata.title : nullptr)
                                                   : (b->parts().title ? &*b->parts().title : nullptr);
  if (!field || field->empty() || (b->kind != Kind::root && b->kind != Kind::section)) return;
  // Copied because adding the sentence may move the block that holds the title, while the segments
  // below still point into this string.
  const std::string title = *field;
  ++sentences;
  const std::uint64_t sentence = add_derived_sentence(model, block, title, sentences);
  auto& kids = model.blocks[block].children;
  // The new sentence was appended last, but a title is read before the content: children a, b, T
  // become T, a, b.
  std::rotate(kids.begin(), kids.end() - 1, kids.end());
  for (std::string_view segment : word_boundary_segments(title)) {
    if (all_white_space(segment)) continue;
    push_plain_token(model, sentence, segment, ++words, sentences,
                     static_cast<std::uint32_t>(segment.data() - title.data()));
  }
}

namespace {

// A byte range in the holding block's text, with the running number and the block index of the
// sentence made from it.
struct SentenceRecord {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t number = 0;
  std::uint64_t block = 0;
};

// The first record holding the offset, else the last; a forward cursor when
// the records are in order and apart, a scan otherwise.
class RecordFinder {
 public:
  // Keeps a reference, so the records must outlive the finder, and the list must not be empty. One
  // record that starts before the previous one ends switches every lookup to the scan.
  explicit RecordFinder(const std::vector<SentenceRecord>& records) : records_(records) {
    for (std::size_t i = 1; i < records.size(); ++i)
      if (records[i].start < records[i - 1].end) ordered_ = false;
  }
  // The cursor never goes back, so with ordered records the offsets must be asked for in rising
  // order, as the walk over segments does.
  const SentenceRecord& at(std::uint32_t offset) {
    if (!ordered_) {
      for (const SentenceRecord& r : records_)
        if (r.start <= offset && offset < r.end) return r;
      return records_.back();
    }
    while (next_ < records_.size() && records_[next_].end <= offset) ++next_;
    if (next_ < records_.size() && records_[next_].start <= offset) return records_[next_];
    return records_.back();
  }

 private:
  const std::vector<SentenceRecord>& records_;
  std::size_t next_ = 0;
  bool ordered_ = true;
};

// Whether a reading's column holds a text ("" and "_" stand for none).
bool column_given(const TextModel& model, const GivenToken::Reading& a, std::size_t field) {
  if (!a[field]) return false;
  const std::string_view text = string_pool_text(model, *a[field]);
  return !text.empty() && text != "_";
}

// The column's text, a copy: interning more texts may move the pool's strings.
std::optional<std::string> analysis_column(const TextModel& model, const GivenToken::Reading& a, std::size_t field) {
  if (!column_given(model, a, field)) return std::nullopt;
  return std::string(string_pool_text(model, *a[field]));
}

// "a=1|b=2" or "a=1,b=2" as pairs; nothing when an item has no "=".
std::vector<std::pair<std::string, std::string>> feature_pairs(std::string_view feats) {
  // Splits each item at its first "=", so "a=b=c" gives a and "b=c". One item without "=" discards
  // the pairs already read: "a=1|b" gives nothing, and neither does an empty text.
  std::vector<std::pair<std::string, std::string>> out;
  std::string joined(feats);
  std::replace(joined.begin(), joined.end(), ',', '|');
  for (std::size_t at = 0;;) {
    const std::size_t bar = joined.find('|', at);
    const std::string item = joined.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) return {};
    out.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    if (bar == std::string::npos) return out;
    at = bar + 1;
  }
}

// Writes one block's sentences first and its tokens second, because a token records the index of
// its sentence block. Given tokens take precedence over the word segments they cover.
void materialise_block(TextModel& model, std::uint64_t block, std::uint32_t& words, std::uint32_t& sentences,
                       const kavritulo::SentenceBondRules* rules) {
  // A copy, since the derived sentences append to the model's text buffer while pieces, segments
  // and forms still point into this one.
  const std::string text(block_text(model, block));
  const auto n = static_cast<std::uint32_t>(text.size());
  // Used only until the first derived sentence is added, which may move the blocks.
  TextBlock& holder = model.blocks[block];
  std::vector<GivenSentenceSpan> given_sentences;
  std::vector<GivenToken> given;
  if (holder.has_parts() && holder.parts().has_extras()) {
    given_sentences = holder.edit().edit_extras().given_sentence_spans.take();
    given = holder.edit().edit_extras().given_tokens.take();
  }
  // The walk below moves through the given tokens with a forward cursor. A stable sort keeps the
  // given order among equal starts, so the first of them is the one taken.
  std::stable_sort(given.begin(), given.end(), [](const GivenToken& a, const GivenToken& b) { return a.start < b.start; });

  struct Span {
    std::uint32_t start, end;
    // Points into given_sentences, which has to outlive the spans; null for a span made by the
    // splitter.
    const std::optional<std::string>* label;
  };
  std::vector<Span> spans;
  if (!given_sentences.empty()) {
    // Empty spans and those that would split a character are dropped. If none is left, the whole
    // text becomes one sentence and the splitter is not consulted.
    for (const GivenSentenceSpan& g : given_sentences)
      if (g.start < g.end && on_boundaries(text, ByteSpan{g.start, g.end})) spans.push_back(Span{g.start, g.end, &g.label});
  } else {
    for (std::string_view piece : sentence_pieces(rules, text)) {
      if (all_white_space(piece)) continue;
      const auto start = static_cast<std::uint32_t>(piece.data() - text.data());
      spans.push_back(Span{start, static_cast<std::uint32_t>(start + piece.size()), nullptr});
    }
  }
  if (spans.empty()) spans.push_back(Span{0, n, nullptr});

  std::vector<SentenceRecord> records;
  records.reserve(spans.size());
  for (const Span& span : spans) {
    ++sentences;
    const std::uint64_t made =
        add_derived_sentence(model, block, std::string_view(text).substr(span.start, span.end - span.start), sentences);
    if (span.label && *span.label) model.blocks[made].edit().attributes.emplace_back("sent_id", **span.label);
    records.push_back(SentenceRecord{span.start, span.end, sentences, made});
  }

  RecordFinder finder(records);
  std::unordered_map<std::string, std::uint32_t> ids;
  // Heads wait until the block's tokens are all written, because a token may name a head that
  // comes after it.
  std::vector<std::pair<std::uint32_t, std::string>> heads;
  std::size_t j = 0;
  std::uint32_t skip_to = 0;
  for (std::string_view segment : word_boundary_segments(text)) {
    const auto p = static_cast<std::uint32_t>(segment.data() - text.data());
    // Passes over the segments inside a given token. For one from 0 to 8 over "New York", the
    // segment at 0 makes the token, and those at 3 and 4 are skipped.
    if (p < skip_to) continue;
    while (j < given.size() && given[j].start < p) ++j;
    // A given token counts only if it starts exactly where a segment starts, is not empty and ends
    // within the text. Otherwise the segment is treated as plain text.
    if (j < given.size() && given[j].start == p && given[j].end > p && given[j].end <= n) {
      const GivenToken& t = given[j++];
      skip_to = t.end;
      const SentenceRecord& record = finder.at(p);
      TextToken token;
      token.number = ++words;
      token.sentence = static_cast<std::uint32_t>(record.block);
      token.sentence_number = record.number;
      token.owner = static_cast<std::uint32_t>(block);
      token.offset = p;
      const std::string_view form = std::string_view(text).substr(p, t.end - p);
      token.form = name_table_intern(model.strings, form);
      // Without a given id the token's running number serves as its id.
      token.id = t.id ? *t.id : name_table_intern(model.strings, std::to_string(token.number));
      std::string upos;
      if (t.has_reading) {
        // Only the first reading's columns are the token's own; those that
        // are whole texts are in the pool already.
        const GivenToken::Reading& a = t.first;
        auto intern = [&](std::string_view text) -> std::optional<std::uint32_t> {
          if (text.empty() || text == "_") return std::nullopt;
          return name_table_intern(model.strings, text);
        };
        auto column = [&](std::size_t field) { return analysis_column(model, a, field); };
        // Reuses the column's existing pool entry instead of interning its text again.
        auto own = [&](std::size_t field) { return column_given(model, a, field) ? a[field] : IndexLink(); };
        token.lemma = own(0);
        if (const auto pos = column(1)) {
          // "NOUN/NN" is split into upos NOUN and xpos NN. With nothing after the slash, intern
          // returns none and xpos stays unset.
          const std::size_t slash = pos->find('/');
          upos = pos->substr(0, slash);
          if (slash == std::string::npos) {
            token.upos = a[1];
          } else {
            token.upos = intern(upos);
            token.xpos = intern(std::string_view(*pos).substr(slash + 1));
          }
        }
        token.feats = own(2);
        token.deprel = own(5);
        if (const auto feats = column(2))
          for (const auto& [name, value] : feature_pairs(*feats))
            token.features.emplace_back(name_table_intern(model.strings, name), name_table_intern(model.strings, value));
        if (const auto sem = column(3))
          token.features.emplace_back(name_table_intern(model.strings, "sem"), name_table_intern(model.strings, *sem));
        // Each further reading is kept as one "alt" feature that joins its first three columns
        // with spaces. The trim removes the leading space when the first column is missing.
        for (const GivenToken::Reading& alt : t.others) {
          auto alt_text = [&](std::size_t field) {
            return alt[field] ? std::string(string_pool_text(model, *alt[field])) : std::string();
          };
          std::string reading = alt_text(0);
          if (alt[1]) reading += " " + alt_text(1);
          if (alt[2]) reading += " " + alt_text(2);
          token.features.emplace_back(name_table_intern(model.strings, "alt"),
                                      name_table_intern(model.strings, trim_white_space(reading)));
        }
        // The token is appended further down, so the current size is the index it will get; the
        // same holds for the ids entry.
        if (const auto head = column(4))
          heads.emplace_back(static_cast<std::uint32_t>(model.tokens.size()), std::string(*head));
      }
      // A given part of speech outranks the look of the form: "two" tagged NUM gets class 1. Other
      // tags leave the choice to the text.
      token.token_class = upos == "NUM" ? 1 : upos == "PUNCT" ? 2 : token_class_number(form);
      // Only given ids can be named as heads, not the numbers filled in above. emplace keeps the
      // first token when an id occurs twice.
      if (t.id) ids.emplace(std::string(string_pool_text(model, *t.id)), static_cast<std::uint32_t>(model.tokens.size()));
      append_corpus_token(model, record.block, std::move(token));
      continue;
    }
    if (segment.empty() || all_white_space(segment)) continue;
    const SentenceRecord& record = finder.at(p);
    push_plain_token(model, record.block, segment, ++words, record.number, p);
  }
  // The ids cover this block only, so a head is never linked across blocks; one that is not found
  // leaves the token without a head.
  for (const auto& [token, head] : heads)
    if (const auto it = ids.find(head); it != ids.end()) model.tokens[token].head = it->second;
}

}  // namespace

void materialise_tiers(TextModel& model, const std::shared_ptr<const kavritulo::SentenceBondRules>& rules) {
  std::uint32_t words = 0;
  std::uint32_t sentences = 0;
  // The list is complete before the loop starts, so the sentence blocks added along the way are
  // not visited. The counters number words and sentences through the whole model.
  for (std::uint64_t block : tiered_blocks(model)) {
    if (is_titled(model, block)) {
      tokenize_title(model, block, words, sentences);
      continue;
    }
    materialise_block(model, block, words, sentences, rules.get());
  }
  // Comes last because it searches the finished token list.
  attach_span_tokens(model);
}

// Returns true when the tiers are left to be cut on request and false when they are written into
// the model. One block with given tokens or sentence spans is enough to have the whole model
// written out.
bool segment_text_tiers(TextModel& model, std::shared_ptr<const kavritulo::SentenceBondRules> rules) {
  drop_derived_indexes(model);
  model.token_index.reset();
  bool given = false;
  for (std::uint64_t block : reading_order(model)) {
    const TextBlock& b = model.blocks[block];
    if (!b.parts().extras().given_tokens.empty() || !b.parts().extras().given_sentence_spans.empty()) given = true;
  }
  if (!given && !model.lazy_tiers && model.tokens.empty()) {
    // The mode, the rules and the emptied cache must be in place before attach_span_tokens, which
    // already cuts blocks with them.
    model.lazy_tiers = true;
    model.bond_rules = std::move(rules);
    model.tier_cache.clear();
    attach_span_tokens(model);
    return true;
  }
  materialise_tiers(model, rules);
  // Moved only after materialise_tiers has used the rules through its reference.
  model.bond_rules = std::move(rules);
  return false;
}

bool add_corpus_tiers(TextModel& model) {
  drop_derived_indexes(model);
  return segment_text_tiers(model);
}

// has_tier, tiers_of and reading_order read the flag on each call, so a change takes effect
// without cutting any block again.
void set_omit_notes(TextModel& model, bool omit) {
  drop_derived_indexes(model);
  model.omit_notes = omit;
}

}  // namespace nilvo
