// OSIS scripture into gv-usfm documents: books, chapters, paragraphs, line
// groups, titles and runs of verses, and the running text inside them.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>

namespace nilvo::gemsu {

namespace {

std::unexpected<GemsuError> osis_fail(std::string_view detail) { return std::unexpected(osis_import_error(detail)); }

// The whole value comes back when there is no dot, so "Gen.1.3" gives "3" and "3" stays "3".
std::string_view osis_after_last_dot(std::string_view value) {
  const std::size_t dot = value.rfind('.');
  return dot == std::string_view::npos ? value : value.substr(dot + 1);
}

// The phrase a typed element becomes, or none when it is transparent.
std::optional<std::string> osis_phrase_genos(const XmlEvent& e) {
  // No phrase means that osis_inlines splices the element's content straight into the surrounding
  // run, so its text is kept and only the wrapping is lost.
  const std::string_view name = e.name;
  const std::string_view type = attr_value(e.attrs, "type").value_or("");
  if (one_of(name, {"a", "w", "rdg", "catchWord"})) return std::nullopt;
  if (name == "hi") {
    // Any type not matched below, and a missing one too, falls back to plain emphasis, so a hi
    // element yields a phrase whatever its type.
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
    // A seg without a type adds nothing to its text. Any other type not matched above becomes the
    // phrase name exactly as written.
    if (type.empty()) return std::nullopt;
    return std::string(type);
  }
  if (name == "name") return type == "x-workTitle" ? std::optional<std::string>("bk") : std::nullopt;
  if (name == "signed") return "sig";
  if (name == "foreign") return "tl";
  if (name == "divineName") return "nd";
  if (name == "transChange") return "add";
  // Any other element is its text.
  return std::nullopt;
}

// The elements OSIS writes inside running text: at block level they begin a
// run of text that is one paragraph.
bool osis_inline_element(std::string_view name) {
  // read_osis_book uses this list both to start a loose run and to stop one. A name missing here
  // ends the paragraph in progress and is handled as a block of its own.
  return one_of(name, {"a", "w", "rdg", "catchWord", "hi", "seg", "name", "signed", "foreign", "divineName",
                       "transChange", "q", "reference", "note", "abbr", "date", "index", "inscription", "mentioned",
                       "rdgGroup", "salute", "closer", "role", "roleDesc", "speech"});
}

// Whether the speaker named by `who` is Jesus, however the file writes it.
bool osis_christ(std::string_view who) {
  // Comparing lengths first keeps the loop's index inside both strings. Only ASCII capitals of the
  // input are folded, so the constant itself has to be lower case for anything to match.
  if (who.size() != words_of_christ_speaker.size()) return false;
  for (std::size_t k = 0; k < who.size(); ++k) {
    const char c = who[k] >= 'A' && who[k] <= 'Z' ? static_cast<char>(who[k] - 'A' + 'a') : who[k];
    if (c != words_of_christ_speaker[k]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> osis_verse_number(std::span<const XmlAttribute> attrs) {
  // An explicit n wins and is kept whole, so "3a" stays "3a". Otherwise the part after the last
  // dot of the identifier is the number: "Gen.1.3" gives "3". Chapters use the same rule, where
  // "Gen.1" gives "1".
  if (const auto n = attr_value(attrs, "n")) return std::string(*n);
  if (const auto id = attr_value(attrs, "osisid")) return std::string(osis_after_last_dot(*id));
  if (const auto sid = attr_value(attrs, "sid")) return std::string(osis_after_last_dot(*sid));
  return std::nullopt;
}

void push_phrase(InlineList& inlines, std::string genos, InlineList children) {
  // The edges have to be taken before the children are moved into the phrase. Passing them on to
  // push_spaced_span lets space from inside the element's edges stand outside the phrase.
  const TrimmedEdges edges = trim_inline_run_edges(children);
  push_spaced_span(inlines, edges, scripture_phrase(std::move(genos), std::move(children)));
}

GemsuError osis_import_error(std::string_view message) {
  return import_error("osis", ImportErrorKind::Other, message);
}

GemsuError osis_book_div_error() { return osis_import_error("book div without an osisID"); }

Result<InlinesRead> osis_note_body(const XmlEventList& events, std::size_t end, std::size_t start,
                                   bool cross_reference) {
  // Reads from the event after the opening note tag and returns the index just past its close. The
  // marker names the origin reference: "xo" in a cross reference, "fr" in a footnote.
  const std::string marker = cross_reference ? "xo" : "fr";
  InlineList out;
  for (std::size_t i = start; i < end;) {
    const XmlEvent& e = events[i];
    // A child's closing tag is consumed by the osis_inlines call that read the child, so the only
    // close that can properly turn up at this level is the note's own.
    if (e.is_close()) {
      if (e.name == "note") return InlinesRead{without_doubled_spaces(std::move(out)), i + 1};
      return osis_fail("unmatched </" + std::string(e.name) + "> in a note" + events.place(i));
    }
    if (e.is_text()) {
      // Entities are decoded before whitespace is collapsed, so spaces written as entities
      // collapse as well. If nothing is left, one space is kept so that the words on either side
      // do not join; doubled spaces are removed when the note closes.
      std::string text = collapse_whitespace(unescape_xml_entities(e.text));
      out.push_back(text_inline(text.empty() ? std::string(" ") : std::move(text)));
      ++i;
      continue;
    }
    // An empty element has no closing tag, so reading its content would run on into the rest of
    // the note.
    if (e.self_closing) {
      ++i;
      continue;
    }
    auto content = osis_inlines(events, end, i + 1, e.name);
    if (!content) return content;
    // Only a reference directly inside the note is taken as its origin, with or without a target.
    // One nested deeper is read by osis_inlines and becomes an ordinary "ref" phrase, or plain
    // text when it has no target.
    if (e.name == "reference") {
      // "1:20 </reference>In Hebrew": the origin stands apart from the note's words.
      const TrimmedEdges edges = trim_inline_run_edges(content->inlines);
      InlineList children;
      if (const auto ref = attr_value(e.attrs, "osisref")) children.push_back(make_monosim("?>", slug_from_text(*ref)));
      append_inlines(children, std::move(content->inlines));
      push_spaced_span(out, edges, scripture_phrase(marker, std::move(children)));
    } else {
      append_inlines(out, std::move(content->inlines));
    }
    i = content->next;
  }
  return std::unexpected(unterminated_error("osis", "note"));
}

Result<InlinesRead> osis_inlines(const XmlEventList& events, std::size_t end, std::size_t start,
                                 std::string_view container) {
  // Each level of element nesting is another call of this function, so the guard bounds the
  // recursion. It has to stay a local that lives until return, since the nested calls run while it
  // is held.
  auto guard = enter_import_depth("osis", ImportErrorKind::Other, max_tei_nesting);
  if (!guard) return std::unexpected(std::move(guard.error()));
  InlineList out;
  // Reading begins just after the container's opening tag, and the returned index lies just past
  // its close, so callers continue from next without stepping over anything themselves.
  for (std::size_t i = start; i < end;) {
    const XmlEvent& e = events[i];
    if (e.is_text()) {
      push_running_text(out, e.text);
      ++i;
      continue;
    }
    if (e.is_close()) {
      // This test has to come before the one for verse: when the container is itself a verse, its
      // closing tag must end the read and not be skipped.
      if (e.name == container) return InlinesRead{without_doubled_spaces(std::move(out)), i + 1};
      // An opening verse inside running text is not recursed into; it leaves its number and the
      // text flows on in the same list. Its closing tag therefore arrives here and carries
      // nothing.
      if (e.name == "verse") {
        ++i;
        continue;
      }
      return osis_fail("unmatched </" + std::string(e.name) + ">" + events.place(i));
    }
    if (e.name == "note") {
      if (e.self_closing) {
        ++i;
        continue;
      }
      // This one choice sets both the outer marker and the origin marker: "x" with "xo" for a
      // cross reference, "f" with "fr" for any other type or none.
      const bool cross = attr_value(e.attrs, "type") == std::optional<std::string_view>("crossReference");
      auto body = osis_note_body(events, end, i + 1, cross);
      if (!body) return body;
      // The trim comes before the target is put in front; afterwards the run would begin with the
      // target and not with the note's first word.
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
      // An eid marks the end of a verse that was numbered where it began. Without this test a
      // verse written as a start and end pair could print its number twice. A verse with no usable
      // number adds nothing.
      if (!attr_value(e.attrs, "eid"))
        if (const auto number = osis_verse_number(e.attrs)) push_verse_milestone(out, *number);
      ++i;
      continue;
    }
    if (e.opens("chapter") && e.self_closing) {
      // A chapter milestone inside a paragraph (the chapter starts mid-way).
      if (!attr_value(e.attrs, "eid"))
        if (const auto number = osis_verse_number(e.attrs)) out.push_back(make_monosim("##", *number));
      ++i;
      continue;
    }
    // These have to be passed over before the recursive read below, which would otherwise search
    // for a closing tag that does not exist.
    if (e.self_closing) {
      // Milestones and empty elements carry no text here.
      ++i;
      continue;
    }
    // A verse or chapter marker directly before an element would run into its first word. If the
    // content brings its own leading space, the doubled one is removed when this container closes.
    if (ends_with_mono(out)) out.push_back(text_inline(" "));
    auto content = osis_inlines(events, end, i + 1, e.name);
    if (!content) return content;
    i = content->next;
    if (e.name == "q") {
      const auto who = attr_value(e.attrs, "who");
      // A quotation without a speaker is only its text. With one it becomes "wj" for Jesus or
      // "said" for anybody else, and the speaker is always the first child.
      if (!who) {
        append_inlines(out, std::move(content->inlines));
      } else {
        const bool christ = osis_christ(*who);
        trim_inline_run(content->inlines);
        InlineList children;
        // Spellings such as "JESUS" and "Jesus" both end up as the constant, so the words of
        // Christ carry one speaker name. Other names are turned into slugs.
        children.push_back(make_monosim("?:", christ ? std::string(words_of_christ_speaker) : slug_from_text(*who)));
        append_inlines(children, std::move(content->inlines));
        out.push_back(scripture_phrase(christ ? "wj" : "said", std::move(children)));
      }
    } else if (e.name == "reference") {
      const auto ref = attr_value(e.attrs, "osisref");
      // Without a target there is nothing to point to, so the words are joined to the surrounding
      // run and no phrase is made.
      if (!ref) {
        append_inlines(out, std::move(content->inlines));
      } else {
        const TrimmedEdges edges = trim_inline_run_edges(content->inlines);
        InlineList children;
        children.push_back(make_monosim("?>", slug_from_text(*ref)));
        append_inlines(children, std::move(content->inlines));
        push_spaced_span(out, edges, scripture_phrase("ref", std::move(children)));
      }
    } else {
      const std::optional<std::string> genos = osis_phrase_genos(e);
      if (genos) {
        push_phrase(out, *genos, std::move(content->inlines));
      } else {
        append_inlines(out, std::move(content->inlines));
      }
    }
  }
  return std::unexpected(unterminated_error("osis", container));
}

Result<StrophesRead> osis_line_group(const XmlEventList& events, std::size_t end, std::size_t start) {
  // Nested line groups recurse as well, so this function takes the depth guard for itself.
  auto guard = enter_import_depth("osis", ImportErrorKind::Other, max_tei_nesting);
  if (!guard) return std::unexpected(std::move(guard.error()));
  ScripturePoetry poetry;
  for (std::size_t i = start; i < end;) {
    const XmlEvent& e = events[i];
    // The last stanza is still open at this point and has to be ended before the strophes are
    // moved out, or its lines would be missing from the result.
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
      // A missing level counts as 1. The value is appended as written, so level "2" gives the
      // phrase "q2".
      const std::string level(attr_value(e.attrs, "level").value_or("1"));
      auto content = osis_inlines(events, end, i + 1, "l");
      if (!content) return std::unexpected(std::move(content.error()));
      trim_inline_run(content->inlines);
      poetry.add_line(scripture_phrase("q" + level, std::move(content->inlines)));
      i = content->next;
    } else if (e.opens("lg") && e.self_closing) {
      ++i;
    } else if (e.opens("lg")) {
      // Ending the current stanza first puts the outer lines read so far ahead of the nested
      // group's strophes, which keeps the order of the source. The nested strophes are then added
      // flat, so the depth of the groups does not show in the result.
      poetry.end_stanza();
      auto nested = osis_line_group(events, end, i + 1);
      if (!nested) return nested;
      for (Strophe& s : nested->strophes) poetry.stanzas.push_back(std::move(s));
      i = nested->next;
    } else {
      // Closing tags of lines and nested groups are consumed by the calls that read them, so any
      // other close found here does not match the structure.
      if (e.is_close()) return osis_fail("unexpected " + e.written() + " in <lg>" + events.place(i));
      // Anything else in a line group (a title, a verse milestone, a note) is
      // a line of its text.
      auto loose = loose_inline_run(
          events, end, i, [](const XmlEvent& x) { return x.name == "l" || x.name == "lg"; }, "osis", "lg",
          [](const XmlEventList& run, std::string_view c) { return osis_inlines(run, run.size(), 0, c); });
      if (!loose) return std::unexpected(std::move(loose.error()));
      trim_inline_run(loose->run.inlines);
      // A run that trims to nothing, such as a lone end milestone of a verse, must not leave an
      // empty line in the poem.
      if (!loose->run.inlines.empty()) poetry.add_line(scripture_phrase("q1", std::move(loose->run.inlines)));
      i = loose->next;
    }
  }
  return std::unexpected(unterminated_error("osis", "lg"));
}

namespace {

std::string osis_title_marker(std::string_view type) {
  static constexpr std::pair<std::string_view, std::string_view> table[] = {
      {"main", "mt1"},     {"psalm", "d"},   {"scope", "mr"},       {"parallel", "r"},
      {"acrostic", "qa"},  {"runningHead", "h"}, {"chapterLabel", "cl"}};
  // A title whose type is missing or not in the table becomes an ordinary section heading.
  for (const auto& [written, marker] : table)
    if (written == type) return std::string(marker);
  return "s1";
}

GemsuBlock osis_typed_line(std::string genos, InlineList inlines) {
  return GemsuBlock{GemsuBlock::Paragraph{inline_sim_list("_", std::move(inlines), {std::move(genos)})}};
}

struct OsisBookRead {
  GemsuBlock block;
  // Index of the first event after the book, where the caller goes on reading.
  std::size_t next = 0;
};

Result<OsisBookRead> read_osis_book(const XmlEventList& events, std::size_t end, std::size_t open) {
  // Here open is the index of the book's own div, unlike the other readers, which start after the
  // opening tag, because the identifier is read from its attributes. The identifier is required
  // even for an empty book.
  const auto id = attr_value(events[open].attrs, "osisid");
  if (!id) return std::unexpected(osis_book_div_error());
  const std::string code(*id);
  // An empty book, not the start of one that takes in what follows.
  if (events[open].self_closing) return OsisBookRead{usfm_book_block(code, {}), open + 1};
  BlockList blocks;
  // The divisions and other wrappers open inside the book, read through.
  std::vector<std::string_view> open_elements;
  // Text blocks go through here so that runs holding nothing but space leave no empty paragraph.
  auto paragraph = [&](InlineList inlines) {
    trim_inline_run(inlines);
    if (!inlines.empty()) blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(inlines)}});
  };
  for (std::size_t i = open + 1; i < end;) {
    const XmlEvent& e = events[i];
    if (e.is_close()) {
      // The stack tells an inner division's close from the book's own. With one section div inside
      // the book, the first closing div pops the stack and the second finds it empty and ends the
      // book.
      if (!open_elements.empty() && open_elements.back() == e.name) {
        open_elements.pop_back();
      } else if (e.name == "div" && open_elements.empty()) {
        // Chapter elements are not put on the stack, so their closing tags are accepted at any
        // depth and a chapter may begin and end in different divisions.
        return OsisBookRead{usfm_book_block(code, std::move(blocks)), i + 1};
      } else if (e.name != "chapter") {
        return osis_fail("unexpected " + e.written() + " in the book " + std::string(*id) + events.place(i));
      }
      ++i;
      continue;
    }
    if (e.is_text() && blank(e.text)) {
      ++i;
      continue;
    }
    const std::string_view name = e.is_text() ? std::string_view() : e.name;
    // A self-closing q is a bare quotation mark point and goes on to the branch that skips empty
    // elements. The run is read under a made-up container name starting with a control character,
    // which no XML element can have, so no real closing tag can be taken for its end.
    if (e.is_text() || (osis_inline_element(name) && !(name == "q" && e.self_closing))) {
      // Text between blocks and inline elements at block level: one paragraph.
      auto loose = loose_inline_run(
          events, end, i, [](const XmlEvent& x) { return !osis_inline_element(x.name); }, "osis", "\x01run",
          [](const XmlEventList& run, std::string_view c) { return osis_inlines(run, run.size(), 0, c); });
      if (!loose) return std::unexpected(std::move(loose.error()));
      paragraph(std::move(loose->run.inlines));
      i = loose->next;
    } else if (name == "p" && !e.self_closing) {
      auto content = osis_inlines(events, end, i + 1, "p");
      if (!content) return std::unexpected(std::move(content.error()));
      paragraph(std::move(content->inlines));
      i = content->next;
    } else if (name == "p" || (name == "lg" && e.self_closing)) {
      // An empty paragraph or line group has no content and no closing tag, so it is one event to
      // step over.
      ++i;
    } else if (name == "lg") {
      auto group = osis_line_group(events, end, i + 1);
      if (!group) return std::unexpected(std::move(group.error()));
      if (!group->strophes.empty()) {
        // Line groups with no other block between them continue the same poem. Two adjacent groups
        // of one stanza each give one block with two strophes, while a title or chapter number in
        // between starts a new block.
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
      // A self-closing div must stay off the stack, since no closing tag would ever pop it and the
      // book's own close would then be taken for it.
      if (!e.self_closing) open_elements.push_back(name);
      ++i;
    } else if (name == "chapter") {
      // The chapter number becomes a paragraph of its own for a container as well as for a
      // milestone. A container's content is then read in place by this same loop.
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
        // The position is moved on before the speaker branch below continues the loop; otherwise
        // the same element would be read again.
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
      // A short form of the main title is written first as a running header. With short "Genesis"
      // and the text "The First Book", an "h" line holding Genesis comes before the "mt1" line.
      if (type == "main")
        if (const auto short_title = attr_value(e.attrs, "short"))
          blocks.push_back(osis_typed_line("h", {text_inline(std::string(*short_title))}));
      blocks.push_back(osis_typed_line(osis_title_marker(type), std::move(inlines)));
    } else if (name == "verse") {
      // A run of verses, milestones or containers, with the text between them.
      InlineList run;
      // This inner loop moves the shared position itself, so several verses in a row become one
      // paragraph. Anything other than an opening verse or text ends the run and is left for the
      // outer loop.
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
          // A container's text may start right after its number. For verse 1 holding "In", the run
          // becomes the marker, a space and "In"; no space is added when the text already begins
          // with one.
          if (ends_with_mono(run) && !content->inlines.empty())
            if (const auto* t = std::get_if<GemsuInline::Text>(&content->inlines.front().node);
                t != nullptr && !t->text.starts_with(' '))
              run.push_back(text_inline(" "));
          append_inlines(run, std::move(content->inlines));
          i = content->next;
        } else if (v.is_text()) {
          // Whitespace that only separates verse elements in the source is dropped here and does
          // not reach the paragraph.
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
        // When written as a pair of tags these still count as points in the text, so whatever they
        // enclose is passed over up to the matching close.
        auto next = find_matching_end(events, i + 1, name);
        if (!next) return std::unexpected(std::move(next.error()));
        i = *next;
      }
    } else if (e.self_closing) {
      ++i;
    } else {
      // Lists, tables, figures and any other wrapper: their content is read
      // here, in place.
      if (open_elements.size() >= max_tei_nesting) return osis_fail("nesting deeper than 256 levels" + events.place(i));
      open_elements.push_back(name);
      ++i;
    }
  }
  return std::unexpected(unterminated_error("osis", "div"));
}

}  // namespace

Result<GemsuDocument> import_osis(std::string_view text) {
  ImportRun run("osis");
  auto events = parse_xml_tree_in_place(text);
  if (!events) return std::unexpected(std::move(events.error()));
  run.read_from(*events);
  const std::size_t end = events->size();
  GemsuDocument document{"gv-usfm", {}, std::nullopt};
  // A corpus holds several <osisText>s, read in order: each one's header gives its work title, the first
  // title given the document's and every later one a paragraph where its bible begins.
  bool title_wanted = true;
  bool titled = false;
  for (std::size_t i = 0; i < end;) {
    const XmlEvent& e = (*events)[i];
    // This test has to come before the general one for div below, which only steps inside. A book
    // within a grouping div is found because the group's opening tag is passed over and reading
    // goes on with its content.
    if (e.opens("div") && attr_value(e.attrs, "type") == std::optional<std::string_view>("book")) {
      auto book = read_osis_book(*events, end, i);
      if (!book) return std::unexpected(std::move(book.error()));
      document.blocks.push_back(std::move(book->block));
      i = book->next;
    } else if (e.opens("osisText")) {
      // Each text in a corpus may supply one title again, while titled stays set so that only the
      // first of them all becomes the document's.
      title_wanted = true;
      ++i;
    } else if (e.opens("div") || e.opens("osis") || e.opens("osisCorpus")) {
      ++i;
    } else if ((e.opens("header") || e.opens("title")) && !e.self_closing) {
      // The whole element is skipped once its title has been looked at, so other header data never
      // reaches the loop. A title standing outside a header is passed over without being used.
      auto next = find_matching_end(*events, i + 1, e.name);
      if (!next) return std::unexpected(std::move(next.error()));
      // The header's first work title is the document's title.
      if (e.name == "header" && title_wanted)
        for (std::size_t k = i + 1; k < *next; ++k) {
          // Only the first title that is not self-closing is considered. If it is blank the search
          // still stops, but title_wanted stays set, so a later header of the same text can supply
          // the title.
          if (!(*events)[k].opens("title") || (*events)[k].self_closing) continue;
          auto title = element_text(*events, k + 1, "title");
          if (!title) return std::unexpected(std::move(title.error()));
          if (!blank(title->text)) {
            if (titled)
              document.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{{text_inline(std::move(title->text))}}});
            else
              document.blocks.push_back(paragraph_with_inline_sim("=", {text_inline(std::move(title->text))}, std::nullopt));
            title_wanted = false;
            titled = true;
          }
          break;
        }
      i = *next;
    } else if (e.opens("header") || e.opens("title") || e.closes("div") || e.closes("osis") || e.closes("osisText") ||
               e.closes("osisCorpus") ||
               (e.is_text() && blank(e.text))) {
      ++i;
    } else {
      // Words or elements outside a book would have no place in the result, so they stop the
      // import and are not silently dropped.
      return osis_fail("unexpected " + e.written() + " at document level" + events->place(i));
    }
  }
  // Testing for an empty block list would not do, because a header title can add a block even when
  // the text holds no book.
  if (std::none_of(document.blocks.begin(), document.blocks.end(),
                   [](const GemsuBlock& b) { return std::holds_alternative<GemsuBlock::Simmere>(b.node); }))
    return osis_fail("no book div found" + events->place(first_element(*events)));
  return document;
}

}  // namespace nilvo::gemsu
