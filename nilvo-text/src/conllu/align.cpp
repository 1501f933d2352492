/*
 * Lays CoNLL-U words over the prose a model already holds, leaving that prose as it is. The
 * reading order's blocks are treated as one text with a two-byte separator between them, and a
 * single cursor moves forward through it as each surface form is matched in place. A match is
 * mapped back to its block, where a derived sentence receives the corpus token. Heads are linked
 * when a sentence is complete, entity layers when the whole annotation is.
 */
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-text/src/ann/ann.hpp"
#include "nilvo-text/src/conllu/conllu.hpp"
#include "nilvo-text/src/tier/tier.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <cstring>
#include <limits>

namespace nilvo {

namespace {

// Messages show this many characters of the text where a form was expected.
constexpr std::size_t kAlignExcerpt = 24;
constexpr std::string_view kProseSeparator = "\n\n";

// Offsets and sizes count bytes, not characters. A block with no text still gets a piece, of size
// 0.
struct ProsePiece {
  std::uint64_t block = 0;
  std::uint64_t start = 0;  // in the joined text
  std::uint64_t size = 0;
};

// The prose blocks' texts joined by blank lines, read through the blocks
// themselves: only the offsets are kept, never a copy. Lookups move a cursor
// forward, since the aligner's position never goes back.
class JoinedProse {
 public:
  // The separator goes before every piece but the first: blocks of 5 and 3 bytes start at 0 and 7,
  // and the length is 10.
  JoinedProse(const TextModel& model, const std::vector<std::uint64_t>& order) : model_(model) {
    pieces_.reserve(order.size());
    std::uint64_t at = 0;
    for (std::uint64_t block : order) {
      if (!pieces_.empty()) at += kProseSeparator.size();
      const std::uint64_t size = block_text(model, block).size();
      pieces_.push_back(ProsePiece{block, at, size});
      at += size;
    }
    length_ = at;
  }

  std::uint64_t length() const noexcept { return length_; }
  const std::vector<ProsePiece>& pieces() const noexcept { return pieces_; }

  // The first position from `at` on that holds no white space.
  std::uint64_t skip_white_space(std::uint64_t at) {
    while (at < length_) {
      const std::size_t p = piece_of(at, cursor_);
      cursor_ = p;
      const ProsePiece& piece = pieces_[p];
      // The last piece ends at length_, so this branch is reached only where another piece follows
      // and the jump lands on its start.
      if (at >= piece.start + piece.size) {  // a separator: line feeds up to the next piece
        at = piece.start + piece.size + kProseSeparator.size();
        continue;
      }
      const std::string_view text = text_of(p);
      std::size_t in = static_cast<std::size_t>(at - piece.start);
      if (!is_white_space(next_code_point(text, in))) return at;
      at = piece.start + in;
    }
    return length_;
  }

  bool begins_with(std::uint64_t at, std::string_view form) const {
    // The first test keeps length_ - at from wrapping around.
    if (at > length_ || form.size() > length_ - at) return false;
    std::size_t p = piece_of(at, cursor_);
    std::size_t matched = 0;
    while (matched < form.size()) {
      p = piece_of(at, p);
      const ProsePiece& piece = pieces_[p];
      const std::uint64_t text_end = piece.start + piece.size;
      if (at < text_end) {
        // Compares only what this piece still holds; the rest of the form is checked against the
        // separator and the pieces after it.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(text_end - at, form.size() - matched));
        if (std::memcmp(text_of(p).data() + (at - piece.start), form.data() + matched, n) != 0) return false;
        at += n;
        matched += n;
      } else {
        if (form[matched] != kProseSeparator[at - text_end]) return false;
        ++at;
        ++matched;
      }
    }
    return true;
  }

  // Not inside a character of a block's text: a form that ends there cuts no character in two.
  bool on_character_boundary(std::uint64_t at) const noexcept {
    if (at >= length_) return true;
    const std::size_t p = piece_of(at, cursor_);
    const ProsePiece& piece = pieces_[p];
    if (at >= piece.start + piece.size) return true;
    // A UTF-8 continuation byte has the bits 10xxxxxx; any other byte begins a character.
    return (static_cast<unsigned char>(text_of(p)[at - piece.start]) & 0xC0) != 0x80;
  }

  // At most `count` characters from `at` on, separators included.
  std::string excerpt(std::uint64_t at, std::size_t count) const {
    std::string out;
    // The search starts at the cursor's piece and only goes forward, so `at` must not lie before
    // that piece.
    std::size_t p = cursor_;
    for (std::size_t taken = 0; taken < count && at < length_; ++taken) {
      p = piece_of(at, p);
      const ProsePiece& piece = pieces_[p];
      if (at >= piece.start + piece.size) {
        out.push_back(kProseSeparator[at - piece.start - piece.size]);
        ++at;
        continue;
      }
      const std::string_view text = text_of(p);
      const std::size_t from = static_cast<std::size_t>(at - piece.start);
      std::size_t in = from;
      next_code_point(text, in);
      out.append(text.substr(from, in - from));
      at += in - from;
    }
    return out;
  }

  // The piece whose text or following separator holds `at`, searched forward from `hint`.
  std::size_t piece_of(std::uint64_t at, std::size_t hint) const noexcept {
    while (hint + 1 < pieces_.size() && pieces_[hint + 1].start <= at) ++hint;
    // A separator belongs to the piece before it: with starts 0 and 7, position 6 gives piece 0.
    // The hint must not be past the wanted piece, since the search cannot go back.
    return hint;
  }

  // Read afresh each time: blocks made meanwhile may move the model's text buffer.
  std::string_view text_of(std::size_t piece) const noexcept { return block_text(model_, pieces_[piece].block); }

 private:
  const TextModel& model_;
  std::vector<ProsePiece> pieces_;
  std::uint64_t length_ = 0;
  std::size_t cursor_ = 0;
};

// One annotated sentence's part in one prose block.
struct AlignedPart {
  std::size_t piece = 0;
  std::uint64_t sentence = 0;  // the derived sentence block
  // Stays false while the part holds only empty nodes, which cover no text; from and to have no
  // meaning until it is true.
  bool stretched = false;
  std::uint64_t from = 0;      // the stretch its words cover, in the block's text
  std::uint64_t to = 0;
};

// The range line whose form was matched last. Words numbered up to and including `last` share its
// stretch, start to end in the joined text, instead of being looked up themselves.
struct PendingMultiword {
  const ConlluToken* line = nullptr;
  std::uint32_t last = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// `sentence` counts from 1, and `at` is a byte offset in the joined text.
std::string align_failure(std::size_t sentence, const ConlluToken& token, std::uint64_t at, const JoinedProse& prose) {
  return "CoNLL-U sentence " + std::to_string(sentence) + ", token " + token.id + ": " + token.form +
         " does not align with the text at offset " + std::to_string(at) + " (" + prose.excerpt(at, kAlignExcerpt) +
         ")";
}

}  // namespace

// The layout must stay the one JoinedProse measures, down to the separator after an empty first
// block; hence a flag and not a test for empty output.
std::string annotator_input_text(const TextModel& model) {
  std::string out;
  bool first = true;
  for (std::uint64_t block : reading_order(model)) {
    if (!first) out += kProseSeparator;
    first = false;
    out += block_text(model, block);
  }
  return out;
}

std::expected<void, std::string> align_conllu_annotation(TextModel& model, std::string_view annotation) {
  drop_derived_indexes(model);
  if (model.lazy_tiers || !model.tokens.empty())
    return std::unexpected(std::string("the document is already tokenized"));
  model.token_index.reset();
  // Taken before any derived sentence is added, so the pieces are the blocks of the original
  // prose.
  const std::vector<std::uint64_t> order = reading_order(model);
  if (order.empty()) return std::unexpected(std::string("the document has no prose to annotate"));
  JoinedProse prose(model, order);
  const auto& pieces = prose.pieces();

  // Parsed before the first token or block is added, so a malformed annotation adds nothing to the
  // model.
  auto parsed = parse_conllu(annotation);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const std::vector<std::uint64_t> titled = titled_blocks(model);
  std::size_t next_title = 0;

  std::uint64_t cursor = 0;
  std::size_t k = 0;
  std::uint32_t words = 0;
  std::uint32_t sentences = 0;
  // The piece that got the latest token, across sentences; it tells when a new block is entered.
  std::optional<std::size_t> last_placed;
  constexpr std::uint32_t kMost = std::numeric_limits<std::uint32_t>::max();

  for (std::size_t si = 0; si < parsed->sentences.size(); ++si) {
    const ConlluSentence& sentence = parsed->sentences[si];
    // Given at the first token that is kept, so a sentence without one uses up no number.
    std::optional<std::uint32_t> number;
    std::vector<AlignedPart> parts;
    std::vector<std::pair<TextNodeId, const ConlluToken*>> made;
    std::optional<PendingMultiword> pending;
    for (const ConlluToken& x : sentence.tokens) {
      std::uint64_t start = cursor;
      std::uint64_t end = cursor;
      const PendingMultiword* owner = nullptr;
      if (!x.empty) {
        // A form of white space alone has nothing to match: it makes no token, and a head that
        // names its id finds nothing.
        if (trim_white_space(x.form).empty()) continue;
        // For a range 3-4 with the form "don't", words 3 and 4 both take the stretch of "don't",
        // and the cursor stays behind it.
        if (pending && !x.range && x.number <= pending->last) {
          start = pending->start;
          end = pending->end;
          owner = &*pending;
        } else {
          pending.reset();
          cursor = prose.skip_white_space(cursor);
          // The boundary test refuses a form whose last byte falls within a character of the text,
          // even though its bytes match.
          if (!prose.begins_with(cursor, x.form) || !prose.on_character_boundary(cursor + x.form.size()))
            return std::unexpected(align_failure(si + 1, x, cursor, prose));
          start = cursor;
          end = cursor + x.form.size();
          cursor = end;
          if (x.range) {
            // A range line makes no token of its own; it is kept for the words that follow.
            pending = PendingMultiword{&x, x.range->second, start, end};
            continue;
          }
        }
        while (k + 1 < pieces.size() && pieces[k].start + pieces[k].size <= start) ++k;
      }

      // For a word, k has moved past each block that ends at or before its start, empty blocks
      // included. An empty node takes k as it stands, the block of the latest placed word.
      const std::uint64_t block = pieces[k].block;
      // Titles of blocks with a lower id are tokenized before this block's first token. The check
      // is needed only when the block changes.
      if (!last_placed || *last_placed != k) {
        while (next_title < titled.size() && titled[next_title] < block)
          tokenize_title(model, titled[next_title++], words, sentences);
      }
      last_placed = k;
      // Checked before the counters are raised, so neither wraps to 0. An empty node takes no word
      // number and is let through when only the words are used up.
      if (model.tokens.size() >= kMost || (!x.empty && words == kMost) || (!number && sentences == kMost))
        return std::unexpected(std::string("CoNLL-U: more than 4294967295 tokens"));
      if (!number) number = ++sentences;
      const std::uint32_t ordinal = x.empty ? 0 : ++words;
      // k never goes back, so comparing with the last part is enough to get one derived sentence
      // per block. Its text is left empty until the stretch of its words is known.
      if (parts.empty() || parts.back().piece != k)
        parts.push_back(AlignedPart{k, add_derived_sentence(model, block, "", *number)});
      AlignedPart& part = parts.back();
      std::optional<std::pair<std::string_view, std::string_view>> multiword;
      if (owner != nullptr) multiword.emplace(owner->line->id, owner->line->form);
      const TextNodeId id = push_corpus_token(model, part.sentence, x, ordinal, *number, multiword);
      if (!x.empty) {
        // Turns joined offsets into block offsets: in a block that starts at 7, a word at 10
        // begins at 3. The end is capped at the block's size.
        const std::uint64_t base = pieces[k].start;
        const std::uint64_t from = start - base;
        const std::uint64_t to = std::min(end - base, pieces[k].size);
        if (!part.stretched) {
          part.stretched = true;
          part.from = from;
          part.to = to;
        } else {
          part.from = std::min(part.from, from);
          part.to = std::max(part.to, to);
        }
        // The offset counts in the prose block's text, not in the derived sentence's shorter one.
        // Words of one multiword token share it.
        model.tokens.back().offset = static_cast<std::uint32_t>(from);
      }
      made.emplace_back(id, &x);
    }
    for (const AlignedPart& part : parts) {
      if (!part.stretched) continue;
      // Copied into a string of its own before the model's texts are written, so no view into them
      // is in use at that time.
      const std::string text(
          trim_white_space(block_text(model, pieces[part.piece].block).substr(part.from, part.to - part.from)));
      model.blocks[part.sentence].own_text = text;
      set_block_text(model, part.sentence, text);
    }
    // Linked only now, because a head may come later in the sentence than the word that names it.
    link_conllu_heads(model, made);
  }
  while (next_title < titled.size()) tokenize_title(model, titled[next_title++], words, sentences);

  // The first Entity declaration counts; without one the layers are attached with no value. The
  // view points into `parsed`, which lives until the end.
  std::optional<std::string_view> entity;
  for (const auto& [name, value] : parsed->globals) {
    if (name == "Entity") {
      entity = value;
      break;
    }
  }
  attach_entity_layers(model, entity);
  return {};
}

}  // namespace nilvo
