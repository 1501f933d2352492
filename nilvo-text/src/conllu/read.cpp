/*
 * Builds a text model from parsed CoNLL-U documents in two passes. The first lays out sections,
 * paragraphs and one sentence block per sentence, and notes where each sentence went. The second
 * runs only for corpus reading: it pushes the words and empty nodes as tokens, finds their offsets
 * in the finished sentence texts and links their heads. Entity layers come last, when all tokens
 * exist. The public readers differ only in whether documents have names and whether the second
 * pass runs.
 */
#include "nilvo-text/src/conllu/conllu.hpp"

#include "nilvo-text/src/ann/ann.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <limits>
#include <unordered_map>

namespace nilvo {

namespace {

using Kind = TextBlockKind;

// Held in 64 bits so that it compares with container sizes without narrowing.
constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint32_t>::max();
constexpr std::string_view kTooMany = "CoNLL-U: more than 4294967295 tokens";

// Looks for the item among those split by '|', as in "Gloss=x|SpaceAfter=No". The name matches in
// either case, the value only as "No".
bool space_after_no(std::string_view misc) {
  if (misc.empty() || misc == "_") return false;
  for (std::size_t at = 0;;) {
    const std::size_t bar = misc.find('|', at);
    const std::string_view item = misc.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at);
    const std::size_t eq = item.find('=');
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
    if (ascii_fold_equal(item.substr(0, eq), "SpaceAfter") && value == "No") return true;
    if (bar == std::string_view::npos) return false;
    at = bar + 1;
  }
}

// The words inside a multiword token give way to its form.
std::string rebuilt_text(const ConlluSentence& sentence) {
  std::string out;
  // The last word number the latest range covers. For 3-4 "don't", 3 "do", 4 "n't", it becomes 4,
  // so "don't" is written and both words are passed over.
  std::uint32_t covered = 0;
  for (const ConlluToken& token : sentence.tokens) {
    if (token.empty) continue;
    if (token.range) {
      covered = token.range->second;
    } else if (token.number <= covered) {
      continue;
    }
    out += token.form;
    if (!space_after_no(token.misc)) out.push_back(' ');
  }
  // The last form usually leaves a space behind, which is cut here.
  out.resize(trim_white_space_end(out).size());
  return out;
}

// A text comment is taken as it stands, the first if there are several, without being checked
// against the forms.
std::string sentence_text(const ConlluSentence& sentence) {
  for (const auto& [key, value] : sentence.comments)
    if (key == "text") return value;
  return rebuilt_text(sentence);
}

// Ties a sentence block to its source by index; the second pass uses it to find the parsed
// sentence again.
struct Placed {
  std::uint64_t block;
  std::size_t document;
  std::size_t sentence;
};

// Every word and empty node of one sentence as a corpus token, with its offset in the sentence text.
std::optional<std::string> annotate_sentence(TextModel& model, const Placed& placed, const ConlluSentence& sentence,
                                             std::uint32_t sentence_number, std::uint32_t& words) {
  const std::string_view text = block_text(model, placed.block);
  std::size_t cursor = 0;
  struct Pending {
    const ConlluToken* line;
    std::uint32_t last;
  };
  std::optional<Pending> pending;
  std::vector<std::pair<TextNodeId, const ConlluToken*>> made;
  made.reserve(sentence.tokens.size());
  for (const ConlluToken& x : sentence.tokens) {
    if (x.range) {
      // The range line makes no token; its id and form are handed to the words it covers.
      pending = Pending{&x, x.range->second};
      continue;
    }
    // The multiword token ends at the first word past its last number, or at an empty node.
    if (pending && (x.empty || x.number > pending->last)) pending.reset();
    std::uint32_t ordinal = 0;
    if (!x.empty) {
      // Checked before the increment, so the running number cannot wrap. Empty nodes keep the
      // ordinal 0.
      if (words == kMaxCount) return std::string(kTooMany);
      ordinal = ++words;
    }
    if (model.tokens.size() >= kMaxCount) return std::string(kTooMany);
    std::optional<std::pair<std::string_view, std::string_view>> mwt;
    if (pending) mwt = std::pair<std::string_view, std::string_view>(pending->line->id, pending->line->form);
    const TextNodeId id = push_corpus_token(model, placed.block, x, ordinal, sentence_number, mwt);
    if (!x.empty) {
      // Searching from the cursor gives repeated words their own places: in "the cat the" the
      // second "the" is found at 8, not 0. A form that is not found sets no offset and leaves the
      // cursor alone.
      const std::size_t found = text.find(x.form, cursor);
      if (found != std::string_view::npos) {
        model.tokens.back().offset = static_cast<std::uint32_t>(found);
        // A word inside a multiword token may not be spelled out there. In "al final del", with
        // "al" split into "a" and "el", "el" is found at 10; moving the cursor behind it would
        // hide "final" at 3.
        if (!pending) cursor = found + x.form.size();
      }
    }
    made.emplace_back(id, &x);
  }
  link_conllu_heads(model, made);
  return std::nullopt;
}

}  // namespace

void link_conllu_heads(TextModel& model, std::span<const std::pair<TextNodeId, const ConlluToken*>> tokens) {
  // The heads are about to change, so indexes derived from the tokens must go first.
  drop_derived_indexes(model);
  // The first token of each ID text, so a sentence is linked in one pass.
  std::unordered_map<std::string_view, TextNodeId> by_id;
  by_id.reserve(tokens.size());
  // emplace keeps the first node when an id occurs twice. The keys are views of the lines' id
  // strings, so the parsed tokens must outlive this call.
  for (const auto& [node, line] : tokens) by_id.emplace(line->id, node);
  auto corpus_index = [&](std::string_view id) -> std::optional<std::uint32_t> {
    const auto it = by_id.find(id);
    if (it == by_id.end()) return std::nullopt;
    const DecodedTextNode decoded = decode(it->second);
    // Tokens are reached by index below, so a node of another kind or an index out of range counts
    // as not found.
    if (decoded.kind != TextNodeKind::corpus_token || decoded.index >= model.tokens.size()) return std::nullopt;
    return decoded.index;
  };
  for (const auto& [node, line] : tokens) {
    const DecodedTextNode self = decode(node);
    if (self.kind != TextNodeKind::corpus_token || self.index >= model.tokens.size()) continue;
    const ConlluToken& x = *line;
    // "0" marks the root and "_" no value; neither sets a head, nor does an id that is not in this
    // sentence.
    if (!x.empty && !x.head.empty() && x.head != "0" && x.head != "_")
      if (const auto head = corpus_index(x.head)) model.tokens[self.index].head = *head;
    if (x.deps.empty() || x.deps == "_") continue;
    const std::string_view deps = x.deps;
    for (std::size_t at = 0;;) {
      const std::size_t bar = deps.find('|', at);
      const std::string_view item = deps.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at);
      // Only the first colon splits: "4:nsubj|6:conj:and" gives head 4 with "nsubj" and head 6
      // with "conj:and". The head may be an empty node such as "8.1", and "0:root" adds no entry.
      const std::size_t colon = item.find(':');
      if (colon != std::string_view::npos && item.substr(0, colon) != "0") {
        if (const auto head = corpus_index(item.substr(0, colon))) {
          const std::uint32_t relation = name_table_intern(model.strings, item.substr(colon + 1));
          model.tokens[self.index].enhanced.emplace_back(*head, relation);
        }
      }
      if (bar == std::string_view::npos) break;
      at = bar + 1;
    }
  }
}

std::expected<TextModel, std::string> read_conllu(std::span<const ConlluDocument> documents, bool annotate) {
  // All documents are parsed before the model is begun, so one bad document fails the read. The
  // parses stay alive to the end because the second pass points into them.
  std::vector<ConlluParse> parses;
  parses.reserve(documents.size());
  for (const ConlluDocument& document : documents) {
    auto parse = parse_conllu(document.text);
    if (!parse) {
      if (document.name) return std::unexpected(*document.name + ": " + parse.error());
      return std::unexpected(std::move(parse.error()));
    }
    parses.push_back(std::move(*parse));
  }

  TextModel model;
  model.blocks.emplace_back();
  std::vector<Placed> placed;
  for (std::size_t d = 0; d < parses.size(); ++d) {
    std::uint64_t home = model.root;
    std::uint8_t level = 1;
    if (documents[d].name) {
      // A named document gets a section of its own at level 1, which moves its newdoc sections to
      // level 2; without a name they hang from the root at level 1.
      home = push_block(model.blocks, Kind::section, model.root);
      model.blocks[home].edit().title = *documents[d].name;
      model.blocks[home].edit().level = 1;
      level = 2;
    }
    // Both start empty for each document, so no sentence lands in a section or paragraph of the
    // one before.
    std::optional<std::uint64_t> section;
    std::optional<std::uint64_t> paragraph;
    for (std::size_t s = 0; s < parses[d].sentences.size(); ++s) {
      const ConlluSentence& sentence = parses[d].sentences[s];
      if (sentence.newdoc) {
        section = push_block(model.blocks, Kind::section, home);
        model.blocks[*section].edit().title = *sentence.newdoc;
        model.blocks[*section].edit().level = level;
        // Without this, sentences after a newdoc that has no newpar would go on in the previous
        // section's paragraph.
        paragraph.reset();
        if (sentence.newpar) paragraph = push_block(model.blocks, Kind::paragraph, *section);
      } else if (sentence.newpar) {
        paragraph = push_block(model.blocks, Kind::paragraph, section.value_or(home));
      }
      const std::uint64_t parent = paragraph ? *paragraph : section.value_or(home);
      // Keeps the sentence number, which is the count plus 1, within 32 bits for the cast in the
      // second pass.
      if (placed.size() >= kMaxCount) return std::unexpected(std::string(kTooMany));
      const std::uint64_t block = push_block(model.blocks, Kind::sentence, parent);
      // Taken after push_block, since adding a block may move the others and leave an older
      // reference dangling.
      TextBlock& b = model.blocks[block];
      // Numbers start at 1 and run on across documents; the second pass gives tokens the same
      // number as n + 1.
      b.set_number(static_cast<std::int64_t>(placed.size() + 1));
      b.own_text = sentence_text(sentence);
      b.edit().attributes = sentence.comments;
      placed.push_back(Placed{block, d, s});
    }
  }
  // Must come before annotation, which searches the sentence text through block_text.
  compute_full_texts(model);
  if (!annotate) return model;

  std::uint32_t words = 0;
  for (std::size_t n = 0; n < placed.size(); ++n) {
    const Placed& at = placed[n];
    if (auto error = annotate_sentence(model, at, parses[at.document].sentences[at.sentence],
                                       static_cast<std::uint32_t>(n + 1), words))
      return std::unexpected(std::move(*error));
  }
  // One declaration serves the whole corpus: the first Entity found, in document order.
  std::optional<std::string> order;
  for (const ConlluParse& parse : parses) {
    for (const auto& [name, value] : parse.globals) {
      if (name == "Entity") {
        order = value;
        break;
      }
    }
    if (order) break;
  }
  attach_entity_layers(model, order);
  return model;
}

std::expected<TextModel, std::string> read_conllu_text(std::string_view text) {
  // With no name there is no section for the document itself, and errors carry no name in front.
  const ConlluDocument document{std::nullopt, text};
  return read_conllu(std::span(&document, 1), false);
}

std::expected<TextModel, std::string> read_conllu_corpus_text(std::string_view text) {
  const ConlluDocument document{std::nullopt, text};
  return read_conllu(std::span(&document, 1), true);
}

namespace {

std::expected<TextModel, std::string> read_named(std::span<const std::pair<std::string, std::string>> documents,
                                                 bool annotate) {
  std::vector<ConlluDocument> named;
  named.reserve(documents.size());
  // The text is only viewed, so the caller's strings must last through the read.
  for (const auto& [name, text] : documents) named.push_back(ConlluDocument{name, text});
  return read_conllu(named, annotate);
}

}  // namespace

std::expected<TextModel, std::string> read_conllu_documents(
    std::span<const std::pair<std::string, std::string>> documents) {
  return read_named(documents, false);
}

std::expected<TextModel, std::string> read_conllu_corpus_documents(
    std::span<const std::pair<std::string, std::string>> documents) {
  return read_named(documents, true);
}

}  // namespace nilvo
