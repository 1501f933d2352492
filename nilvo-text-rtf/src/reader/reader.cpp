/*
 * Reads RTF by walking one flat token vector with a shared cursor, recursing through run_group for
 * nested braces. Formatting is passed down by value, so a change made in a group ends with it,
 * while the paragraph and the reader's tables and structure are shared by reference. Control words
 * are looked up in word_table and carried out in one switch; text goes through out to the field
 * instruction or to emit_text. A note or text box swaps the reader's structure state aside while
 * its group runs, and end_of_group swaps it back before attaching the result. read_rtf_draft
 * finally closes what is still open and appends the notes after the body.
 */
#include "nilvo-text-rtf/src/reader/reader.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace nilvo {

namespace {

using Kind = RtfTokenKind;

enum class Word : std::uint8_t {
  // character formatting
  b, i, f, plain, cs, uc, u, deleted, deff,
  // paragraph properties
  pard, s, ls, ilvl, outlinelevel, intbl, pn,
  // structure
  par, cell, row, trowd, trhdr,
  character,  // a word that stands for a character
  // destinations with content
  fonttbl, stylesheet, listtable, listoverridetable, info, userprops, field, fldinst, footnote, ftnalt, xe, bkmkstart,
  shptxt,
  skipped,  // destinations whose groups are skipped
  ignored,  // recognised, no effect
};

// The longest name in word_table, colorschememapping, has 18 letters; a longer name added there
// needs this raised, or word_of rejects it before the lookup.
constexpr std::size_t kLongestWord = 18;

// A space collapses with the white space beside it.
constexpr std::pair<std::string_view, std::string_view> kCharacterWords[] = {
    {"tab", " "},           {"line", " "},          {"emspace", " "},  {"enspace", " "},
    {"qmspace", " "},       {"bullet", "\u2022"},   {"lquote", "\u2018"}, {"rquote", "\u2019"},
    {"ldblquote", "\u201C"}, {"rdblquote", "\u201D"}, {"endash", "\u2013"}, {"emdash", "\u2014"},
};

// The returned view points at a string literal, so it outlives the call; a name not in the list
// gives an empty view.
std::string_view character_of(std::string_view name) {
  for (const auto& [word, text] : kCharacterWords)
    if (word == name) return text;
  return {};
}

// Built once, on the first call. The keys are views of string literals, so they last as long as
// the table does.
const std::unordered_map<std::string_view, Word>& word_table() {
  static const std::unordered_map<std::string_view, Word> table = [] {
    std::unordered_map<std::string_view, Word> words = {
        {"b", Word::b},
        {"i", Word::i},
        {"f", Word::f},
        {"plain", Word::plain},
        {"cs", Word::cs},
        {"uc", Word::uc},
        {"u", Word::u},
        {"deleted", Word::deleted},
        {"deff", Word::deff},
        {"pard", Word::pard},
        {"s", Word::s},
        {"ls", Word::ls},
        {"ilvl", Word::ilvl},
        {"outlinelevel", Word::outlinelevel},
        {"intbl", Word::intbl},
        {"pn", Word::pn},
        {"par", Word::par},
        {"cell", Word::cell},
        {"row", Word::row},
        {"trowd", Word::trowd},
        {"trhdr", Word::trhdr},
        {"fonttbl", Word::fonttbl},
        {"stylesheet", Word::stylesheet},
        {"listtable", Word::listtable},
        {"listoverridetable", Word::listoverridetable},
        {"info", Word::info},
        {"userprops", Word::userprops},
        {"field", Word::field},
        {"fldinst", Word::fldinst},
        {"footnote", Word::footnote},
        {"ftnalt", Word::ftnalt},
        {"xe", Word::xe},
        {"bkmkstart", Word::bkmkstart},
        {"shptxt", Word::shptxt},
    };
    // emplace keeps an entry that is already there, so a name listed above with its own meaning
    // would not be turned into a skipped one here.
    for (std::string_view skipped :
         {"tc",        "do",          "sp",            "txe",       "pict",       "header",     "footer",
          "shprslt",
          "object",    "pntext",      "revtbl",        "ftnsep",    "docvar",     "headerl",    "headerr",
          "headerf",   "footerl",     "footerr",       "footerf",   "shppict",    "rsidtbl",    "mmathPr",
          "ftnsepc",   "aftnsep",     "fldtype",       "colortbl",  "listtext",   "xmlnstbl",   "aftnsepc",
          "template",  "pgdsctbl",    "pnseclvl",      "themedata", "datastore",  "generator",  "datafield",
          "nonshppict",  "protusertbl",   "latentstyles", "wgrffmtfilter", "colorschememapping",
          "bkmkend"})
      words.emplace(skipped, Word::skipped);
    // These names share one Word; the switch in control_word finds the text by passing the token's
    // name to character_of.
    for (const auto& [name, text] : kCharacterWords) words.emplace(name, Word::character);
    // A shape's groups are walked for its text box; its properties and its fallback picture are skipped.
    for (std::string_view ignored : {"sect", "page", "zwnj", "zwj", "chpgn", "chftn", "chdate", "column",
                                     "softline", "softpage", "fldrslt", "shp", "shpinst", "shpgrp"})
      words.emplace(ignored, Word::ignored);
    return words;
  }();
  return table;
}

std::optional<Word> word_of(std::string_view name) {
  if (name.size() > kLongestWord) return std::nullopt;
  const auto& table = word_table();
  const auto found = table.find(name);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

// Words that act only as the first token of their group.
bool acts_first_only(Word word) {
  switch (word) {
    case Word::pn:
    case Word::fonttbl:
    case Word::stylesheet:
    case Word::listtable:
    case Word::listoverridetable:
    case Word::info:
    case Word::userprops:
    case Word::field:
    case Word::fldinst:
    case Word::footnote:
    case Word::xe:
    case Word::bkmkstart:
    case Word::shptxt:
    case Word::skipped:
      return true;
    default:
      return false;
  }
}

// The range from tab to carriage return covers codes 9 to 13: tab, line feed, vertical tab, form
// feed and carriage return.
bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The start of the code point `at` lies in, so a cut never splits one.
std::size_t character_start(std::string_view text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// Only tests the offset, where character_start moves it: the end of the text passes and anything
// past it fails. In the two bytes C3 A9 offset 1 fails, since A9 is a continuation byte.
bool on_boundary(std::string_view text, std::size_t at) {
  return at <= text.size() && (at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

struct Hyperlink {
  std::string target;
  bool local = false;
};

// A field instruction as a hyperlink: "HYPERLINK", then plain words, "\l" for
// a target inside the document.
std::optional<Hyperlink> hyperlink_of(std::string_view instruction) {
  const std::vector<std::string_view> words = white_space_words(instruction);
  if (words.empty() || !ascii_fold_equal(words[0], "HYPERLINK")) return std::nullopt;
  Hyperlink link;
  std::optional<std::string_view> target;
  for (std::size_t i = 1; i < words.size(); ++i) {
    std::string_view word = words[i];
    // Tested before the check on target, so the switch counts whether it stands before or after
    // the target.
    if (word == "\\l") link.local = true;
    // The first word that is no switch and is not empty once its quotes are stripped becomes the
    // target. HYPERLINK \l "top" gives the target top with local set.
    if (target || word.starts_with('\\')) continue;
    while (word.starts_with('"')) word.remove_prefix(1);
    while (word.ends_with('"')) word.remove_suffix(1);
    if (!word.empty()) target = word;
  }
  if (!target) return std::nullopt;
  link.target = std::string(*target);
  return link;
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// One object runs one group. format_ is its own copy, paragraph_ is the paragraph the enclosing
// group was writing to, and frame_ holds what this group itself began and end_of_group must
// finish.
class Interpreter {
 public:
  Interpreter(RtfReader& reader, CharFormat format, ParagraphState& paragraph, std::size_t depth)
      : reader_(reader), format_(format), paragraph_(paragraph), depth_(depth) {}

  GroupExit run() {
    RtfStream& stream = reader_.stream;
    while (!stream.at_end()) {
      // Taken by reference, its text moved out where kept, so the frame stays small.
      RtfToken& token = stream.tokens[stream.cursor++];
      // Read before it is cleared, since control_word needs to know whether this very token opens
      // the group. A "\*" leaves the flag set, so in {\*\fldinst the word still counts as first.
      const bool first = frame_.first;
      const bool star = token.kind == Kind::ControlSymbol && token.text == "*";
      if (!star) frame_.first = false;
      switch (token.kind) {
        case Kind::GroupStart:
          // A child that closed or consumed its tokens lets this group go on. Running out is
          // passed up instead, so each open level goes through out_of_tokens and restores what it
          // had swapped aside.
          if (nested() == GroupExit::out_of_tokens) return out_of_tokens();
          break;
        case Kind::GroupEnd:
          // This brace closes a group that nested only counted, so the frame itself is not
          // finished yet.
          if (frame_.uncounted_depth > 0) {
            --frame_.uncounted_depth;
            break;
          }
          end_of_group();
          return GroupExit::closed;
        case Kind::ControlWord:
          // Returns without end_of_group. Nothing is lost by that: a word that consumes its group
          // acts only as the first token, when the frame has not begun a note, field or index
          // entry.
          if (control_word(token, first)) return GroupExit::consumed;
          break;
        case Kind::ControlSymbol:
          control_symbol(token.text[0]);
          break;
        case Kind::Byte:
          bytes(token.text);
          break;
        case Kind::Text:
          text(token.text);
          break;
      }
    }
    return out_of_tokens();
  }

 private:
  // Groups nested in a note get the note's paragraph as their own paragraph_, so only the frame
  // that opened the note has to look at the capture.
  ParagraphState& current() { return frame_.capture ? frame_.capture->paragraph : paragraph_; }

  GroupExit nested() {
    if (depth_ >= rtf_group_depth_limit) {
      // Past the limit a group runs in this frame, its braces only counted.
      ++frame_.uncounted_depth;
      return GroupExit::closed;
    }
    return run_group(reader_, format_, frame_.capture ? frame_.capture->paragraph : paragraph_, depth_ + 1);
  }

  [[gnu::noinline]] void open_note() {
    frame_.capture = std::make_unique<NoteCapture>();
    // After the swap the reader works on the capture's newly made structure, and the enclosing
    // blocks, lists and cells wait in outer.
    std::swap(static_cast<RtfStructure&>(reader_), frame_.capture->outer);
    ++reader_.note_depth;
  }

  // The note's blocks, its lists, quote and table closed within it; the enclosing state back.
  ReaderDocument close_note() {
    NoteCapture& capture = *frame_.capture;
    // The paragraph, lists, quote and table have to be closed before the swap below, because until
    // then the reader's blocks are the note's; afterwards the closing events would land in the
    // enclosing document.
    finish_paragraph(reader_, capture.paragraph);
    close_lists(reader_, 0);
    if (reader_.quote_open) reader_.blocks.emplace_back(reader::CloseContainer{});
    reader_.quote_open = false;
    flush_table(reader_);
    --reader_.note_depth;
    // The swap leaves the note's structure in outer, which is why the blocks returned next are
    // taken from there.
    std::swap(static_cast<RtfStructure&>(reader_), capture.outer);
    return std::move(capture.outer.blocks);
  }

  // A group left open at the end: a note it began is lost, the enclosing state kept.
  [[gnu::noinline]] GroupExit out_of_tokens() {
    if (frame_.capture) {
      // Called for its swap back; the blocks it returns are dropped.
      close_note();
      frame_.capture.reset();
    }
    return GroupExit::out_of_tokens;
  }

  // Sends text to the instruction in field-instruction mode, else to the paragraph.
  void out(std::string_view text) {
    // Done first so that the replacement for an unpaired high half stands before the text that
    // followed it.
    flush_surrogate();
    if (format_.field_instruction) frame_.instruction += text;
    else emit_text(format_, frame_, paragraph_, text);
  }

  // A high half with no low half after it reads as U+FFFD.
  void flush_surrogate() {
    if (!reader_.high_surrogate) return;
    // Cleared before the call to out, which calls back into this method; the second call then
    // finds nothing waiting and returns.
    reader_.high_surrogate.reset();
    out("\uFFFD");
  }

  // "\u": a character, or one half of a pair that UTF-16 splits (the high half
  // waits, its fallback skipped, for the low one); a lone half is U+FFFD.
  void unicode_escape(std::int64_t code) {
    // RTF writes the code as a signed 16-bit number, so codes from 32768 up arrive negative: -4051
    // becomes 61485, which is U+F02D.
    if (code < 0) code += 65536;
    std::string character;
    if (code >= 0xDC00 && code <= 0xDFFF && reader_.high_surrogate) {
      const char32_t high = *reader_.high_surrogate;
      reader_.high_surrogate.reset();
      append_utf8(character, 0x10000 + ((high - 0xD800) << 10) + static_cast<char32_t>(code - 0xDC00));
    } else if (code >= 0xD800 && code <= 0xDBFF) {
      // Two high halves in a row: the earlier one is written as U+FFFD before the new one takes
      // its place.
      flush_surrogate();
      reader_.high_surrogate = static_cast<char32_t>(code);
      return;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      // The high halves were taken by the branch above, so what arrives here is a low half with
      // none waiting.
      character = "\uFFFD";
    } else if (code <= 0x10FFFF) {
      append_utf8(character, static_cast<char32_t>(code));
    }
    if (!character.empty()) out(character);
  }

  // True when the word read the rest of its group. Kept out of `run`, whose
  // frame is the one every nesting level pays for.
  [[gnu::noinline]] bool control_word(const RtfToken& token, bool first) {
    // Inside an instruction a later control word is put back as text, with blanks around it so
    // that hyperlink_of sees it as a word of its own. The first word of a group is still looked
    // up, which lets "\fldinst" itself and formatting groups within the instruction act.
    if (format_.field_instruction && !first) {
      frame_.instruction += " \\";
      frame_.instruction += token.text;
      frame_.instruction += ' ';
      return false;
    }
    const std::optional<Word> word = word_of(token.text);
    if (!word) {
      // An unknown destination is dropped whole only when "\*" marked it as ignorable; otherwise
      // just the word is ignored and the group's text is read.
      if (first && frame_.ignorable) {
        skip_group(reader_.stream);
        return true;
      }
      return false;
    }
    if (acts_first_only(*word) && !first) return false;
    const std::optional<std::int32_t> parameter = token.parameter;
    ParagraphState& paragraph = current();
    RtfStream& stream = reader_.stream;
    switch (*word) {
      case Word::b:
        format_.bold = rtf_flag_on(token);
        break;
      case Word::i:
        format_.italic = rtf_flag_on(token);
        break;
      case Word::f: {
        // Cleared before the lookup, so a font missing from the table does not inherit the
        // monospace setting of the previous one.
        format_.monospace = false;
        format_.font = parameter.value_or(-1);
        if (parameter)
          if (const auto font = reader_.tables.fonts.find(*parameter); font != reader_.tables.fonts.end())
            format_.monospace = font->second;
        break;
      }
      // skip_count and field_instruction are kept, because they govern how tokens are read and not
      // how the text looks.
      case Word::plain:
        format_.italic = format_.bold = format_.monospace = format_.deleted = false;
        format_.font = -1;
        break;
      case Word::deff:
        if (parameter) reader_.tables.default_font = *parameter;
        break;
      case Word::cs:
        if (parameter)
          if (const auto style = reader_.tables.styles.find(*parameter); style != reader_.tables.styles.end()) {
            // A style only switches formatting on; one that is neither italic nor bold leaves the
            // current flags alone.
            if (style->second.italic) format_.italic = true;
            if (style->second.bold) format_.bold = true;
          }
        break;
      case Word::uc:
        // A missing parameter means 1 and a negative one 0, so the cast to unsigned cannot produce
        // a huge count.
        format_.skip_count = parameter ? static_cast<std::uint32_t>(std::max(*parameter, 0)) : 1;
        break;
      case Word::u:
        if (parameter) {
          unicode_escape(*parameter);
          frame_.pending_skip = format_.skip_count;
        }
        break;
      case Word::deleted:
        format_.deleted = rtf_flag_on(token);
        break;
      // Resets paragraph properties only: the text, records and bookmark gathered so far stay.
      case Word::pard:
        paragraph.style.reset();
        paragraph.in_list = false;
        paragraph.outline_level.reset();
        paragraph.pn_kind = PnKind::none;
        paragraph.in_table = false;
        break;
      case Word::s:
        paragraph.style = parameter;
        break;
      case Word::ls:
        // "\ls" and "\ilvl" may come in either order. Whichever comes first clears the other's
        // stale value, and the second leaves it: "\ls3\ilvl1" and "\ilvl1\ls3" both end with
        // override 3 at level 1.
        if (!paragraph.in_list) paragraph.list_level = 0;
        paragraph.in_list = true;
        paragraph.override_number = parameter.value_or(0);
        break;
      case Word::ilvl:
        if (!paragraph.in_list) paragraph.override_number = 0;
        paragraph.in_list = true;
        // Levels run from 0 to 8, so "\ilvl12" is read as level 8.
        paragraph.list_level = static_cast<std::uint8_t>(std::clamp(parameter.value_or(0), 0, 8));
        break;
      case Word::outlinelevel:
        paragraph.outline_level.reset();
        // A value outside the range leaves the paragraph without an outline level; cast unchecked,
        // 300 would turn into 44.
        if (parameter && *parameter >= 0 && *parameter <= 255)
          paragraph.outline_level = static_cast<std::uint8_t>(*parameter);
        break;
      case Word::intbl:
        paragraph.in_table = true;
        break;
      case Word::pn:
        // Set on the shared paragraph, so it outlasts this group; any kind other than a bullet
        // counts as numbered.
        paragraph.pn_kind = read_pn_kind(stream) == ListKind::bullet ? PnKind::bullet : PnKind::numbered;
        return true;
      case Word::par:
        // A waiting high half has to be written before the paragraph is finished, or its U+FFFD
        // would open the next one.
        flush_surrogate();
        finish_paragraph(reader_, current());
        break;
      case Word::cell:
        end_cell(reader_, paragraph);
        break;
      case Word::row:
        end_row(reader_);
        reader_.note_row = false;
        break;
      case Word::trowd:
        // Word writes a row's definition again after its cells, before its
        // "\row": the cells read so far are that row's, kept; only a row
        // not yet begun starts as no header.
        if (reader_.current_cells.empty()) reader_.header_row = false;
        reader_.note_row = reader_.note_depth > 0;
        break;
      case Word::trhdr:
        reader_.header_row = true;
        break;
      case Word::character:
        emit_text(format_, frame_, paragraph_, character_of(token.text));
        break;
      case Word::fonttbl:
        read_font_table(stream, reader_.tables);
        return true;
      case Word::stylesheet:
        read_stylesheet(stream, reader_.tables);
        return true;
      case Word::listtable:
        read_list_table(stream, reader_.tables);
        return true;
      case Word::listoverridetable:
        read_list_overrides(stream, reader_.tables);
        return true;
      case Word::info:
        read_info(stream, reader_.tables.metadata);
        return true;
      case Word::userprops:
        read_user_properties(stream, reader_.tables.metadata);
        return true;
      case Word::field:
        // Remembers where the text stood; what the field's groups add to the paragraph after this
        // offset is its result.
        frame_.field_start = paragraph_.text.size();
        break;
      case Word::fldinst:
        // Set in this group's copy of the formatting, so nested groups inherit it and it ends with
        // the instruction's closing brace.
        format_.field_instruction = true;
        break;
      case Word::footnote:
        open_note();
        break;
      case Word::shptxt:
        // A text box's blocks are read as a note's are, then follow the paragraph anchoring it.
        open_note();
        frame_.capture->box = true;
        reader_.in_box = true;
        break;
      case Word::ftnalt:
        // Takes effect only in the frame that opened the note, so the word must stand directly in
        // the footnote's group.
        if (frame_.capture) frame_.capture->endnote = true;
        break;
      case Word::xe:
        // The entry's text goes into the paragraph like any other and is cut out again from this
        // offset by end_of_group.
        frame_.index_start = paragraph_.text.size();
        break;
      case Word::bkmkstart: {
        std::string name(trim_white_space(group_text(stream)));
        if (name.empty()) return true;
        // A bookmark met while the paragraph is still blank names the paragraph itself. A second
        // one, or one after text, is kept as a record.
        if (trim_white_space(paragraph.text).empty() && !paragraph.bookmark_id) paragraph.bookmark_id = std::move(name);
        else paragraph.records.emplace_back(BookmarkRecord{std::move(name)});
        return true;
      }
      case Word::skipped:
        skip_group(stream);
        return true;
      case Word::ignored:
        break;
    }
    return false;
  }

  void control_symbol(char symbol) {
    switch (symbol) {
      case '*':
        // Matters only if the group's first word turns out to be unknown; see control_word.
        frame_.ignorable = true;
        break;
      case '\\':
      case '{':
      case '}':
        out(std::string_view(&symbol, 1));
        break;
      // A no-break space is written as a plain one, so it collapses with its neighbours.
      case '~':
        out(" ");
        break;
      case '_':
        out("-");
        break;
      // Other symbols write nothing. The optional hyphen "\-" is among them, so a word with a
      // hyphenation point stays whole.
      default:
        break;
    }
  }

  void bytes(std::string_view run) {
    // Each byte counts as one skipped unit, and the count carries over between tokens: with 3 to
    // skip and a run of 2, both bytes go and 1 remains for the next run.
    const std::size_t dropped = std::min<std::size_t>(frame_.pending_skip, run.size());
    frame_.pending_skip -= static_cast<std::uint32_t>(dropped);
    run.remove_prefix(dropped);
    if (!run.empty()) out(decode_rtf_bytes(run, font_encoding()));
  }

  // The current font's code page where its character set names one, else the document's.
  Encoding font_encoding() const {
    // A font of -1, as a new document or "\plain" leaves it, stands for the document's default
    // font.
    const std::int32_t font = format_.font >= 0 ? format_.font : reader_.tables.default_font;
    const auto found = reader_.tables.font_encodings.find(font);
    return found != reader_.tables.font_encodings.end() ? found->second : reader_.stream.encoding;
  }

  // The tokenizer puts only bytes below 0x80 into a Text token, so dropping by the byte cannot
  // split a character and no decoding is needed.
  void text(std::string_view run) {
    const std::size_t dropped = std::min<std::size_t>(frame_.pending_skip, run.size());
    frame_.pending_skip -= static_cast<std::uint32_t>(dropped);
    run.remove_prefix(dropped);
    if (!run.empty()) out(run);
  }

  // The capture is closed first, so that the reader's structure is the enclosing one again by the
  // time the records below are added to paragraph_.
  [[gnu::noinline]] void end_of_group() {
    if (frame_.capture && frame_.capture->box) {
      ReaderDocument blocks = close_note();
      std::move(blocks.begin(), blocks.end(), std::back_inserter(paragraph_.boxes));
    } else if (frame_.capture) {
      ReaderDocument blocks = close_note();
      // Footnotes and endnotes share one counter. It advances when a note closes, so a note nested
      // in another gets the lower number. The same label goes into the record and the pending
      // note, which ties the two together.
      ++reader_.note_counter;
      std::string label = "n" + std::to_string(reader_.note_counter);
      paragraph_.records.emplace_back(NoteRefRecord{label, frame_.capture->endnote, trimmed_end(paragraph_.text)});
      reader_.notes.push_back(PendingNote{std::move(label), frame_.capture->endnote, std::move(blocks)});
    }
    // The instruction was left in the reader by its own group, which closed before this one. The
    // result's text is already in the paragraph, since "\fldrslt" is ignored and its group read
    // normally.
    if (frame_.field_start) {
      const std::optional<std::string> instruction = std::move(reader_.pending_instruction);
      // Moving from an optional leaves it engaged, so it is reset; otherwise a later field without
      // an instruction would pick up an emptied one.
      reader_.pending_instruction.reset();
      const std::string_view text = paragraph_.text;
      std::string result;
      // A "\par" inside the field ends the paragraph the offset was taken in, so the offset is
      // checked against the text there now. If it no longer fits, the link is recorded without
      // shown text.
      if (*frame_.field_start <= text.size() && on_boundary(text, *frame_.field_start))
        result = std::string(trim_white_space(text.substr(*frame_.field_start)));
      if (instruction)
        if (auto link = hyperlink_of(*instruction)) {
          std::optional<std::string> shown;
          if (!result.empty()) shown = std::move(result);
          paragraph_.records.emplace_back(LinkRecord{std::move(link->target), std::move(shown), link->local});
        }
    }
    if (frame_.index_start) {
      std::string& text = paragraph_.text;
      const std::size_t start = character_start(text, std::min(*frame_.index_start, text.size()));
      std::string term(trim_white_space(std::string_view(text).substr(start)));
      // Takes the entry back out of the visible text: with "apple " before the group and "fruit"
      // in it, the term is "fruit" and the text returns to "apple ".
      text.resize(start);
      if (!term.empty()) paragraph_.records.emplace_back(IndexTermRecord{std::move(term)});
    }
    // A blank instruction is not stored, so closing an empty group does not overwrite one that is
    // already waiting for its field.
    if (format_.field_instruction && !is_blank(frame_.instruction))
      reader_.pending_instruction = std::move(frame_.instruction);
  }

  RtfReader& reader_;
  CharFormat format_;
  ParagraphState& paragraph_;
  std::size_t depth_;
  GroupFrame frame_;
};

}  // namespace

void emit_text(const CharFormat& format, GroupFrame& frame, ParagraphState& group_paragraph, std::string_view text) {
  if (format.deleted) return;
  ParagraphState& paragraph = frame.capture ? frame.capture->paragraph : group_paragraph;
  std::string& out = paragraph.text;
  // Together with end this gives the range of the style run, as byte offsets into the paragraph's
  // text.
  const std::uint32_t before = static_cast<std::uint32_t>(out.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    bool space;
    std::size_t next;
    if (static_cast<unsigned char>(c) < 0x80) {
      space = is_ascii_space(c);
      next = at + 1;
    } else {
      next = at;
      space = is_white_space(next_code_point(text, next));
    }
    if (space) {
      // Testing the paragraph's last character makes the collapse work across calls: "a " followed
      // by " b" gives "a b". White space at the start of a paragraph is dropped.
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out.append(text.substr(at, next - at));
    }
    at = next;
  }
  // A trailing space stays in the text but out of the run: bold "b " added to "a " gives "a b "
  // with a run from 2 to 3. A piece that added only white space gets no run.
  const std::uint32_t end = trimmed_end(out);
  if (end <= before) return;
  std::string_view name;
  // A run carries one name, so in a monospace font italic and bold are not recorded.
  if (format.monospace) name = "code";
  else if (format.italic || format.bold) name = "emphasis";
  if (!name.empty()) paragraph.records.emplace_back(StyleRun{name, before, end});
}

GroupExit run_group(RtfReader& reader, CharFormat format, ParagraphState& paragraph, std::size_t depth) {
  return Interpreter(reader, format, paragraph, depth).run();
}

std::expected<RtfDraft, NotRtfError> read_rtf_draft(std::string_view bytes) {
  if (bytes.size() < 5 || !bytes.starts_with("{\\rtf")) return std::unexpected(NotRtfError{});
  RtfReader reader;
  reader.stream.encoding = rtf_document_encoding(bytes);
  reader.stream.tokens = tokenize_rtf(bytes);
  // The header test guarantees that token 0 is the opening brace, and run_group expects the cursor
  // just behind it.
  reader.stream.cursor = 1;
  ParagraphState paragraph;
  // The result can be ignored: whether the outer group closed or the tokens ran out, the steps
  // below finish the document. Tokens after the outer closing brace are not read.
  run_group(reader, CharFormat{}, paragraph);
  // A high half still waiting after the last token belongs to no group any more, so it is written
  // here with default formatting and a throwaway frame.
  if (reader.high_surrogate) {
    GroupFrame frame;
    emit_text(CharFormat{}, frame, paragraph, "\uFFFD");
  }
  // The same order as in close_note: the last paragraph may still add to a list, quote or table,
  // so it is finished before they are closed.
  finish_paragraph(reader, paragraph);
  close_lists(reader, 0);
  if (reader.quote_open) reader.blocks.emplace_back(reader::CloseContainer{});
  reader.quote_open = false;
  flush_table(reader);
  // Notes follow the body in the order they closed, each wrapped in a container whose label
  // matches the reference left in the text.
  for (PendingNote& note : reader.notes) {
    ReaderContainer container;
    container.kind = ContainerKind::note;
    container.note_kind = note.endnote ? NoteKind::endnote : NoteKind::footnote;
    container.label = std::move(note.label);
    reader.blocks.emplace_back(reader::OpenContainer{std::nullopt, std::move(container)});
    for (ReaderEvent& event : note.blocks) reader.blocks.push_back(std::move(event));
    reader.blocks.emplace_back(reader::CloseContainer{});
  }
  return RtfDraft{std::move(reader.blocks), std::move(reader.tables.metadata)};
}

std::expected<TextModel, NotRtfError> rtf_text(std::string_view bytes) {
  auto draft = read_rtf_draft(bytes);
  if (!draft) return std::unexpected(draft.error());
  TextModel model = build_text_model(std::move(draft->events));
  replace_text_metadata(model, std::move(draft->metadata));
  return model;
}

}  // namespace nilvo
