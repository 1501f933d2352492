/*
 * Cleans raw text and files it into a text model: metadata entries, tags, identifiers, table
 * headers and whole plain-text documents. Metadata values gather under their key, in the order
 * keys first arrive, while title, author, published date and tags also have fields of their own
 * beside the entries. The overloads that take a MetadataIndex replace the linear scans with
 * lookups and rely on that index staying in step with the metadata. Plain text becomes paragraph
 * events that build_text_model turns into a model. The functions that change a built model drop
 * its derived indexes before they write.
 */
#include "nilvo-text/src/model/model.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <functional>
#include <utility>

namespace nilvo {

// Collapsing looks at what text already ends with, so it also works across calls: "a " followed by
// a piece "\n b" gives "a b". White space at the very start is dropped, but one trailing space can
// remain for the caller to deal with.
void push_collapsed(std::string& text, std::string_view piece) {
  std::size_t at = 0;
  while (at < piece.size()) {
    // ASCII that is not white space goes over in runs; the rest one character at a time.
    std::size_t run = at;
    while (run < piece.size()) {
      const auto byte = static_cast<unsigned char>(piece[run]);
      if (byte >= 0x80 || byte == ' ' || (byte >= '\t' && byte <= '\r')) break;
      ++run;
    }
    if (run > at) {
      text.append(piece, at, run - at);
      at = run;
      continue;
    }
    const std::size_t from = at;
    const char32_t c = next_code_point(piece, at);
    if (is_white_space(c)) {
      if (!text.empty() && text.back() != ' ') text.push_back(' ');
    } else {
      text.append(piece.substr(from, at - from));
    }
  }
}

// Letter case is kept, and each run of other characters becomes one hyphen: "Foo (bar)!" gives
// "Foo-bar". Input with nothing usable gives an empty string.
std::string normalize_identifier_text(std::string_view text) {
  std::string out;
  bool separated = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t here = at;
    const char32_t c = next_code_point(text, at);
    if (is_query_alnum(c)) {
      out.append(text.substr(here, at - here));
      separated = false;
    } else if (c == '+' || c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
      separated = false;
    } else if (c == '-') {
      // A hyphen in the input is copied even at the start or after another one, so "a--b" stays as
      // it is; setting separated only stops a following space from adding one more.
      out.push_back('-');
      separated = true;
    } else if (!separated && !out.empty()) {
      out.push_back('-');
      separated = true;
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// The shape of the result depends on the count: one value comes back as plain text, any other
// number as a list. An absent key gives nullopt.
std::optional<Value> metadata_value(std::span<const std::pair<std::string, std::vector<std::string>>> entries,
                                    std::string_view key) {
  for (const auto& [name, values] : entries) {
    if (name != key) continue;
    if (values.size() == 1) return Value::text(values.front());
    List items;
    items.reserve(values.size());
    for (const std::string& value : values) items.push_back(Value::text(value));
    return list_value(std::move(items));
  }
  return std::nullopt;
}

namespace {

template <class Same>
void push_tag_unless_held(TextMetadata& metadata, std::string_view text, Same same) {
  // Normalizing comes before the comparison, so tags that differ only in what normalize_text_run
  // evens out count as the same. The first spelling held wins.
  std::string tag = normalize_text_run(text);
  if (tag.empty()) return;
  for (const std::string& held : metadata.tags)
    if (same(held, tag)) return;
  metadata.tags.push_back(std::move(tag));
}

}  // namespace

void push_metadata_tag(TextMetadata& metadata, std::string_view text) {
  push_tag_unless_held(metadata, text, [](std::string_view a, std::string_view b) { return ascii_fold_equal(a, b); });
}

void push_metadata_tag_exact(TextMetadata& metadata, std::string_view text) {
  push_tag_unless_held(metadata, text, std::equal_to<std::string_view>());
}

// Repeated values under one key are all kept; a caller that wants them unique must check first, as
// push_metadata_authors does.
void push_metadata_value(std::vector<std::pair<std::string, std::vector<std::string>>>& entries,
                         std::string_view key, std::string_view value) {
  std::string text = normalize_text_run(value);
  if (key.empty() || text.empty()) return;
  for (auto& [name, values] : entries) {
    if (name == key) {
      values.push_back(std::move(text));
      return;
    }
  }
  entries.emplace_back(std::string(key), std::vector<std::string>{std::move(text)});
}

// Splits on semicolons and skips empty or already held names: "A; B;;A" adds A and B, and A
// becomes the main author if none was set.
void push_metadata_authors(TextMetadata& metadata, std::string_view names) {
  auto held = [&](const std::string& name) {
    for (const auto& [key, values] : metadata.entries)
      if (key == "author") return std::find(values.begin(), values.end(), name) != values.end();
    return false;
  };
  std::string_view rest = names;
  while (true) {
    const std::size_t cut = rest.find(';');
    std::string name(trim_white_space(normalize_text_run(rest.substr(0, cut))));
    if (!name.empty() && !held(name)) {
      push_metadata_value(metadata.entries, "author", name);
      // The entry was built from a view of name, so the string is still intact here and can be
      // moved.
      if (!metadata.author) metadata.author = std::move(name);
    }
    if (cut == std::string_view::npos) return;
    rest.remove_prefix(cut + 1);
  }
}

// A given title replaces the earlier one, whereas the first author stays. Authors are not checked
// for duplicates here.
void push_metadata_title_and_authors(TextMetadata& metadata, std::optional<std::string> title,
                                     const std::vector<std::string>& authors, const std::optional<std::string>& date) {
  if (title) {
    push_metadata_value(metadata.entries, "title", *title);
    metadata.title = std::move(title);
  }
  for (const std::string& author : authors) {
    push_metadata_value(metadata.entries, "author", author);
    if (!metadata.author) metadata.author = author;
  }
  if (date) push_metadata_date(metadata, *date);
}

void push_metadata_value(TextMetadata& metadata, MetadataIndex& index, std::string_view key,
                         std::string_view value) {
  std::string text = normalize_text_run(value);
  if (key.empty() || text.empty()) return;
  auto& entries = metadata.entries;
  // The size is read before the entry is appended, so it is the new entry's position. Entries must
  // therefore not be reordered, removed or added without the index while it is in use.
  const auto [at, added] = index.entries.try_emplace(std::string(key), entries.size());
  if (added)
    entries.emplace_back(std::string(key), std::vector<std::string>{std::move(text)});
  else
    entries[at->second].second.push_back(std::move(text));
}

void push_metadata_tag(TextMetadata& metadata, MetadataIndex& index, std::string_view text) {
  std::string tag = normalize_text_run(text);
  if (tag.empty()) return;
  std::string folded = tag;
  for (char& c : folded) c = ascii_lower(c);
  // The set holds the folded form and the metadata the original spelling. Tags added without this
  // index are unknown to it and would not be seen as duplicates.
  if (index.folded_tags.insert(std::move(folded)).second) metadata.tags.push_back(std::move(tag));
}

// Blank lines separate paragraphs, and lines within one are joined by a space: "a\r\nb\n\nc" gives
// "a b" and "c".
TextModel text_model_from_plain_text(std::string_view text) {
  ReaderDocument events;
  std::string paragraph;
  bool open = false;
  auto close = [&] {
    if (open) events.emplace_back(reader::Paragraph{std::move(paragraph)});
    paragraph.clear();
    open = false;
  };
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    if (feed != std::string_view::npos && end > start && text[end - 1] == '\r') --end;
    const std::string_view line = text.substr(start, end - start);
    if (trim_white_space(line).empty()) {
      close();
    } else {
      if (open) paragraph.push_back(' ');
      paragraph.append(line);
      open = true;
    }
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
  // Text need not end in a blank line, so the last paragraph is still open here.
  close();
  return build_text_model(std::move(events));
}

void replace_text_metadata(TextModel& model, TextMetadata metadata) {
  drop_derived_indexes(model);
  model.metadata = std::move(metadata);
}

void set_text_base_url(TextModel& model, std::string_view text) {
  drop_derived_indexes(model);
  model.base_url = parse_url(text);
}

void set_text_base_href(TextModel& model, std::string_view text) {
  drop_derived_indexes(model);
  model.base_href = parse_url(text);
}

void set_text_source_name(TextModel& model, std::string_view text) {
  drop_derived_indexes(model);
  model.source_name = std::string(text);
}

TextCell new_table_cell(std::string_view text) { return TextCell{std::string(text), std::nullopt, {}}; }

// Names replace the old header, but notes are appended to those the table already has.
void set_table_header(reader::Table& table, std::vector<TextCell> cells) {
  std::vector<std::string> names;
  names.reserve(cells.size());
  for (TextCell& cell : cells) {
    names.push_back(std::move(cell.text));
    for (TextCellNote& note : cell.notes) table.header_notes.push_back(std::move(note));
  }
  table.header = std::move(names);
}

void push_metadata_date(TextMetadata& metadata, std::string_view text) {
  const std::string_view date = trim_white_space(text);
  if (date.empty()) return;
  push_metadata_value(metadata.entries, "date", date);
  // Text that does not parse still stays in the entries; the first date that parses sets
  // published, and later ones leave it alone.
  if (const auto instant = parse_instant(date); instant && !metadata.published)
    metadata.published = Value::instant(*instant);
}

}  // namespace nilvo
