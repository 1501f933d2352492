// TEI dictionaries (TEI Lex-0 style) into brudenswak: entries and related
// entries with their forms, pronunciations, grammar, etymology and numbered
// senses; the dictionary phrase readers with citations, translation
// equivalents and usage labels.

#include "gemsu/src/endo/endo.hpp"
#include "gemsu/src/endo/tei_unit.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <charconv>
#include <unordered_map>
#include <unordered_set>

namespace nilvo::gemsu {

namespace {

// The element's text (collapsed, not trimmed) when it has content; nothing
// for a self-closing tag.
Result<ElementText> dictionary_element_text(const XmlEventList& events, std::size_t i) {
  // A self-closing tag has no end tag for element_text to find, so it is answered here with empty
  // text and the next index.
  if (events[i].self_closing) return ElementText{{}, i + 1};
  return element_text(events, i + 1, events[i].name);
}

// Looks only at a last node that is plain text; any other last node counts as not ending in a
// space, whatever it holds.
bool ends_in_space(const InlineList& inlines) {
  const auto* text = inlines.empty() ? nullptr : std::get_if<GemsuInline::Text>(&inlines.back().node);
  return text != nullptr && !text->text.empty() && trim_white_space_end(text->text).size() != text->text.size();
}

bool starts_with_space(const InlineList& inlines) {
  const auto* text = inlines.empty() ? nullptr : std::get_if<GemsuInline::Text>(&inlines.front().node);
  return text != nullptr && !text->text.empty() && trim_white_space_start(text->text).size() != text->text.size();
}

// Adds one line to an entry's children: a paragraph whose single inline is a sim holding the text.
void dictionary_line(BlockList& children, std::string_view symbol, std::string text,
                     std::vector<std::string> genos = {}) {
  InlineList inlines;
  inlines.push_back(text_inline(std::move(text)));
  children.push_back(paragraph_with_line_sim(symbol, std::move(inlines), std::move(genos)));
}

}  // namespace

// ---------------------------------------------------------------- small builders

GemsuBlock paragraph_with_line_sim(std::string_view symbol, InlineList children, std::vector<std::string> genos) {
  // The symbol is cut to its first two bytes here, while inline_sim_with_genos keeps it whole.
  GemsuInline::Simmere sim{std::string(symbol.substr(0, 2)), std::move(children), true,
                           Episim{std::nullopt, std::move(genos)}, 1};
  return GemsuBlock{GemsuBlock::Paragraph{{GemsuInline{std::move(sim)}}}};
}

GemsuInline inline_sim_with_genos(std::string_view symbol, InlineList children, std::vector<std::string> genos) {
  return GemsuInline{
      GemsuInline::Simmere{std::string(symbol), std::move(children), true, Episim{std::nullopt, std::move(genos)}, 1}};
}

std::vector<std::string> genos_list_of(std::string_view text) { return {std::string(text)}; }

std::string owned_text(std::string_view bytes) { return std::string(bytes); }

// Reads an `n` attribute as a number: "3", "+3" and "003" all give 3. Empty text, "-1" and "3a"
// give none, and so does a number too large for 64 bits, which from_chars reports as an error.
std::optional<std::uint64_t> tei_taxis_number(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  std::string_view digits = *value;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

// Maps the several spellings of a usage type to one short genos. For an unknown type the caller
// keeps the label and gives it no genos.
std::optional<std::string> usage_type_genos(std::string_view type) {
  if (one_of(type, {"dom", "domain", "hint"})) return "dom";
  if (one_of(type, {"reg", "register", "style", "plev"})) return "reg";
  if (one_of(type, {"geo", "geographic"})) return "geo";
  if (one_of(type, {"time", "temporal"})) return "time";
  if (one_of(type, {"lang", "language"})) return "lang";
  return std::nullopt;
}

// ---------------------------------------------------------------- dictionary phrases

Result<TeiInlineRun> dictionary_phrase_content(const XmlEventList& events, std::size_t end, std::size_t start,
                                               std::string_view name) {
  // Phrases recurse: this function calls dictionary_phrase_node, which calls
  // import_dictionary_phrase, which comes back here. Each round asks tei_depth first and passes
  // its error up.
  auto guard = tei_depth();
  if (!guard) return std::unexpected(std::move(guard.error()));
  TeiInlineRun out;
  for (std::size_t i = start; i < end;) {
    // A nested element of the same name is consumed whole by the node reader, so the first end tag
    // of that name seen at this level is the one that belongs to this content.
    if (events[i].closes(name)) {
      trim_inline_edges(out.inlines);
      out.next = i + 1;
      return out;
    }
    // White space between two phrase elements stays one space (the ends are
    // trimmed below); the node reader alone gives nothing for it.
    if (events[i].is_text() && blank(events[i].text) && !out.inlines.empty()) {
      out.inlines.push_back(text_inline(" "));
      ++i;
      continue;
    }
    auto node = dictionary_phrase_node(events, end, i);
    if (!node) return node;
    append_inlines(out.inlines, std::move(node->inlines));
    append_blocks(out.lifted, std::move(node->lifted));
    i = node->next;
  }
  // The range ran out before the end tag, so what was gathered is discarded and the error
  // returned.
  return tei_unterminated(name);
}

Result<TeiInlineRun> dictionary_phrase_node(const XmlEventList& events, std::size_t end, std::size_t i) {
  TeiInlineRun out;
  // Set before anything is read, so a text, a stray end tag or another event that gives nothing
  // still moves the caller forward by one.
  out.next = i + 1;
  // Past the end there is no item to read: an empty run.
  if (i >= end || i >= events.size()) return out;
  const XmlEvent e = events[i];
  if (e.is_open()) return import_dictionary_phrase(events, end, i);
  if (e.is_text()) {
    std::string text = collapse_whitespace(unescape_xml_entities(e.text));
    if (!blank(text)) out.inlines.push_back(text_inline(std::move(text)));
  }
  return out;
}

namespace {

// The genos of a cross-reference's type, or none.
std::optional<std::string_view> dictionary_xr_genos(std::optional<std::string_view> type) {
  if (!type) return std::nullopt;
  if (one_of(*type, {"cf", "comparison"})) return "cf";
  if (one_of(*type, {"syn", "synonymy"})) return "syn";
  if (one_of(*type, {"ant", "antonymy"})) return "ant";
  if (one_of(*type, {"see", "seeAlso", "related"})) return "see";
  return std::nullopt;
}

// An `xr` from after its start tag, flat: each `ref` its words (when it has
// any) and then its ">" target, each `lbl` and the text between them as their
// text; other elements passed over.
Result<TeiInlineRun> dictionary_cross_reference(const XmlEventList& events, std::size_t end, std::size_t start,
                                                std::optional<std::string_view> genos) {
  TeiInlineRun out;
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.closes("xr")) {
      out.next = i + 1;
      return out;
    }
    if (e.is_text()) {
      std::string between = collapse_whitespace(unescape_xml_entities(e.text));
      if (!blank(between)) out.inlines.push_back(text_inline(std::move(between)));
      ++i;
      continue;
    }
    // Only the tag is passed over. The scan is flat, so text inside another element, such as a
    // highlighted word, still comes through the text branch above.
    if (!e.opens("ref") && !e.opens("lbl")) {
      ++i;
      continue;
    }
    // A self-closing ref or lbl has no text (a ref keeps its target).
    auto text = e.self_closing ? Result<ElementText>(ElementText{{}, i + 1}) : element_text(events, i + 1, e.name);
    if (!text) return std::unexpected(std::move(text.error()));
    if (e.name == "lbl") {
      // The added space separates the label from the reference that usually follows it.
      if (!text->text.empty()) out.inlines.push_back(text_inline(text->text + " "));
    } else {
      std::string value = std::move(text->text);
      // With target "#bank" and the words "Bank", the result is the text "Bank" and then a ">"
      // node to "bank". If the words equal the target they are not repeated. Without a target
      // attribute the words themselves become the target.
      if (const auto target = attr_value(e.attrs, "target")) {
        std::string_view t = *target;
        while (t.starts_with('#')) t.remove_prefix(1);
        if (!value.empty() && value != t) out.inlines.push_back(text_inline(std::move(value)));
        value = std::string(t);
      }
      // A target that is empty once its "#" is removed leaves no node, only the words.
      if (!value.empty()) {
        GemsuInline::Monosim ref{">", std::move(value), {}};
        if (genos) ref.episim.genoses.emplace_back(*genos);
        out.inlines.push_back(GemsuInline{std::move(ref)});
      }
    }
    i = text->next;
  }
  return tei_unterminated("xr");
}

}  // namespace

// Expects `i` at a start tag and returns the index after that element. An element without a case
// of its own adds no wrapper: its content is returned as it stands.
Result<TeiInlineRun> import_dictionary_phrase(const XmlEventList& events, std::size_t end, std::size_t i) {
  const XmlEvent e = events[i];
  // An empty element has no content to read and no end tag to look for.
  if (e.self_closing) return TeiInlineRun{{}, {}, i + 1};
  // A citation without a type is read as an example, so its quotes become "~" and not
  // translations.
  if (e.name == "cit") return import_tei_cit(events, end, i + 1, attr_value(e.attrs, "type").value_or("example"));
  if (e.name == "xr") return dictionary_cross_reference(events, end, i + 1, dictionary_xr_genos(attr_value(e.attrs, "type")));
  // Grammar words are taken as flat text, so markup inside them is not kept.
  if (one_of(e.name, {"pos", "gen", "tns", "gram", "mood", "number"})) {
    auto text = element_text(events, i + 1, e.name);
    if (!text) return std::unexpected(std::move(text.error()));
    TeiInlineRun out;
    out.next = text->next;
    out.inlines.push_back(inline_sim_with_genos("&", {text_inline(std::move(text->text))}, {}));
    return out;
  }
  auto content = dictionary_phrase_content(events, end, i + 1, e.name);
  if (!content) return content;
  if (e.name == "usg") {
    std::vector<std::string> genos;
    // The label is written in either case; only a type that usage_type_genos knows adds a genos to
    // it.
    if (const auto type = attr_value(e.attrs, "type"))
      if (auto mapped = usage_type_genos(*type)) genos = genos_list_of(*mapped);
    // The content moves into the new sim and the one-node list then takes its place. Lifted blocks
    // stay in `content` and are returned with it.
    InlineList label;
    label.push_back(inline_sim_with_genos("[", std::move(content->inlines), std::move(genos)));
    content->inlines = std::move(label);
  } else if (e.name == "quote" || e.name == "mentioned") {
    InlineList citation;
    citation.push_back(inline_sim_with_genos("~", std::move(content->inlines), {}));
    content->inlines = std::move(citation);
  }
  return content;
}

Result<TeiInlineRun> import_tei_cit(const XmlEventList& events, std::size_t end, std::size_t start,
                                    std::string_view type) {
  // A flat scan to the end tag. Only quotes, authors and `bibl` sources give output; other tags
  // and loose text are stepped over, so a quote inside some other wrapper is still found.
  auto guard = tei_depth();
  if (!guard) return std::unexpected(std::move(guard.error()));
  const bool translation = type == "translation" || type == "translationEquivalent";
  TeiInlineRun out;
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.closes("cit")) {
      out.next = i + 1;
      return out;
    }
    if (e.opens("quote") && !e.self_closing) {
      // The language matters only for a translation: type "translation" with a quote in "de" gives
      // a "=>" sim with genos "de". An example's quote is "~" without a genos, even when it names
      // a language.
      auto language = attr_value(e.attrs, "xml:lang");
      if (!language) language = attr_value(e.attrs, "lang");
      auto quotation = dictionary_phrase_content(events, end, i + 1, "quote");
      if (!quotation) return quotation;
      std::vector<std::string> genos;
      if (translation && language) genos.emplace_back(*language);
      out.inlines.push_back(inline_sim_with_genos(translation ? "=>" : "~", std::move(quotation->inlines),
                                                  std::move(genos)));
      i = quotation->next;
    } else if ((e.opens("author") || e.opens("bibl")) && !e.self_closing) {
      auto source = element_text(events, i + 1, e.name);
      if (!source) return std::unexpected(std::move(source.error()));
      // An empty source is left out together with the space before it. An author and a `bibl` both
      // get the genos "author".
      if (!source->text.empty()) {
        out.inlines.push_back(text_inline(" "));
        out.inlines.push_back(inline_sim_with_genos(",", {text_inline(std::move(source->text))}, {"author"}));
      }
      i = source->next;
    } else {
      ++i;
    }
  }
  return tei_unterminated("cit");
}

// ---------------------------------------------------------------- entries, senses, forms

Result<BlockRead> import_tei_entry(const XmlEventList& events, std::size_t end, std::size_t start,
                                   std::string_view name, std::optional<std::uint64_t> taxis) {
  // Reads an entry, or a related entry through recursion with the name "re", from just after its
  // start tag. Forms write the headword and their lines into the locals below; the block is put
  // together only when the end tag is reached.
  auto guard = tei_depth();
  if (!guard) return std::unexpected(std::move(guard.error()));
  std::string headword;
  BlockList children;
  // Numbers the entry's direct senses from 1 in reading order; their own `n` is not used. Senses
  // inside a wrapper element carry on the same count, and a self-closing sense takes no number.
  std::uint64_t senses = 0;
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.closes(name)) {
      GemsuBlock::Simmere entry;
      entry.symbol = "!";
      entry.form_code = 0;
      // The lemma gets its text node even when no form gave a headword; the node is then empty.
      entry.lemma.push_back(text_inline(std::move(headword)));
      entry.grammata = std::move(children);
      if (taxis) entry.taxis = Taxis::numbered(*taxis);
      return BlockRead{GemsuBlock{std::move(entry)}, {}, i + 1};
    }
    // Text standing directly in an entry is not kept. The listed elements need an end tag when
    // read, so a self-closing one would otherwise consume what follows and fail as unterminated. A
    // self-closing `usg`, `xr` or `note` may go on, since import_dictionary_phrase handles it.
    if (!e.is_open() || (e.self_closing && one_of(e.name, {"re", "form", "sense", "etym", "gramGrp"}))) {
      ++i;
      continue;
    }
    if (e.name == "re") {
      // Unlike a sense, a related entry takes its number from its `n` attribute and has none when
      // that is absent or not a number.
      auto related = import_tei_entry(events, end, i + 1, "re", tei_taxis_number(attr_value(e.attrs, "n")));
      if (!related) return related;
      children.push_back(std::move(related->block));
      i = related->next;
    } else if (e.name == "form") {
      // A form without a type counts as the lemma, so its first spelling can become the headword.
      auto next = import_tei_form(events, end, i + 1, attr_value(e.attrs, "type").value_or("lemma"), headword,
                                  children);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    } else if (e.name == "sense") {
      auto sense = import_tei_sense(events, end, i + 1, ++senses);
      if (!sense) return sense;
      children.push_back(std::move(sense->block));
      i = sense->next;
    } else if (e.name == "gramGrp") {
      auto text = element_text(events, i + 1, "gramGrp");
      if (!text) return std::unexpected(std::move(text.error()));
      if (!text->text.empty()) dictionary_line(children, "=&", std::move(text->text));
      i = text->next;
    } else if (e.name == "etym") {
      auto etymology = dictionary_phrase_content(events, end, i + 1, "etym");
      if (!etymology) return std::unexpected(std::move(etymology.error()));
      if (!etymology->inlines.empty())
        children.push_back(paragraph_with_line_sim("=<", std::move(etymology->inlines), {}));
      i = etymology->next;
    } else if (one_of(e.name, {"usg", "xr", "note"})) {
      // Passes `i` and not `i + 1`, because the phrase reader looks at the start tag itself.
      auto phrase = import_dictionary_phrase(events, end, i);
      if (!phrase) return std::unexpected(std::move(phrase.error()));
      if (!phrase->inlines.empty()) children.push_back(tei_paragraph(std::move(phrase->inlines)));
      i = phrase->next;
    } else {
      ++i;  // a wrapper: its known children are read as the entry's own
    }
  }
  return tei_unterminated(name);
}

Result<BlockRead> import_tei_sense(const XmlEventList& events, std::size_t end, std::size_t start,
                                   std::uint64_t taxis) {
  auto guard = tei_depth();
  if (!guard) return std::unexpected(std::move(guard.error()));
  BlockList children;
  // Running text of the sense, gathered from definitions, labels, citations and loose text until
  // flush makes it one paragraph.
  InlineList pending;
  std::uint64_t senses = 0;
  // Trimming comes first, so text of nothing but white space makes no paragraph. The clear puts
  // the moved-from list back into a known empty state for the text that follows.
  auto flush = [&] {
    trim_inline_edges(pending);
    if (!pending.empty()) children.push_back(tei_paragraph(std::move(pending)));
    pending.clear();
  };
  // Parts join with one space, none where white space already stands.
  auto join = [&](InlineList inlines, bool always) {
    // The node reader gives nothing for blank text between elements, so the separating space is
    // supplied here: a usage label followed by a definition gets one space between them. With
    // `always`, used for definitions, it is added even when the new part is empty; flush trims it
    // if it ends up last.
    if (!pending.empty() && (always || !inlines.empty()) && !ends_in_space(pending) && !starts_with_space(inlines))
      pending.push_back(text_inline(" "));
    append_inlines(pending, std::move(inlines));
  };
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.closes("sense")) {
      flush();
      GemsuBlock::Simmere sense;
      sense.symbol = ":";
      sense.form_code = 0;
      sense.grammata = std::move(children);
      sense.taxis = Taxis::numbered(taxis);
      return BlockRead{GemsuBlock{std::move(sense)}, {}, i + 1};
    }
    // End tags of other elements are stepped over. A self-closing `def` or `sense` has no end tag
    // to read up to, and such a sense is not counted.
    if (e.is_close() || (e.self_closing && (e.name == "def" || e.name == "sense"))) {
      ++i;
    } else if (e.opens("def")) {
      auto definition = dictionary_phrase_content(events, end, i + 1, "def");
      if (!definition) return std::unexpected(std::move(definition.error()));
      join(std::move(definition->inlines), true);
      i = definition->next;
    } else if (e.opens("sense")) {
      // Text gathered so far must become a paragraph before the subsense is added, or it would end
      // up after it. Text after the subsense starts a new paragraph.
      flush();
      // Each level has its own counter, so the subsenses of sense 2 start again at 1.
      auto sense = import_tei_sense(events, end, i + 1, ++senses);
      if (!sense) return sense;
      children.push_back(std::move(sense->block));
      i = sense->next;
    } else {
      auto node = dictionary_phrase_node(events, end, i);
      if (!node) return std::unexpected(std::move(node.error()));
      join(std::move(node->inlines), false);
      i = node->next;
    }
  }
  return tei_unterminated("sense");
}

Result<std::size_t> import_tei_form(const XmlEventList& events, std::size_t end, std::size_t start,
                                    std::string_view type, std::string& headword, BlockList& children) {
  // Returns the index after the form's end tag. The results go through the references: the
  // headword to the entry, other spellings and pronunciations as lines to its children.
  auto guard = tei_depth();
  if (!guard) return std::unexpected(std::move(guard.error()));
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.closes("form")) return i + 1;
    if (!e.is_open()) {
      ++i;
      continue;
    }
    if (e.name == "form") {
      if (e.self_closing) {
        ++i;
        continue;
      }
      // A nested form without its own type takes the outer one, so a spelling in an untyped form
      // inside an "inflected" form still becomes a "=*" line.
      auto next = import_tei_form(events, end, i + 1, attr_value(e.attrs, "type").value_or(type), headword, children);
      if (!next) return next;
      i = *next;
    } else if (one_of(e.name, {"orth", "pron", "hyph", "syll"})) {
      auto text = dictionary_element_text(events, i);
      if (!text) return std::unexpected(std::move(text.error()));
      // Only the first non-empty spelling of a lemma form becomes the headword. With "colour" and
      // then "color", the headword is "colour" and "color" becomes a "=~" line. An empty spelling
      // leaves the place open for the next one.
      if (e.name == "orth" && type == "lemma" && headword.empty()) {
        headword = std::move(text->text);
      } else if (!text->text.empty()) {
        if (e.name == "orth") {
          dictionary_line(children, type == "inflected" ? "=*" : "=~", std::move(text->text));
        } else if (e.name == "pron") {
          // An absent notation compares unequal, so every pronunciation not marked "respell" is
          // labelled "ipa".
          const bool respell = attr_value(e.attrs, "notation") == "respell";
          dictionary_line(children, "=%", std::move(text->text), {respell ? "respell" : "ipa"});
        } else {
          dictionary_line(children, "=-", std::move(text->text));
        }
      }
      i = text->next;
    } else {
      // Only the tag is skipped, so spellings inside another wrapper are still read as this form's
      // own.
      ++i;
    }
  }
  return tei_unterminated("form");
}

// ---------------------------------------------------------------- the dictionary document

namespace {

// The texts standing directly in an entry's lemma.
std::string dictionary_headword(const GemsuBlock::Simmere& entry) {
  std::string out;
  for (const GemsuInline& node : entry.lemma)
    if (const auto* text = std::get_if<GemsuInline::Text>(&node.node)) out += text->text;
  return out;
}

// Gives null for a block that is not an entry, such as a heading or paragraph, so callers can pass
// over it.
GemsuBlock::Simmere* dictionary_entry(GemsuBlock& block) {
  auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node);
  return sim != nullptr && sim->symbol == "!" ? sim : nullptr;
}

// Entries without a taxis whose headword more than one entry has get 1, 2, 3 …,
// passing over the numbers the source gives that headword's other entries.
void number_dictionary_homographs(BlockList& blocks) {
  std::unordered_map<std::string, std::uint64_t> counts;
  std::unordered_map<std::string, std::unordered_set<std::uint64_t>> written;
  // These pointers go into `blocks`, so nothing may be added to or removed from it while they are
  // in use. Related entries sit inside their parent's children and are not collected.
  std::vector<std::pair<GemsuBlock::Simmere*, std::string>> entries;
  for (GemsuBlock& block : blocks)
    if (GemsuBlock::Simmere* entry = dictionary_entry(block)) {
      std::string headword = dictionary_headword(*entry);
      ++counts[headword];
      if (entry->taxis.state() == Taxis::State::Numbered) written[headword].insert(entry->taxis.number());
      entries.emplace_back(entry, std::move(headword));
    }
  // The keys are views of the strings held in `entries`, which must stay unchanged from here on.
  std::unordered_map<std::string_view, std::uint64_t> given;
  for (auto& [entry, headword] : entries) {
    // Needs the complete counts and source numbers, hence the separate first pass: a number
    // written on a later entry must already block an earlier one.
    if (!entry->taxis.is_none() || counts[headword] < 2) continue;
    std::uint64_t& last = given[headword];
    const auto& taken = written[headword];
    // With three entries "bank", the second numbered 2 by the source, the first gets 1; the third
    // tries 2, finds it taken and gets 3.
    do ++last;
    while (taken.contains(last));
    entry->taxis = Taxis::numbered(last);
  }
}

// The anchor of an entry: its headword's letter-digit slug, case kept, and
// "-" with the taxis when it has one.
std::string dictionary_anchor(const GemsuBlock::Simmere& entry) {
  std::string anchor = *letter_digit_slug(dictionary_headword(entry));
  if (entry.taxis.state() == Taxis::State::Numbered) anchor += "-" + std::to_string(entry.taxis.number());
  return anchor;
}

Result<void> dictionary_rewrite_inlines(InlineList& inlines, const std::unordered_map<std::string, std::string>& anchors) {
  auto guard = tei_depth();
  if (!guard) return std::unexpected(std::move(guard.error()));
  for (GemsuInline& node : inlines) {
    // Starts as success, so node kinds with nothing inside to visit pass the check at the end of
    // the loop.
    Result<void> inner;
    if (auto* mono = std::get_if<GemsuInline::Monosim>(&node.node)) {
      if (mono->symbol != ">") continue;
      // Each reference is looked up once and an unknown target stays as it is. The new anchor is
      // not looked up again, even if it equals some other identifier.
      if (const auto found = anchors.find(mono->param); found != anchors.end()) mono->param = found->second;
    } else if (auto* sim = std::get_if<GemsuInline::Simmere>(&node.node)) {
      inner = dictionary_rewrite_inlines(sim->grammata, anchors);
    } else if (auto* diaphane = std::get_if<GemsuInline::Diaphane>(&node.node)) {
      inner = dictionary_rewrite_inlines(diaphane->inlines, anchors);
    }
    if (!inner) return inner;
  }
  return {};
}

}  // namespace

// Walks every place where these blocks hold inlines or further blocks, a sim's lemma and hypograph
// included, so references inside senses and related entries are reached too.
Result<void> rewrite_entry_references(BlockList& blocks, const std::unordered_map<std::string, std::string>& anchors) {
  auto guard = tei_depth();
  if (!guard) return std::unexpected(std::move(guard.error()));
  for (GemsuBlock& block : blocks) {
    Result<void> done;
    if (auto* p = std::get_if<GemsuBlock::Paragraph>(&block.node)) {
      done = dictionary_rewrite_inlines(p->inlines, anchors);
    } else if (auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) {
      done = dictionary_rewrite_inlines(sim->lemma, anchors);
      // Each step runs only if the one before succeeded; otherwise its result would overwrite the
      // earlier error.
      if (done) done = rewrite_entry_references(sim->grammata, anchors);
      if (done) done = dictionary_rewrite_inlines(sim->hypograph, anchors);
    } else if (auto* diaphane = std::get_if<GemsuBlock::Diaphane>(&block.node)) {
      done = rewrite_entry_references(diaphane->blocks, anchors);
    } else if (auto* englossis = std::get_if<GemsuBlock::Englossis>(&block.node)) {
      done = rewrite_entry_references(englossis->blocks, anchors);
    }
    if (!done) return done;
  }
  return {};
}

Result<GemsuDocument> import_tei_dictionary_document(const XmlEventList& events) {
  const std::size_t end = events.size();
  TeiImportContext context;
  BlockList blocks;
  // Holds positions in `blocks` rather than pointers, since the vector can move its elements while
  // it grows. Only entries met by this loop are recorded, not related entries inside them.
  std::vector<std::pair<std::size_t, std::string_view>> identified;
  for (std::size_t i = 0; i < end;) {
    const XmlEvent e = events[i];
    if (e.is_text()) {
      std::string_view t = e.text;
      while (t.starts_with("\xEF\xBB\xBF")) t.remove_prefix(3);
      // Text of only byte order marks and white space counts as blank here and gives no paragraph.
      if (!blank(t)) {
        std::string text = collapse_whitespace(unescape_xml_entities(e.text));
        // Tested again because unescaping can turn text that was not blank into white space.
        if (!blank(text)) blocks.push_back(tei_paragraph({text_inline(std::move(text))}));
      }
      ++i;
      continue;
    }
    // Passing over just the tag of a body or division lets this same loop read its children, so
    // nesting of such containers leaves no trace in the result.
    if (e.is_close() || e.self_closing || !one_of(e.name, {"p", "head", "entry", "teiHeader", "front", "back", "standOff"})) {
      ++i;  // transparent, or nothing to read
      continue;
    }
    // A Result, so that the branches returning an index or an error share the one check below.
    Result<std::size_t> next = i + 1;
    if (e.name == "p" || e.name == "head") {
      auto run = import_tei_inlines(events, end, i + 1, e.name, context);
      if (!run) return std::unexpected(std::move(run.error()));
      // A heading is written even when empty, a paragraph only when it has content. Blocks lifted
      // out of either follow directly after it.
      if (e.name == "head") {
        GemsuBlock heading = tei_sim_block("#", {});
        std::get<GemsuBlock::Simmere>(heading.node).lemma = std::move(run->inlines);
        blocks.push_back(std::move(heading));
      } else if (!run->inlines.empty()) {
        blocks.push_back(tei_paragraph(std::move(run->inlines)));
      }
      append_blocks(blocks, std::move(run->lifted));
      next = run->next;
    } else if (e.name == "entry") {
      auto entry = import_tei_entry(events, end, i + 1, "entry", tei_taxis_number(attr_value(e.attrs, "n")));
      if (!entry) return std::unexpected(std::move(entry.error()));
      std::optional<std::string_view> id = attr_value(e.attrs, "xml:id");
      if (!id) id = attr_value(e.attrs, "id");
      // Taken before the push, so the size is the index this entry is about to get.
      if (id) identified.emplace_back(blocks.size(), *id);
      blocks.push_back(std::move(entry->block));
      next = entry->next;
    } else if (e.name == "teiHeader") {
      next = import_tei_header(events, end, i + 1, blocks, context);
    } else {
      // Front matter, back matter and `standOff` are skipped whole, with any entries inside them.
      next = find_matching_end(events, i + 1, e.name);
    }
    if (!next) return std::unexpected(std::move(next.error()));
    i = *next;
  }
  // Must come before the anchors are built, because an anchor includes the taxis given here.
  number_dictionary_homographs(blocks);
  std::unordered_map<std::string, std::string> anchors;
  for (const auto& [at, id] : identified) {
    const auto* entry = std::get_if<GemsuBlock::Simmere>(&blocks[at].node);
    if (entry == nullptr) continue;
    std::string anchor = dictionary_anchor(*entry);
    // If two entries share an identifier, the last one wins. An entry with an empty anchor is not
    // recorded, so references to it keep the source identifier.
    if (!anchor.empty()) anchors.insert_or_assign(std::string(id), std::move(anchor));
  }
  // Runs after all blocks are read, so a reference to a later entry resolves too. If the entry
  // with id "e12" has the anchor "bank-2", a reference to "#e12", stored as "e12", becomes
  // "bank-2".
  if (!anchors.empty())
    if (auto done = rewrite_entry_references(blocks, anchors); !done) return std::unexpected(std::move(done.error()));
  return GemsuDocument{"brudenswak", std::move(blocks), std::nullopt};
}

}  // namespace nilvo::gemsu
