/*
 * Turns the code of one finished field into inlines, and gathers bibliography entries for the
 * works it cites. `convert_field_code` dispatches on the first word of the instruction; for
 * citation fields it hands the payload to the CSL or EndNote reader. Those return citation keys in
 * order and, through `docx_add_entry`, record an entry for a key not yet in `cited_index`. The
 * entries build up in the shared `DocxImport`, so a work cited by several fields gets one entry. A
 * payload that cannot be read gives no keys, and the field then falls back to the text it
 * displays.
 */
#include "gemsu/src/docx/docx.hpp"

#include "gemsu/src/kanonizo/kanonizo.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>

namespace nilvo::gemsu {

// The slug core of the onyms, no rule on its result.
std::string citation_key_slug(std::string_view text) { return *letter_digit_slug(text); }

std::string field_argument(std::string_view instruction) {
  // A quoted argument wins wherever it stands, so for `XE "white space"` the result is "white
  // space" and not "space". Without a closing quote the inner `find` gives npos and the rest of
  // the instruction is taken.
  if (const std::size_t quote = instruction.find('"'); quote != std::string_view::npos) {
    std::string_view rest = instruction.substr(quote + 1);
    return std::string(trim_white_space(rest.substr(0, rest.find('"'))));
  }
  const std::string_view first = first_word(trim_white_space(instruction));
  // The second word is found by cutting the first off the trimmed instruction; a field of one word
  // gives the empty string, which callers must expect.
  return std::string(first_word(trim_white_space(trim_white_space(instruction).substr(first.size()))));
}

// `end` must not exceed the item count, since items are indexed directly. A self-closing element
// has no text and no Close, so it is stepped over rather than searched from.
std::vector<std::string> element_texts(const XmlEventList& items, std::size_t begin, std::size_t end,
                                       std::string_view element) {
  std::vector<std::string> out;
  for (std::size_t i = begin; i < end;) {
    const XmlEvent item = items[i];
    if (!item.opens(element) || item.self_closing) {
      ++i;
      continue;
    }
    std::string text;
    std::size_t k = i + 1;
    // Text inside child elements is joined in too, so a value split over several styled pieces
    // comes out whole.
    for (; k < end && !items[k].closes(element); ++k)
      if (items[k].is_text()) text += unescape_xml_entities(items[k].text);
    std::string squeezed = squeeze_whitespace(text);
    if (!squeezed.empty()) out.push_back(std::move(squeezed));
    // When no Close was found `k` equals `end`, so this lands one past it; the loop condition is
    // `<` for that reason.
    i = k + 1;
  }
  return out;
}

namespace {

// The first member wins when a name is repeated. The pointer refers into `object`, so it holds
// only while that document lives. Anything that is not an object gives null, which lets callers
// ask for a member without checking the kind first.
const Document* docx_member(const Document& object, std::string_view name) {
  if (!object.is(DocumentKind::Object)) return nullptr;
  for (const DocumentMember& member : object.as_object())
    if (member.name == name) return &member.value;
  return nullptr;
}

// A string as it is, any other value in its JSON form.
std::string docx_json_text(const Document& value) {
  if (value.is(DocumentKind::String)) return std::string(value.as_string());
  return document_compact_json(value);
}

bool docx_json_number(const Document& value) {
  return value.is(DocumentKind::Integer) || value.is(DocumentKind::Unsigned) || value.is(DocumentKind::Float);
}

void docx_cite(std::vector<std::string>& keys, InlineList& output) {
  for (const std::string& key : keys) output.push_back(make_mono_inline(">[", key));
}

// The caller must have checked that `key` is not in `cited_index`: `emplace` would keep the old
// index while a second entry was still appended.
void docx_add_entry(DocxImport& state, const std::string& key, std::string_view genus,
                    const std::vector<std::pair<std::string, std::string>>& fields) {
  // The size is read before the append, so it is the position the new entry is about to take.
  state.cited_index.emplace(key, state.cited_entries.size());
  state.cited_entries.emplace_back(key, make_bibliography_entry(key, genus, fields));
}

// The view returned points at a string literal, so it stays valid after `type` is gone. An unknown
// or empty type gives "misc".
std::string_view docx_csl_genus(std::string_view type) {
  if (one_of(type, {"article", "article-journal", "article-magazine", "article-newspaper"})) return "article";
  if (type == "book") return "book";
  if (type == "chapter") return "incollection";
  if (type == "paper-conference") return "inproceedings";
  if (type == "report") return "report";
  if (type == "webpage" || type == "post-weblog") return "online";
  return "misc";
}

// The type is matched either as a number or as a name, because the text of the element is passed
// in as it stands.
std::string_view docx_endnote_genus(std::string_view type) {
  if (type == "17" || type == "Journal Article") return "article";
  if (type == "6" || type == "Book") return "book";
  if (type == "5" || type == "Book Section") return "incollection";
  if (type == "47" || type == "Conference Paper") return "inproceedings";
  if (type == "27" || type == "Report") return "report";
  if (type == "12" || type == "Web Page") return "online";
  return "misc";
}

}  // namespace

// An issue given as 4 and one given as "4" both yield "4"; booleans, null, arrays and objects
// count as absent.
std::optional<std::string> csl_text_field(const Document& object, std::string_view variable) {
  const Document* value = docx_member(object, variable);
  if (value == nullptr) return std::nullopt;
  if (value->is(DocumentKind::String)) return std::string(value->as_string());
  if (docx_json_number(*value)) return document_compact_json(*value);
  return std::nullopt;
}

// A family name takes precedence over a literal one: family "Knuth" with given "Donald" gives
// "Knuth, Donald". A given name by itself is not enough and yields nothing.
std::optional<std::string> csl_name(const Document& name) {
  const Document* family = docx_member(name, "family");
  const Document* given = docx_member(name, "given");
  if (family != nullptr && family->is(DocumentKind::String)) {
    std::string out(family->as_string());
    if (given != nullptr && given->is(DocumentKind::String)) out += ", " + std::string(given->as_string());
    return out;
  }
  if (const Document* literal = docx_member(name, "literal"); literal != nullptr && literal->is(DocumentKind::String))
    return std::string(literal->as_string());
  return std::nullopt;
}

// Elements without a usable name are passed over, and a list that leaves nothing is reported as
// absent, so no empty author or editor field is made.
std::optional<std::string> csl_name_list(const Document& object, std::string_view variable) {
  const Document* list = docx_member(object, variable);
  if (list == nullptr || !list->is(DocumentKind::Array)) return std::nullopt;
  std::string out;
  for (const Document& element : list->as_array())
    if (auto name = csl_name(element)) out += (out.empty() ? "" : " and ") + *name;
  if (out.empty()) return std::nullopt;
  return out;
}

std::vector<std::string> import_csl_citation(DocxImport& state, std::string_view json) {
  std::vector<std::string> keys;
  auto document = read_json_document_reporting(json);
  if (!document) return keys;
  const Document* items = docx_member(*document, "citationItems");
  if (items == nullptr || !items->is(DocumentKind::Array)) return keys;
  for (const Document& item : items->as_array()) {
    const Document* data = docx_member(item, "itemData");
    // Item data of another kind is treated as missing; the item can still be cited through its own
    // id.
    if (data != nullptr && !data->is(DocumentKind::Object)) data = nullptr;
    std::optional<std::string> raw;
    // The key comes from the data's "citation-key" if that is a string, else the item's id, else
    // the data's id. Ids may be numbers, hence the JSON form: 42 becomes "42".
    if (const Document* key = data ? docx_member(*data, "citation-key") : nullptr;
        key != nullptr && key->is(DocumentKind::String)) {
      raw = std::string(key->as_string());
    } else if (const Document* id = docx_member(item, "id")) {
      raw = docx_json_text(*id);
    } else if (const Document* data_id = data ? docx_member(*data, "id") : nullptr) {
      raw = docx_json_text(*data_id);
    }
    if (!raw) continue;
    std::string key = citation_key_slug(*raw);
    if (key.empty()) continue;
    // An item without data still gives its key below, only no entry. For a key cited before, the
    // data met first stands.
    if (data != nullptr && !state.cited_index.contains(key)) {
      const std::string type = csl_text_field(*data, "type").value_or("");
      const std::string_view genus = docx_csl_genus(type);
      std::vector<std::pair<std::string, std::string>> fields;
      const auto add = [&](std::string name, std::optional<std::string> value) {
        if (value) fields.emplace_back(std::move(name), std::move(*value));
      };
      add("author", csl_name_list(*data, "author"));
      add("editor", csl_name_list(*data, "editor"));
      add("title", csl_text_field(*data, "title"));
      add(type == "chapter" ? "booktitle" : "journal", csl_text_field(*data, "container-title"));
      add("publisher", csl_text_field(*data, "publisher"));
      add("location", csl_text_field(*data, "publisher-place"));
      add("volume", csl_text_field(*data, "volume"));
      add("number", csl_text_field(*data, "issue"));
      add("pages", csl_text_field(*data, "page"));
      add("edition", csl_text_field(*data, "edition"));
      add("url", csl_text_field(*data, "URL"));
      add("doi", csl_text_field(*data, "DOI"));
      // "issued" is looked up before "date-parts" is asked of it, as the inner call dereferences
      // the pointer. The year is the first number of the first date: [[2019, 5], [2020, 1]] gives
      // "2019".
      if (const Document* parts = docx_member(*data, "issued") ? docx_member(*docx_member(*data, "issued"), "date-parts")
                                                               : nullptr;
          parts != nullptr && parts->is(DocumentKind::Array) && !parts->as_array().empty()) {
        const Document& first = parts->as_array().front();
        if (first.is(DocumentKind::Array) && !first.as_array().empty())
          add("year", docx_json_text(first.as_array().front()));
      }
      docx_add_entry(state, key, genus, fields);
    }
    // The move comes last because the entry above still needs the key's text.
    keys.push_back(std::move(key));
  }
  return keys;
}

std::vector<std::string> import_endnote_citation(DocxImport& state, std::string_view xml) {
  std::vector<std::string> keys;
  auto items = parse_xml_tree(xml);
  if (!items) return keys;
  for (std::size_t i = 0; i < items->size();) {
    const XmlEvent item = (*items)[i];
    if (!item.opens("record") || item.self_closing) {
      ++i;
      continue;
    }
    // The matching Close, nested records counted; none: the rest of the list.
    std::size_t end = items->size();
    // Depth starts at 1 for the record just opened, so a nested record's Close only brings it back
    // from 2 to 1 and does not end the outer one.
    std::size_t depth = 1;
    for (std::size_t k = i + 1; k < items->size(); ++k) {
      const XmlEvent inner = (*items)[k];
      if (inner.opens("record") && !inner.self_closing) ++depth;
      else if (inner.closes("record") && --depth == 0) {
        end = k;
        break;
      }
    }
    const std::size_t begin = i + 1;
    // Advanced before the `continue` below, which would otherwise meet the same record forever. An
    // unclosed record uses up the whole list.
    i = end < items->size() ? end + 1 : end;
    const auto first = [&](std::string_view element) {
      std::vector<std::string> texts = element_texts(*items, begin, end, element);
      return texts.empty() ? std::string() : std::move(texts.front());
    };
    const std::vector<std::string> authors = element_texts(*items, begin, end, "author");
    const std::string year = first("year");
    const std::string number = first("rec-number");
    const std::string surname =
        authors.empty() ? std::string() : std::string(trim_white_space(std::string_view(authors.front()).substr(
                                              0, authors.front().find(','))));
    // The author's part before the comma is joined to the year: "Smith, John" and 2004 give
    // "Smith2004". The record number stands in when there is no year; a record with none of these
    // is dropped.
    std::string key = citation_key_slug(surname + (year.empty() ? number : year));
    if (key.empty()) continue;
    if (!state.cited_index.contains(key)) {
      std::vector<std::pair<std::string, std::string>> fields{
          {"author", join_texts(authors, " and ")}, {"title", first("title")}, {"year", year},
          {"journal", first("secondary-title")},    {"publisher", first("publisher")},
          {"location", first("pub-location")},      {"volume", first("volume")},
          {"number", first("number")},              {"pages", first("pages")}};
      docx_add_entry(state, key, docx_endnote_genus(first("ref-type")), fields);
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

// Takes `result` by value since most branches move it into `output`. The word is compared in exact
// case.
void convert_field_code(DocxImport& state, std::string_view instruction, InlineList result, InlineList& output) {
  const std::string_view trimmed = trim_white_space(instruction);
  const std::string_view word = first_word(trimmed);
  if (word == "XE") {
    const std::string term = field_argument(trimmed);
    if (!term.empty()) output.push_back(make_mono_inline("%%", term));
  } else if (word == "BIBLIOGRAPHY") {
    // rebuilt from the entries
  } else if (word == "ADDIN") {
    const std::string_view rest = trim_white_space_start(trimmed.substr(5));
    // Rendered bibliographies must be caught before the key test below, where having no keys would
    // put their displayed text into the body.
    if (rest.starts_with("ZOTERO_BIBL") || rest.starts_with("Mendeley Bibliography") || rest.starts_with("EN.REFLIST"))
      return;
    std::vector<std::string> keys;
    if (rest.starts_with("ZOTERO_ITEM CSL_CITATION"))
      keys = import_csl_citation(state, trim_white_space(rest.substr(24)));
    else if (rest.starts_with("CSL_CITATION"))
      keys = import_csl_citation(state, trim_white_space(rest.substr(12)));
    else if (rest.starts_with("EN.CITE"))
      keys = import_endnote_citation(state, trim_white_space(rest.substr(7)));
    // Trimmed before the emptiness test, which decides between bare cite monos and a group holding
    // the monos followed by the displayed text.
    trim_inline_run(result);
    if (keys.empty()) {
      append_inlines(output, std::move(result));
    } else if (result.empty()) {
      docx_cite(keys, output);
    } else {
      InlineList group;
      docx_cite(keys, group);
      append_inlines(group, std::move(result));
      output.push_back(GemsuInline{GemsuInline::Diaphane{std::move(group), {}}});
    }
  } else if (word == "CITATION") {
    // The tag is the word after CITATION, so `CITATION Smi04 \l 1033` cites "Smi04". It is used
    // unslugged and adds nothing to `cited_entries`.
    std::string_view tag = first_word(trim_white_space(trimmed.substr(word.size())));
    while (tag.starts_with('"')) tag.remove_prefix(1);
    while (tag.ends_with('"')) tag.remove_suffix(1);
    if (tag.empty()) {
      append_inlines(output, std::move(result));
      return;
    }
    trim_inline_run(result);
    if (result.empty()) {
      output.push_back(make_mono_inline(">[", tag));
      return;
    }
    InlineList group{make_mono_inline(">[", tag)};
    append_inlines(group, std::move(result));
    output.push_back(GemsuInline{GemsuInline::Diaphane{std::move(group), {}}});
  } else if (word == "HYPERLINK") {
    const std::string url = field_argument(trimmed);
    trim_inline_run(result);
    // With the "\l" switch the argument names a bookmark, not an address: a
    // reference to its onym, as a hyperlink element's anchor gives.
    bool bookmark = false;
    for (std::string_view rest = trimmed; !rest.empty();) {
      const std::string_view token = first_word(rest);
      if (token == "\\l") bookmark = true;
      // Dropping at least one character keeps the loop moving even if a token comes back empty.
      rest = trim_white_space_start(rest.substr(std::max<std::size_t>(token.size(), 1)));
    }
    // `HYPERLINK \l "Intro One"` looks for the onym "Intro-One". If the slug is no valid sim name
    // there is nothing to refer to, and only the displayed text is kept.
    const std::optional<std::string> onym = bookmark ? sim_name_slug(url) : std::nullopt;
    if (bookmark && onym) {
      push_bookmark_reference(output, std::move(result), *onym);
    } else if (bookmark) {
      append_inlines(output, std::move(result));
    } else {
      append_inlines(output, docx_text_with_link(std::move(result), url));
    }
  } else {
    append_inlines(output, std::move(result));
  }
}

}  // namespace nilvo::gemsu
