// OSIS scripture into gv-usfm documents: books, chapters, paragraphs, line
// groups, titles and runs of verses, and the running text inside them.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>

namespace nilvo::gemsu {

namespace {

std::unexpected<GemsuError> osis_fail(std::string_view detail) { return std::unexpected(osis_import_error(detail)); }

std::string_view osis_after_last_dot(std::string_view value) {
  const std::size_t dot = value.rfind('.');
  return dot == std::string_view::npos ? value : value.substr(dot + 1);
}

// The phrase a typed element becomes, or none when it is transparent.
std::optional<std::string> osis_phrase_genos(const XmlEvent& e) {
  const std::string_view name = e.name;
  const std::string_view type = attr_value(e.attrs, "type").value_or("");
  if (one_of(name, {"a", "w", "rdg", "catchWord"})) return std::nullopt;
  if (name == "hi") {
    if (type == "small-caps") return "sc";
    if (type == "italic") return "it";
    if (type == "normal") return "no";
    if (type == "bold") return "bd";
    return "em";
  }
  if (name == "seg") {
    if (type == "selah") return "qs";
    if (type == "keyword") return "k";
    if (type == "otPassage") return "qt";
    if (type.empty()) return std::nullopt;
    return std::string(type);
  }
  if (name == "name") return type == "x-workTitle" ? std::optional<std::string>("bk") : std::nullopt;
  if (name == "signed") return "sig";
  if (name == "foreign") return "tl";
  if (name == "divineName") return "nd";
  if (name == "transChange") return "add";
  return std::string();  // unsupported: the caller refuses it
}

}  // namespace

std::optional<std::string> osis_verse_number(std::span<const XmlAttribute> attrs) {
  if (const auto n = attr_value(attrs, "n")) return std::string(*n);
  if (const auto id = attr_value(attrs, "osisid")) return std::string(osis_after_last_dot(*id));
  if (const auto sid = attr_value(attrs, "sid")) return std::string(osis_after_last_dot(*sid));
  return std::nullopt;
}

void push_phrase(InlineList& inlines, std::string genos, InlineList children) {
  trim_inline_run(children);
  inlines.push_back(scripture_phrase(std::move(genos), std::move(children)));
}

GemsuError osis_import_error(std::string_view message) {
  return import_error("osis", ImportErrorKind::Resource, message);
}

GemsuError osis_book_div_error() { return osis_import_error("book div without an osisID"); }

Result<InlinesRead> osis_note_body(const XmlEventList& events, std::size_t end, std::size_t start,
                                   bool cross_reference) {
  const std::string marker = cross_reference ? "xo" : "fr";
  InlineList out;
  for (std::size_t i = start; i < end;) {
    const XmlEvent& e = events[i];
    if (e.is_close()) {
      if (e.name == "note") return InlinesRead{std::move(out), i + 1};
      return osis_fail("unmatched </" + std::string(e.name) + "> in a note");
    }
    if (e.is_text()) {
      std::string text = collapse_whitespace(unescape_xml_entities(e.text));
      out.push_back(text_inline(text.empty() ? std::string(" ") : std::move(text)));
      ++i;
      continue;
    }
    if (e.self_closing) {
      ++i;
      continue;
    }
    auto content = osis_inlines(events, end, i + 1, e.name);
    if (!content) return content;
    if (e.name == "reference") {
      trim_inline_run(content->inlines);
      InlineList children;
      if (const auto ref = attr_value(e.attrs, "osisref")) children.push_back(make_monosim("?>", slug_from_text(*ref)));
      append_inlines(children, std::move(content->inlines));
      out.push_back(scripture_phrase(marker, std::move(children)));
    } else {
      append_inlines(out, std::move(content->inlines));
    }
    i = content->next;
  }
  return osis_fail("unterminated <note>");
}

Result<InlinesRead> osis_inlines(const XmlEventList& events, std::size_t end, std::size_t start,
                                 std::string_view container) {
  auto guard = enter_import_depth("osis", ImportErrorKind::Resource, max_tei_nesting);
  if (!guard) return std::unexpected(std::move(guard.error()));
  InlineList out;
  for (std::size_t i = start; i < end;) {
    const XmlEvent& e = events[i];
    if (e.is_text()) {
      push_running_text(out, e.text);
      ++i;
      continue;
    }
    if (e.is_close()) {
      if (e.name == container) return InlinesRead{std::move(out), i + 1};
      if (e.name == "verse") {
        ++i;
        continue;
      }
      return osis_fail("unmatched </" + std::string(e.name) + ">");
    }
    if (e.name == "note") {
      if (e.self_closing) {
        ++i;
        continue;
      }
      const bool cross = attr_value(e.attrs, "type") == std::optional<std::string_view>("crossReference");
      auto body = osis_note_body(events, end, i + 1, cross);
      if (!body) return body;
      trim_inline_run(body->inlines);
      InlineList children;
      if (const auto ref = attr_value(e.attrs, "osisref")) children.push_back(make_monosim("?>", slug_from_text(*ref)));
      append_inlines(children, std::move(body->inlines));
      out.push_back(GemsuInline{
          GemsuInline::Simmere{"^", std::move(children), true, Episim{std::nullopt, {cross ? "x" : "f"}}, 1}});
      i = body->next;
      continue;
    }
    if (e.name == "verse") {
      if (!attr_value(e.attrs, "eid"))
        if (const auto number = osis_verse_number(e.attrs)) push_verse_milestone(out, *number);
      ++i;
      continue;
    }
    if (e.self_closing) {
      if (one_of(e.name, {"q", "lb", "milestone"})) {
        ++i;
        continue;
      }
      return osis_fail("unexpected <" + std::string(e.name) + "/> in inline content");
    }
    if (ends_with_mono(out)) out.push_back(text_inline(" "));
    auto content = osis_inlines(events, end, i + 1, e.name);
    if (!content) return content;
    i = content->next;
    if (e.name == "q") {
      const auto who = attr_value(e.attrs, "who");
      if (!who) {
        append_inlines(out, std::move(content->inlines));
      } else {
        const bool christ = *who == words_of_christ_speaker;
        trim_inline_run(content->inlines);
        InlineList children;
        children.push_back(make_monosim("?:", christ ? std::string(words_of_christ_speaker) : slug_from_text(*who)));
        append_inlines(children, std::move(content->inlines));
        out.push_back(scripture_phrase(christ ? "wj" : "said", std::move(children)));
      }
    } else if (e.name == "reference") {
      const auto ref = attr_value(e.attrs, "osisref");
      if (!ref) {
        append_inlines(out, std::move(content->inlines));
      } else {
        trim_inline_run(content->inlines);
        InlineList children;
        children.push_back(make_monosim("?>", slug_from_text(*ref)));
        append_inlines(children, std::move(content->inlines));
        out.push_back(scripture_phrase("ref", std::move(children)));
      }
    } else {
      const std::optional<std::string> genos = osis_phrase_genos(e);
      if (genos && genos->empty()) return osis_fail("unsupported inline element <" + std::string(e.name) + ">");
      if (genos) {
        push_phrase(out, *genos, std::move(content->inlines));
      } else {
        append_inlines(out, std::move(content->inlines));
      }
    }
  }
  return osis_fail("unterminated <" + std::string(container) + ">");
}

Result<StrophesRead> osis_line_group(const XmlEventList& events, std::size_t end, std::size_t start) {
  auto guard = enter_import_depth("osis", ImportErrorKind::Resource, max_tei_nesting);
  if (!guard) return std::unexpected(std::move(guard.error()));
  ScripturePoetry poetry;
  for (std::size_t i = start; i < end;) {
    const XmlEvent& e = events[i];
    if (e.closes("lg")) {
      poetry.end_stanza();
      return StrophesRead{std::move(poetry.stanzas), i + 1};
    }
    if (e.is_text() && blank(e.text)) {
      ++i;
      continue;
    }
    if (e.opens("l")) {
      if (e.self_closing) {
        ++i;
        continue;
      }
      const std::string level(attr_value(e.attrs, "level").value_or("1"));
      auto content = osis_inlines(events, end, i + 1, "l");
      if (!content) return std::unexpected(std::move(content.error()));
      trim_inline_run(content->inlines);
      poetry.add_line(scripture_phrase("q" + level, std::move(content->inlines)));
      i = content->next;
    } else if (e.opens("lg") && e.self_closing) {
      ++i;
    } else if (e.opens("lg")) {
      poetry.end_stanza();
      auto nested = osis_line_group(events, end, i + 1);
      if (!nested) return nested;
      for (Strophe& s : nested->strophes) poetry.stanzas.push_back(std::move(s));
      i = nested->next;
    } else {
      return osis_fail("unexpected " + e.diagnostic() + " in an lg");
    }
  }
  return osis_fail("unterminated <lg>");
}

namespace {

std::string osis_title_marker(std::string_view type) {
  static constexpr std::pair<std::string_view, std::string_view> table[] = {
      {"main", "mt1"},     {"psalm", "d"},   {"scope", "mr"},       {"parallel", "r"},
      {"acrostic", "qa"},  {"runningHead", "h"}, {"chapterLabel", "cl"}};
  for (const auto& [written, marker] : table)
    if (written == type) return std::string(marker);
  return "s1";
}

GemsuBlock osis_typed_line(std::string genos, InlineList inlines) {
  return GemsuBlock{GemsuBlock::Paragraph{inline_sim_list("_", std::move(inlines), {std::move(genos)})}};
}

struct OsisBookRead {
  GemsuBlock block;
  std::size_t next = 0;
};

Result<OsisBookRead> read_osis_book(const XmlEventList& events, std::size_t end, std::size_t open) {
  const auto id = attr_value(events[open].attrs, "osisid");
  if (!id) return std::unexpected(osis_book_div_error());
  const std::string code = lowercase_text(*id);
  // An empty book, not the start of one that takes in what follows.
  if (events[open].self_closing) return OsisBookRead{usfm_book_block(code, {}), open + 1};
  BlockList blocks;
  std::size_t divs = 0;
  auto paragraph = [&](InlineList inlines) {
    trim_inline_run(inlines);
    if (!inlines.empty()) blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(inlines)}});
  };
  for (std::size_t i = open + 1; i < end;) {
    const XmlEvent& e = events[i];
    if (e.is_close()) {
      if (e.name == "div") {
        if (divs == 0) return OsisBookRead{usfm_book_block(code, std::move(blocks)), i + 1};
        --divs;
      } else if (e.name != "chapter") {
        return osis_fail("unexpected " + e.diagnostic() + " at block level");
      }
      ++i;
      continue;
    }
    if (e.is_text()) {
      if (!blank(e.text)) return osis_fail("bare text at block level: `" + std::string(trim_white_space(e.text)) + "`");
      ++i;
      continue;
    }
    const std::string_view name = e.name;
    if (name == "p" && !e.self_closing) {
      auto content = osis_inlines(events, end, i + 1, "p");
      if (!content) return std::unexpected(std::move(content.error()));
      paragraph(std::move(content->inlines));
      i = content->next;
    } else if (name == "p" || (name == "lg" && e.self_closing)) {
      ++i;
    } else if (name == "lg") {
      auto group = osis_line_group(events, end, i + 1);
      if (!group) return std::unexpected(std::move(group.error()));
      if (!group->strophes.empty()) {
        auto* last = blocks.empty() ? nullptr : std::get_if<GemsuBlock::Stichoi>(&blocks.back().node);
        if (last != nullptr) {
          for (Strophe& s : group->strophes) last->strophes.push_back(std::move(s));
        } else {
          GemsuBlock::Stichoi verse;
          verse.symbol = "~";
          verse.strophes = std::move(group->strophes);
          blocks.push_back(GemsuBlock{std::move(verse)});
        }
      }
      i = group->next;
    } else if (name == "div") {
      if (!e.self_closing) ++divs;
      ++i;
    } else if (name == "chapter") {
      if (!attr_value(e.attrs, "eid"))
        if (const auto number = osis_verse_number(e.attrs))
          blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{{make_monosim("##", *number)}}});
      ++i;
    } else if (name == "title" || name == "speaker") {
      InlineList inlines;
      if (!e.self_closing) {
        auto content = osis_inlines(events, end, i + 1, name);
        if (!content) return std::unexpected(std::move(content.error()));
        inlines = std::move(content->inlines);
        i = content->next;
      } else {
        ++i;
      }
      trim_inline_run(inlines);
      if (name == "speaker") {
        blocks.push_back(osis_typed_line("sp", std::move(inlines)));
        continue;
      }
      const std::string_view type = attr_value(e.attrs, "type").value_or("");
      if (type == "main")
        if (const auto short_title = attr_value(e.attrs, "short"))
          blocks.push_back(osis_typed_line("h", {text_inline(std::string(*short_title))}));
      blocks.push_back(osis_typed_line(osis_title_marker(type), std::move(inlines)));
    } else if (name == "verse") {
      // A run of verses, milestones or containers, with the text between them.
      InlineList run;
      while (i < end) {
        const XmlEvent& v = events[i];
        if (v.opens("verse")) {
          if (!attr_value(v.attrs, "eid"))
            if (const auto number = osis_verse_number(v.attrs)) push_verse_milestone(run, *number);
          if (v.self_closing) {
            ++i;
            continue;
          }
          auto content = osis_inlines(events, end, i + 1, "verse");
          if (!content) return std::unexpected(std::move(content.error()));
          if (ends_with_mono(run) && !content->inlines.empty())
            if (const auto* t = std::get_if<GemsuInline::Text>(&content->inlines.front().node);
                t != nullptr && !t->text.starts_with(' '))
              run.push_back(text_inline(" "));
          append_inlines(run, std::move(content->inlines));
          i = content->next;
        } else if (v.is_text()) {
          if (!blank(v.text)) {
            push_running_text(run, v.text);
          }
          ++i;
        } else {
          break;
        }
      }
      paragraph(std::move(run));
    } else if (name == "lb" || name == "milestone") {
      if (e.self_closing) {
        ++i;
      } else {
        auto next = find_matching_end(events, i + 1, name);
        if (!next) return std::unexpected(std::move(next.error()));
        i = *next;
      }
    } else if (name == "q" && e.self_closing) {
      ++i;
    } else {
      return osis_fail("unexpected " + e.diagnostic() + " at block level");
    }
  }
  return osis_fail("unterminated <div>");
}

}  // namespace

Result<GemsuDocument> import_osis(std::string_view text) {
  ImportRun run;
  auto events = parse_xml_tree(text);
  if (!events) return std::unexpected(std::move(events.error()));
  const std::size_t end = events->size();
  GemsuDocument document{"gv-usfm", {}, std::nullopt};
  for (std::size_t i = 0; i < end;) {
    const XmlEvent& e = (*events)[i];
    if (e.opens("div") && attr_value(e.attrs, "type") == std::optional<std::string_view>("book")) {
      auto book = read_osis_book(*events, end, i);
      if (!book) return std::unexpected(std::move(book.error()));
      document.blocks.push_back(std::move(book->block));
      i = book->next;
    } else if (e.opens("div") || e.opens("osis") || e.opens("osisText")) {
      ++i;
    } else if ((e.opens("header") || e.opens("title")) && !e.self_closing) {
      auto next = find_matching_end(*events, i + 1, e.name);
      if (!next) return std::unexpected(std::move(next.error()));
      // The header's first work title is the document's title.
      if (e.name == "header" && document.blocks.empty())
        for (std::size_t k = i + 1; k < *next; ++k) {
          if (!(*events)[k].opens("title") || (*events)[k].self_closing) continue;
          auto title = element_text(*events, k + 1, "title");
          if (!title) return std::unexpected(std::move(title.error()));
          if (!blank(title->text))
            document.blocks.push_back(paragraph_with_inline_sim("=", {text_inline(std::move(title->text))}, std::nullopt));
          break;
        }
      i = *next;
    } else if (e.opens("header") || e.opens("title") || e.closes("div") || e.closes("osis") || e.closes("osisText") ||
               (e.is_text() && blank(e.text))) {
      ++i;
    } else {
      return osis_fail("unexpected " + e.diagnostic() + " at document level");
    }
  }
  if (std::none_of(document.blocks.begin(), document.blocks.end(),
                   [](const GemsuBlock& b) { return std::holds_alternative<GemsuBlock::Simmere>(b.node); }))
    return osis_fail("no book div found");
  return document;
}

}  // namespace nilvo::gemsu
