/*
 * Turns the XML events inside a paragraph into inline lists, and puts what cannot stand in a line,
 * text boxes and pictures, into a trailing block list for the caller. read_docx_inlines walks the
 * children of a container, hands runs to read_docx_run and calls itself again through hyperlinks,
 * simple fields and alternate forms. The readers take an index into the shared event list and
 * return the index where the walk goes on, or an error. DocxImport carries what outlives a call:
 * the stack of open fields, which may begin in one run and end in another, the suppression flag
 * and the notes.
 */
#include "gemsu/src/docx/docx.hpp"

#include "nilvo-base/src/text/omml.hpp"
#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

// start is the index just past the opening tag, which counts as depth 1; the result is the index
// just past the matching close. With one element inside another of the same name, the depth goes
// 1, 2, 1, 0, so the inner close does not end the walk. Self-closed ones are not counted, as no
// close is expected for them.
Result<std::size_t> skip_docx_element(const XmlEventList& items, std::size_t start, std::string_view element) {
  std::size_t depth = 1;
  for (std::size_t i = start; i < items.size(); ++i) {
    const XmlEvent item = items[i];
    if (item.is_open() && !item.self_closing && item.name == element) {
      ++depth;
    } else if (item.closes(element) && --depth == 0) {
      return i + 1;
    }
  }
  return std::unexpected(docx_error("unterminated <" + std::string(element) + ">"));
}

// The plain text is taken first, because the second callback moves content away and can give it
// just once. An error from text_with_link gives an empty list.
InlineList docx_text_with_link(InlineList content, std::string_view url) {
  const std::string plain = docx_plain_text(content);
  auto linked = text_with_link(
      plain, url, [](std::string_view text, std::string_view target) { return text == target; },
      [&](std::string_view) -> Result<InlineList> { return std::move(content); });
  return linked ? std::move(*linked) : InlineList{};
}

// Content whose trimmed text is the onym itself would say the same thing twice, so it is dropped
// and the reference stands alone. Other content stays in front of the reference.
void push_bookmark_reference(InlineList& inlines, InlineList content, const std::string& onym) {
  if (trim_white_space(docx_plain_text(content)) != onym) append_inlines(inlines, std::move(content));
  inlines.push_back(make_mono_inline(">", onym));
}

// Word cuts a sentence into many runs, so a run that looks like the one before it is joined to the
// last inline instead of opening a new one. Mono wins over bold and italic and is not joined: two
// mono runs give two Verbatim inlines.
void push_run_text(InlineList& inlines, RunFlags flags, std::string_view text) {
  if (flags.mono) {
    inlines.push_back(GemsuInline{GemsuInline::Verbatim{std::string(text), {}}});
    return;
  }
  if (flags.bold || flags.italic) {
    // Bold with italic is one symbol of its own, not two nested ones, so a bold italic run after a
    // bold one does not match it and opens a new Simmere.
    const std::string_view symbol = flags.bold && flags.italic ? "*/" : flags.bold ? "*" : "/";
    if (!inlines.empty())
      if (auto* sim = std::get_if<GemsuInline::Simmere>(&inlines.back().node); sim != nullptr && sim->symbol == symbol) {
        // Where grammata is empty or ends in another kind of inline, the text becomes a new Text
        // inside the same Simmere.
        if (!sim->grammata.empty())
          if (auto* last = std::get_if<GemsuInline::Text>(&sim->grammata.back().node)) {
            last->text += text;
            last->charge.settle(last->text);
            return;
          }
        sim->grammata.push_back(text_inline(std::string(text)));
        return;
      }
    inlines.push_back(GemsuInline{GemsuInline::Simmere{std::string(symbol), {text_inline(std::string(text))}, true, {}, 1}});
    return;
  }
  if (!inlines.empty())
    if (auto* last = std::get_if<GemsuInline::Text>(&inlines.back().node)) {
      last->text += text;
      // The charge is settled again on the whole text once it has grown; without this it would
      // stay as it was for the shorter text.
      last->charge.settle(last->text);
      return;
    }
  inlines.push_back(text_inline(std::string(text)));
}

namespace {

// The row number is the kind passed around here, and it also indexes the per-kind note members of
// DocxImport.
struct DocxNoteKindInfo {
  std::string_view reference;
  std::string_view part;
  std::string_view element;
  std::string_view symbol;
  char letter;
};

// read_docx_run picks 0, 1 or 2 by the reference element, so the order of the rows must stay as it
// is, or a reference would be looked up in the wrong part. The letter begins the onyms: f1 for a
// footnote, e1 for an endnote.
constexpr std::array<DocxNoteKindInfo, 3> docx_note_kinds{{
    {"w:footnoteReference", "word/footnotes.xml", "w:footnote", "^", 'f'},
    {"w:endnoteReference", "word/endnotes.xml", "w:endnote", "^^^", 'e'},
    {"w:commentReference", "word/comments.xml", "w:comment", "^!", 'c'},
}};

// Word also stores the separator lines above the notes as notes, with a type that says so. A
// missing, empty or normal type marks a note of the text.
bool docx_defined_note_type(std::span<const XmlAttribute> attrs) {
  const auto type = docx_attr(attrs, "w:type");
  return !type || type->empty() || *type == "normal";
}

// Reads the kind's part once: its normal notes, structured, by id. The ids it
// will define are known before the first note is read, so a reference met
// while it is read gets its callout and its blocks afterwards.
Result<void> docx_read_notes_part(DocxImport& state, std::size_t kind) {
  const DocxNoteKindInfo& info = docx_note_kinds[kind];
  // Set before the part is parsed: a reference inside a note of this kind comes back through
  // docx_note_reference, which would otherwise start on the same part again without end.
  state.notes_read[kind] = true;
  auto items = parse_docx_part(state.entries, info.part);
  if (!items) return std::unexpected(std::move(items.error()));
  std::unordered_set<std::string> ids;
  for (std::size_t i = 0; i < items->size(); ++i) {
    const XmlEvent item = (*items)[i];
    if (item.opens(info.element) && !item.self_closing && docx_defined_note_type(item.attrs))
      ids.insert(std::string(docx_attr(item.attrs, "w:id").value_or("")));
  }
  state.notes_reading[kind] = std::move(ids);
  // A note's text is not the result of a field open where it is referenced.
  std::vector<DocxField> fields = std::exchange(state.fields, {});
  // Were suppression left on, a note first cited inside a rendered bibliography would lose its
  // text for later references too, as the part is read once.
  const bool suppress = std::exchange(state.suppress_result, false);
  auto& map = state.note_maps[kind];
  for (std::size_t i = 0; i < items->size();) {
    const XmlEvent item = (*items)[i];
    if (!item.opens(info.element) || item.self_closing) {
      ++i;
      continue;
    }
    // Content of another type is read like a note's, to find where it ends, but its blocks are not
    // kept. Where two notes share an id, the later one replaces the earlier.
    const bool defined = docx_defined_note_type(item.attrs);
    std::string id(docx_attr(item.attrs, "w:id").value_or(""));
    auto read = read_docx_blocks(state, *items, i + 1, info.element);
    if (!read) return std::unexpected(std::move(read.error()));
    i = read->next;
    if (defined) map.insert_or_assign(std::move(id), structure_docx_blocks(std::move(read->items)));
  }
  state.fields = std::move(fields);
  state.suppress_result = suppress;
  // From here on docx_note_reference looks in the map, now complete, instead of the set of ids.
  state.notes_reading[kind].reset();
  // A pending note is held by its index, which stays good while state.notes grows.
  for (auto& [index, id] : state.notes_pending[kind])
    if (const auto found = map.find(id); found != map.end()) state.notes[index].blocks = found->second;
  state.notes_pending[kind].clear();
  return {};
}

// Adds the callout and, at the first reference to a note, its onym and its entry in state.notes. A
// missing id, or one that no note of the kind defines, adds nothing and is no error.
Result<void> docx_note_reference(DocxImport& state, std::size_t kind, std::span<const XmlAttribute> attrs,
                                 InlineList& inlines) {
  const auto id_attr = docx_attr(attrs, "w:id");
  if (!id_attr) return {};
  const std::string id(*id_attr);
  const DocxNoteKindInfo& info = docx_note_kinds[kind];
  if (!state.notes_read[kind]) {
    if (auto read = docx_read_notes_part(state, kind); !read) return read;
  }
  // True while the part of this kind is still being read. The map is then half filled, so the id
  // is checked against the set gathered beforehand.
  const bool reading = state.notes_reading[kind].has_value();
  const auto& map = state.note_maps[kind];
  const auto found = map.find(id);
  if (reading ? !state.notes_reading[kind]->contains(id) : found == map.end()) return {};
  // The symbol keeps the kinds apart, since a footnote and an endnote can both have the id 2:
  // their keys are "^:2" and "^^^:2".
  std::string key = std::string(info.symbol) + ":" + id;
  std::string onym;
  if (const auto known = state.note_onyms.find(key); known != state.note_onyms.end()) {
    onym = known->second;
  } else {
    // Numbers follow the order in which notes reach this line, not their ids. If the first
    // footnote here has the id 7, it becomes f1; a second reference to it finds f1 in note_onyms
    // and adds a callout but no second note.
    onym = info.letter + std::to_string(++state.note_counts[kind]);
    state.note_onyms.emplace(std::move(key), onym);
    if (reading) {
      // The note's blocks may not be read yet, so it is entered empty and docx_read_notes_part
      // fills it at the end. The size is taken before push_back, so it is the index the new note
      // gets.
      state.notes_pending[kind].emplace_back(state.notes.size(), id);
      state.notes.push_back(DocxNote{std::string(info.symbol), onym, {}});
    } else {
      state.notes.push_back(DocxNote{std::string(info.symbol), onym, found->second});
    }
  }
  // Suppression withholds just the callout; the note has its entry either way.
  if (!state.suppress_result)
    inlines.push_back(GemsuInline{GemsuInline::Deixis{std::string(info.symbol), std::move(onym), {}}});
  return {};
}

// The inline list a run's text goes to: the innermost open field's result
// once it is past its separator, else the current list.
InlineList& docx_emit_target(DocxImport& state, InlineList& inlines) {
  if (!state.fields.empty() && state.fields.back().separated) return state.fields.back().result;
  return inlines;
}

// Empty text is turned away here, so that push_run_text does not open an inline with nothing in
// it.
void docx_emit(DocxImport& state, InlineList& inlines, RunFlags flags, std::string_view text) {
  if (state.suppress_result || text.empty()) return;
  push_run_text(docx_emit_target(state, inlines), flags, text);
}

// The finished bibliography stands in the text as a field's result. read_docx_package makes its
// own from the sources and the cited entries, so this one is left out. Instructions often begin
// with a space, hence the trimming.
bool docx_rendered_bibliography(std::string_view instruction) {
  const std::string_view lead = trim_white_space_start(instruction);
  return lead.starts_with("BIBLIOGRAPHY") || lead.starts_with("ADDIN ZOTERO_BIBL") ||
         lead.starts_with("ADDIN Mendeley Bibliography") || lead.starts_with("ADDIN EN.REFLIST");
}

// A field comes as begin, instruction, separate, result and end, spread over runs, and fields can
// nest, so the open ones are kept as a stack. A separate or end mark with no field open has none
// to act on.
void docx_field_char(DocxImport& state, std::span<const XmlAttribute> attrs, InlineList& inlines) {
  const auto type = docx_attr(attrs, "w:fldCharType");
  if (!type) return;
  if (*type == "begin") {
    state.fields.emplace_back();
  } else if (*type == "separate") {
    if (state.fields.empty()) return;
    state.fields.back().separated = true;
    // The instruction is complete at the separator, so a bibliography can be told from here on,
    // before the first of its result is emitted.
    if (docx_rendered_bibliography(state.fields.back().instruction)) state.suppress_result = true;
  } else if (*type == "end") {
    state.suppress_result = false;
    if (state.fields.empty()) return;
    DocxField field = std::move(state.fields.back());
    // Popped before the conversion, because docx_emit_target looks at the top of the stack: it has
    // to find the enclosing field there, not the one just closed.
    state.fields.pop_back();
    // An inner field's output is part of what the enclosing one displays.
    convert_field_code(state, field.instruction, std::move(field.result), docx_emit_target(state, inlines));
  }
}

// Reads the hexadecimal code of a symbol: "F0B7" goes through 15, 240 and 3851 to 61623. An empty
// string or a character that is no hex digit gives nothing.
std::optional<char32_t> docx_symbol_char(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // Eight hex digits fill 32 bits, so the value built below cannot overflow.
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else return std::nullopt;
    value = value * 16 + digit;
  }
  // Surrogates and values past the last code point have no valid UTF-8 form, so they are stopped
  // before append_utf8.
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

// The first form of the mc:AlternateContent opened at `at` (its element's name and where its content
// starts), and where the whole ends: the other forms hold the same content.
struct DocxForm {
  // Empty when the element holds no form with content.
  std::string_view element;
  std::size_t begin = 0;
  std::size_t next = 0;
};

// The forms come in order of preference with the fallback last, so the first is taken without
// looking at what it requires. A self-closed form holds nothing and is passed over: after an empty
// Choice, the Fallback is taken.
Result<DocxForm> docx_first_form(const XmlEventList& items, std::size_t at) {
  auto next = skip_docx_element(items, at + 1, "mc:AlternateContent");
  if (!next) return std::unexpected(std::move(next.error()));
  for (std::size_t i = at + 1; i < *next; ++i) {
    const XmlEvent item = items[i];
    if (item.is_open() && !item.self_closing && (item.name == "mc:Choice" || item.name == "mc:Fallback"))
      return DocxForm{item.name, i + 1, *next};
  }
  // begin equals next, so a loop from begin to next runs no round.
  return DocxForm{{}, *next, *next};
}

// A text box's blocks, after the paragraph anchoring it; the fields open around it are not its own.
Result<std::size_t> docx_text_box(DocxImport& state, const XmlEventList& items, std::size_t start,
                                  BlockList& trailing) {
  std::vector<DocxField> fields = std::exchange(state.fields, {});
  auto read = read_docx_blocks(state, items, start, "w:txbxContent");
  // Put back before the result is checked, so an error too leaves the stack as it was found.
  state.fields = std::move(fields);
  if (!read) return std::unexpected(std::move(read.error()));
  // A box's heading, title or author heads nothing of the document: its paragraphs are plain.
  for (DocxBlockItem& held : read->items)
    if (auto* paragraph = std::get_if<DocxParagraphItem>(&held.item);
        paragraph && paragraph->role >= ParagraphRole::Heading && paragraph->role <= ParagraphRole::Abstract)
      paragraph->role = ParagraphRole::Plain;
  // Suppression is not lifted for a box, as it is for a note: a box inside a rendered bibliography
  // is read to find its end and then dropped.
  if (!state.suppress_result) append_blocks(trailing, structure_docx_blocks(std::move(read->items)));
  return read->next;
}

// Reads the text boxes of a drawing in full and makes one media block from the first image
// reference outside them. Trouble with the image is no error: an unknown id, an external target or
// a file the package lacks gives no block, and the walk goes on after the element.
Result<std::size_t> docx_picture(DocxImport& state, const XmlEventList& items, std::size_t start,
                                 std::string_view element, BlockList& trailing) {
  auto end = skip_docx_element(items, start, element);
  if (!end) return end;
  std::optional<std::string_view> id;
  for (std::size_t i = start; i < *end;) {
    const XmlEvent item = items[i];
    if (item.is_open() && !item.self_closing && item.name == "w:txbxContent") {
      auto next = docx_text_box(state, items, i + 1, trailing);
      if (!next) return next;
      // Jumping past the box keeps an image inside it from being taken for this element's own.
      i = *next;
      continue;
    }
    // Newer drawings name the image in a:blip, older VML ones in v:imagedata. The search goes on
    // while id is unset, so a blip without r:embed does not stop a later reference from being
    // used.
    if (!id && item.opens("a:blip")) id = docx_attr(item.attrs, "r:embed");
    else if (!id && item.opens("v:imagedata")) id = docx_attr(item.attrs, "r:id");
    ++i;
  }
  if (!id) return end;
  const auto relationship = state.relationships.find(std::string(*id));
  if (relationship == state.relationships.end() || relationship->second.external) return end;
  // A target is relative to word/ or absolute from the package root: "media/a.png" and
  // "/word/media/a.png" both lead to the entry "word/media/a.png" and the block "media/a.png".
  std::string_view target = relationship->second.target;
  while (target.starts_with("/word/")) target.remove_prefix(6);
  while (target.starts_with('/')) target.remove_prefix(1);
  const std::string path = "word/" + std::string(target);
  if (!state.entries.names.contains(path)) return end;
  // path begins with "word/", so a slash is always found. Folders are dropped from the name, and
  // what is left must name a file.
  const std::size_t slash = path.rfind('/');
  const std::string name = path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return end;
  if (!state.suppress_result) trailing.push_back(GemsuBlock{GemsuBlock::Enmedia{"media/" + name}});
  return end;
}

// Here at is the opening event itself, not the index after it as in skip_docx_element. A
// self-closed element has no close, and a search for one would run past its end.
Result<std::size_t> docx_skip_content(const XmlEventList& items, std::size_t at) {
  const XmlEvent item = items[at];
  if (item.self_closing) return at + 1;
  return skip_docx_element(items, at + 1, item.name);
}

// The elements are applied in document order, so a later one overrides an earlier one: the style
// Strong followed by w:b with the value 0 leaves bold off. Mono can be switched on here but not
// off.
void docx_run_properties(const XmlEventList& items, std::size_t start, std::size_t end, RunFlags& flags) {
  for (std::size_t i = start; i < end; ++i) {
    const XmlEvent item = items[i];
    if (!item.is_open()) continue;
    // The element without a value means on; "false" and "0" switch it off.
    const auto on = [&] {
      const auto value = docx_attr(item.attrs, "w:val");
      return !value || (*value != "false" && *value != "0");
    };
    if (item.name == "w:b" || item.name == "w:bCs") {
      flags.bold = on();
    } else if (item.name == "w:i" || item.name == "w:iCs") {
      flags.italic = on();
    } else if (item.name == "w:rStyle") {
      const std::string_view style = docx_attr(item.attrs, "w:val").value_or("");
      if (style == "Strong") flags.bold = true;
      else if (style == "Emphasis") flags.italic = true;
      else if (one_of(style, {"HTMLCode", "SourceCode", "VerbatimChar"})) flags.mono = true;
    }
  }
}

}  // namespace

// start is the index after the opening w:r, the result the index after its close. Flags begin
// clear and change at w:rPr, so they apply to the text after it.
Result<std::size_t> read_docx_run(DocxImport& state, const XmlEventList& items, std::size_t start,
                                  InlineList& inlines, BlockList& trailing) {
  RunFlags flags;
  for (std::size_t i = start; i < items.size();) {
    const XmlEvent item = items[i];
    if (item.closes("w:r")) return i + 1;
    if (!item.is_open()) {
      ++i;
      continue;
    }
    const std::string_view name = item.name;
    if (name == "w:rPr") {
      if (item.self_closing) {
        ++i;
        continue;
      }
      auto end = skip_docx_element(items, i + 1, name);
      if (!end) return end;
      docx_run_properties(items, i + 1, *end, flags);
      i = *end;
    } else if (name == "w:t" || name == "w:instrText") {
      std::string text;
      if (item.self_closing) {
        ++i;
      } else {
        // A missing close is no error here: next is then items.size(), the loop ends and the error
        // at the bottom is returned.
        DocxText read = docx_element_text(items, i + 1, name);
        text = std::move(read.text);
        i = read.next;
      }
      // Instruction text is not shown. It is appended, because one instruction may be split over
      // several runs, and outside a field it is dropped.
      if (name == "w:t") docx_emit(state, inlines, flags, text);
      else if (!state.fields.empty()) state.fields.back().instruction += text;
    } else if (one_of(name, {"w:tab", "w:br", "w:cr", "w:sym", "w:fldChar", "w:footnoteReference",
                             "w:endnoteReference", "w:commentReference"})) {
      if (name == "w:tab") {
        docx_emit(state, inlines, flags, " ");
      } else if (name == "w:br" || name == "w:cr") {
        // Every break, a page break too, parts the words on either side.
        docx_emit(state, inlines, flags, " ");
      } else if (name == "w:sym") {
        if (const auto c = docx_symbol_char(docx_attr(item.attrs, "w:char").value_or(""))) {
          std::string text;
          append_utf8(text, *c);
          docx_emit(state, inlines, flags, text);
        }
      } else if (name == "w:fldChar") {
        docx_field_char(state, item.attrs, inlines);
      } else {
        const std::size_t kind = name == "w:footnoteReference" ? 0 : name == "w:endnoteReference" ? 1 : 2;
        if (auto noted = docx_note_reference(state, kind, item.attrs, inlines); !noted)
          return std::unexpected(std::move(noted.error()));
      }
      // These elements are read by their attributes alone, so their content, if there is some, is
      // passed over.
      auto next = docx_skip_content(items, i);
      if (!next) return next;
      i = *next;
    } else if (name == "w:delText" || name == "w:delInstrText") {
      // Text of a tracked deletion is no longer part of the document.
      auto next = docx_skip_content(items, i);
      if (!next) return next;
      i = *next;
    } else if (!item.self_closing && one_of(name, {"w:drawing", "w:object", "w:pict"})) {
      auto next = docx_picture(state, items, i + 1, name, trailing);
      if (!next) return next;
      i = *next;
    } else if (!item.self_closing && name == "mc:AlternateContent") {
      // A drawing in its first form: a text box's blocks, a picture.
      auto form = docx_first_form(items, i);
      if (!form) return std::unexpected(std::move(form.error()));
      for (std::size_t k = form->begin; k < form->next;) {
        const XmlEvent inner = items[k];
        if (inner.closes(form->element)) break;
        if (inner.is_open() && !inner.self_closing && one_of(inner.name, {"w:drawing", "w:object", "w:pict"})) {
          auto next = docx_picture(state, items, k + 1, inner.name, trailing);
          if (!next) return next;
          k = *next;
        } else {
          ++k;
        }
      }
      i = form->next;
    } else if (!item.self_closing && one_of(name, {"w:ruby", "w:fldSimple"})) {
      // These hold runs of their own. Stepping into them, as the branch below does, would take the
      // close of an inner w:r for the end of this run.
      auto next = skip_docx_element(items, i + 1, name);
      if (!next) return next;
      i = *next;
    } else {
      // An unknown element is stepped into, not skipped, so text inside a wrapper is still found.
      ++i;
    }
  }
  return std::unexpected(docx_error("unterminated <w:r>"));
}

namespace {

// An external address wins over the anchor. Without one, the anchor becomes a reference to the
// bookmark, and if it gives no slug the content stays as plain inlines, so its text is not lost.
Result<std::size_t> docx_hyperlink(DocxImport& state, const XmlEventList& items, std::size_t at, InlineList& inlines,
                                   BlockList& trailing) {
  const XmlEvent item = items[at];
  std::optional<std::string> address;
  if (const auto id = docx_attr(item.attrs, "r:id"))
    if (const auto found = state.relationships.find(std::string(*id));
        found != state.relationships.end() && found->second.external)
      address = found->second.target;
  const auto bookmark = docx_attr(item.attrs, "w:anchor");
  InlineList content;
  std::size_t next = at + 1;
  if (!item.self_closing) {
    auto read = read_docx_inlines(state, items, at + 1, "w:hyperlink", content, trailing);
    if (!read) return read;
    next = *read;
  }
  trim_inline_run(content);
  if (address) {
    append_inlines(inlines, docx_text_with_link(std::move(content), *address));
    return next;
  }
  // read_docx_inlines makes its anchors with the same slug function, so a link and its bookmark
  // come out with the same onym.
  const std::optional<std::string> onym = bookmark ? sim_name_slug(*bookmark) : std::nullopt;
  if (!onym) {
    append_inlines(inlines, std::move(content));
    return next;
  }
  push_bookmark_reference(inlines, std::move(content), *onym);
  return next;
}

// The one-element form of a field, with the instruction in an attribute and the result as content.
// It ends in convert_field_code, as docx_field_char does; a self-closed field is converted with an
// empty result.
Result<std::size_t> docx_simple_field(DocxImport& state, const XmlEventList& items, std::size_t at,
                                      InlineList& inlines, BlockList& trailing) {
  const XmlEvent item = items[at];
  const std::string instruction(docx_attr(item.attrs, "w:instr").value_or(""));
  InlineList content;
  std::size_t next = at + 1;
  if (!item.self_closing) {
    auto read = read_docx_inlines(state, items, at + 1, "w:fldSimple", content, trailing);
    if (!read) return read;
    next = *read;
  }
  convert_field_code(state, instruction, std::move(content), inlines);
  return next;
}

// A formula: its TeX as code where it stands, a word apart.
Result<std::size_t> docx_formula(DocxImport& state, const XmlEventList& items, std::size_t at, InlineList& inlines) {
  auto end = skip_docx_element(items, at + 1, items[at].name);
  if (!end) return end;
  OmmlTex tex;
  // *end is the index after the formula's close, so this bound stops before that close: tex gets
  // the events inside the formula, not those of the formula element itself.
  for (std::size_t k = at + 1; k + 1 < *end; ++k) {
    const XmlEvent item = items[k];
    if (item.is_open()) {
      const auto value = docx_attr(item.attrs, "m:val");
      tex.start(item.name, value ? std::optional<std::string>(unescape_xml_entities(*value)) : std::nullopt);
      // A self-closed element has no closing event, so its end is given here to keep starts and
      // ends in pairs.
      if (item.self_closing) tex.end(item.name);
    } else if (item.is_close()) {
      tex.end(item.name);
    } else if (item.is_text()) {
      tex.text(unescape_xml_entities(item.text));
    }
  }
  if (std::string formula = tex.take(); !formula.empty()) {
    docx_emit(state, inlines, RunFlags{}, " ");
    docx_emit(state, inlines, RunFlags{.mono = true}, formula);
    docx_emit(state, inlines, RunFlags{}, " ");
  }
  return *end;
}

}  // namespace

// Reads from the index after the opening of the element named by end to the index after its close.
// A wrapper not named below, such as w:ins, is stepped into because next begins as i + 1, so its
// runs are read like direct children.
Result<std::size_t> read_docx_inlines(DocxImport& state, const XmlEventList& items, std::size_t start,
                                      std::string_view end, InlineList& inlines, BlockList& trailing) {
  // Hyperlinks, fields and forms lead back into this function, so the input sets the depth of the
  // recursion; nesting past max_docx_nesting becomes an error.
  auto guard = enter_import_depth("docx", ImportErrorKind::Resource, max_docx_nesting);
  if (!guard) return std::unexpected(std::move(guard.error()));
  for (std::size_t i = start; i < items.size();) {
    const XmlEvent item = items[i];
    if (item.closes(end)) return i + 1;
    if (!item.is_open()) {
      ++i;
      continue;
    }
    const std::string_view name = item.name;
    Result<std::size_t> next = i + 1;
    if (name == "w:hyperlink") {
      next = docx_hyperlink(state, items, i, inlines, trailing);
    } else if (name == "w:fldSimple") {
      next = docx_simple_field(state, items, i, inlines, trailing);
    } else if (item.self_closing) {
      // Hyperlinks and simple fields are tested before this, as their attributes matter even when
      // they are self-closed. _GoBack is the bookmark Word itself sets at the place last edited,
      // so it gives no anchor.
      if (name == "w:bookmarkStart")
        if (const auto bookmark = docx_attr(item.attrs, "w:name"); bookmark && *bookmark != "_GoBack")
          if (auto onym = sim_name_slug(*bookmark)) inlines.push_back(GemsuInline{GemsuInline::Anchor{std::move(*onym)}});
    } else if (name == "w:r") {
      next = read_docx_run(state, items, i + 1, inlines, trailing);
    } else if (name == "m:oMath" || name == "m:oMathPara") {
      next = docx_formula(state, items, i, inlines);
    } else if (name == "mc:AlternateContent") {
      // Runs in several forms: the first is read.
      auto form = docx_first_form(items, i);
      if (!form) return std::unexpected(std::move(form.error()));
      if (!form->element.empty()) {
        auto read = read_docx_inlines(state, items, form->begin, form->element, inlines, trailing);
        if (!read) return read;
      }
      // Goes past the other forms as well, so the same text is not read twice.
      next = form->next;
    } else if (one_of(name, {"w:del", "w:moveFrom", "w:pPr", "w:rPr", "w:sdtPr", "w:sdtEndPr"})) {
      // Text moved away is skipped, while its copy under w:moveTo is stepped into, so it appears
      // once, at its new place. The property elements hold settings, not text.
      next = skip_docx_element(items, i + 1, name);
    }
    if (!next) return next;
    i = *next;
  }
  return std::unexpected(docx_error("unterminated <" + std::string(end) + ">"));
}

}  // namespace nilvo::gemsu
