/*
 * Converts a line's bracket markup into inlines and resolves references to onyms. The converter
 * walks the line once with a stack of open tags: plain characters gather in a pending string,
 * which is flushed to the innermost tag before the structure changes, and a closed tag hands its
 * finished inlines to its parent. The target of a reference is converted by a nested call, and its
 * plain text is looked up in the onym map, with an onym derived from the words as the fallback.
 * Unmatched and unknown tags are tolerated, while too deep nesting and too much "~" expansion are
 * refused.
 */
#include "gemsu/src/dsl/dsl.hpp"
#include "gemsu/src/endo/endo.hpp"
#include "gemsu/src/kanonizo/kanonizo.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <unicode/uchar.h>

#include <array>
#include <new>

namespace nilvo::gemsu {

namespace {

struct DslLanguageRow {
  std::string_view name;
  std::string_view code;
};

// Names are lower case because language_code lowers its input before comparing. The array size
// must follow the number of rows.
constexpr std::array<DslLanguageRow, 35> dsl_language_table{{
    {"english", "en"},      {"russian", "ru"},    {"german", "de"},        {"french", "fr"},
    {"spanish", "es"},      {"italian", "it"},    {"portuguese", "pt"},    {"latin", "la"},
    {"greek", "el"},        {"ancient greek", "grc"}, {"ancientgreek", "grc"}, {"greekancient", "grc"},
    {"czech", "cs"},        {"polish", "pl"},     {"belarusian", "be"},    {"ukrainian", "uk"},
    {"bulgarian", "bg"},    {"serbian", "sr"},    {"croatian", "hr"},      {"dutch", "nl"},
    {"swedish", "sv"},      {"danish", "da"},     {"norwegian", "no"},     {"kazakh", "kk"},
    {"georgian", "ka"},     {"armenian", "hy"},   {"japanese", "ja"},      {"chinese", "zh"},
    {"korean", "ko"},       {"hebrew", "he"},     {"arabic", "ar"},        {"turkish", "tr"},
    {"hungarian", "hu"},    {"finnish", "fi"},    {"tatar", "tt"},
}};

// One open tag of the converter; the bottom entry (the root) has no name.
struct DslOpenTag {
  std::string name;
  std::optional<std::string> argument;
  InlineList children;
};

// Covers nonspacing, spacing and enclosing marks. U+0301 is a mark, while the single letter U+00E9
// is not.
bool dsl_is_mark(char32_t c) noexcept { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }

// The line's markup; inside a reference only the plain text counts, so a
// nested «<<» there ends the reading (what follows it would be one more
// reference, which has no plain text).
Result<DslMarkup> dsl_convert(const DslContext& context, std::string_view line, bool in_reference) {
  static const DslOnymMap no_onyms;
  DslMarkup out;
  // The root entry sits at the bottom from the start, so a size of one means no tag is open. The
  // closing loops stop there, which leaves a parent to receive inlines.
  std::vector<DslOpenTag> stack(1);
  std::string pending;
  const auto flush = [&] {
    if (pending.empty()) return;
    stack.back().children.push_back(text_inline(std::move(pending)));
    // The string was moved from, so its content is unspecified until it is cleared.
    pending.clear();
  };
  // Needs an open tag above the root and flushed text. The tag is popped before its result is
  // appended, so that back() is then its parent.
  const auto close_top = [&] {
    DslOpenTag top = std::move(stack.back());
    stack.pop_back();
    DslClosedTag closed = close_dsl_tag(context, top.name, top.argument, std::move(top.children));
    append_inlines(stack.back().children, std::move(closed.inlines));
    if (closed.media) out.media.push_back(std::move(*closed.media));
  };
  // Used when the context brings no shared tally; the limit then applies to this call alone.
  std::uint64_t own_tilde_bytes = 0;
  std::uint64_t& tilde_bytes = context.tilde_bytes ? *context.tilde_bytes : own_tilde_bytes;
  // A "[" after the last "]" cannot be closed and is kept as text, as in "a [b". Finding that
  // bracket once also spares a search to the line's end for each such "[".
  const std::size_t last_bracket = line.rfind(']');
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '\\') {
      // A backslash at the very end has nothing to escape and stands for itself.
      if (i + 1 >= line.size()) {
        pending += '\\';
        ++i;
        continue;
      }
      // The whole code point is copied, so a multi-byte character stays intact and an escaped "["
      // opens no tag: "\[b]" becomes the text "[b]".
      const std::size_t length = code_point_length(line, i + 1);
      pending.append(line.substr(i + 1, length));
      i += 1 + length;
    } else if (c == '~') {
      // Counted before the headword is appended, so an expansion over the limit is refused before
      // it takes memory. With a four-byte headword each "~" adds four.
      tilde_bytes += context.headword.size();
      if (tilde_bytes > context.tilde_limit)
        return std::unexpected(dsl_import_error("\"~\" stands for more headword text than the file may expand to (" +
                                                std::to_string(context.tilde_limit) + " bytes)" +
                                                place_of(line.substr(i))));
      pending += context.headword;
      ++i;
    } else if (c == '<' && i + 1 < line.size() && line[i + 1] == '<') {
      if (in_reference) break;
      const std::size_t start = i + 2;
      const std::size_t close = line.find(">>", start);
      // Without ">>" the target runs to the end of the line. In "see <<cat>> now" the target is
      // "cat" and reading resumes at " now".
      const std::string_view target =
          line.substr(start, close == std::string_view::npos ? std::string_view::npos : close - start);
      // Recursion goes one level deep, since the nested call stops at a further "<<". Its margin
      // and media are not carried over.
      auto inner = dsl_convert(context, target, true);
      if (!inner) return std::unexpected(std::move(inner.error()));
      // Text read before the reference must be stored first, or it would land after it.
      flush();
      stack.back().children.push_back(
          dsl_reference_with_words(context.onyms ? *context.onyms : no_onyms, std::move(inner->inlines)));
      i = close == std::string_view::npos ? line.size() : close + 2;
    } else if (c == '[' && last_bracket != std::string_view::npos && last_bracket > i) {
      // This search cannot fail, because a "]" is known to lie beyond i.
      const std::size_t close = line.find(']', i + 1);
      const std::string_view tag = line.substr(i + 1, close - i - 1);
      const std::size_t tag_start = i;
      i = close + 1;
      if (tag.starts_with('/')) {
        flush();
        const std::string_view name = trim_white_space(tag.substr(1));
        if (name.empty()) continue;
        std::size_t found = stack.size();
        // Searches from the innermost tag outwards and leaves the root out. In "[b]x[i]y[/b]z" the
        // "[/b]" closes i and then b, so "z" stands outside both. A later "[/i]" finds no open tag
        // and is dropped.
        for (std::size_t k = stack.size(); k-- > 1;)
          if (stack[k].name == name) {
            found = k;
            break;
          }
        if (found == stack.size()) continue;
        while (stack.size() > found) close_top();
        continue;
      }
      std::string_view name = tag;
      std::optional<std::string> argument;
      // The name ends at the first white space of any kind, and the trimmed rest is the argument:
      // "lang id=1" gives "lang" and "id=1".
      for (std::size_t at = 0; at < tag.size();) {
        const std::size_t start = at;
        if (is_white_space(next_code_point(tag, at))) {
          name = tag.substr(0, start);
          argument = std::string(trim_white_space(tag.substr(start)));
          break;
        }
      }
      // m0 to m9 only set the margin, and the last one on the line wins. Nothing is pushed, so a
      // following "[/m]" normally matches no tag and is ignored.
      if (name.size() == 2 && name[0] == 'm' && name[1] >= '0' && name[1] <= '9') {
        out.margin = static_cast<std::uint8_t>(name[1] - '0');
        continue;
      }
      flush();
      // The root takes one slot of the stack, so this comparison lets exactly
      // dsl_max_markup_nesting tags be open at once.
      if (stack.size() > dsl_max_markup_nesting)
        return std::unexpected(dsl_import_error("markup nested deeper than 256 levels" + place_of(line.substr(tag_start))));
      stack.push_back(DslOpenTag{std::string(name), std::move(argument), {}});
    } else {
      pending += c;
      ++i;
    }
  }
  // Tags still open at the end of the line are closed here, innermost first, so their contents are
  // kept.
  flush();
  while (stack.size() > 1) close_top();
  out.inlines = std::move(stack.front().children);
  // Trims only texts at the outer level; spaces just inside a tag stay.
  trim_edge_texts(out.inlines);
  return out;
}

}  // namespace

// Only ASCII letters are lowered. A name outside the table becomes its own code with spaces turned
// to hyphens, so "Old Norse" gives "old-norse", and an empty name stays empty.
std::string language_code(std::string_view name) {
  const std::string_view trimmed = dsl_strip_quotes(trim_white_space(name));
  std::string lower(trimmed);
  for (char& c : lower) c = ascii_lower(c);
  for (const DslLanguageRow& row : dsl_language_table)
    if (row.name == lower) return std::string(row.code);
  for (char& c : lower)
    if (c == ' ') c = '-';
  return lower;
}

Result<DslMarkup> convert_dsl_markup(const DslContext& context, std::string_view line) {
  return dsl_convert(context, line, false);
}

DslClosedTag close_dsl_tag(const DslContext& context, std::string_view name, const std::optional<std::string>& argument,
                           InlineList children) {
  static const DslOnymMap no_onyms;
  // Moves the children out, so it may run only once per call; each use returns at once.
  const auto sim = [&](std::string_view symbol, std::vector<std::string> genoses = {}) {
    return DslClosedTag{dsl_wrap_endo(symbol, std::move(children), std::move(genoses)), std::nullopt};
  };
  if (name == "b") return sim("*");
  if (name == "i") return sim("/");
  if (name == "p") return sim("[");
  if (name == "t") return sim("=%");
  if (name == "ex") return sim("~");
  if (name == "url") return sim("><");
  if (name == "trn") return sim("=>", {context.contents_language});
  if (name == "lang") {
    // The text after "=" is read as a language name: name="Russian" gives "ru". Without "=" or
    // with an empty code the children pass through unwrapped.
    const std::size_t equals = argument ? argument->find('=') : std::string::npos;
    if (equals != std::string::npos) {
      std::string code =
          language_code(dsl_strip_quotes(trim_white_space(std::string_view(*argument).substr(equals + 1))));
      if (!code.empty()) return sim("=>", {std::move(code)});
    }
    return DslClosedTag{std::move(children), std::nullopt};
  }
  if (name == "ref") {
    InlineList one;
    one.push_back(dsl_reference_with_words(context.onyms ? *context.onyms : no_onyms, std::move(children)));
    return DslClosedTag{std::move(one), std::nullopt};
  }
  if (name == "*") {
    InlineList one;
    one.push_back(GemsuInline{GemsuInline::Diaphane{std::move(children), Episim{std::nullopt, {"secondary"}}}});
    return DslClosedTag{std::move(one), std::nullopt};
  }
  if (name == "'") {
    InlineList one;
    // The two bytes are the UTF-8 form of the combining acute accent U+0301. It comes after the
    // text and so falls on its last letter. Tags inside are lost, since only the plain text is
    // kept.
    one.push_back(text_inline(dsl_plain_text(children) + "\xCC\x81"));
    return DslClosedTag{std::move(one), std::nullopt};
  }
  if (name == "s") {
    // The text names a media item and leaves the line; an empty name yields neither inlines nor
    // media.
    std::string media = dsl_plain_text(children);
    if (media.empty()) return {};
    return DslClosedTag{{}, std::move(media)};
  }
  // An unknown tag disappears and its contents stay: "[c red]x[/c]" gives "x".
  return DslClosedTag{std::move(children), std::nullopt};
}

DslOnymMap::DslOnymMap(std::initializer_list<std::pair<std::string_view, std::string_view>> items) {
  for (const auto& [key, onym] : items) add(key, keep_onym(onym));
}

// Keys and onyms share one buffer and are addressed by offset, because growth may move the buffer
// and would break stored pointers.
std::uint32_t DslOnymMap::keep(std::string_view chars) {
  // Offsets are 32 bits: past 4 GiB of keys the registry is refused as memory.
  if (chars.size() > UINT32_MAX - chars_.size()) throw std::bad_alloc();
  const auto at = static_cast<std::uint32_t>(chars_.size());
  chars_.append(chars);
  return at;
}

DslOnymMap::Onym DslOnymMap::keep_onym(std::string_view onym) {
  // The narrowing cannot lose anything that is used: keep throws for a text too long for 32 bits.
  const std::uint32_t size = static_cast<std::uint32_t>(onym.size());
  return Onym{keep(onym), size};
}

// The first onym for a key wins; a repeat returns false and changes nothing. The onym must come
// from keep_onym of this same map, as it is only an offset and a size in its buffer.
bool DslOnymMap::add(std::string_view key, Onym onym) {
  if (entries_.size() >= UINT32_MAX) throw std::bad_alloc();
  // The slots hold entry numbers, so equality has to be tested on the key text behind the number.
  const auto same = [&](std::uint32_t kept) {
    return text(entries_[kept].key_at, entries_[kept].key_size) == key;
  };
  if (slots_.find(key, same)) return false;
  // The entry made before its slot: a refusal leaves no slot without one.
  entries_.push_back(Entry{keep(key), static_cast<std::uint32_t>(key.size()), onym});
  slots_.insert(key, static_cast<std::uint32_t>(entries_.size() - 1), same);
  return true;
}

// The returned view points into the shared buffer, so it must not be held across a later keep or
// add, which may move it.
std::optional<std::string_view> DslOnymMap::find(std::string_view key) const noexcept {
  const auto found = slots_.find(key, [&](std::uint32_t kept) {
    return text(entries_[kept].key_at, entries_[kept].key_size) == key;
  });
  if (!found) return std::nullopt;
  return text(entries_[*found].onym.at, entries_[*found].onym.size);
}

std::uint64_t DslOnymMap::heap_bytes() const noexcept {
  return chars_.capacity() + entries_.capacity() * sizeof(Entry) + slots_.heap_bytes();
}

GemsuInline dsl_reference(const DslOnymMap& onyms, std::string_view text) {
  const std::string words = join_words(text);
  // The spelling as written is tried before the one without marks, so "café" prefers its own entry
  // to one registered as "cafe".
  const std::vector<std::string> keys = lookup_keys(words);
  if (!onyms.empty())
    for (const std::string& key : keys)
      if (const auto found = onyms.find(key)) return make_monosim(">", std::string(*found));
  // Marks written over letters (stress) are no part of the headword a
  // reference names; precomposed letters stay as they are.
  std::string unmarked;
  for (std::size_t at = 0; at < words.size();) {
    const char32_t c = next_code_point(words, at);
    if (!dsl_is_mark(c)) append_utf8(unmarked, c);
  }
  // Reached when no key matches. The onym is derived from the words without a homograph number,
  // and nothing here confirms that such an entry exists.
  return make_monosim(">", dsl_onym(unmarked, std::nullopt));
}

GemsuInline dsl_reference_with_words(const DslOnymMap& onyms, InlineList words) {
  // The plain text must be read before the words are trimmed and moved. If trimming leaves
  // nothing, the bare reference is returned; otherwise it leads a group that keeps the words as
  // written.
  GemsuInline reference = dsl_reference(onyms, dsl_plain_text(words));
  trim_edge_texts(words);
  if (words.empty()) return reference;
  InlineList linked;
  linked.push_back(std::move(reference));
  append_inlines(linked, std::move(words));
  return GemsuInline{GemsuInline::Diaphane{std::move(linked), Episim{}}};
}

std::string dsl_plain_text(const InlineList& inlines) {
  std::string out;
  plain_inline_text(inlines, out);
  return out;
}

void trim_edge_texts(InlineList& inlines) {
  if (inlines.empty()) return;
  if (auto* first = std::get_if<GemsuInline::Text>(&inlines.front().node)) {
    // The difference in length is the leading white space in bytes: "  ab" has 4 - 2 = 2 to erase.
    first->text.erase(0, first->text.size() - trim_white_space_start(first->text).size());
    if (first->text.empty()) inlines.erase(inlines.begin());
  }
  // A list of one blank text is emptied by the step above, and back() on an empty list would be
  // undefined.
  if (inlines.empty()) return;
  if (auto* last = std::get_if<GemsuInline::Text>(&inlines.back().node)) {
    last->text.resize(trim_white_space_end(last->text).size());
    if (last->text.empty()) inlines.pop_back();
  }
}

// Returns the text itself and, if different, a form without marks. Decomposition first splits "é"
// into "e" and U+0301, so accents of precomposed letters are dropped too. ASCII text holds no
// marks and returns early.
std::vector<std::string> lookup_keys(std::string_view text) {
  std::vector<std::string> keys{std::string(text)};
  if (is_ascii_text(text)) return keys;
  const std::string decomposed = nfd_normalize(text);
  std::string folded;
  folded.reserve(decomposed.size());
  for (std::size_t at = 0; at < decomposed.size();) {
    const char32_t c = next_code_point(decomposed, at);
    if (!dsl_is_mark(c)) append_utf8(folded, c);
  }
  if (folded != keys.front()) keys.push_back(std::move(folded));
  return keys;
}

// Gives an empty string when no onym can be made from the text, so callers get no separate error.
std::string dsl_onym(std::string_view text, std::optional<std::uint64_t> homograph) {
  const InlineList lemma{text_inline(std::string(text))};
  return onym_from_lemma(lemma, homograph ? Taxis::numbered(*homograph) : Taxis::none()).value_or("");
}

}  // namespace nilvo::gemsu
