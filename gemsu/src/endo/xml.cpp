// gemsu's own XML reader: a whole text cut into Open, Close and Text events.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-html5/src/sink/html_sink.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace nilvo::gemsu {

namespace {

// Cuts markup into a flat list of records that hold offsets, not pointers, into the source text or
// into a side buffer for text that had to be rewritten. XmlEventList::tokenize does this for XML,
// HtmlEventsBuilder does it from an HTML5 parse, and operator[] turns a record back into an event
// of views. Opening and closing tags are not matched while the XML is cut; that is left to the
// readers of the list. Text events keep their references, so a consumer decodes them exactly once.
// Sizes are checked and memory is charged before the large allocations.
constexpr bool ascii_blank(unsigned char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

// The White_Space character at `at` and its length, or 0 when there is none.
std::size_t white_space_at(std::string_view text, std::size_t at) noexcept {
  // `at` must lie inside the text; there is no check here.
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x80) return ascii_blank(c) ? 1 : 0;
  std::size_t length = 0;
  const char32_t cp = decode_utf8_at(text, at, length);
  // A malformed sequence counts as no white space, so broken bytes stay part of the name or value
  // they stand in.
  return cp != malformed_utf8 && is_white_space(cp) ? length : 0;
}

// The first White_Space character, and its length.
std::pair<std::size_t, std::size_t> first_white_space(std::string_view text) noexcept {
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80 && !ascii_blank(c)) {
      ++at;
      continue;
    }
    if (const std::size_t length = white_space_at(text, at)) return {at, length};
    // white_space_at returned 0 and so gave no length; the character is decoded again to step over
    // it whole and not land inside its sequence.
    std::size_t length = 0;
    decode_utf8_at(text, at, length);
    at += length;
  }
  return {std::string_view::npos, 0};
}

// Trimmed of White_Space, the ASCII common case without decoding.
std::string_view trim_tag_text(std::string_view text) noexcept {
  std::size_t a = 0;
  std::size_t b = text.size();
  while (a < b && static_cast<unsigned char>(text[a]) < 0x80 && ascii_blank(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && static_cast<unsigned char>(text[b - 1]) < 0x80 && ascii_blank(static_cast<unsigned char>(text[b - 1])))
    --b;
  text = text.substr(a, b - a);
  // Only a non-ASCII byte at an edge can still hide white space such as a no-break space, so only
  // then is the slower trim run on what is left.
  if (!text.empty() && (static_cast<unsigned char>(text.front()) >= 0x80 || static_cast<unsigned char>(text.back()) >= 0x80))
    return trim_white_space(text);
  return text;
}

// The line and column (1-based, columns in bytes) of the byte at `offset`.
std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t offset) noexcept {
  const std::string_view before = text.substr(0, offset);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t last = before.rfind('\n');
  return {line, last == std::string_view::npos ? offset + 1 : offset - last};
}

std::size_t find_byte(std::string_view text, char c, std::size_t from) {
  // Callers pass positions one past a hit, which may be the end of the text; those give npos
  // without reaching memchr.
  if (from >= text.size()) return std::string_view::npos;
  const void* hit = std::memchr(text.data() + from, c, text.size() - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
}

}  // namespace

// The message reads "<format> import: <detail>". The kind decides whether the caller sees a
// resource error or an ordinary one.
GemsuError import_error(std::string_view format, ImportErrorKind kind, std::string_view detail) {
  std::string text = std::string(format) + " import: " + std::string(detail);
  return GemsuError(kind == ImportErrorKind::Resource ? GemsuErrorKind::resource(std::move(text))
                                                      : GemsuErrorKind::other(std::move(text)));
}

GemsuError tei_import_error(std::string_view detail) { return import_error("tei", ImportErrorKind::Other, detail); }
GemsuError html_import_error(std::string_view detail) { return import_error("html", ImportErrorKind::Other, detail); }

// Dumps the whole event, attributes and full text included, with names and values quoted by
// append_debug_quote. For the short form used in messages see written().
std::string XmlEvent::diagnostic() const {
  std::string out;
  switch (kind) {
    case XmlEventKind::Open:
      out += "Open { name: ";
      append_debug_quote(out, name);
      out += ", attrs: [";
      for (std::size_t i = 0; i < attrs.size(); ++i) {
        if (i > 0) out += ", ";
        out += '(';
        append_debug_quote(out, attrs[i].name);
        out += ", ";
        append_debug_quote(out, attrs[i].value);
        out += ')';
      }
      out += "], self_closing: ";
      out += self_closing ? "true" : "false";
      out += " }";
      break;
    case XmlEventKind::Close:
      out += "Close(";
      append_debug_quote(out, name);
      out += ')';
      break;
    case XmlEventKind::Text:
      out += "Text(";
      append_debug_quote(out, text);
      out += ')';
      break;
  }
  return out;
}

// The event as an error message shows it: a tag without its attributes, or the trimmed start of a
// text between backquotes.
std::string XmlEvent::written() const {
  switch (kind) {
    case XmlEventKind::Open:
      return "<" + std::string(name) + ">";
    case XmlEventKind::Close:
      return "</" + std::string(name) + ">";
    case XmlEventKind::Text:
      break;
  }
  std::string_view shown = trim_white_space(text);
  if (shown.size() > 40) {
    // The cut moves back while it would fall on a UTF-8 continuation byte. If a three-byte
    // character fills bytes 39 to 41, the cut goes from 40 to 39 and leaves the character out
    // whole.
    std::size_t cut = 40;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    shown = shown.substr(0, cut);
  }
  return "`" + std::string(shown) + "`";
}

std::string XmlEventList::place(std::size_t i) const {
  const auto [line, column] = position(i);
  if (line == 0) return {};
  return " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
}

namespace {

std::string place_in(std::string_view text, std::size_t offset) { return source_place(text, offset); }

}  // namespace

std::string source_place(std::string_view text, std::size_t offset) {
  // An offset past the end is clamped, so the place is then the end of the text.
  const auto [line, column] = line_and_column(text, std::min(offset, text.size()));
  return " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
}

std::pair<std::size_t, std::size_t> XmlEventList::position(std::size_t i) const noexcept {
  // Lines count from 1, so {0, 0} cannot be mistaken for a real position.
  if (i >= records_.size()) return {0, 0};
  const Record& r = records_[i];
  std::string_view source = this->source();
  std::size_t at = r.begin;
  if (r.side) {
    // CDATA text and events built from HTML lie in the side buffer without a recorded origin, so
    // they have no place. Events copied by slice() have one.
    if (i >= origin_.size() || origin_[i] == no_origin) return {0, 0};
    source = origin_source_;
    at = origin_[i];
  }
  // A tag's record points at its name: the position is its "<".
  if (r.kind == XmlEventKind::Open) at -= std::min<std::size_t>(at, 1);
  // Two bytes back for "</". As with the opening tag, the min keeps the unsigned offset from
  // wrapping below zero.
  if (r.kind == XmlEventKind::Close) at -= std::min<std::size_t>(at, 2);
  if (at > source.size()) return {0, 0};
  return line_and_column(source, at);
}

// Builds the event on each call. Its name, text and attributes are views into this list, so they
// last only as long as the list and its buffers stay unchanged. The index is not checked.
XmlEvent XmlEventList::operator[](std::size_t i) const noexcept {
  const Record& r = records_[i];
  XmlEvent event;
  event.kind = r.kind;
  // `side` selects the buffer that `begin` counts in; an offset used with the other buffer would
  // give unrelated bytes.
  const std::string_view bytes = (r.side ? std::string_view(side_) : source()).substr(r.begin, r.size);
  if (r.kind == XmlEventKind::Text) {
    event.text = bytes;
  } else {
    event.name = bytes;
  }
  event.attrs = std::span<const XmlAttribute>(attributes_).subspan(r.attrs_begin, r.attrs_count);
  event.self_closing = r.self_closing;
  return event;
}

void XmlEventList::settle_charge() noexcept {
  // Capacities are counted, not sizes, since they are what is really allocated. Text read in place
  // belongs to the caller and is not in the sum.
  held_.settle(source_.capacity() + side_.capacity() + records_.capacity() * sizeof(Record) +
               attributes_.capacity() * sizeof(XmlAttribute) + origin_.capacity() * sizeof(std::uint32_t));
}

// Copies a run of events into a list of its own and ends it with a closing tag named `closing`. A
// reader that runs until its container closes, such as usx_inlines, can then finish on a run that
// had no element around it.
XmlEventList XmlEventList::slice(std::size_t begin, std::size_t end, std::string_view closing) const {
  XmlEventList out;
  // A slice of a slice keeps pointing to the first source, because its origins are offsets in that
  // one.
  out.origin_source_ = origin_source_.empty() ? source() : origin_source_;
  for (std::size_t i = begin; i < end && i < records_.size(); ++i) {
    Record r = records_[i];
    const std::string_view bytes = (r.side ? std::string_view(side_) : source()).substr(r.begin, r.size);
    // In the side buffer, its place kept as its offset in the source it came from.
    out.origin_.push_back(!r.side ? r.begin : i < origin_.size() ? origin_[i] : no_origin);
    // Changed only after the origin above has been stored, since that line needs the old side flag
    // and the old offset.
    r.side = true;
    r.begin = static_cast<std::uint32_t>(out.side_.size());
    out.side_ += bytes;
    const std::size_t first = out.attributes_.size();
    // The attributes are copied too, so each record's range has to be moved to its place in the
    // new vector.
    for (std::size_t a = 0; a < r.attrs_count; ++a) out.attributes_.push_back(attributes_[r.attrs_begin + a]);
    r.attrs_begin = static_cast<std::uint32_t>(first);
    out.records_.push_back(r);
  }
  // The added tag has no attributes and no origin, so messages about it give no line or column.
  Record close{static_cast<std::uint32_t>(out.side_.size()), static_cast<std::uint32_t>(closing.size()),
               static_cast<std::uint32_t>(out.attributes_.size()), 0, XmlEventKind::Close, false, true};
  out.side_ += closing;
  out.records_.push_back(close);
  out.origin_.push_back(no_origin);
  out.settle_charge();
  return out;
}

// Makes a tag's name shorter, and ignores text events and lengths that would not shorten it. Only
// this record changes, so other records that share the same bytes keep the full name, and a
// matching close has to be shortened on its own.
void XmlEventList::shorten_name(std::size_t i, std::size_t length) noexcept {
  Record& r = records_[i];
  if (r.kind != XmlEventKind::Text && length < r.size) r.size = static_cast<std::uint32_t>(length);
}

// Consumes the list and returns one with an empty, self-closing element after each event an
// insertion names. The insertions must be in ascending order of `after`: one out of order is not
// reached again and holds back all those behind it.
XmlEventList XmlEventList::with_insertions(std::vector<Insertion> insertions) && {
  XmlEventList out;
  out.source_ = std::move(source_);
  out.source_view_ = source_view_;
  out.in_place_ = in_place_;
  // New names go at the end of the side buffer, so the offsets in the existing records stay right.
  // The same holds for the attributes.
  out.side_ = std::move(side_);
  out.attributes_ = std::move(attributes_);
  out.records_.reserve(records_.size() + insertions.size());
  std::size_t k = 0;
  // Equal names in a row share one copy in the side buffer.
  std::size_t name_at = 0;
  std::string_view last_name;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    out.records_.push_back(records_[i]);
    // Several insertions may name the same event; they follow it in the order given.
    for (; k < insertions.size() && insertions[k].after == i; ++k) {
      Insertion& insertion = insertions[k];
      if (last_name.empty() || insertion.name != last_name) {
        name_at = out.side_.size();
        out.side_ += insertion.name;
        last_name = insertions[k].name;
      }
      // The first attribute index is taken before the attributes are appended, so it marks where
      // they will begin.
      Record r{static_cast<std::uint32_t>(name_at), static_cast<std::uint32_t>(insertion.name.size()),
               static_cast<std::uint32_t>(out.attributes_.size()),
               static_cast<std::uint16_t>(insertion.attrs.size()), XmlEventKind::Open, true, true};
      for (XmlAttribute& a : insertion.attrs) out.attributes_.push_back(std::move(a));
      out.records_.push_back(r);
    }
  }
  // Emptied so that this list no longer describes buffers it has given away; both lists then
  // settle their charge anew.
  records_.clear();
  settle_charge();
  out.settle_charge();
  return out;
}

// Used for text that is already literal but will be decoded later like any other text. "a&lt;b"
// inside CDATA is stored as "a&amp;lt;b", and unescape_xml_entities turns that back into "a&lt;b".
std::string escape_ampersands(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// The character a reference name stands for, when it is one.
std::optional<char32_t> reference_value(std::string_view name) {
  // XML's five predefined names and nbsp; any other name that is not numeric has no value here.
  if (name == "lt") return U'<';
  if (name == "gt") return U'>';
  if (name == "amp") return U'&';
  if (name == "quot") return U'"';
  if (name == "apos") return U'\'';
  if (name == "nbsp") return U'\u00A0';
  if (!name.starts_with('#')) return std::nullopt;
  std::string_view digits = name.substr(1);
  unsigned base = 10;
  if (digits.starts_with('x') || digits.starts_with('X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  // Refuses "#" and "#x", which have no digits.
  if (digits.empty()) return std::nullopt;
  // With 64 bits a step cannot overflow: the value is at most 0xFFFFFFFF before it is multiplied
  // by 16 or less. For "#65" it goes from 6 to 65, which is "A"; "#x41" goes from 4 to 65 too.
  std::uint64_t value = 0;
  for (char c : digits) {
    unsigned d = 0;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * base + d;
    if (value > 0xFFFFFFFFu) return std::nullopt;  // a 32-bit overflow
  }
  // Zero, the surrogates and anything above 0x10FFFF are not characters that can be written as
  // UTF-8 text.
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return std::nullopt;
  return static_cast<char32_t>(value);
}

}  // namespace

// Decodes in a single pass and does not look at its own output again, so "&amp;lt;" becomes "&lt;"
// and not "<". Decoding the same text twice would change it.
std::string unescape_xml_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t amp = find_byte(text, '&', at);
    if (amp == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, amp - at));
    // The semicolon must come within 32 bytes of the ampersand, which keeps a text full of lone
    // ampersands from being searched to its end each time.
    const std::size_t semicolon = text.substr(amp + 1, 32).find(';');
    std::optional<char32_t> value;
    if (semicolon != std::string_view::npos && semicolon > 0) value = reference_value(text.substr(amp + 1, semicolon));
    if (value) {
      append_utf8(out, *value);
      // For "&lt;" at 0 the semicolon is at 2 of the part after the ampersand, so reading goes on
      // at 0 + 1 + 2 + 1 = 4.
      at = amp + 1 + semicolon + 1;
    } else {
      // What is not a known reference stays as written: the ampersand is copied and the rest
      // follows as plain text.
      out += '&';
      at = amp + 1;
    }
  }
  return out;
}

namespace {

// Appends the attributes of a tag's text to `attrs`, so the event list gathers
// every element's attributes in one vector; what is wrong, if anything (the
// caller names the import and the place).
std::optional<std::string> xml_read_attributes_into(std::string_view text, XmlAttributes& attrs) {
  // On failure the attributes read so far remain in `attrs`; both callers then give up the list
  // they were filling.
  text = trim_white_space(text);
  std::size_t at = 0;
  auto skip_blank = [&] {
    while (at < text.size()) {
      const std::size_t length = white_space_at(text, at);
      if (length == 0) break;
      at += length;
    }
  };
  while (true) {
    skip_blank();
    if (at >= text.size()) break;
    const std::size_t name_start = at;
    // ASCII names without decoding; other characters one code point at a time.
    while (at < text.size() && text[at] != '=') {
      const auto c = static_cast<unsigned char>(text[at]);
      if (c < 0x80) {
        if (ascii_blank(c)) break;
        ++at;
        continue;
      }
      if (white_space_at(text, at) != 0) break;
      std::size_t length = 0;
      decode_utf8_at(text, at, length);
      at += length;
    }
    std::string name(text.substr(name_start, at - name_start));
    // ASCII letters are lowered, so look-ups with attr_value must use lower-case names.
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    skip_blank();
    std::string value;
    // A name without "=" is kept with an empty value. White space is allowed on both sides of the
    // sign.
    if (at < text.size() && text[at] == '=') {
      ++at;
      skip_blank();
      if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
        return "unquoted attribute value after " + quoted(name);
      const char quote = text[at];
      // Only the quote that opened the value ends it, so the other kind may stand inside.
      const std::size_t close = find_byte(text, quote, at + 1);
      if (close == std::string_view::npos)
        return "unterminated attribute " + quoted(name);
      // A literal tab, line feed or carriage return is a space before
      // references expand: "&#10;" keeps its line end.
      const std::string_view raw = text.substr(at + 1, close - at - 1);
      if (raw.find_first_of("\t\n\r") == std::string_view::npos) {
        value = unescape_xml_entities(raw);
      } else {
        // The replacement needs a copy, since the source text is only viewed; values without such
        // characters skip it.
        std::string spaced(raw);
        std::replace_if(spaced.begin(), spaced.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
        value = unescape_xml_entities(spaced);
      }
      at = close + 1;
    }
    // A value with no name before it, as in ="x", is read to its end and dropped, so reading can
    // go on behind it.
    if (name.empty()) continue;
    attrs.push_back(XmlAttribute{std::move(name), std::move(value)});
  }
  return std::nullopt;
}

}  // namespace

// For attribute text that stands outside a parsed list. "tei" is the name given to errors when no
// import is running.
Result<XmlAttributes> read_attributes(std::string_view text) {
  XmlAttributes attrs;
  if (auto wrong = xml_read_attributes_into(text, attrs))
    return std::unexpected(import_error(running_import_format("tei"), ImportErrorKind::Other, *wrong));
  return attrs;
}

// The first attribute of that name wins. An absent one gives nullopt and an empty one an empty
// view, and the view is good only while the attribute lives.
std::optional<std::string_view> attr_value(std::span<const XmlAttribute> attrs, std::string_view name) {
  for (const XmlAttribute& a : attrs)
    if (a.name == name) return std::string_view(a.value);
  return std::nullopt;
}

namespace {

// CR LF and a lone CR are each one LF, in text, CDATA and markup alike, as
// an XML processor reads its input before parsing; in place, and only where
// the text holds a CR.
void fold_xml_line_ends(std::string& text) {
  // Starts at the first CR, since nothing before it changes. From there `out` never passes `in`,
  // so writing cannot overwrite unread bytes: "a\r\nb\rc" becomes "a\nb\nc".
  std::size_t out = text.find('\r');
  if (out == std::string::npos) return;
  for (std::size_t in = out; in < text.size(); ++in) {
    if (text[in] != '\r') {
      text[out++] = text[in];
      continue;
    }
    text[out++] = '\n';
    // Skips the LF of a CR LF pair, which the line feed just written already stands for.
    if (in + 1 < text.size() && text[in + 1] == '\n') ++in;
  }
  text.resize(out);
}

}  // namespace

// Keeps its own copy of the text, so the input may go away afterwards.
Result<XmlEventList> parse_xml_tree(std::string_view input) { return XmlEventList::tokenize(input, nullptr); }

// Avoids the copy when the text has no CR. The caller must keep the text alive as long as the list
// and the views taken from it.
Result<XmlEventList> parse_xml_tree_in_place(std::string_view input) {
  return XmlEventList::tokenize(input, nullptr, true);
}

// Takes the string over without copying its characters and leaves the caller's string empty.
Result<XmlEventList> parse_xml_tree_owned(std::string&& input) {
  std::string owned = std::exchange(input, {});
  return XmlEventList::tokenize(owned, &owned);
}


// Drops the events that `keep` refuses, in place and in order. Names, texts and attributes of
// dropped events stay in their buffers, so the offsets of the others remain valid and no capacity
// changes.
void XmlEventList::retain_events(const std::function<bool(const XmlEvent&)>& keep) {
  std::size_t out = 0;
  // Origins run parallel to the records when present, so they have to be moved along with them or
  // places would belong to the wrong events.
  const bool origins = origin_.size() == records_.size();
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (!keep((*this)[i])) continue;
    if (origins) origin_[out] = origin_[i];
    // `out` is at most `i`, so a record is written only after it has been shown to `keep`.
    records_[out++] = records_[i];
  }
  records_.resize(out);
  if (origins) origin_.resize(out);
}

// One pass over the text, with `at` at the first byte not yet read. Each turn stores the text
// before the next "<" and then handles the construct that starts there.
Result<XmlEventList> XmlEventList::tokenize(std::string_view input, std::string* owned, bool in_place) {
  // The XML reader's refusal is the running import's ("jats import: …").
  auto fail = [](std::string_view detail) {
    return std::unexpected(import_error(running_import_format("tei"), ImportErrorKind::Other, detail));
  };
  // Refused before anything is scanned or allocated.
  if (input.size() > max_xml_bytes)
    return fail("an XML text over " + std::to_string(max_xml_bytes) + " bytes is not read");
  // A tag and the text before it per "<": the list is made once, not grown,
  // and charged (with its copy of the text) before it is made.
  std::size_t tags = 0;
  for (std::size_t at = find_byte(input, '<', 0); at != std::string_view::npos; at = find_byte(input, '<', at + 1))
    ++tags;
  // Read in place, the text is the caller's, unless its line ends must be folded.
  in_place = in_place && owned == nullptr && find_byte(input, '\r', 0) == std::string_view::npos;
  // Each "<" gives at most two records, the text before it and the construct itself, and one more
  // is for text after the last. The records reserved from this number therefore do not have to
  // grow.
  const std::uint64_t bytes = (in_place ? 0 : input.size()) + (2 * tags + 1) * sizeof(Record);
  if (auto spent = check_memory_budget(bytes); !spent) return std::unexpected(std::move(spent.error()));
  XmlEventList list;
  list.held_.settle(bytes);
  if (in_place) {
    list.in_place_ = true;
    list.source_view_ = input;
  } else {
    if (owned != nullptr)
      list.source_ = std::move(*owned);
    else
      list.source_.assign(input);
    fold_xml_line_ends(list.source_);
  }
  // From here on only this view is used: `input` may refer to the string just moved away, or to
  // the text as it was before its line ends were folded.
  const std::string_view text = list.source();
  auto where = [text](std::size_t offset) { return place_in(text, offset); };
  list.records_.reserve(2 * tags + 1);
  // Records without attributes still store the current end of the attribute vector, so their empty
  // range is a valid one.
  auto push = [&](XmlEventKind kind, bool side, std::size_t begin, std::size_t size) {
    XmlEventList::Record record{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(size),
                                static_cast<std::uint32_t>(list.attributes_.size()), 0, kind, false, side};
    list.records_.push_back(record);
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lt = find_byte(text, '<', at);
    if (lt == std::string_view::npos) {
      push(XmlEventKind::Text, false, at, text.size() - at);
      break;
    }
    // Text is stored unless it is empty. White space between tags is kept, and the consumers
    // decide what it means.
    if (lt > at) push(XmlEventKind::Text, false, at, lt - at);
    const std::string_view rest = text.substr(lt);
    // A "<" that is the last byte gives NUL here, passes the tests below and ends as an
    // unterminated tag.
    const char second = rest.size() > 1 ? rest[1] : '\0';
    if (second == '!' && rest.starts_with("<!--")) {
      // Comments leave no event, so the text before and after one becomes two text events.
      const std::size_t end = text.find("-->", lt);
      if (end == std::string_view::npos) return fail("unterminated comment" + where(lt));
      at = end + 3;
      continue;
    }
    if (second == '!' && rest.starts_with("<![CDATA[")) {
      const std::size_t end = text.find("]]>", lt + 9);
      if (end == std::string_view::npos) return fail("unterminated CDATA section" + where(lt));
      // The content is literal, but consumers decode every text event, so its ampersands are
      // escaped here. That changes the bytes, which is why the record goes to the side buffer.
      const std::string escaped = escape_ampersands(text.substr(lt + 9, end - lt - 9));
      // Stored before the append, while the buffer's size is still the offset at which the text
      // will begin.
      push(XmlEventKind::Text, true, list.side_.size(), escaped.size());
      list.side_ += escaped;
      at = end + 3;
      continue;
    }
    if (second == '?' || second == '!') {
      const std::size_t gt = find_byte(text, '>', lt);
      if (gt == std::string_view::npos) return fail("unterminated declaration" + where(lt));
      // A "[" before the first ">" means a DOCTYPE with declarations inside it. Those contain ">"
      // themselves, so the end is looked for as "]>".
      const std::size_t bracket = find_byte(text.substr(0, gt), '[', lt);
      if (bracket != std::string_view::npos) {
        const std::size_t end = text.find("]>", bracket);
        if (end == std::string_view::npos) return fail("unterminated declaration" + where(lt));
        at = end + 2;
      } else {
        at = gt + 1;
      }
      continue;
    }
    // A tag: to the first ">" outside quotes.
    char quote = 0;
    std::size_t end = lt + 1;
    // Bounds the search, so an unclosed quote cannot make the scan run through the whole text.
    const std::size_t limit = std::min(text.size(), lt + max_tag_bytes + 1);
    for (; end < limit; ++end) {
      const char c = text[end];
      // Inside quotes only the same quote matters, so <a title="x>y"> is read as one tag.
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    // The order of these tests matters: when the text ends before the limit both are true, and the
    // fitting message is the unterminated tag.
    if (end >= text.size()) return fail("unterminated tag" + where(lt));
    if (end >= limit) return fail("a tag over " + std::to_string(max_tag_bytes) + " bytes is not read" + where(lt));
    const std::string_view tag = text.substr(lt, end - lt + 1);
    at = end + 1;
    if (tag.size() >= 2 && tag[1] == '/') {
      // The 3 bytes taken off are "</" and ">"; trimming allows "</p >".
      const std::string_view name = trim_tag_text(tag.substr(2, tag.size() - 3));
      // The trimmed name is still a view into `text`, so the distance between the pointers is its
      // offset.
      push(XmlEventKind::Close, false, static_cast<std::size_t>(name.data() - text.data()), name.size());
      continue;
    }
    const bool self_closing = tag.size() >= 3 && tag[tag.size() - 2] == '/';
    // "<br/>" has 5 bytes: 5 - 3 leaves the 2 of "br". Without the slash, "<br>" gives 4 - 2, the
    // same 2.
    const std::string_view inner = trim_tag_text(tag.substr(1, tag.size() - (self_closing ? 3 : 2)));
    const auto [space, space_length] = first_white_space(inner);
    // With no white space in the tag `space` is npos and the name is all of it.
    const std::string_view name = inner.substr(0, space);
    if (name.empty()) return fail("empty tag" + where(lt));
    std::size_t count = 0;
    const std::size_t first_attr = list.attributes_.size();
    if (space != std::string_view::npos) {
      const std::size_t held = list.attributes_.capacity();
      if (auto wrong = xml_read_attributes_into(inner.substr(space + space_length), list.attributes_))
        return fail(*wrong + where(lt));
      // The attributes grow by doubling: charged at each step.
      if (list.attributes_.capacity() != held) {
        list.settle_charge();
        if (auto spent = check_memory_budget(); !spent) return std::unexpected(std::move(spent.error()));
      }
      count = list.attributes_.size() - first_attr;
      // Checked before the count is narrowed to the 16 bits a record holds for it.
      if (count > max_attributes)
        return fail("more than " + std::to_string(max_attributes) + " attributes on one element" + where(lt));
    }
    XmlEventList::Record record{static_cast<std::uint32_t>(name.data() - text.data()),
                                static_cast<std::uint32_t>(name.size()), static_cast<std::uint32_t>(first_attr),
                                static_cast<std::uint16_t>(count), XmlEventKind::Open, self_closing, false};
    list.records_.push_back(record);
  }
  // The first charge was an estimate that left out attributes and CDATA text; this one is the real
  // size.
  list.settle_charge();
  return list;
}

namespace {

// The HTML elements that have no content and no closing tag, older ones such as "frame" and
// "keygen" included.
bool html_void_element(std::string_view name) {
  static constexpr std::string_view names[] = {"area", "base", "basefont", "bgsound", "br",    "col",   "embed",
                                               "frame", "hr",  "img",      "input",   "keygen", "link", "meta",
                                               "param", "source", "track", "wbr"};
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

// The HTML5 parser's finished tree as the importers' events: names and texts
// in the side buffer (texts with "&" written back as "&amp;", so that decoding
// gives the parser's text again), void elements and empty foreign ones
// self-closing, comments dropped.
class HtmlEventsBuilder final : public HtmlTreeEvents {
 public:
  explicit HtmlEventsBuilder(XmlEventList& list) : list_(list) {}

  // The first failure. The callbacks return nothing and cannot stop the parser, so once this is
  // set they add no more to the list, and parse_html_events reports it at the end.
  std::optional<GemsuError> error;

  // The list made: charged to the reading.
  void settle() noexcept { list_.settle_charge(); }

  // The records are made once per part, charged before they are.
  void expect_nodes(std::size_t count) override {
    if (error) return;
    // Allows two records for each node, its opening and closing tag, and one attribute.
    if (auto spent = check_memory_budget(2 * count * sizeof(XmlEventList::Record) + count * sizeof(XmlAttribute));
        !spent) {
      error = std::move(spent.error());
      return;
    }
    reserve_for_nodes(list_.records_, 2 * count);
    // About one attribute an element on a page as sites write it.
    reserve_for_nodes(list_.attributes_, count);
    list_.settle_charge();
  }

  void open_element(SinkElementName name, const std::vector<ParsedAttr>& attrs, std::size_t children,
                    std::size_t) override {
    if (error) return;
    if (attrs.size() > max_attributes) {
      error = html_import_error("more than " + std::to_string(max_attributes) + " attributes on one element");
      return;
    }
    // The name may be added to the side buffer here, so this comes before the record that refers
    // to it.
    const auto [begin, size] = name_offsets(name.local);
    const std::size_t first = list_.attributes_.size();
    // Grown by a quarter, not doubled: the attributes are most of what a page's list holds.
    reserve_for_nodes(list_.attributes_, attrs.size());
    for (const ParsedAttr& a : attrs) {
      // Lowered as the XML reader does it, so "viewBox" is found as "viewbox" whichever parser
      // made the list.
      std::string attr(a.local_name);
      for (char& c : attr)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      list_.attributes_.push_back(XmlAttribute{std::move(attr), std::string(a.value)});
    }
    // An HTML element that is merely empty, such as <p></p>, still gets an opening and a closing
    // event.
    const bool self_closing =
        children == 0 && (name.ns != HtmlNamespace::html || html_void_element(name.local));
    list_.records_.push_back(XmlEventList::Record{begin, size, static_cast<std::uint32_t>(first),
                                                  static_cast<std::uint16_t>(attrs.size()), XmlEventKind::Open,
                                                  self_closing, true});
    // An entry is pushed for self-closing elements too, because close_element pops one per call;
    // without it the close would take the parent's entry.
    open_.push_back(self_closing ? Open{0, 0, false} : Open{begin, size, true});
  }

  void close_element() override {
    // After an error open_element pushes nothing more, so closes can outnumber the entries.
    if (open_.empty()) return;
    const Open open = open_.back();
    open_.pop_back();
    if (error || !open.closes) return;
    list_.records_.push_back(XmlEventList::Record{open.begin, open.size,
                                                  static_cast<std::uint32_t>(list_.attributes_.size()), 0,
                                                  XmlEventKind::Close, false, true});
  }

  // Copies the text in pieces with its ampersands escaped: "AT&T" is stored as "AT&amp;T". Writing
  // straight into the side buffer avoids a temporary string.
  void text(std::string_view text) override {
    if (error || text.empty()) return;
    const std::size_t begin = list_.side_.size();
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t amp = find_byte(text, '&', at);
      const std::size_t stop = amp == std::string_view::npos ? text.size() : amp;
      list_.side_.append(text.substr(at, stop - at));
      if (amp == std::string_view::npos) break;
      list_.side_ += "&amp;";
      at = amp + 1;
    }
    // The size is measured after the copy, as each escaped ampersand makes the text 4 bytes
    // longer.
    list_.records_.push_back(XmlEventList::Record{static_cast<std::uint32_t>(begin),
                                                  static_cast<std::uint32_t>(list_.side_.size() - begin),
                                                  static_cast<std::uint32_t>(list_.attributes_.size()), 0,
                                                  XmlEventKind::Text, false, true});
  }

  void comment() override {}

 private:
  // What close_element needs to write the closing record. Offsets are kept and not views, because
  // the side buffer moves as it grows.
  struct Open {
    std::uint32_t begin;
    std::uint32_t size;
    bool closes;
  };

  // Each name once in the side buffer.
  std::pair<std::uint32_t, std::uint32_t> name_offsets(std::string_view name) {
    const auto found = names_.find(std::string(name));
    if (found != names_.end()) return found->second;
    const auto at = std::pair{static_cast<std::uint32_t>(list_.side_.size()), static_cast<std::uint32_t>(name.size())};
    list_.side_ += name;
    names_.emplace(std::string(name), at);
    return at;
  }

  XmlEventList& list_;
  std::vector<Open> open_;
  std::unordered_map<std::string, std::pair<std::uint32_t, std::uint32_t>> names_;
};

Result<XmlEventList> parse_html_events(std::string_view text) {
  if (text.size() > max_xml_bytes)
    return std::unexpected(html_import_error("an HTML text over " + std::to_string(max_xml_bytes) + " bytes is not read"));
  XmlEventList list;
  HtmlEventsBuilder builder(list);
  // Qualified, since the unqualified name is this very function. The parser refuses over-large
  // input by its return value, while the builder's own errors are looked at after it.
  if (const std::optional<HtmlInputTooLarge> refused = nilvo::parse_html_events(text, builder))
    return std::unexpected(html_import_error(refused->text()));
  if (builder.error) return std::unexpected(std::move(*builder.error));
  // The side buffer and attributes have grown since expect_nodes last charged them, so the
  // finished list is charged once more.
  builder.settle();
  return list;
}

}  // namespace nilvo::gemsu
