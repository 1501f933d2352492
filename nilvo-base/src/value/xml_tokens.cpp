/*
 * Splits XML text into tokens and expands references in character data and attribute values. The
 * tokenizer keeps one position, `i_`, which each path moves past what it has read; comments,
 * processing instructions and the document type are passed over inside a loop until there is
 * something to hand out. Names, text and raw values are views into the source, so the source must
 * outlive the tokens. An error, the end or a reference that stays malformed sets `done_`, and
 * every later call then answers the end.
 */
#include "nilvo-base/src/value/xml_tokens.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-base/src/memory/memory.hpp"

#include <cstdint>

namespace nilvo {

namespace {

using xml_scan::ends_name;

// XML's Char production.
bool is_xml_char(std::uint32_t cp) {
  // The gaps are the other control characters, the surrogates D800 to DFFF, and FFFE and FFFF:
  // "&#0;" and "&#xD800;" are therefore malformed, though both are within the numeric limit.
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}

}  // namespace

// Expects `i` on the '&'. It moves past the ';' only for `resolved` and `unknown_name`; a
// malformed reference leaves both `i` and `out` alone, so the caller can keep the text as written
// or look at it again. `name` is set for `unknown_name` only, as a view into `s`.
XmlReferenceStatus read_xml_reference(std::string_view s, std::size_t& i, std::string& out, std::string_view& name) {
  std::size_t j = i + 1;
  if (j < s.size() && s[j] == '#') {
    ++j;
    // Only a small 'x' selects hexadecimal: "&#X41;" fails at the 'X', which is no decimal digit.
    const bool hex = j < s.size() && s[j] == 'x';
    if (hex) ++j;
    std::uint32_t cp = 0;
    std::size_t digits = 0;
    for (; j < s.size() && s[j] != ';'; ++j, ++digits) {
      const char c = s[j];
      std::uint32_t d;
      if (c >= '0' && c <= '9') {
        d = static_cast<std::uint32_t>(c - '0');
      } else if (hex && c >= 'a' && c <= 'f') {
        d = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (hex && c >= 'A' && c <= 'F') {
        d = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return XmlReferenceStatus::malformed;
      }
      // "&#x1F600;" grows as 0x1, 0x1F, 0x1F6, 0x1F60, 0x1F600. Before each step `cp` is at most
      // 0x10FFFF, so the result is at most 0x10FFFFF and fits in 32 bits.
      cp = cp * (hex ? 16 : 10) + d;
      if (cp > 0x10FFFF) return XmlReferenceStatus::malformed;  // also keeps the sum from overflowing
    }
    if (digits == 0 || j >= s.size() || !is_xml_char(cp)) return XmlReferenceStatus::malformed;
    append_utf8(out, static_cast<char32_t>(cp));
    i = j + 1;
    return XmlReferenceStatus::resolved;
  }
  const std::size_t start = j;
  while (j < s.size() && !ends_name(s[j])) ++j;
  // The name must run right up to its ';': "&a b;" stops at the blank, and "&;" has no name at
  // all.
  if (j == start || j >= s.size() || s[j] != ';') return XmlReferenceStatus::malformed;
  const std::string_view entity = s.substr(start, j - start);
  char c;
  if (entity == "lt") {
    c = '<';
  } else if (entity == "gt") {
    c = '>';
  } else if (entity == "amp") {
    c = '&';
  } else if (entity == "apos") {
    c = '\'';
  } else if (entity == "quot") {
    c = '"';
  } else {
    // Nothing is added to `out`: what an unknown entity means is left to the caller.
    name = entity;
    i = j + 1;
    return XmlReferenceStatus::unknown_name;
  }
  out.push_back(c);
  i = j + 1;
  return XmlReferenceStatus::resolved;
}

namespace {

bool attribute_special(char c) noexcept { return c == '&' || c == '\t' || c == '\n' || c == '\r'; }

// Strict: a reference that does not resolve gives none. Lenient: an unknown
// entity adds nothing and a malformed reference is kept as written. A literal
// tab, line feed or carriage return becomes a space, CR LF one space (its
// line end is one), before references expand: "&#10;" keeps its line end.
std::optional<std::string> unescape_attribute(std::string_view raw, bool lenient) {
  std::string out;
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t amp = i;
    while (amp < raw.size() && !attribute_special(raw[amp])) ++amp;
    if (amp == raw.size()) {
      out.append(raw.substr(i));
      break;
    }
    out.append(raw.substr(i, amp - i));
    i = amp;
    if (raw[i] != '&') {
      out.push_back(' ');
      // The pair counts as one line end, so "a\r\nb" gives "a b"; in the order "\n\r" each byte
      // gives its own space.
      i += raw.substr(i).starts_with("\r\n") ? 2 : 1;
      continue;
    }
    std::string_view name;
    const XmlReferenceStatus status = read_xml_reference(raw, i, out, name);
    if (status == XmlReferenceStatus::resolved) continue;
    if (!lenient) return std::nullopt;
    // A malformed reference left `i` on the '&', so it must be stepped over here or the loop would
    // never advance; the bytes after it are read again as plain text, and "a & b" comes out
    // unchanged. For an unknown entity `i` is already past the ';'.
    if (status == XmlReferenceStatus::malformed) {
      out.push_back('&');
      ++i;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> unescape_xml_attribute(std::string_view raw) { return unescape_attribute(raw, false); }

// True means that unescaping would give back the same bytes, so the raw value can stand for the
// result.
bool xml_attribute_is_verbatim(std::string_view raw) noexcept {
  for (const char c : raw)
    if (attribute_special(c)) return false;
  return true;
}

// The first match in the event's order wins. Unescaping is lenient here and so gives a value
// whatever the references are: no result means no such attribute.
std::optional<std::string> xml_local_attribute(const StrictXmlEvent& event, std::string_view local) {
  for (const XmlRawAttribute& attribute : event.attributes)
    if (xml_local_name(attribute.name) == local) return unescape_attribute(attribute.raw, true);
  return std::nullopt;
}

XmlTokenizer::XmlTokenizer(std::string_view text, bool bad_references_by_name)
    : s_(text), bad_references_by_name_(bad_references_by_name) {
  // The byte-order mark is stepped over, not cut off, so token offsets still count from the start
  // of the text: a tag right after the mark has offset 3.
  if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
}

// `substr` shortens at the end of the text, so a prefix longer than the rest compares unequal.
// `i_` must not lie beyond the end, where `substr` throws.
bool XmlTokenizer::starts(std::string_view prefix) const { return s_.substr(i_, prefix.size()) == prefix; }

// Moves past `terminator`, searched from `from`; false when it never comes.
bool XmlTokenizer::skip_past(std::size_t from, std::string_view terminator) {
  const std::size_t at = s_.find(terminator, from);
  if (at == std::string_view::npos) return false;
  i_ = at + terminator.size();
  return true;
}

// The document type declaration with any internal subset; the declarations
// inside are not used, so a reference to an entity they define stays unknown.
bool XmlTokenizer::skip_doctype() {
  // The length of "<!DOCTYPE", which the caller has matched.
  i_ += 9;
  bool in_subset = false;
  while (i_ < s_.size()) {
    const char c = s_[i_];
    // A quoted literal is passed whole, so the '>' in "<!ENTITY a 'x>y'>" ends nothing.
    if (c == '"' || c == '\'') {
      const std::size_t close = s_.find(c, i_ + 1);
      if (close == std::string_view::npos) return false;
      i_ = close + 1;
    } else if (in_subset && starts("<!--")) {
      // Passed whole as well: the apostrophe in "<!-- don't -->" must not open a literal.
      if (!skip_past(i_ + 4, "-->")) return false;
    } else if (in_subset && starts("<?")) {
      if (!skip_past(i_ + 2, "?>")) return false;
    } else if (c == '[' && !in_subset) {
      in_subset = true;
      ++i_;
    } else if (c == ']' && in_subset) {
      in_subset = false;
      ++i_;
    } else if (c == '>' && !in_subset) {
      // Only a '>' outside the brackets ends the declaration; those of the subset's own
      // declarations fall to the last branch.
      ++i_;
      return true;
    } else {
      ++i_;
    }
  }
  return false;
}

// The token keeps `problem` as a view, so it must be text that lives on, such as a literal. The
// kind is returned so that callers can fail in one statement.
XmlTokenKind XmlTokenizer::fail(XmlToken& token, std::size_t at, std::string_view problem) {
  token.kind = XmlTokenKind::error;
  token.offset = at;
  token.text = problem;
  done_ = true;
  return XmlTokenKind::error;
}

void XmlTokenizer::next(XmlToken& token) { next_kind(token); }

// A start tag past its name: blanks, attributes, the end.
XmlTokenKind XmlTokenizer::start_tag_rest(XmlToken& token, std::size_t at) {
  // `start_tag` has already set the name and offset and emptied the attributes. Each turn ends the
  // tag, fails, or reads one attribute with a name of at least one byte, so the loop always
  // advances.
  while (true) {
    skip_space();
    if (i_ >= s_.size()) return fail(token, at, "unclosed start tag");
    if (s_[i_] == '>') {
      ++i_;
      return token.kind = XmlTokenKind::start_tag;
    }
    if (s_[i_] == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '>') {
      i_ += 2;
      token.empty_element = true;
      return token.kind = XmlTokenKind::start_tag;
    }
    XmlRawAttribute attribute;
    attribute.name = name_at();
    // A byte that ends names gives an empty name at once: a stray '=', a quote, or the '/' in "<a
    // / b>".
    if (attribute.name.empty()) return fail(token, i_, "an attribute without a name");
    skip_space();
    if (i_ < s_.size() && s_[i_] == '=') {
      attribute.has_value = true;
      ++i_;
      skip_space();
      if (i_ >= s_.size()) return fail(token, at, "unclosed start tag");
      const char quote = s_[i_];
      if (quote == '"' || quote == '\'') {
        const std::size_t close = s_.find(quote, i_ + 1);
        if (close == std::string_view::npos) return fail(token, i_, "unclosed attribute value");
        attribute.quoted = true;
        attribute.raw = std::string_view(s_.data() + i_ + 1, close - i_ - 1);
        i_ = close + 1;
      } else {
        // An unquoted value may hold a '/' that no '>' follows: in "<a b=x/y/>" it is "x/y" and
        // the element is empty.
        const std::size_t begin = i_;
        while (i_ < s_.size() && !is_ascii_blank(s_[i_]) && s_[i_] != '>' && !starts("/>")) ++i_;
        attribute.raw = s_.substr(begin, i_ - begin);
      }
    }
    // A tag of very many attributes: the room its list grows into (beside the
    // room it leaves) is asked of the reading's budget before it is taken.
    if (token.attributes.size() == token.attributes.capacity() && token.attributes.size() >= (std::size_t{1} << 16))
      if (memory_budget_passed(3 * token.attributes.capacity() * sizeof(XmlRawAttribute)))
        return fail(token, at, "a tag whose attributes pass the memory budget");
    token.attributes.push_back(attribute);
  }
}

// What the common path leaves: references, what is skipped (comments,
// processing instructions, the document type), CDATA, and the end.
XmlTokenKind XmlTokenizer::next_other(XmlToken& token) {
  // The same token is filled again on each call and the inline paths set only their own fields, so
  // leftovers are cleared here.
  token.character.clear();
  token.attributes.clear();
  token.empty_element = false;
  token.line_end_leads = false;
  token.reference = XmlReferenceStatus::resolved;
  token.text = {};
  while (!done_ && i_ < s_.size()) {
    const std::size_t at = i_;
    // Set on every turn, so the offset is that of the token and not of a comment skipped before
    // it.
    token.offset = at;
    const char c = s_[i_];
    if (c == '&') {
      token.kind = XmlTokenKind::reference;
      token.reference = read_xml_reference(s_, i_, token.character, token.text);
      if (token.reference == XmlReferenceStatus::malformed) {
        std::size_t j = i_ + 1;
        while (j < s_.size() && !ends_name(s_[j])) ++j;
        // "&#xZZ;" is then reported as the unknown name "#xZZ" and reading goes on after it.
        // Without a name or a ';', as in "& b", the reading still ends.
        if (bad_references_by_name_ && j > i_ + 1 && j < s_.size() && s_[j] == ';') {
          token.reference = XmlReferenceStatus::unknown_name;
          token.text = s_.substr(i_ + 1, j - i_ - 1);
          token.character.clear();
          i_ = j + 1;
        } else {
          done_ = true;
        }
      }
      return XmlTokenKind::reference;
    }
    // Reached only after something was skipped, as in "<!--x-->abc"; otherwise `next_kind` takes
    // the run itself.
    if (c != '<') return text_run(token);
    const char after = i_ + 1 < s_.size() ? s_[i_ + 1] : '\0';
    if (after == '!') {
      if (starts("<!--")) {
        // The search starts behind the opening dashes, so "<!-->" does not close itself.
        if (!skip_past(i_ + 4, "-->")) return fail(token, at, "unclosed comment");
        continue;
      }
      if (starts("<![CDATA[")) {
        const std::size_t begin = i_ + 9;
        const std::size_t end = s_.find("]]>", begin);
        if (end == std::string_view::npos) return fail(token, at, "unclosed CDATA section");
        token.text = s_.substr(begin, end - begin);
        i_ = end + 3;
        return token.kind = XmlTokenKind::cdata;
      }
      if (starts("<!DOCTYPE")) {
        if (!skip_doctype()) return fail(token, at, "unclosed document type declaration");
        continue;
      }
      return fail(token, at, "unknown markup declaration");
    }
    if (after == '?') {
      if (!skip_past(i_ + 2, "?>")) return fail(token, at, "unclosed processing instruction");
      continue;
    }
    if (after == '/') return end_tag(token);
    return start_tag(token);
  }
  token.kind = XmlTokenKind::end;
  token.offset = i_;
  done_ = true;
  return XmlTokenKind::end;
}

}  // namespace nilvo
