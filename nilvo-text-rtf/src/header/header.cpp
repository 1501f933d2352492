/*
 * Reads the numbered tables at the head of an RTF token stream into lookup maps, and its
 * information groups into document metadata. The readers share one cursor in RtfStream: walk_group
 * or for_each_word_group takes tokens from it through the brace that closes the group, so a caller
 * enters with the opening brace already taken and can go on from the next token afterwards. Styles
 * and lists are gathered in locals while their nested group is open and stored when it closes.
 * list_kind later joins the override map to the list map, so it needs both tables read first.
 */
#include "nilvo-text-rtf/src/header/header.hpp"

#include "nilvo-text-rtf/src/charset/charset.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <set>
#include <cstdio>
#include <string_view>

namespace nilvo {

namespace {

using Kind = RtfTokenKind;

// Walks the rest of a group: calls `each(token, depth)` for every token inside
// it (depth 1 is the group itself, a brace token reporting the depth it opens
// or closes from) and stops after the group's closing brace.
template <typename Each>
void walk_group(RtfStream& stream, Each&& each) {
  // Starts inside the group, its opening brace being already taken. The tokens "{ a } b }" then
  // report depths 2, 2, 2 and 1, and the last brace ends the walk unreported.
  std::size_t depth = 1;
  while (!stream.at_end()) {
    RtfToken token = stream.take();
    if (token.kind == Kind::GroupStart) {
      ++depth;
      each(token, depth);
    } else if (token.kind == Kind::GroupEnd) {
      if (depth == 1) return;
      each(token, depth);
      // Lowered only after the call, so that a closing brace reports the same depth as its opening
      // one; the stylesheet and list readers match on depth 2 at both ends.
      --depth;
    } else {
      each(token, depth);
    }
  }
}

bool is_word(const RtfToken& token, std::string_view name) {
  return token.kind == Kind::ControlWord && token.text == name;
}

std::optional<std::uint8_t> outline_level_of(const RtfToken& token) {
  // Checked before the cast, which would turn -1 into 255. A level above 8 makes no heading but
  // still counts as set, so it ends the search up the style chain.
  if (token.parameter && *token.parameter >= 0 && *token.parameter <= 255)
    return static_cast<std::uint8_t>(*token.parameter);
  return std::nullopt;
}

std::string trimmed_style_name(std::string_view name) {
  // White space can stand on both sides of the closing semicolon, hence two trims: " Quote ; "
  // becomes "Quote ;", then "Quote ", then "Quote".
  std::string_view kept = trim_white_space(name);
  while (kept.ends_with(';')) kept.remove_suffix(1);
  return std::string(trim_white_space(kept));
}

// "Heading 1" … "Heading 9" ("heading 1" as Word names it): LibreOffice writes its
// heading styles by name alone, no \outlinelevel; the name gives the outline
// level (0 for 1).
std::optional<std::uint8_t> heading_name_level(std::string_view name) {
  // The length test comes first and keeps the indexing inside the name. "Heading 3" gives 2;
  // "Heading 10" is ten bytes long and gives none.
  if (name.size() != 9 || (name[0] != 'H' && name[0] != 'h') || name.substr(1, 7) != "eading " || name[8] < '1' ||
      name[8] > '9')
    return std::nullopt;
  return static_cast<std::uint8_t>(name[8] - '1');
}

bool is_quote_name(std::string_view name) {
  return name == "Quote" || name == "Intense Quote" || name == "Block Text" || name == "Quotations";
}

// The information group's date: empty without a year.
std::string read_date(RtfStream& stream) {
  // Fields the group leaves out keep these defaults, so a year of 2021 and a month of 3 alone give
  // 2021-03-01T00:00:00.
  int parts[5] = {0, 1, 1, 0, 0};
  constexpr std::string_view names[5] = {"yr", "mo", "dy", "hr", "min"};
  walk_group(stream, [&](const RtfToken& token, std::size_t) {
    if (token.kind != Kind::ControlWord || !token.parameter) return;
    for (std::size_t i = 0; i < 5; ++i)
      if (token.text == names[i]) parts[i] = *token.parameter;
  });
  if (parts[0] == 0) return {};
  // Five 32-bit numbers of at most 11 characters, 7 characters between and after them and the
  // final null make 63 bytes, so no value is cut off.
  char out[64];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:00", parts[0], parts[1], parts[2], parts[3], parts[4]);
  return out;
}

}  // namespace

void skip_group(RtfStream& stream) {
  walk_group(stream, [](const RtfToken&, std::size_t) {});
}

void read_font_table(RtfStream& stream, RtfTables& tables) {
  // The font that the words after "\f" describe. Until a number has been read they are ignored.
  std::optional<std::int32_t> current;
  // A font's "\cpg" names its code page outright and wins over its "\fcharset".
  std::set<std::int32_t> paged;
  walk_group(stream, [&](const RtfToken& token, std::size_t) {
    if (token.kind != Kind::ControlWord) return;
    if (token.text == "f") {
      current = token.parameter;
      // try_emplace leaves an existing entry alone, which keeps a monospace flag on when the same
      // number is declared again.
      if (current) tables.fonts.try_emplace(*current, false);
    } else if (current && ((token.text == "fmodern") || (token.text == "fprq" && token.parameter == 1))) {
      tables.fonts[*current] = true;
    } else if (current && token.text == "fcharset" && token.parameter && !paged.contains(*current)) {
      if (const auto label = rtf_font_charset_label(*token.parameter))
        if (const auto encoding = encoding_for_label(*label)) tables.font_encodings[*current] = *encoding;
    } else if (current && token.text == "cpg" && token.parameter && *token.parameter > 0) {
      if (const auto encoding = encoding_for_label(rtf_code_page_label(static_cast<std::uint32_t>(*token.parameter)))) {
        tables.font_encodings[*current] = *encoding;
        // Makes the page win in either order: a later "\cpg" overwrites what "\fcharset" stored,
        // and this entry stops a later "\fcharset" from overwriting the page.
        paged.insert(*current);
      }
    }
  });
}

void read_stylesheet(RtfStream& stream, RtfTables& tables) {
  std::int32_t number = 0;
  StyleInfo style;
  std::string name;
  walk_group(stream, [&](const RtfToken& token, std::size_t depth) {
    if (token.kind == Kind::GroupStart && depth == 2) {
      // The locals outlive each style's group, so without this reset a style would inherit bold or
      // its parent from the one before it. A group with no number word is stored as style 0.
      number = 0;
      style = StyleInfo{};
      name.clear();
      return;
    }
    if (token.kind == Kind::GroupEnd && depth == 2) {
      const std::string cleaned = trimmed_style_name(name);
      style.quote = is_quote_name(cleaned);
      // The name is complete only at the closing brace, and it decides the level only where
      // "\outlinelevel" gave none in range.
      if (!style.outline_level) style.outline_level = heading_name_level(cleaned);
      tables.styles[number] = style;
      return;
    }
    if (depth < 2) return;
    if (token.kind == Kind::Text) {
      name += token.text;
    } else if (token.kind == Kind::Byte) {
      for (char byte : token.text) name += decode_rtf_bytes(std::string_view(&byte, 1), stream.encoding);
    } else if (token.kind == Kind::ControlWord) {
      const std::string& word = token.text;
      if (word == "s" || word == "cs" || word == "ds" || word == "ts") {
        number = token.parameter.value_or(0);
      } else if (word == "b") {
        style.bold = rtf_flag_on(token);
      } else if (word == "i") {
        style.italic = rtf_flag_on(token);
      } else if (word == "sbasedon") {
        style.based_on = token.parameter;
      } else if (word == "outlinelevel") {
        style.outline_level = outline_level_of(token);
      }
    }
  });
}

void read_list_table(RtfStream& stream, RtfTables& tables) {
  std::optional<std::int32_t> id;
  std::vector<ListKind> levels;
  walk_group(stream, [&](const RtfToken& token, std::size_t depth) {
    if (token.kind == Kind::GroupStart && depth == 2) {
      id.reset();
      levels.clear();
    } else if (token.kind == Kind::GroupEnd && depth == 2) {
      // Stored at the closing brace because the id may come after the levels. A list without an id
      // is dropped.
      if (id) tables.lists[*id] = std::move(levels);
      levels.clear();
    } else if (depth >= 2 && token.kind == Kind::ControlWord) {
      if (token.text == "listid" && token.parameter) {
        id = token.parameter;
      } else if (token.text == "listlevel") {
        // The position in the vector is the level number list_kind looks up, so each "\listlevel"
        // adds one entry, numbered until its "\levelnfc" says otherwise.
        levels.push_back(ListKind::numbered);
      } else if (token.text == "levelnfc" && !levels.empty()) {
        levels.back() = token.parameter == 23 ? ListKind::bullet : ListKind::numbered;
      }
    }
  });
}

void read_list_overrides(RtfStream& stream, RtfTables& tables) {
  std::optional<std::int32_t> current;
  walk_group(stream, [&](const RtfToken& token, std::size_t) {
    if (token.kind != Kind::ControlWord || !token.parameter) return;
    // The id has to come before the "\ls" it belongs to: "\listid500" and then "\ls2" store 500
    // under 2.
    if (token.text == "listid") current = token.parameter;
    else if (token.text == "ls" && current) tables.overrides[*token.parameter] = *current;
  });
}

ListKind list_kind(const RtfTables& tables, std::int32_t override_number, std::size_t level) {
  // With override 2 naming list 500, and that list holding bullet then numbered, level 1 answers
  // numbered.
  const auto override_at = tables.overrides.find(override_number);
  if (override_at == tables.overrides.end()) return ListKind::bullet;
  const auto list = tables.lists.find(override_at->second);
  if (list == tables.lists.end() || level >= list->second.size()) return ListKind::bullet;
  return list->second[level];
}

ListKind read_pn_kind(RtfStream& stream) {
  ListKind kind = ListKind::numbered;
  // The walk goes on after a match, since the cursor has to end past the group.
  walk_group(stream, [&](const RtfToken& token, std::size_t) {
    if (is_word(token, "pnlvlblt")) kind = ListKind::bullet;
  });
  return kind;
}

std::string group_text(RtfStream& stream) {
  std::string out;
  bool skip = false;
  walk_group(stream, [&](const RtfToken& token, std::size_t) {
    switch (token.kind) {
      case Kind::ControlWord:
        if (token.text == "u") {
          if (token.parameter) {
            std::int64_t code = *token.parameter;
            // The parameter is a signed 16-bit number, so values from 0x8000 up arrive negative:
            // -3913 becomes 61623, which is 0xF0B7.
            if (code < 0) code += 65536;
            if (code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
              append_utf8(out, static_cast<char32_t>(code));
          }
          // Also set when the number added nothing, because the fallback follows all the same.
          skip = true;
        } else if (token.text == "tab" || token.text == "line") {
          out += ' ';
        }
        break;
      case Kind::ControlSymbol:
        if (token.text == "~") out += ' ';
        break;
      case Kind::Byte: {
        std::string_view run = token.text;
        if (skip) {
          run.remove_prefix(1);
          skip = false;
        }
        // The run is decoded whole, so a name in a multi-byte code page reads.
        if (!run.empty()) out += decode_rtf_bytes(run, stream.encoding);
        break;
      }
      case Kind::Text: {
        std::string_view run = token.text;
        if (skip && !run.empty()) {
          run.remove_prefix(1);
          skip = false;
        }
        out += run;
        break;
      }
      default:
        break;
    }
  });
  return out;
}

// Walks the groups directly inside the open one, up to its end: each that
// opens with a control word is handed to `take` (which reads or skips it);
// groups opening otherwise are entered and their content passed over.
template <typename Take>
void for_each_word_group(RtfStream& stream, Take&& take) {
  std::size_t depth = 1;
  while (!stream.at_end()) {
    RtfToken token = stream.take();
    if (token.kind == Kind::GroupEnd) {
      if (depth == 1) return;
      --depth;
      continue;
    }
    if (token.kind != Kind::GroupStart) continue;
    // Only looks at the next token. A brace found here is left for the next round, which keeps the
    // depth count right.
    if (stream.at_end() || stream.tokens[stream.cursor].kind != Kind::ControlWord) {
      ++depth;
      continue;
    }
    // The depth is not raised for this group, so the callback has to consume it through its
    // closing brace. The word is a reference into a temporary token that lives until the callback
    // returns.
    take(stream.take().text);
  }
}

void read_user_properties(RtfStream& stream, TextMetadata& metadata) {
  std::string name;
  for_each_word_group(stream, [&](const std::string& word) {
    if (word == "propname") {
      name = normalize_text_run(group_text(stream));
    } else if (word == "staticval") {
      const std::string value = normalize_text_run(group_text(stream));
      if (name == "date") push_metadata_date(metadata, value);
      // A name serves one value; kept longer, it would make a later value without a name of its
      // own pass for the date.
      name.clear();
    } else {
      skip_group(stream);
    }
  });
}

void read_info(RtfStream& stream, TextMetadata& metadata) {
  for_each_word_group(stream, [&](const std::string& word) {
    std::string key;
    std::string value;
    if (word == "title" || word == "author" || word == "subject" || word == "doccomm" || word == "keywords") {
      key = word == "doccomm" ? "description" : word;
      value = normalize_text_run(group_text(stream));
    } else if (word == "creatim" || word == "revtim") {
      key = word == "creatim" ? "created" : "modified";
      value = read_date(stream);
    } else {
      skip_group(stream);
      return;
    }
    // An empty field adds no entry and leaves a title or description set earlier as it was.
    if (value.empty()) return;
    if (word == "author") {
      push_metadata_authors(metadata, value);
      return;
    }
    push_metadata_value(metadata.entries, key, value);
    if (word == "title") metadata.title = value;
    else if (word == "subject") metadata.category = value;
    else if (word == "doccomm") metadata.description = value;
    else if (word == "keywords") {
      std::size_t start = 0;
      // Runs one step past the last character so that the last tag, which no separator follows, is
      // pushed too: "red;green" gives "red" at 3 and "green" at 9.
      for (std::size_t at = 0; at <= value.size(); ++at) {
        if (at == value.size() || value[at] == ';' || value[at] == ',') {
          push_metadata_tag(metadata, std::string_view(value).substr(start, at - start));
          start = at + 1;
        }
      }
    }
  });
}

}  // namespace nilvo
