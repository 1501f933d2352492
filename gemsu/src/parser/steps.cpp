// The small conversions importers and the canonicaliser share.

#include "gemsu/src/parser/parser.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

// Builds a ":" block with the label as its lemma and the value as a single paragraph in its body.
// An empty value is not filtered here; the field_blocks overloads do that before calling.
GemsuBlock field_block(std::string label, std::string value) {
  GemsuBlock::Simmere field;
  field.symbol = ":";
  field.matches_brackets = true;
  field.lemma.push_back(GemsuInline{GemsuInline::Text{std::move(label)}});
  field.grammata.push_back(GemsuBlock{GemsuBlock::Paragraph{{GemsuInline{GemsuInline::Text{std::move(value)}}}}});
  return GemsuBlock{std::move(field)};
}

// The key becomes the lemma, the genus a genos on the episim, and the fields become the body as
// given, in their order.
GemsuBlock bibliography_entry_block(std::string key, std::string genus, BlockList fields) {
  GemsuBlock::Simmere entry;
  entry.symbol = "&";
  entry.matches_brackets = true;
  entry.lemma.push_back(GemsuInline{GemsuInline::Text{std::move(key)}});
  entry.grammata = std::move(fields);
  entry.episim.genoses.push_back(std::move(genus));
  return GemsuBlock{std::move(entry)};
}

// Joins the words with "-" after dropping leading "#" signs: "## New York" gives "New-York". Case
// and punctuation stay as they are, and a text of nothing but "#" gives an empty slug.
std::string slug_from_text(std::string_view text) {
  std::string_view t = trim_white_space(text);
  while (t.starts_with('#')) t.remove_prefix(1);
  std::string out;
  for (std::string_view word : white_space_words(t)) {
    if (!out.empty()) out += '-';
    out += word;
  }
  return out;
}

// Keeps letters and digits and turns what lies between them into separators. With "_" as separator
// and lower case on, "--Foo, Bar!" becomes "foo_bar".
std::optional<std::string> letter_digit_slug(std::string_view text, SlugRule rule) {
  const std::string_view t = trim_white_space(text);
  std::string out;
  bool gap = false;
  for (std::size_t at = 0; at < t.size();) {
    std::size_t length = 0;
    const char32_t c = decode_utf8_at(t, at, length);
    if (c != malformed_utf8 && is_query_alnum(c)) {
      // The separator is written when the next letter or digit arrives, not when the gap is seen.
      // A run of other characters thus gives one separator, and gaps at the start or end give
      // none.
      if (gap && !out.empty()) out += rule.separator;
      gap = false;
      if (!rule.lower_case) {
        out.append(t.substr(at, length));
      } else if (c < 0x80) {
        // ASCII letters are shifted by hand, "Q" being 81 - 65 + 97 = 113, "q"; other characters
        // go through the Unicode mapping below.
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      } else {
        out += to_utf8(lowercase_mapping(c));
      }
    } else {
      // Malformed bytes count as a gap, just like punctuation, and do not fail the conversion.
      gap = true;
    }
    // The loop moves on by the length decode_utf8_at reports, so it ends only if that is non-zero
    // for malformed input as well.
    at += length;
  }
  // The check sees the finished slug, which may be empty. With no check set, an empty slug is
  // returned as a value, not as nullopt.
  if (rule.valid != nullptr && !rule.valid(out)) return std::nullopt;
  return out;
}

// Splits at white space first and slugs the words singly, so "#a b" gives two inlines, for "a" and
// "b", and no "-" is ever put in.
InlineList collect_inlines(std::string_view text) {
  InlineList out;
  for (std::string_view word : white_space_words(text)) out.push_back(make_monosim("?%", slug_from_text(word)));
  return out;
}

InlineList cite_monosims(std::span<const std::string> keys) {
  InlineList out;
  for (const std::string& key : keys) out.push_back(make_monosim(">[", key));
  return out;
}

// cite_all settles the matter before the keys are looked at; otherwise a target found among the
// keys becomes a citation ">[" and another a plain reference ">". The std::less<> comparator lets
// the set be searched with a string_view, without building a string.
GemsuInline cite_or_ref_monosim(bool cite_all, const std::set<std::string, std::less<>>& keys, std::string_view target) {
  const bool cite = cite_all || (!keys.empty() && keys.contains(target));
  return make_monosim(cite ? ">[" : ">", target);
}

InlineList ref_monosims(std::span<const std::string> targets, bool cite_all,
                        const std::set<std::string, std::less<>>& keys) {
  InlineList out;
  for (const std::string& target : targets) out.push_back(cite_or_ref_monosim(cite_all, keys, target));
  return out;
}

// The result is a list of exactly one inline, even when inlines is empty, so it can be used where
// a converted list is expected.
InlineList dsl_wrap_endo(std::string_view symbol, InlineList inlines, std::vector<std::string> genoses) {
  InlineList out;
  out.push_back(GemsuInline{GemsuInline::Simmere{std::string(symbol), std::move(inlines), true,
                                                 Episim{std::nullopt, std::move(genoses)}}});
  return out;
}

// For pairs whose label may be missing. Given (a, 1), (none, 2) and (b, empty), just the first
// yields a block; a label that is present but empty does not drop its pair.
BlockList field_blocks(std::span<const std::pair<std::optional<std::string>, std::string>> pairs) {
  BlockList out;
  for (const auto& [label, value] : pairs)
    if (label && !value.empty()) out.push_back(field_block(*label, value));
  return out;
}

// The counterpart for pairs whose value may be missing; an absent value and an empty one are both
// skipped.
BlockList field_blocks(std::span<const std::pair<std::string, std::optional<std::string>>> pairs) {
  BlockList out;
  for (const auto& [label, value] : pairs)
    if (value && !value->empty()) out.push_back(field_block(label, *value));
  return out;
}

GemsuBlock wrap_line_in_sim(const Sim& sim, InlineList line) {
  GemsuBlock::Simmere simmere;
  simmere.symbol = sim.symbol;
  simmere.matches_brackets = sim.matches_brackets;
  simmere.form_code = sim.form_code;
  // An empty line gets no paragraph, so the block is still made but its body stays empty.
  if (!line.empty()) simmere.grammata.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(line)}});
  return GemsuBlock{std::move(simmere)};
}

// Gives one block per line in the same order, empty lines included. Where blank lines should leave
// no block, prune_blank_lines has to run first.
BlockList wrap_lines(const Sim& sim, std::vector<InlineList> lines) {
  BlockList out;
  out.reserve(lines.size());
  for (InlineList& line : lines) out.push_back(wrap_line_in_sim(sim, std::move(line)));
  return out;
}

// A line is blank when it has no inlines or holds nothing but white-space text. One inline of
// another kind keeps the line, whatever that inline contains.
void prune_blank_lines(std::vector<InlineList>& lines) {
  std::erase_if(lines, [](const InlineList& line) {
    for (const GemsuInline& inline_node : line) {
      const auto* text = std::get_if<GemsuInline::Text>(&inline_node.node);
      if (text == nullptr || !trim_white_space(text->text).empty()) return false;
    }
    return true;
  });
}

// Takes off a single quote level: "> > a" becomes "> a". The views returned point into the
// caller's text, which must outlive them.
std::vector<std::string_view> strip_quote_marker(std::span<const std::string_view> lines) {
  std::vector<std::string_view> out;
  out.reserve(lines.size());
  for (std::string_view line : lines) {
    // The longer marker is tested first; otherwise "> a" would keep its space and come out as "
    // a".
    if (line.starts_with("> ")) {
      line.remove_prefix(2);
    } else if (line.starts_with('>')) {
      line.remove_prefix(1);
    }
    out.push_back(line);
  }
  return out;
}

// Returns one definition per call and leaves cursor after the last line read, so calling again
// with the same cursor carries on. An empty result means the lines are used up, not that a line
// was skipped.
std::optional<GemsuBlock> dsl_definition_block(std::span<const std::string_view> lines, std::size_t& cursor,
                                               const DslConversion& conversion) {
  while (cursor < lines.size()) {
    // The cursor moves before the line is judged, so a line that converts to nothing is passed
    // over for good. If the second of three lines does so, successful calls leave the cursor at 1
    // and then 3.
    std::optional<InlineList> inlines = conversion.convert_line(lines[cursor++]);
    if (!inlines || inlines->empty()) continue;
    GemsuBlock::Simmere definition;
    definition.symbol = ";";
    definition.matches_brackets = false;
    definition.form_code = 0;
    definition.grammata.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(*inlines)}});
    return GemsuBlock{std::move(definition)};
  }
  return std::nullopt;
}

// Uses the same cursor scheme as dsl_definition_block, one card per call. A card without headwords
// is skipped together with its definitions.
std::optional<GemsuBlock> dsl_card_block(std::span<const DslCard> cards, std::size_t& cursor,
                                         const DslConversion& conversion) {
  while (cursor < cards.size()) {
    const DslCard& card = cards[cursor++];
    if (card.headwords.empty()) continue;
    GemsuBlock::Simmere item;
    item.symbol = "::";
    item.matches_brackets = false;
    item.form_code = 0;
    for (std::size_t i = 0; i < card.headwords.size(); ++i) {
      // Headwords share one lemma, parted by ", ": two of them, "a" and "b", read as "a, b".
      if (i > 0) item.lemma.push_back(GemsuInline{GemsuInline::Text{", "}});
      append_inlines(item.lemma, conversion.convert_markup(card.headwords[i]));
    }
    // A fresh line cursor for this card; the loop below drains its definition lines until
    // dsl_definition_block returns nothing. A card with no usable line still gives a block, with
    // an empty body.
    std::size_t line = 0;
    while (auto definition = dsl_definition_block(card.definition_lines, line, conversion))
      item.grammata.push_back(std::move(*definition));
    return GemsuBlock{std::move(item)};
  }
  return std::nullopt;
}

// Picks names such as "customXml/item1.xml" and leaves out "customXml/itemProps1.xml". The
// pointers refer to the caller's entries and hold only as long as those stay in place.
std::vector<const PackageEntry*> customxml_items(std::span<const PackageEntry> entries) {
  std::vector<const PackageEntry*> out;
  for (const PackageEntry& entry : entries) {
    const std::string_view name = entry.name;
    if (name.size() >= 10 && name.starts_with("customXml/") && name.ends_with(".xml") &&
        name.find("itemProps") == std::string_view::npos)
      out.push_back(&entry);
  }
  return out;
}

// Returns the next known style at or after cursor and moves cursor past it; unknown names on the
// way are skipped. The match is exact, so "title" is not "Title". The view points into the static
// table, not into names, and stays valid after names is gone.
std::optional<std::string_view> known_docx_style(std::span<const std::string> names, std::size_t& cursor) {
  static constexpr std::string_view known[] = {"Title",      "Quote",      "Author",       "Caption",
                                               "Subtitle",   "Abstract",   "BlockText",    "SourceCode",
                                               "Quotations", "ImageCaption", "TableCaption", "IntenseQuote"};
  while (cursor < names.size()) {
    const std::string& name = names[cursor++];
    for (std::string_view style : known)
      if (style.size() == name.size() && style == name) return style;
  }
  return std::nullopt;
}

// Gives the byte offset at which each run starts within its joined paragraph: runs "ab", "" and
// "cde" give 0, 2 and 2. Counting restarts at 0 for each paragraph, and a paragraph without runs
// keeps an empty entry, so indices match the input.
std::vector<std::vector<std::size_t>> run_offsets(std::span<const std::vector<std::string>> paragraphs) {
  std::vector<std::vector<std::size_t>> out;
  out.reserve(paragraphs.size());
  for (const std::vector<std::string>& runs : paragraphs) {
    std::vector<std::size_t>& offsets = out.emplace_back();
    std::size_t at = 0;
    for (const std::string& run : runs) {
      offsets.push_back(at);
      at += run.size();
    }
  }
  return out;
}

}  // namespace nilvo::gemsu
