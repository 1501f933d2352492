/*
 * Turns split cards into entry blocks in two stages. `register_dsl_cards` walks all the cards
 * first, making headword forms, homograph numbers and the onym map, and charging each to the
 * memory budget as it grows. `build_dsl_entry` then takes one card, converts its lines one by one
 * and sorts them into head lines, media, text before the senses, a tree of senses and sub-entries,
 * which it joins in a fixed order. The small helpers decide from a line's converted inlines, not
 * from its raw tags, which of these it belongs to. `dsl_entries_stand_alone` repeats the builder's
 * rules for "@" lines, so the two have to change together.
 */
#include "gemsu/src/dsl/dsl.hpp"
#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace nilvo::gemsu {

namespace {

// An entry or sense block: form code 0, no onym.
GemsuBlock dsl_block_sim(std::string_view symbol, InlineList lemma, BlockList children, Taxis taxis) {
  GemsuBlock block = markup_block_sim(symbol, std::move(children), 0, std::nullopt, taxis);
  // `std::get` throws unless the block holds a `Simmere`, so this relies on `markup_block_sim`
  // having made one.
  std::get<GemsuBlock::Simmere>(block.node).lemma = std::move(lemma);
  return block;
}

GemsuBlock dsl_paragraph(InlineList inlines) { return GemsuBlock{GemsuBlock::Paragraph{std::move(inlines)}}; }

// Null for any inline that is not a sim; otherwise a pointer into `node`, good only while the node
// stays where it is.
const GemsuInline::Simmere* dsl_inline_sim(const GemsuInline& node) {
  return std::get_if<GemsuInline::Simmere>(&node.node);
}

// True for an empty text as well as for white space. A sim is never blank here, even one without
// children.
bool dsl_blank_text(const GemsuInline& node) {
  const auto* text = std::get_if<GemsuInline::Text>(&node.node);
  return text != nullptr && trim_white_space(text->text).empty();
}

// A pronunciation line: a paragraph holding exactly one inline sim "=%".
bool dsl_is_pronunciation_line(const GemsuBlock& block) {
  const auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&block.node);
  if (paragraph == nullptr || paragraph->inlines.size() != 1) return false;
  const auto* sim = dsl_inline_sim(paragraph->inlines.front());
  return sim != nullptr && sim->symbol == "=%";
}

// ASCII is settled without a lookup. U+00AA is the first alphabetic character past ASCII, so
// whatever lies between "z" and it is refused at once.
bool dsl_is_lowercase_letter(char32_t c) {
  if (c >= 'a' && c <= 'z') return true;
  return c >= 0xAA && u_isUAlphabetic(static_cast<UChar32>(c)) && u_isULowercase(static_cast<UChar32>(c));
}

// The kind of the sense marker at the start of `text` (leading white space
// already removed) and the length of the marker; none without one.
std::optional<std::pair<SenseNode::Kind, std::size_t>> dsl_sense_marker(std::string_view text) {
  // A marker counts only before white space or at the end of the text, so "1.5 km" opens no sense:
  // after "1." comes "5". The offset is copied because `next_code_point` moves the one it is
  // given.
  const auto ends_marker = [&](std::size_t at) {
    if (at >= text.size()) return true;
    std::size_t next = at;
    return is_white_space(next_code_point(text, next));
  };
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // The number itself is dropped, only its length counts: `number_senses` numbers senses by
  // position. Text that starts with digits but has no marker ends here, since a digit cannot start
  // a letter marker either.
  if (digits > 0) {
    if (digits < text.size() && (text[digits] == ')' || text[digits] == '.') && ends_marker(digits + 1))
      return std::pair{SenseNode::Kind::Numeric, digits + 1};
    return std::nullopt;
  }
  // Exactly one lowercase letter and then ")": "a)" gives length 2, while "ab)" and "a." are plain
  // text. The length is in bytes, so a letter of two bytes gives 3.
  std::size_t at = 0;
  if (text.empty() || !dsl_is_lowercase_letter(next_code_point(text, at))) return std::nullopt;
  if (at < text.size() && text[at] == ')' && ends_marker(at + 1)) return std::pair{SenseNode::Kind::Alphabetic, at + 1};
  return std::nullopt;
}

// Compared with a label already lowercased and stripped of its closing ":" and ".", so an entry
// added here must be written that way or it never matches.
constexpr std::string_view dsl_etymology_labels[] = {"etym", "etymology", "\xD1\x8D\xD1\x82\xD0\xB8\xD0\xBC",
                                                     "\xD1\x8D\xD1\x82\xD0\xB8\xD0\xBC\xD0\xBE\xD0\xBB\xD0\xBE\xD0\xB3"
                                                     "\xD0\xB8\xD1\x8F"};

bool dsl_is_etymology_label(const GemsuInline& node) {
  const auto* text = std::get_if<GemsuInline::Text>(&node.node);
  if (text == nullptr) return false;
  // The white space goes first so that the closing marks are at the end when they are stripped:
  // "Etym.: " becomes "Etym" and then "etym".
  std::string_view label = trim_white_space(text->text);
  while (!label.empty() && (label.back() == ':' || label.back() == '.')) label.remove_suffix(1);
  std::string lower;
  for (std::size_t at = 0; at < label.size();) {
    // One character may lowercase to several, hence the inner loop.
    for (const char32_t c : lowercase_mapping(next_code_point(label, at))) append_utf8(lower, c);
  }
  for (const std::string_view known : dsl_etymology_labels)
    if (lower == known) return true;
  return false;
}

// A label line ("[" sims) or a pronunciation line ("=%" sims) between blank
// and "," texts: the head line it gives, else none.
std::optional<GemsuBlock> dsl_label_line(const InlineList& inlines) {
  // The one symbol shared by the sims seen so far. A line that mixes "[" and "=%" is no label
  // line, and neither is one with no sim at all.
  std::optional<std::string_view> symbol;
  for (const GemsuInline& node : inlines) {
    if (const auto* text = std::get_if<GemsuInline::Text>(&node.node)) {
      const std::string_view trimmed = trim_white_space(text->text);
      if (!trimmed.empty() && trimmed != ",") return std::nullopt;
      continue;
    }
    const auto* sim = dsl_inline_sim(node);
    if (sim == nullptr || (sim->symbol != "[" && sim->symbol != "=%")) return std::nullopt;
    if (symbol && *symbol != sim->symbol) return std::nullopt;
    symbol = sim->symbol;
  }
  if (!symbol) return std::nullopt;
  InlineList children;
  if (*symbol == "[") {
    for (const GemsuInline& node : inlines) {
      if (const auto* sim = dsl_inline_sim(node)) {
        if (!children.empty()) children.push_back(text_inline(" "));
        // The children are lifted out of each "[" sim, so the result is one "=&" sim and not a sim
        // of sims. Blank texts are dropped on this path because a space is put before each further
        // label.
        children.insert(children.end(), sim->grammata.begin(), sim->grammata.end());
      } else if (!dsl_blank_text(node)) {
        children.push_back(node);
      }
    }
    return dsl_line_sim("=&", std::move(children), {});
  }
  for (const GemsuInline& node : inlines) {
    if (const auto* sim = dsl_inline_sim(node)) {
      children.insert(children.end(), sim->grammata.begin(), sim->grammata.end());
    } else {
      // Here the texts between the sims are kept as they stand, blanks and commas included, and no
      // space is added.
      children.push_back(node);
    }
  }
  return dsl_line_sim("=%", std::move(children), {});
}

// The head lines a grammar line gives: "=&" and then "=<" or a paragraph.
void dsl_grammar_line(std::pair<InlineList, InlineList> split, BlockList& head) {
  auto& [grammar, rest] = split;
  bool etymology = false;
  // Only the last label can announce an etymology. With the labels "n" and "etym." before the text
  // "Latin", `grammar` holds "n", " " and "etym."; the label and the space before it go, leaving
  // "=&" with "n" and "=<" with "Latin". When "etym." is the only label, no "=&" line is made.
  if (!grammar.empty() && dsl_is_etymology_label(grammar.back())) {
    grammar.pop_back();
    while (!grammar.empty() && dsl_blank_text(grammar.back())) grammar.pop_back();
    etymology = true;
  }
  if (!grammar.empty()) head.push_back(dsl_line_sim("=&", std::move(grammar), {}));
  if (rest.empty()) return;
  head.push_back(etymology ? dsl_line_sim("=<", std::move(rest), {}) : dsl_paragraph(std::move(rest)));
}

// At the highest value the counter is left as it is and false is returned, so it never wraps to 0,
// which would give two entries one number.
bool dsl_checked_increment(std::uint64_t& counter) noexcept {
  if (counter == UINT64_MAX) return false;
  ++counter;
  return true;
}

}  // namespace

// `dsl_is_pronunciation_line` recognizes "=%" lines by this very shape, one paragraph with a
// single sim in it, so the two must agree.
GemsuBlock dsl_line_sim(std::string_view symbol, InlineList children, std::vector<std::string> genoses) {
  return dsl_paragraph(dsl_wrap_endo(symbol, std::move(children), std::move(genoses)));
}

// The sense's own paragraphs come before its sub-senses. This and `number_senses` call each other,
// one step for each level. In the trees `build_dsl_entry` makes, numeric and then alphabetic
// senses each need a growing margin digit, so a path is at most 20 deep.
GemsuBlock sense_block(SenseNode node, std::uint64_t number) {
  BlockList children = std::move(node.content);
  append_blocks(children, number_senses(std::move(node.sub_senses)));
  return dsl_block_sim(":", {}, std::move(children), Taxis::numbered(number));
}

// Numbers follow position alone: senses marked «3.» and «7.» come out as 1 and 2, and the letters
// «a)» and «b)» also become 1 and 2.
BlockList number_senses(std::vector<SenseNode> senses) {
  BlockList out;
  out.reserve(senses.size());
  std::uint64_t k = 0;
  for (SenseNode& sense : senses) out.push_back(sense_block(std::move(sense), ++k));
  return out;
}

// Takes "[" sims from the start until the first inline that is neither one of them nor blank.
// Blanks between labels are skipped and replaced by one space, while a blank before the first
// label means there is no split. The input is only copied from, so on none the caller can still
// try the line as something else.
std::optional<std::pair<InlineList, InlineList>> split_grammar_labels(const InlineList& inlines) {
  InlineList grammar;
  std::size_t i = 0;
  for (; i < inlines.size(); ++i) {
    const GemsuInline& node = inlines[i];
    if (dsl_blank_text(node)) {
      if (grammar.empty()) return std::nullopt;
      continue;
    }
    const auto* sim = dsl_inline_sim(node);
    if (sim == nullptr || sim->symbol != "[") break;
    if (!grammar.empty()) grammar.push_back(text_inline(" "));
    grammar.insert(grammar.end(), sim->grammata.begin(), sim->grammata.end());
  }
  if (grammar.empty()) return std::nullopt;
  InlineList rest(inlines.begin() + static_cast<std::ptrdiff_t>(i), inlines.end());
  trim_edge_texts(rest);
  return std::pair{std::move(grammar), std::move(rest)};
}

Result<DslHeadwordForms> dsl_headword_forms(std::string_view line) {
  // The empty context gives "~" no headword to repeat, as this line is itself where the headword
  // comes from.
  auto markup = convert_dsl_markup(DslContext{}, line);
  if (!markup) return std::unexpected(std::move(markup.error()));
  const std::string plain = dsl_plain_text(markup->inlines);
  std::string display;
  std::string sort;
  display.reserve(plain.size());
  sort.reserve(plain.size());
  // A flag and not a depth: the first "}" ends the braced part however many "{" came before it.
  // Going byte by byte does not split characters, since braces are ASCII and never occur inside a
  // UTF-8 sequence.
  bool braced = false;
  for (const char c : plain) {
    if (c == '{') {
      braced = true;
    } else if (c == '}') {
      braced = false;
    } else {
      display += c;
      if (!braced) sort += c;
    }
  }
  // "to {the} bank" gives the display form "to the bank" and the sort form "to bank"; joining the
  // words closes the double space the dropped part leaves.
  return DslHeadwordForms{join_words(display), join_words(sort)};
}

// Whether each card's entry canonicalizes alone as it would among all the
// others. Across the whole document the autonym pass renumbers the entries
// (and "@" sub-entries) of one base onym unless their numbers run 1..n
// already, and refuses two alike onyms or a lemma that makes none: here each
// must leave it nothing to do. Hashes stand in for the texts; two that meet
// only make the answer no.
bool dsl_entries_stand_alone(std::span<const DslCard> cards, const DslRegistry& registry,
                             const std::vector<std::string>& onyms) {
  // One entry or sub-entry: the hash of its onym without a number, and its number. The default
  // comparison goes by `base` and then by `number`, which the check of runs below needs after
  // sorting.
  struct Autonym {
    std::size_t base;
    std::uint64_t number;  // 0: none
    auto operator<=>(const Autonym&) const = default;
  };
  std::vector<Autonym> bases;
  std::vector<std::size_t> given;
  bases.reserve(cards.size());
  given.reserve(cards.size());
  const std::hash<std::string_view> hash;
  const auto add = [&](std::string_view display, std::optional<std::uint64_t> number, const std::string& onym) {
    if (onym.empty()) return false;
    // A lemma of no letters or digits has no base: nothing renumbers it.
    if (const std::string base = dsl_onym(display, std::nullopt); !base.empty())
      bases.push_back({hash(base), number.value_or(0)});
    given.push_back(hash(onym));
    return true;
  };
  for (std::size_t k = 0; k < cards.size(); ++k) {
    const DslHeadwordForms* forms = registry.forms[k].get();
    if (!forms) continue;
    if (!add(forms->display, registry.homographs[k], onyms[k])) return false;
    // Sub-entries are found just as `build_dsl_entry` finds them: "@" in first place, a blank head
    // skipped, no homograph number. If the rules drift apart, this answer no longer describes the
    // entries that are made.
    for (const std::string_view line : cards[k].definition_lines) {
      if (!line.starts_with('@')) continue;
      const std::string_view head = trim_white_space(line.substr(1));
      if (head.empty()) continue;
      auto sub = dsl_headword_forms(head);
      if (!sub || !add(sub->display, std::nullopt, dsl_onym(sub->display, std::nullopt))) return false;
    }
  }
  std::sort(given.begin(), given.end());
  if (std::adjacent_find(given.begin(), given.end()) != given.end()) return false;
  std::sort(bases.begin(), bases.end());
  for (std::size_t start = 0; start < bases.size();) {
    std::size_t end = start + 1;
    while (end < bases.size() && bases[end].base == bases[start].base) ++end;
    // A base met once passes with whatever number it has. A longer run must read 1, 2, 3 and so
    // on: 1, 2 passes, while an entry numbered 1 and an unnumbered sub-entry of the same base sort
    // as 0, 1 and fail.
    if (end - start >= 2)
      for (std::size_t k = start; k < end; ++k)
        if (bases[k].number != k - start + 1) return false;
    start = end;
  }
  return true;
}

Result<DslRegistry> register_dsl_cards(std::span<const DslCard> cards) {
  DslRegistry registry;
  // Its tables are asked of the budget before they are made: a slot a card in
  // each, the buckets of the maps reserved for them; the texts and keys as made.
  using Forms = std::unique_ptr<DslHeadwordForms>;
  // Kept: the forms' and numbers' slots; passing: each card's onym and the
  // counting maps' buckets, gone once registered. The onym map, a key a card
  // reserved, is asked as it is made.
  const std::uint64_t kept_slots = cards.size() * (sizeof(Forms) + sizeof(std::optional<std::uint64_t>));
  const std::uint64_t slots = kept_slots + cards.size() * (sizeof(std::string) + sizeof(DslOnymMap::Onym) +
                                                           2 * sizeof(void*));
  // Asked before the tables exist, so a card count the budget cannot hold is refused without
  // allocating them.
  if (auto spent = check_memory_budget(slots); !spent) return std::unexpected(std::move(spent.error()));
  registry.charge.settle(slots);
  registry.charged = slots;
  std::uint64_t texts = 0;
  const auto grown = [&](std::uint64_t bytes) -> Result<void> {
    texts += bytes;
    registry.charged = slots + texts;
    registry.charge.settle(registry.charged);
    // The charge is settled on each call, but the budget is checked only when the total passes a
    // multiple of 64 KiB. From 65,500 another 100 makes 65,600, whose low 16 bits are 64, less
    // than 100, so it checks; from 1,000 to 1,100 it does not. A growth above 65,535 bytes always
    // checks, as the low bits alone could miss it.
    if ((texts & 0xFFFF) < bytes || bytes > 0xFFFF) return check_memory_budget();
    return {};
  };
  // Sized once and indexed by card; a card without headwords keeps a null form and no number.
  registry.forms.resize(cards.size());
  registry.homographs.resize(cards.size());
  // The keys are views into the display forms. These stay put because each form sits behind its
  // own pointer and none is changed or freed in this function.
  std::unordered_map<std::string_view, std::uint64_t> counts;
  counts.reserve(cards.size());
  // The map's room for a key a card, asked before it is made.
  const std::uint64_t map_room = cards.size() * (sizeof(std::uint32_t) * 4 + sizeof(std::uint64_t) * 4 / 3 + 1);
  // The estimate is 27 bytes a card: 16, then 8 * 4 / 3 cut to 10 in whole numbers, then 1. A
  // million cards therefore ask for 27,000,000 bytes.
  if (auto spent = check_memory_budget(map_room); !spent) return std::unexpected(std::move(spent.error()));
  // The map's room as it grows, its charge following.
  std::uint64_t map_bytes = registry.onyms.heap_bytes();
  // Charges only the growth since the last call, so it has to follow each step that may enlarge
  // the map. The subtraction is unsigned and relies on the map never shrinking here.
  const auto map_grown = [&]() -> Result<void> {
    const std::uint64_t now = registry.onyms.heap_bytes();
    const std::uint64_t more = now - map_bytes;
    map_bytes = now;
    return grown(more);
  };
  registry.onyms.reserve(cards.size());
  if (auto spent = map_grown(); !spent) return std::unexpected(std::move(spent.error()));
  for (std::size_t k = 0; k < cards.size(); ++k) {
    if (cards[k].headwords.empty()) continue;
    auto forms = dsl_headword_forms(cards[k].headwords.front());
    if (!forms) return std::unexpected(std::move(forms.error()));
    registry.forms[k] = std::make_unique<DslHeadwordForms>(std::move(*forms));
    if (auto spent = grown(sizeof(DslHeadwordForms) + string_heap_bytes(registry.forms[k]->display.size()) +
                           string_heap_bytes(registry.forms[k]->sort.size()));
        !spent)
      return std::unexpected(std::move(spent.error()));
  }
  // Counting is finished before any number is given, because the first of several like headwords
  // needs its number 1 only if another comes later.
  for (const auto& forms : registry.forms)
    if (forms && !dsl_checked_increment(counts[forms->display]))
      return std::unexpected(dsl_import_error("too many homographs of one headword"));
  std::unordered_map<std::string_view, std::uint64_t> running;
  std::vector<std::string> onyms(cards.size());
  // Offsets into the map's buffer and not views, so they stay right when the buffer moves as it
  // grows.
  std::vector<DslOnymMap::Onym> kept_onyms(cards.size());
  std::uint64_t passing = 0;
  for (std::size_t k = 0; k < cards.size(); ++k) {
    const auto& forms = registry.forms[k];
    if (!forms) continue;
    // Numbers run in card order and only for repeated display forms: "bank", "river", "bank" get
    // 1, none and 2.
    if (counts[forms->display] >= 2) {
      std::uint64_t& n = running[forms->display];
      if (!dsl_checked_increment(n)) return std::unexpected(dsl_import_error("too many homographs of one headword"));
      registry.homographs[k] = n;
    }
    onyms[k] = dsl_onym(forms->display, registry.homographs[k]);
    const std::uint64_t onym_bytes = string_heap_bytes(onyms[k].size()) + 2 * sizeof(void*);
    passing += onym_bytes;
    if (auto spent = grown(onym_bytes); !spent) return std::unexpected(std::move(spent.error()));
    // Its characters once in the map, for every key that names it.
    kept_onyms[k] = registry.onyms.keep_onym(onyms[k]);
    if (auto spent = map_grown(); !spent) return std::unexpected(std::move(spent.error()));
  }
  // A key's record and its characters, the table grown as it fills.
  std::optional<GemsuError> refused;
  // A refusal is kept in `refused` because this lambda returns nothing; its callers must look
  // there before the registry is returned.
  const auto add = [&](std::string_view text, DslOnymMap::Onym onym) {
    for (const std::string& key : lookup_keys(text)) {
      if (registry.onyms.add(key, onym))
        if (auto spent = map_grown(); !spent && !refused) refused = std::move(spent.error());
    }
  };
  // Three passes, because the first registration of a key wins. With "bank{s}" on one card and
  // "bank" on a later one, the key "bank" goes to the later card, whose display form it is, and
  // not to the earlier one, whose sort form it is. A single pass would let the earlier card take
  // it.
  for (std::size_t k = 0; k < cards.size(); ++k)
    if (registry.forms[k]) add(registry.forms[k]->display, kept_onyms[k]);
  // A sort form like its display form has its keys in already.
  for (std::size_t k = 0; k < cards.size(); ++k)
    if (registry.forms[k] && registry.forms[k]->sort != registry.forms[k]->display)
      add(registry.forms[k]->sort, kept_onyms[k]);
  for (std::size_t k = 0; k < cards.size(); ++k) {
    for (std::size_t h = 1; h < cards[k].headwords.size(); ++h) {
      auto forms = dsl_headword_forms(cards[k].headwords[h]);
      if (!forms) return std::unexpected(std::move(forms.error()));
      add(forms->display, kept_onyms[k]);
      add(forms->sort, kept_onyms[k]);
      if (refused) return std::unexpected(std::move(*refused));
    }
  }
  if (refused) return std::unexpected(std::move(*refused));
  registry.entries_alone = dsl_entries_stand_alone(cards, registry, onyms);
  // What stays while the entries are made: the onyms and counts go now.
  registry.charged = kept_slots + texts - std::min(passing, texts);
  registry.charge.settle(registry.charged);
  return registry;
}

void release_dsl_forms(DslRegistry& registry, std::size_t index) noexcept {
  std::unique_ptr<DslHeadwordForms>& forms = registry.forms[index];
  if (!forms) return;
  // Worked out before the reset, with the same sum `register_dsl_cards` charged. A second call for
  // the same card finds a null pointer and gives nothing back twice.
  const std::uint64_t bytes =
      sizeof(DslHeadwordForms) + string_heap_bytes(forms->display.size()) + string_heap_bytes(forms->sort.size());
  forms.reset();
  registry.charged -= std::min(bytes, registry.charged);
  registry.charge.settle(registry.charged);
}

namespace {

// A body line cut before each "[mN]" after its start: several margin
// paragraphs written on one line are paragraphs of their own.
void push_margin_pieces(std::string_view line, std::vector<std::string_view>& out) {
  // The search starts at 1 because a tag in first place opens the line and cuts nothing. "[m1]1.
  // shore[m2]a) sand" gives the pieces "[m1]1. shore" and "[m2]a) sand", each of which can then
  // open a sense with its own margin.
  std::size_t begin = 0;
  for (std::size_t at = line.find("[m", 1); at != std::string_view::npos; at = line.find("[m", at + 2)) {
    if (at + 3 >= line.size() || line[at + 2] < '0' || line[at + 2] > '9' || line[at + 3] != ']') continue;
    // After a backslash the bracket is escaped text and not a tag.
    if (line[at - 1] == '\\') continue;
    // With nothing but white space before the tag there is no cut, and that white space stays at
    // the front of the next piece.
    if (!trim_white_space(line.substr(begin, at - begin)).empty()) {
      out.push_back(line.substr(begin, at - begin));
      begin = at;
    }
  }
  out.push_back(line.substr(begin));
}

}  // namespace

// Calls itself for each "@" sub-entry, and only one level deep: the lines handed down stop before
// the next "@" line, so they hold none themselves.
Result<GemsuBlock> build_dsl_entry(std::span<const std::string_view> headwords, std::span<const std::string_view> lines,
                                   std::optional<std::uint64_t> homograph, const DslContext& context,
                                   const DslHeadwordForms* first_forms) {
  std::vector<std::string_view> pieces;
  pieces.reserve(lines.size());
  for (const std::string_view line : lines) {
    if (line.starts_with('@')) {
      // Kept whole, so a margin tag in a sub-entry's headword does not cut the headword in two.
      pieces.push_back(line);
    } else {
      push_margin_pieces(line, pieces);
    }
  }
  const std::span<const std::string_view> body(pieces);
  auto forms = first_forms != nullptr ? Result<DslHeadwordForms>(*first_forms)
               : headwords.empty()     ? Result<DslHeadwordForms>(DslHeadwordForms{})
                                       : dsl_headword_forms(headwords.front());
  if (!forms) return std::unexpected(std::move(forms.error()));
  // Only the headword is new. The "~" counter is passed on as the same pointer, so sub-entries
  // count towards the same limit, while "~" in their lines stands for their own headword.
  DslContext own{forms->display, context.contents_language, context.onyms, context.tilde_bytes, context.tilde_limit};

  BlockList children;
  if (!forms->sort.empty() && forms->sort != forms->display)
    children.push_back(dsl_line_sim("=*", {text_inline(forms->sort)}, {"sort"}));
  for (std::size_t h = 1; h < headwords.size(); ++h) {
    auto variant = dsl_headword_forms(headwords[h]);
    if (!variant) return std::unexpected(std::move(variant.error()));
    children.push_back(dsl_line_sim("=~", {text_inline(std::move(variant->display))}, {"spelling"}));
  }

  BlockList head;
  BlockList pre_sense;
  std::vector<std::string> media;
  std::vector<SenseNode> senses;
  std::vector<SenseNode*> open;  // the path to the sense opened last
  BlockList sub_entries;
  for (std::size_t i = 0; i < body.size();) {
    const std::string_view line = body[i];
    if (line.starts_with('@')) {
      const std::string_view sub_head = trim_white_space(line.substr(1));
      std::size_t end = i + 1;
      // An "@" with no headword makes no sub-entry. It still ends the one before it, and the lines
      // after it belong to this entry again.
      if (sub_head.empty()) {
        i = end;
        continue;
      }
      while (end < body.size() && !body[end].starts_with('@')) ++end;
      const std::string_view sub_headwords[] = {sub_head};
      auto sub = build_dsl_entry(sub_headwords, body.subspan(i + 1, end - i - 1), std::nullopt, own);
      if (!sub) return std::unexpected(std::move(sub.error()));
      sub_entries.push_back(std::move(*sub));
      i = end;
      continue;
    }
    ++i;
    auto markup = convert_dsl_markup(own, line);
    if (!markup) return std::unexpected(std::move(markup.error()));
    // Taken before the line can be dropped as empty, so a line that holds only a media name still
    // yields its block.
    for (std::string& name : markup->media) media.push_back(std::move(name));
    InlineList& inlines = markup->inlines;
    if (inlines.empty()) continue;

    std::optional<std::pair<SenseNode::Kind, std::size_t>> marker;
    if (auto* first = std::get_if<GemsuInline::Text>(&inlines.front().node)) {
      const std::string_view text = trim_white_space_start(first->text);
      marker = dsl_sense_marker(text);
      if (marker) {
        // `text` views the string being replaced, so the rest is copied into a new string before
        // the assignment.
        first->text = std::string(trim_white_space_start(text.substr(marker->second)));
        trim_edge_texts(inlines);
      }
    }
    if (marker) {
      SenseNode node;
      node.kind = marker->first;
      node.level = markup->margin;
      if (!inlines.empty()) node.content.push_back(dsl_paragraph(std::move(inlines)));
      if (node.kind == SenseNode::Kind::Alphabetic) {
        // A lettered sense closes lettered ones at its own margin or deeper but never a numeric
        // one, so it lands under the open number whatever its margin.
        while (!open.empty() && open.back()->kind == SenseNode::Kind::Alphabetic && open.back()->level >= node.level)
          open.pop_back();
      } else {
        // A numeric sense closes everything up to a numeric one with a smaller margin. The markers
        // «1.» at margin 1, «a)» and «b)» at 2 and «2.» at 1 give two top senses, the first with
        // two sub-senses.
        while (!open.empty() && !(open.back()->kind == SenseNode::Kind::Numeric && open.back()->level < node.level))
          open.pop_back();
      }
      // Adding to `siblings` may move its elements, but by now `open` holds only their ancestors,
      // which live in other vectors, so its pointers stay good.
      std::vector<SenseNode>& siblings = open.empty() ? senses : open.back()->sub_senses;
      siblings.push_back(std::move(node));
      open.push_back(&siblings.back());
      continue;
    }
    // Once a sense is open, unmarked lines belong to the innermost one; nothing later reaches the
    // head or the text before the senses.
    if (!open.empty()) {
      open.back()->content.push_back(dsl_paragraph(std::move(inlines)));
      continue;
    }
    // Head lines end at the first ordinary paragraph. Labels followed by text are accepted only
    // while the head is empty or holds just pronunciations; after that a line must consist of
    // labels alone to join it.
    if (pre_sense.empty()) {
      if (std::all_of(head.begin(), head.end(), dsl_is_pronunciation_line)) {
        if (auto split = split_grammar_labels(inlines)) {
          dsl_grammar_line(std::move(*split), head);
          continue;
        }
      }
      if (auto label = dsl_label_line(inlines)) {
        head.push_back(std::move(*label));
        continue;
      }
    }
    pre_sense.push_back(dsl_paragraph(std::move(inlines)));
  }

  // This empties `senses`, so the pointers in `open` must not be used from here on.
  BlockList numbered = number_senses(std::move(senses));
  // The entry's list is made at its size: a dictionary holds a great many.
  children.reserve(children.size() + head.size() + media.size() +
                   (numbered.empty() ? (pre_sense.empty() ? 0 : 1) : pre_sense.size() + numbered.size()) +
                   sub_entries.size());
  append_blocks(children, std::move(head));
  for (std::string& name : media) children.push_back(GemsuBlock{GemsuBlock::Enmedia{std::move(name)}});
  // With numbered senses, the text before them stays directly under the entry, ahead of sense 1.
  if (!numbered.empty()) {
    append_blocks(children, std::move(pre_sense));
    append_blocks(children, std::move(numbered));
  } else if (!pre_sense.empty()) {
    // Without any marker the whole text becomes the single sense 1. An entry with neither text nor
    // markers gets no sense.
    children.push_back(dsl_block_sim(":", {}, std::move(pre_sense), Taxis::numbered(1)));
  }
  append_blocks(children, std::move(sub_entries));
  return dsl_block_sim("!", {text_inline(forms->display)}, std::move(children),
                       homograph ? Taxis::numbered(*homograph) : Taxis::none());
}

}  // namespace nilvo::gemsu
