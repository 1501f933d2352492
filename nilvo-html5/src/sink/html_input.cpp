// The text the HTML5 parser is given. One pass over the document, a light
// reading of its tokens and of the tree they open, fixes what the parser
// gets wrong or does slowly:
//   - nesting: the parser's scope checks walk the open elements for every tag, so
//     its time grows with depth times tags. The pass follows the open elements
//     (rather more than fewer: implied closes only where real pages rely on them,
//     formatting elements counted until their own end tag) and, at
//     `html_max_open_elements`, closes the deepest before opening another, so
//     further elements become siblings at that depth, as browsers do (but for
//     one that may hide what it holds, opened again with room below it, see
//     `html_element_may_hide`). Framesets,
//     option groups, ruby parts and the integration points of SVG and MathML
//     are followed by the parser's own rules (where these nest and where not);
//   - attributes: the parser compares each name of a tag with all before it, so
//     past `html_max_attributes` on one tag the duplicates go as they are read
//     and more distinct names are refused before the parse;
//   - numeric character references past U+10FFFF, which the parser wraps
//     ("&#x100000041;" read as "A"): they become U+FFFD, where references are read
//     (text, RCDATA, attribute values);
//   - the doctype: the parser compares the public identifiers whose prefix sets the
//     quirks mode as whole texts, so "-//W3C//DTD HTML 4.01 Transitional//EN" missed
//     quirks mode. The mode is decided here and the doctype handed on as one the
//     parser reads the same way;
//   - scripting: the parser reads "noscript" as with scripting off, its content as
//     markup. Read as with scripting on, the content is text: in the body it is
//     handed on escaped, so the parser makes it one text node. Before the body the
//     parser's head rules would move escaped text out of the head, so there it
//     keeps the parser's reading.

#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-html5/src/sink/html_sink.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool starts_with_folded(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - std::min(at, text.size()) < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

template <std::size_t N>
bool among(std::string_view name, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

constexpr std::array<std::string_view, 20> kVoid = {
    "area", "base",  "basefont", "bgsound", "br",   "col",   "embed",  "frame", "hr",  "image",
    "img",  "input", "keygen",   "link",    "meta", "param", "source", "track", "wbr", "menuitem",
};
constexpr std::array<std::string_view, 14> kFormatting = {
    "a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u",
};
// Elements whose end tag stops the search of "any other end tag".
constexpr std::array<std::string_view, 83> kSpecial = {
    "address",  "applet",   "area",     "article", "aside",   "base",     "basefont",   "bgsound", "blockquote",
    "body",     "br",       "button",   "caption", "center",  "col",      "colgroup",   "dd",      "details",
    "dir",      "div",      "dl",       "dt",      "embed",   "fieldset", "figcaption", "figure",  "footer",
    "form",     "frame",    "frameset", "h1",      "h2",      "h3",       "h4",         "h5",      "h6",
    "head",     "header",   "hgroup",   "hr",      "html",    "iframe",   "img",        "input",   "keygen",
    "li",       "link",     "listing",  "main",    "marquee", "menu",     "meta",       "nav",     "noembed",
    "noframes", "noscript", "object",   "ol",      "p",       "param",    "plaintext",  "pre",     "script",
    "search",   "section",  "select",   "source",  "style",   "summary",  "table",      "tbody",   "td",
    "template", "textarea", "tfoot",    "th",      "thead",   "title",    "tr",         "track",   "ul",
    "wbr",      "xmp",
};
// Where a search for an element "in scope" stops.
constexpr std::array<std::string_view, 9> kScope = {
    "applet", "caption", "html", "table", "td", "th", "marquee", "object", "template",
};
// Popping one of these drops the formatting elements opened inside it.
constexpr std::array<std::string_view, 7> kMarker = {"applet", "marquee", "object", "template", "td", "th", "caption"};
// Start tags that close an open "p".
constexpr std::array<std::string_view, 36> kClosesP = {
    "address", "article",  "aside",      "blockquote", "center",  "details", "dialog", "dir",    "div",
    "dl",      "fieldset", "figcaption", "figure",     "footer",  "form",    "h1",     "h2",     "h3",
    "h4",      "h5",       "h6",         "header",     "hgroup",  "hr",      "main",   "menu",   "nav",
    "ol",      "p",        "pre",        "listing",    "section", "summary", "ul",     "search", "xmp",
};
// Start tags that leave foreign content.
constexpr std::array<std::string_view, 44> kBreakout = {
    "b",     "big",   "blockquote", "body",   "br",   "center", "code",  "dd", "div",  "dl",   "dt",
    "em",    "embed", "h1",         "h2",     "h3",   "h4",     "h5",    "h6", "head", "hr",   "i",
    "img",   "li",    "listing",    "menu",   "meta", "nobr",   "ol",    "p",  "pre",  "ruby", "s",
    "small", "span",  "strong",     "strike", "sub",  "sup",    "table", "tt", "u",    "ul",   "var",
};
// Start tags the parser takes without opening the body.
constexpr std::array<std::string_view, 13> kBeforeBody = {
    "html", "head", "base", "basefont", "bgsound", "link", "meta", "noframes", "noscript", "script", "style",
    "template", "title",
};
constexpr std::array<std::string_view, 6> kRawText = {"style", "xmp", "iframe", "noembed", "noframes", "script"};
constexpr std::array<std::string_view, 2> kEscapableRawText = {"title", "textarea"};
// HTML content inside foreign content: these SVG elements, these MathML ones
// (and a MathML annotation-xml whose encoding is HTML's).
constexpr std::array<std::string_view, 3> kSvgIntegrationPoints = {"foreignobject", "desc", "title"};
constexpr std::array<std::string_view, 5> kMathIntegrationPoints = {"mi", "mo", "mn", "ms", "mtext"};
// The stops of the narrower scopes.
constexpr std::array<std::string_view, 10> kButtonScope = {
    "applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "button"};
constexpr std::array<std::string_view, 11> kListScope = {
    "applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "ol", "ul"};
constexpr std::array<std::string_view, 3> kTableScope = {"html", "table", "template"};
constexpr std::array<std::string_view, 4> kCellScope = {"td", "th", "caption", "template"};
// Common names in no list, so that most open elements are counted in an
// array rather than a map.
constexpr std::array<std::string_view, 16> kCounted = {
    "label", "abbr", "time", "mark", "q", "kbd", "samp", "del", "ins", "dfn", "bdi", "picture", "video", "audio",
    "cite",  "data",
};

// Each list above as one bit of a name's class, so a tag is classified by one
// lookup rather than by a scan of every list.
enum : std::uint32_t {
  kVoidBit = 1u << 0,
  kFormattingBit = 1u << 1,
  kSpecialBit = 1u << 2,
  kScopeBit = 1u << 3,
  kMarkerBit = 1u << 4,
  kClosesPBit = 1u << 5,
  kBreakoutBit = 1u << 6,
  kBeforeBodyBit = 1u << 7,
  kRawTextBit = 1u << 8,
  kEscapableRawTextBit = 1u << 9,
  kSvgIntegrationBit = 1u << 10,
  kButtonScopeBit = 1u << 11,
  kListScopeBit = 1u << 12,
  kTableScopeBit = 1u << 13,
  kCellScopeBit = 1u << 14,
  kMathIntegrationBit = 1u << 15,
};

// The names the pass tests one by one, so a test compares one byte.
enum class Tag : std::uint8_t {
  none,
  a,
  address,
  annotation_xml,
  body,
  br,
  button,
  caption,
  dd,
  div,
  dt,
  frameset,
  head,
  html,
  li,
  math,
  nobr,
  noscript,
  optgroup,
  option,
  p,
  plaintext,
  rb,
  rp,
  rt,
  rtc,
  ruby,
  select,
  svg,
  table,
  tbody,
  td,
  template_,
  tfoot,
  th,
  thead,
  tr,
};

constexpr std::pair<std::string_view, Tag> kTags[] = {
    {"a", Tag::a},
    {"address", Tag::address},
    {"annotation-xml", Tag::annotation_xml},
    {"body", Tag::body},
    {"br", Tag::br},
    {"button", Tag::button},
    {"caption", Tag::caption},
    {"dd", Tag::dd},
    {"div", Tag::div},
    {"dt", Tag::dt},
    {"frameset", Tag::frameset},
    {"head", Tag::head},
    {"html", Tag::html},
    {"li", Tag::li},
    {"math", Tag::math},
    {"nobr", Tag::nobr},
    {"noscript", Tag::noscript},
    {"optgroup", Tag::optgroup},
    {"option", Tag::option},
    {"p", Tag::p},
    {"plaintext", Tag::plaintext},
    {"rb", Tag::rb},
    {"rp", Tag::rp},
    {"rt", Tag::rt},
    {"rtc", Tag::rtc},
    {"ruby", Tag::ruby},
    {"select", Tag::select},
    {"svg", Tag::svg},
    {"table", Tag::table},
    {"tbody", Tag::tbody},
    {"td", Tag::td},
    {"template", Tag::template_},
    {"tfoot", Tag::tfoot},
    {"th", Tag::th},
    {"thead", Tag::thead},
    {"tr", Tag::tr},
};

struct NameClass {
  std::uint32_t bits = 0;
  Tag tag = Tag::none;
  std::int32_t counted = -1;  // its place among the names counted in an array; -1 for the others
};

using NameClasses = std::unordered_map<std::string_view, NameClass, KeyedTextHash, std::equal_to<>>;

const NameClasses& name_classes() {
  static const NameClasses table = [] {
    NameClasses out;
    const auto add = [&](const auto& list, std::uint32_t bit) {
      for (std::string_view name : list) out[name].bits |= bit;
    };
    add(kVoid, kVoidBit);
    add(kFormatting, kFormattingBit);
    add(kSpecial, kSpecialBit);
    add(kScope, kScopeBit);
    add(kMarker, kMarkerBit);
    add(kClosesP, kClosesPBit);
    add(kBreakout, kBreakoutBit);
    add(kBeforeBody, kBeforeBodyBit);
    add(kRawText, kRawTextBit);
    add(kEscapableRawText, kEscapableRawTextBit);
    add(kSvgIntegrationPoints, kSvgIntegrationBit);
    add(kMathIntegrationPoints, kMathIntegrationBit);
    add(kButtonScope, kButtonScopeBit);
    add(kListScope, kListScopeBit);
    add(kTableScope, kTableScopeBit);
    add(kCellScope, kCellScopeBit);
    add(kCounted, 0);
    for (const auto& [name, tag] : kTags) out[name].tag = tag;
    std::int32_t next = 0;
    for (auto& [name, entry] : out) entry.counted = next++;
    return out;
  }();
  return table;
}

NameClass classify(std::string_view name) {
  const NameClasses& table = name_classes();
  const auto found = table.find(name);
  return found == table.end() ? NameClass{} : found->second;
}

// ---- Quirks mode from the doctype ----------------------------------------

constexpr std::array<std::string_view, 55> kQuirksPublicPrefixes = {
    "+//silmaril//dtd html pro v0r11 19970101//",
    "-//as//dtd html 3.0 aswedit + extensions//",
    "-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    "-//ietf//dtd html 2.0 level 1//",
    "-//ietf//dtd html 2.0 level 2//",
    "-//ietf//dtd html 2.0 strict level 1//",
    "-//ietf//dtd html 2.0 strict level 2//",
    "-//ietf//dtd html 2.0 strict//",
    "-//ietf//dtd html 2.0//",
    "-//ietf//dtd html 2.1e//",
    "-//ietf//dtd html 3.0//",
    "-//ietf//dtd html 3.2 final//",
    "-//ietf//dtd html 3.2//",
    "-//ietf//dtd html 3//",
    "-//ietf//dtd html level 0//",
    "-//ietf//dtd html level 1//",
    "-//ietf//dtd html level 2//",
    "-//ietf//dtd html level 3//",
    "-//ietf//dtd html strict level 0//",
    "-//ietf//dtd html strict level 1//",
    "-//ietf//dtd html strict level 2//",
    "-//ietf//dtd html strict level 3//",
    "-//ietf//dtd html strict//",
    "-//ietf//dtd html//",
    "-//metrius//dtd metrius presentational//",
    "-//microsoft//dtd internet explorer 2.0 html strict//",
    "-//microsoft//dtd internet explorer 2.0 html//",
    "-//microsoft//dtd internet explorer 2.0 tables//",
    "-//microsoft//dtd internet explorer 3.0 html strict//",
    "-//microsoft//dtd internet explorer 3.0 html//",
    "-//microsoft//dtd internet explorer 3.0 tables//",
    "-//netscape comm. corp.//dtd html//",
    "-//netscape comm. corp.//dtd strict html//",
    "-//o'reilly and associates//dtd html 2.0//",
    "-//o'reilly and associates//dtd html extended 1.0//",
    "-//o'reilly and associates//dtd html extended relaxed 1.0//",
    "-//sq//dtd html 2.0 hotmetal + extensions//",
    "-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    "-//softquad//dtd hotmetal pro 4.0::19971010::extensions to html 4.0//",
    "-//spyglass//dtd html 2.0 extended//",
    "-//sun microsystems corp.//dtd hotjava html//",
    "-//sun microsystems corp.//dtd hotjava strict html//",
    "-//w3c//dtd html 3 1995-03-24//",
    "-//w3c//dtd html 3.2 draft//",
    "-//w3c//dtd html 3.2 final//",
    "-//w3c//dtd html 3.2//",
    "-//w3c//dtd html 3.2s draft//",
    "-//w3c//dtd html 4.0 frameset//",
    "-//w3c//dtd html 4.0 transitional//",
    "-//w3c//dtd html experimental 19960712//",
    "-//w3c//dtd html experimental 970421//",
    "-//w3c//dtd w3 html//",
    "-//w3o//dtd w3 html 3.0//",
    "-//webtechs//dtd mozilla html 2.0//",
    "-//webtechs//dtd mozilla html//",
};

struct Doctype {
  std::string name;
  std::string public_id;
  std::string system_id;
  bool has_public = false;
  bool has_system = false;
  bool force_quirks = false;
};

bool quirks_mode(const Doctype& d) {
  if (d.force_quirks || d.name != "html") return true;
  std::string pub;
  for (char c : d.public_id) pub.push_back(lower(c));
  std::string sys;
  for (char c : d.system_id) sys.push_back(lower(c));
  if (d.has_public &&
      (pub == "-//w3o//dtd w3 html strict 3.0//en//" || pub == "-/w3c/dtd html 4.0 transitional/en" || pub == "html"))
    return true;
  if (d.has_system && sys == "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd") return true;
  if (!d.has_public) return false;
  for (std::string_view prefix : kQuirksPublicPrefixes) {
    if (pub.starts_with(prefix)) return true;
  }
  return !d.has_system && (pub.starts_with("-//w3c//dtd html 4.01 frameset//") ||
                           pub.starts_with("-//w3c//dtd html 4.01 transitional//"));
}

// The doctype token at `at` (just past "<!doctype"), read as the tokenizer reads
// it; `at` ends past its ">" (or at the end of the text).
Doctype read_doctype(std::string_view text, std::size_t& at) {
  Doctype d;
  auto skip_space = [&] {
    while (at < text.size() && is_html_space(text[at])) ++at;
  };
  auto bogus = [&](bool quirks) {
    d.force_quirks = d.force_quirks || quirks;
    const std::size_t close = text.find('>', at);
    at = close == std::string_view::npos ? text.size() : close + 1;
  };
  // A quoted identifier; a ">" inside it ends the doctype in quirks mode.
  auto identifier = [&](std::string& into) {
    const char quote = text[at++];
    while (at < text.size() && text[at] != quote && text[at] != '>') into.push_back(text[at++]);
    if (at >= text.size()) return d.force_quirks = true, false;
    if (text[at] == '>') return ++at, d.force_quirks = true, false;
    ++at;
    return true;
  };
  skip_space();
  if (at >= text.size() || text[at] == '>') {
    d.force_quirks = true;
    if (at < text.size()) ++at;
    return d;
  }
  while (at < text.size() && !is_html_space(text[at]) && text[at] != '>') d.name.push_back(lower(text[at++]));
  skip_space();
  if (at >= text.size()) return d.force_quirks = true, d;
  if (text[at] == '>') return ++at, d;
  const bool is_public = starts_with_folded(text, at, "public");
  if (!is_public && !starts_with_folded(text, at, "system")) return bogus(true), d;
  at += 6;
  skip_space();
  if (at >= text.size()) return d.force_quirks = true, d;
  if (text[at] != '"' && text[at] != '\'') return bogus(true), d;
  if (is_public) {
    d.has_public = true;
    if (!identifier(d.public_id)) return d;
    skip_space();
    if (at >= text.size()) return d.force_quirks = true, d;
    if (text[at] == '>') return ++at, d;
    if (text[at] != '"' && text[at] != '\'') return bogus(true), d;
  }
  d.has_system = true;
  if (!identifier(d.system_id)) return d;
  skip_space();
  if (at >= text.size()) return d.force_quirks = true, d;
  if (text[at] != '>') return bogus(false), d;
  ++at;
  return d;
}

// ---- Numeric character references --------------------------------------

// Past a numeric reference at `at` ("&#..."): where it ends, or `at` when there is none.
// `beyond` is set for a number above U+10FFFF.
std::size_t numeric_reference_end(std::string_view text, std::size_t at, bool& beyond) {
  std::size_t i = at + 2;
  const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
  if (hex) ++i;
  const std::size_t digits_at = i;
  std::uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && lower(c) >= 'a' && lower(c) <= 'f') digit = lower(c) - 'a' + 10;
    if (digit < 0) break;
    // Saturates just past the last code point.
    value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
  }
  if (i == digits_at) return at;
  beyond = value > 0x10FFFF;
  if (i < text.size() && text[i] == ';') ++i;
  return i;
}

// ---- The pass ------------------------------------------------------------

struct OpenElement {
  std::string name;
  NameClass name_class;
  bool foreign = false;
  HtmlNamespace ns = HtmlNamespace::html;
  bool integration = false;  // HTML content inside foreign content
  bool formatting = false;
  bool special = false;             // stops the search of "any other end tag"
  std::size_t formatting_mark = 0;  // the size of `off_stack_` when it opened
  // A formatting element's start tag as written: a part begun while the parser
  // would reopen it lists it again before it begins.
  std::string start_tag;
  // Its start tag as written, for an element that may hide what it holds: the
  // copy that opens again when the nesting bound closes it.
  std::string reopen_tag;
};

// Elements a part may begin inside: their start tags nest wherever they are
// written and insert nothing else, so a part is parsed after them as it is in
// the whole text.
constexpr std::array<std::string_view, 24> kPartContainers = {
    "address", "article", "aside",   "blockquote", "center", "details", "dialog", "dir",
    "div",     "dl",      "fieldset", "figcaption", "figure", "footer",  "header", "hgroup",
    "main",    "menu",    "nav",     "ol",         "search", "section", "summary", "ul",
};

// Start tags that insert no element of their own at the top of the body: a
// part must begin with an element, so that no text runs across its start.
constexpr std::array<std::string_view, 15> kInsertsNothingInBody = {
    "html",  "head",  "body", "frame", "frameset", "caption", "col",      "colgroup",
    "tbody", "td",    "tfoot", "th",   "thead",    "tr",      "template",
};

// Start tags in the body before which the parser does not reopen the
// formatting elements it lists (the others, and every text, reopen them).
constexpr std::array<std::string_view, 57> kReopensNothing = {
    "address", "article", "aside",   "blockquote", "center",  "details", "dialog",   "dir",   "div",
    "dl",      "fieldset", "figcaption", "figure", "footer",  "header",  "hgroup",   "main",  "menu",
    "nav",     "ol",      "search",  "section",    "summary", "ul",      "p",        "h1",    "h2",
    "h3",      "h4",      "h5",      "h6",         "pre",     "listing", "form",     "li",    "dd",
    "dt",      "plaintext", "table", "hr",         "html",    "body",    "base",     "link",  "meta",
    "script",  "style",   "template", "title",     "textarea", "frameset", "caption", "col", "colgroup",
    "tbody",   "tr",      "td",
};

// An element a part may begin inside: one the parser only inserts and keeps
// open, with no state beside its place among the open elements (no
// formatting element, table part, select, form, raw text, foreign root or
// element whose start tag drops a line feed), written plainly.
bool part_container(std::string_view name, const NameClass& name_class) {
  constexpr std::uint32_t kStateful = kVoidBit | kFormattingBit | kScopeBit | kMarkerBit | kRawTextBit |
                                      kEscapableRawTextBit | kBeforeBodyBit;
  if (among(name, kPartContainers)) return true;
  if ((name_class.bits & kStateful) != 0) return false;
  switch (name_class.tag) {
    case Tag::none: case Tag::address: case Tag::button: case Tag::dd: case Tag::div: case Tag::dt: case Tag::li:
    case Tag::p: break;
    default: return false;
  }
  if (name.empty() || name.size() > 32 || !is_alpha(name[0]) || name == "colgroup" || name == "image" ||
      name == "isindex" || name == "form" || name == "pre" || name == "listing" || name == "frame")
    return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

class InputPass {
 public:
  InputPass(std::string_view text, std::size_t part_bytes)
      : text_(text), part_bytes_(part_bytes), counts_(name_classes().size(), 0) {
    out_.reserve(text.size() + 64);
    settle_charge();
  }

  // Set once a bound is passed (`html_max_attributes`, the memory budget); the
  // pass stops there.
  std::string passed;

  // Where a part may begin: before a start tag read with nothing open in the
  // body but containers, at least `part_bytes` after the last one; the output's
  // end of the last "</form>" before it, and the start tags of the formatting
  // elements the parser would reopen there.
  struct Cut {
    std::size_t at = 0;
    std::size_t form_closed = 0;
    std::vector<std::string> open;
    std::vector<std::string> reopen;
  };
  std::vector<Cut> cuts;
  // The doctype the text had in [doctype_from, doctype_to), and the one written.
  std::size_t doctype_from = 0;
  std::size_t doctype_to = 0;
  std::string_view doctype_written;
  // The output's raw text the parser surely reads as text: [from, to).
  std::vector<std::pair<std::size_t, std::size_t>> raw;
  // Start tags, implied elements and comments read: about the elements and
  // comments the parser makes.
  std::size_t nodes = 0;

  std::string run() {
    doctype();
    while (at_ < text_.size() && passed.empty()) {
      const char c = text_[at_];
      if (c == '&') {
        reference();
      } else if (c == '<') {
        markup();
      } else {
        const std::size_t next = text_.find_first_of("<&", at_);
        const std::size_t end = next == std::string_view::npos ? text_.size() : next;
        if (!in_body_) in_body_ = text_.substr(at_, end - at_).find_first_not_of(" \t\n\f\r") != std::string_view::npos;
        reopens_listed(open_.size());
        out_.append(text_.substr(at_, end - at_));
        at_ = end;
      }
    }
    return std::move(out_);
  }

 private:
  // The doctype is read only before any other token, after white space and comments.
  void doctype() {
    std::size_t i = 0;
    while (true) {
      while (i < text_.size() && is_html_space(text_[i])) ++i;
      if (!text_.substr(i).starts_with("<!--")) break;
      const std::size_t end = comment_end(i);
      if (end >= text_.size()) return;
      i = end;
    }
    if (!starts_with_folded(text_, i, "<!doctype")) return;
    out_.append(text_.substr(0, i));
    std::size_t past = i + 9;
    const Doctype d = read_doctype(text_, past);
    quirks_ = quirks_mode(d);
    doctype_from = i;
    doctype_to = past;
    doctype_written = quirks_ ? "<!DOCTYPE html PUBLIC \"HTML\">" : "<!DOCTYPE html>";
    out_ += doctype_written;
    at_ = past;
  }

  std::size_t comment_end(std::size_t open) const {
    const std::size_t body = open + 4;
    if (text_.substr(body).starts_with(">")) return body + 1;
    if (text_.substr(body).starts_with("->")) return body + 2;
    std::size_t end = body;
    while (true) {
      end = text_.find("--", end);
      if (end == std::string_view::npos) return text_.size();
      if (text_.substr(end + 2).starts_with(">")) return end + 3;
      if (text_.substr(end + 2).starts_with("!>")) return end + 4;
      ++end;
    }
  }

  void reference() {
    in_body_ = true;
    reopens_listed(open_.size());
    bool beyond = false;
    const std::size_t end = text_.substr(at_).starts_with("&#") ? numeric_reference_end(text_, at_, beyond) : at_;
    if (beyond) {
      out_ += "&#xFFFD;";
      at_ = end;
    } else {
      out_.push_back('&');
      ++at_;
    }
  }

  // Copies the text up to `end` as text the parser reads back unchanged: "<" and "&" escaped.
  void copy_escaped(std::size_t end) {
    for (; at_ < end; ++at_) {
      if (text_[at_] == '<') {
        out_ += "&lt;";
      } else if (text_[at_] == '&') {
        out_ += "&amp;";
      } else {
        out_.push_back(text_[at_]);
      }
    }
  }

  // Copies the text up to `end`, numeric references past U+10FFFF replaced.
  void copy_with_references(std::size_t end) {
    while (at_ < end) {
      // Only up to `end`: a search past it would read the rest of the text again for every value.
      const std::size_t found = text_.substr(at_, end - at_).find('&');
      const std::size_t amp = found == std::string_view::npos ? std::string_view::npos : at_ + found;
      if (amp == std::string_view::npos) {
        out_.append(text_.substr(at_, end - at_));
        at_ = end;
        return;
      }
      out_.append(text_.substr(at_, amp - at_));
      at_ = amp;
      bool beyond = false;
      const std::size_t ref_end = text_.substr(at_).starts_with("&#") ? numeric_reference_end(text_, at_, beyond) : at_;
      if (beyond && ref_end <= end) {
        out_ += "&#xFFFD;";
        at_ = ref_end;
      } else {
        out_.push_back('&');
        ++at_;
      }
    }
  }

  void copy_to(std::size_t end) {
    out_.append(text_.substr(at_, end - at_));
    at_ = end;
  }

  Tag back_tag() const { return open_.back().name_class.tag; }

  bool in_foreign() const { return !open_.empty() && open_.back().foreign && !open_.back().integration; }

  void markup() {
    const std::string_view rest = text_.substr(at_);
    // By the character after "<" first: most tags are tested once.
    const char next = rest.size() > 1 ? rest[1] : '\0';
    if (next == '!') {
      if (rest.starts_with("<!--")) {
        ++nodes;
        return copy_to(comment_end(at_));
      }
      if (rest.starts_with("<![CDATA[") && in_foreign()) {
        const std::size_t end = text_.find("]]>", at_);
        return copy_to(end == std::string_view::npos ? text_.size() : end + 3);
      }
      return copy_to(tag_close(at_ + 2));
    }
    if (next == '?') return copy_to(tag_close(at_ + 2));
    if (next == '/') {
      if (rest.size() > 2 && is_alpha(rest[2])) return end_tag();
      return copy_to(tag_close(at_ + 2));  // "</>" and bogus comments
    }
    if (is_alpha(next)) return start_tag();
    out_.push_back('<');
    ++at_;
  }

  // Past the ">" that ends a bogus comment.
  std::size_t tag_close(std::size_t from) const {
    const std::size_t close = text_.find('>', from);
    return close == std::string_view::npos ? text_.size() : close + 1;
  }

  std::string tag_name(std::size_t& i) const {
    const std::size_t from = i;
    while (i < text_.size() && !is_html_space(text_[i]) && text_[i] != '/' && text_[i] != '>') ++i;
    std::string name(text_.substr(from, i - from));
    for (char& c : name) c = lower(c);
    return name;
  }

  // Copies the attributes through the tag's ">", references in values replaced.
  // Answers whether the tag closed itself ("/>"); the end of the text ends it too.
  // The parser keeps the first of each attribute name and compares each name
  // with every one kept before it, so past `html_max_attributes` written on one
  // tag the rest are dropped as they are read: on a start tag each name already
  // kept (the tag keeps the first of each, from `tag_from` in the output) and
  // more distinct names than the bound are refused; an end tag's attributes,
  // which the parser drops, all go. What the tag keeps stays within the bound,
  // whatever the number written.
  bool copy_attributes(std::size_t tag_from, bool end_tag) {
    bool self_closing = false;
    attributes_.clear();
    kept_names_.clear();
    written_attributes_ = 0;
    html_encoding_ = false;
    tag_closed_ = false;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '>') {
        out_.push_back('>');
        ++at_;
        tag_closed_ = true;
        return self_closing;
      }
      if (c == '/') {
        self_closing = true;
        out_.push_back(c);
        ++at_;
        continue;
      }
      self_closing = false;
      if (is_html_space(c)) {
        // Dropped attributes leave one blank between those kept.
        if (written_attributes_ <= html_max_attributes || !is_html_space(out_.back())) out_.push_back(c);
        ++at_;
        continue;
      }
      // A name: its first character may be "=".
      std::size_t end = at_ + 1;
      while (end < text_.size() && !is_html_space(text_[end]) && text_[end] != '/' && text_[end] != '>' &&
             text_[end] != '=')
        ++end;
      WrittenAttribute written;
      written.name = text_.substr(at_, end - at_);
      written.from = out_.size();
      copy_to(end);
      written.to = out_.size();
      std::size_t eq = at_;
      while (eq < text_.size() && is_html_space(text_[eq])) ++eq;
      if (eq < text_.size() && text_[eq] == '=') {
        copy_to(eq + 1);
        while (at_ < text_.size() && is_html_space(text_[at_])) out_.push_back(text_[at_++]);
        if (at_ < text_.size()) {
          const std::size_t value_at = at_ + (text_[at_] == '"' || text_[at_] == '\'' ? 1 : 0);
          std::size_t value_end = at_;
          if (text_[at_] == '"' || text_[at_] == '\'') {
            const char quote = text_[at_];
            out_.push_back(quote);
            ++at_;
            const std::size_t close = text_.find(quote, at_);
            value_end = close == std::string_view::npos ? text_.size() : close;
            copy_with_references(value_end);
            if (close != std::string_view::npos) {
              out_.push_back(quote);
              ++at_;
            }
          } else {
            while (value_end < text_.size() && !is_html_space(text_[value_end]) && text_[value_end] != '>')
              ++value_end;
            copy_with_references(value_end);
          }
          written.to = out_.size();
          if (folded_equal(written.name, "encoding")) {
            const std::string_view value = text_.substr(value_at, value_end - value_at);
            html_encoding_ = folded_equal(value, "text/html") || folded_equal(value, "application/xhtml+xml");
          }
        }
      }
      if (++written_attributes_ <= html_max_attributes) {
        attributes_.push_back(written);
        continue;
      }
      if (written_attributes_ == html_max_attributes + 1 && !end_tag) keep_first_of_each_name(tag_from);
      if (end_tag || !kept_names_.insert(folded_name(written.name)).second) {
        out_.resize(written.from);
        continue;
      }
      if (kept_names_.size() > html_max_attributes) {
        passed = "more than " + std::to_string(html_max_attributes) + " attributes on one element";
        return self_closing;
      }
    }
    return self_closing;
  }

  static std::string folded_name(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = lower(c);
    return out;
  }

  static bool folded_equal(std::string_view text, std::string_view lower_word) {
    return text.size() == lower_word.size() && starts_with_folded(text, 0, lower_word);
  }

  // The tag's attributes written so far (`attributes_`, from `tag_from` in the
  // output) keep the first of each name; their names are kept for those to come.
  void keep_first_of_each_name(std::size_t tag_from) {
    std::string kept;
    std::size_t copied = tag_from;
    for (const WrittenAttribute& a : attributes_) {
      if (kept_names_.insert(folded_name(a.name)).second) continue;
      kept.append(out_, copied, a.from - copied);
      copied = a.to;
    }
    kept.append(out_, copied, std::string::npos);
    out_.resize(tag_from);
    out_ += kept;
  }

  // What the pass holds, charged to the reading's memory budget as it grows:
  // the output and the tag's attributes. Past the budget the pass stops there.
  void settle_charge() {
    const std::uint64_t held = out_.capacity() + attributes_.capacity() * sizeof(WrittenAttribute) +
                               kept_names_.size() * (sizeof(std::string) + 32);
    if (held == charged_) return;
    charge_.settle(held);
    charged_ = held;
    if (passed.empty())
      if (auto bound = memory_budget_passed()) passed = document_memory_message(*bound);
  }

  void start_tag() {
    const std::size_t tag_at = at_;
    std::size_t i = at_ + 1;
    const std::string name_text = tag_name(i);
    const std::string_view name = name_text;
    const NameClass name_class = classify(name);
    const Tag tag = name_class.tag;
    // End tags that make room go before the tag, which is copied first (its
    // end says whether it closes itself): they are inserted at its start.
    const std::size_t tag_start = out_.size();
    ++nodes;
    if (open_.size() == containers_open_ && in_body_ && tag_start >= next_cut_ && reopened_in_ == kNone &&
        !among(name, kInsertsNothingInBody) &&
        std::none_of(off_stack_.begin(), off_stack_.end(), [](const Listed& l) { return l.tag.empty(); })) {
      Cut cut{tag_start, form_closed_, {}, {}};
      for (const OpenElement& e : open_) cut.open.push_back(e.name);
      for (const Listed& l : off_stack_) cut.reopen.push_back(l.tag);
      cuts.push_back(std::move(cut));
      next_cut_ = tag_start + part_bytes_;
    }
    at_ = i;
    const std::size_t open_before = open_.size();
    const bool reopens = !among(name, kReopensNothing);
    if (reopens) reopens_listed(open_before);
    out_.append(text_.substr(tag_at, i - tag_at));
    const bool self_closing = copy_attributes(tag_start, false);
    settle_charge();
    if (!passed.empty()) return;

    const bool foreign = in_foreign() && !((name_class.bits & kBreakoutBit) && leave_foreign());
    if (!foreign && !in_body_ && !(name_class.bits & kBeforeBodyBit)) in_body_ = true;
    const bool opens = foreign ? !self_closing
                               : !(name_class.bits & kVoidBit) && tag != Tag::html && tag != Tag::head &&
                                     tag != Tag::body;
    const std::size_t depth_before = open_.size();
    std::string written_tag;
    std::string formatting_tag;
    if (opens) {
      if (html_element_may_hide(name, hiding_attribute())) written_tag = out_.substr(tag_start);
      if (!foreign && (name_class.bits & kFormattingBit)) formatting_tag = out_.substr(tag_start);
      room_.clear();
      make_room(room_);
      if (!room_.empty()) out_.insert(tag_start, room_);
    }
    open_as_written(name, name_class, foreign, self_closing);
    if (reopens) reopens_listed(std::min(open_before, open_.empty() ? 0 : open_.size() - 1));
    if (!written_tag.empty() && open_.size() > depth_before && open_.back().name == name)
      open_.back().reopen_tag = std::move(written_tag);
    if (!formatting_tag.empty() && open_.size() > depth_before && open_.back().name == name &&
        open_.back().formatting)
      open_.back().start_tag = std::move(formatting_tag);
    trim_reopened();
    if (foreign || open_.empty() || open_.back().name != name) return;
    // The content of raw text elements is not markup. Outside a select (which
    // ignores most of these tags) the parser reads it as text too.
    const std::size_t raw_from = out_.size();
    const bool escapable = name_class.bits & kEscapableRawTextBit;
    if (tag == Tag::plaintext) {
      copy_to(text_.size());
    } else if (tag == Tag::noscript && in_body_) {
      return copy_escaped(raw_text_end(name));
    } else if (escapable || (name_class.bits & kRawTextBit)) {
      const std::size_t end = raw_text_end(name);
      if (escapable) copy_with_references(end);
      else copy_to(end);
    } else {
      return;
    }
    if (!is_open("select")) raw.push_back({raw_from, out_.size()});
  }

  // Where the raw text of `name` ends: at "</name" followed by space, "/" or ">".
  std::size_t raw_text_end(std::string_view name) const {
    std::size_t from = at_;
    while (true) {
      const std::size_t close = text_.find("</", from);
      if (close == std::string_view::npos) return text_.size();
      const std::size_t after = close + 2 + name.size();
      if (starts_with_folded(text_, close + 2, name) &&
          (after >= text_.size() || is_html_space(text_[after]) || text_[after] == '/' || text_[after] == '>'))
        return close;
      from = close + 2;
    }
  }

  // A breakout tag pops the foreign elements; answers true when it did.
  bool leave_foreign() {
    bool left = false;
    while (!open_.empty() && open_.back().foreign && !open_.back().integration) {
      pop();
      left = true;
    }
    return left;
  }

  void end_tag() {
    const std::size_t tag_at = at_;
    std::size_t i = at_ + 2;
    const std::string name_text = tag_name(i);
    const std::string_view name = name_text;
    at_ = i;
    // Read as "<br>".
    if (name == "br") reopens_listed(open_.size());
    // End tags carry attributes too; they are copied as they are. Closing
    // elements writes nothing, so the tag goes straight out.
    const std::size_t tag_from = out_.size();
    out_.append(text_.substr(tag_at, i - tag_at));
    const std::size_t name_end = out_.size();
    copy_attributes(name_end, true);
    if (ends_closed_at_bound(name)) {
      out_.resize(tag_from);
      return;
    }
    // The parser drops them: past the bound they go here, unread.
    if (written_attributes_ > html_max_attributes) {
      out_.resize(name_end);
      if (tag_closed_) out_.push_back('>');
    }
    settle_charge();
    if (!passed.empty()) return;
    // In foreign content the end tag may close a foreign "form" instead.
    if (name == "form" && !in_foreign()) form_closed_ = out_.size();
    html_end(name, classify(name));
    trim_reopened();
  }

  // Where the parser reopens the listed formatting elements, with `open`
  // elements open, they stay open in the innermost of those, which this pass
  // does not follow: no part begins until that element closes.
  void reopens_listed(std::size_t open) {
    if (!off_stack_.empty()) reopened_in_ = std::min(reopened_in_, open);
  }

  // The parser reopens every formatting element still listed as active at each
  // text and most tags, so a long list would copy itself into every paragraph.
  // Past the cap the newest is ended by its own end tag, which drops it.
  void trim_reopened() {
    while (off_stack_.size() > html_max_reopened_formatting) {
      out_ += "</" + off_stack_.back().name + ">";
      off_stack_.pop_back();
    }
  }

  // ---- the open elements

  std::size_t depth() const { return open_.size() + off_stack_.size(); }

  // The nearest open element named `name` above any element of `stops`, if any.
  // `stops` is the scope's bit.
  std::optional<std::size_t> in_scope(std::string_view name, const NameClass& name_class, std::uint32_t stops) const {
    if (!is_open(name, name_class)) return std::nullopt;
    for (std::size_t k = open_.size(); k-- > 0;) {
      if (open_[k].name == name) return k;
      if (!open_[k].foreign && (open_[k].name_class.bits & stops)) return std::nullopt;
    }
    return std::nullopt;
  }

  bool is_open(std::string_view name) const { return is_open(name, classify(name)); }
  bool is_open(std::string_view name, const NameClass& name_class) const {
    if (name_class.counted >= 0) return counts_[static_cast<std::size_t>(name_class.counted)] > 0;
    auto it = open_count_.find(name);
    return it != open_count_.end() && it->second > 0;
  }

  // Pops the top element; `own_end` when its own end tag closes it. A formatting
  // element closed by another's end stays listed for the parser to reopen.
  void pop(bool own_end = false) {
    OpenElement top = std::move(open_.back());
    open_.pop_back();
    containers_open_ = std::min(containers_open_, open_.size());
    if (open_.size() < reopened_in_) reopened_in_ = kNone;
    if (top.name_class.counted >= 0) {
      --counts_[static_cast<std::size_t>(top.name_class.counted)];
    } else {
      --open_count_.find(top.name)->second;
    }
    if (!top.foreign && (top.name_class.bits & kMarkerBit)) {
      off_stack_.resize(std::min(off_stack_.size(), top.formatting_mark));
    } else if (top.formatting && !own_end) {
      off_stack_.push_back(Listed{std::move(top.name), std::move(top.start_tag)});
    }
  }

  // Pops the elements above `k` and `k` itself, which closes by its own tag.
  void pop_through(std::size_t k) {
    while (open_.size() > k + 1) pop();
    pop(true);
  }

  void open_as_written(std::string_view name, const NameClass& name_class, bool foreign, bool self_closing) {
    if (foreign) {
      if (!self_closing) open_element(name, name_class, true);
    } else {
      html_start(name, name_class);
    }
  }

  // The end tag of an element the bound closed would close one further out:
  // it goes where that one may hide what it holds, which it would leave.
  bool ends_closed_at_bound(std::string_view name) {
    auto it = closed_at_bound_.find(name);
    if (it == closed_at_bound_.end() || it->second == 0) return false;
    for (std::size_t k = open_.size(); k-- > 0;) {
      if (!open_[k].reopen_tag.empty()) {
        --it->second;
        return true;
      }
      if (open_[k].name == name) return false;
    }
    return false;
  }

  // Whether an element that may hide what it holds is open below `k`.
  bool inside_hiding(std::size_t k) const {
    if (!open_[k].reopen_tag.empty()) return false;
    while (k-- > 0)
      if (!open_[k].reopen_tag.empty()) return true;
    return false;
  }

  bool hiding_attribute() const {
    return std::any_of(attributes_.begin(), attributes_.end(), [](const WrittenAttribute& a) {
      const std::string n = folded_name(a.name);
      return n == "hidden" || n == "aria-hidden" || n == "role";
    });
  }

  // At the bound the deepest element closes first, so the one to come becomes its
  // sibling. Room is left for the element and the two the parser may imply with
  // it (a table's body and row), before the start tag's own closes run. An
  // element that may hide what it holds is opened again after the closes (the
  // outermost of each name), with room below it, so what it holds stays in it.
  void make_room(std::string& into) {
    struct Reopen {
      std::string name;
      NameClass name_class;
      std::string tag;
    };
    std::vector<Reopen> reopen;  // innermost first
    std::size_t slack = 0;
    while (depth() + reopen.size() + slack + kImpliedRoots + 3 > html_max_open_elements && depth() > 0) {
      if (!off_stack_.empty()) {
        into += "</" + off_stack_.back().name + ">";
        off_stack_.pop_back();
        continue;
      }
      OpenElement& top = open_.back();
      if (!top.reopen_tag.empty()) {
        slack = kRoomBelowReopened;
        auto same = std::find_if(reopen.begin(), reopen.end(), [&](const Reopen& r) { return r.name == top.name; });
        if (same != reopen.end()) reopen.erase(same);
        reopen.push_back(Reopen{top.name, top.name_class, std::move(top.reopen_tag)});
      }
      if (inside_hiding(open_.size() - 1)) ++closed_at_bound_[open_.back().name];
      into += "</" + open_.back().name + ">";
      pop_through(open_.size() - 1);
    }
    for (auto r = reopen.rbegin(); r != reopen.rend(); ++r) {
      into += r->tag;
      ++nodes;
      const std::size_t before = open_.size();
      const bool foreign = in_foreign() && !((r->name_class.bits & kBreakoutBit) && leave_foreign());
      open_as_written(r->name, r->name_class, foreign, false);
      if (open_.size() > before && open_.back().name == r->name) open_.back().reopen_tag = std::move(r->tag);
    }
  }

  void open_element(std::string_view name, const NameClass& name_class, bool foreign) {
    const Tag tag = name_class.tag;
    OpenElement e;
    e.name = std::string(name);
    e.name_class = name_class;
    e.foreign = foreign || tag == Tag::svg || tag == Tag::math;
    // In foreign content an element takes its parent's namespace; an svg in an
    // annotation-xml and the roots by HTML's rules begin their own.
    const OpenElement* parent = open_.empty() ? nullptr : &open_.back();
    if (foreign && parent != nullptr && !(tag == Tag::svg && parent->name_class.tag == Tag::annotation_xml)) {
      e.ns = parent->ns;
    } else {
      e.ns = tag == Tag::math ? HtmlNamespace::mathml : tag == Tag::svg ? HtmlNamespace::svg : HtmlNamespace::html;
    }
    const bool svg_point = e.ns == HtmlNamespace::svg && (name_class.bits & kSvgIntegrationBit);
    const bool math_point = e.ns == HtmlNamespace::mathml && ((name_class.bits & kMathIntegrationBit) ||
                                                              (tag == Tag::annotation_xml && html_encoding_));
    e.integration = e.foreign && (svg_point || math_point);
    e.formatting = !e.foreign && (name_class.bits & kFormattingBit);
    e.formatting_mark = off_stack_.size();
    e.special = e.foreign ? e.integration : (name_class.bits & kSpecialBit) != 0;
    if (name_class.counted >= 0) {
      ++counts_[static_cast<std::size_t>(name_class.counted)];
    } else {
      ++open_count_[e.name];
    }
    // Only a run of containers from the body's top counts.
    if (!e.foreign && containers_open_ == open_.size() && part_container(e.name, name_class)) ++containers_open_;
    open_.push_back(std::move(e));
  }

  // An element the parser opens without a tag (a table's body, a row).
  void open_implied(std::string_view name) {
    ++nodes;
    open_element(name, classify(name), false);
  }

  void close_p_in_button_scope() {
    if (auto k = in_scope("p", p_class_, kButtonScopeBit)) pop_through(*k);
  }

  // Closes the nearest of `names` unless a special element other than
  // address, div or p comes first (li, dd and dt).
  template <std::size_t N>
  void close_list_item(const std::array<std::string_view, N>& names) {
    const auto open = [&](std::string_view n) { return is_open(n, n == "li" ? li_class_ : classify(n)); };
    if (std::none_of(names.begin(), names.end(), open)) return;
    for (std::size_t k = open_.size(); k-- > 0;) {
      if (among(open_[k].name, names)) return pop_through(k);
      const Tag n = open_[k].name_class.tag;
      if (open_[k].special && n != Tag::address && n != Tag::div && n != Tag::p) return;
    }
  }

  void html_start(std::string_view name, const NameClass& name_class) {
    const Tag tag = name_class.tag;
    // A frameset nests in every other one; one the parser ignores is counted
    // all the same (rather more than fewer).
    if (tag == Tag::html || tag == Tag::head || tag == Tag::body) return;
    // Outside a table the parser ignores a table's parts: counted open here, a
    // cell or a caption would end the formatting elements that the parser goes
    // on nesting when it closed.
    if ((tag == Tag::caption || tag == Tag::tbody || tag == Tag::thead || tag == Tag::tfoot || tag == Tag::tr ||
         tag == Tag::td || tag == Tag::th) &&
        !is_open("table", table_class_) && !is_open("template", template_class_))
      return;
    if ((name_class.bits & kClosesPBit) || tag == Tag::li || tag == Tag::dd || tag == Tag::dt ||
        (tag == Tag::table && !quirks_))
      close_p_in_button_scope();
    if (tag == Tag::li) close_list_item(std::array<std::string_view, 1>{"li"});
    if (tag == Tag::dd || tag == Tag::dt) close_list_item(std::array<std::string_view, 2>{"dd", "dt"});
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6' && !open_.empty()) {
      const std::string_view top = open_.back().name;
      if (top.size() == 2 && top[0] == 'h' && top[1] >= '1' && top[1] <= '6') pop();
    }
    if (tag == Tag::option && !open_.empty() && back_tag() == Tag::option) pop();
    // An optgroup closes an open one only in a select: elsewhere they nest.
    if (tag == Tag::optgroup) {
      if (!open_.empty() && back_tag() == Tag::option) pop();
      if (open_.size() >= 2 && back_tag() == Tag::optgroup && open_[open_.size() - 2].name_class.tag == Tag::select)
        pop();
    }
    // An open "a" or "nobr" is closed as its end tag would close it.
    if (tag == Tag::a || tag == Tag::nobr) formatting_end(name, name_class);
    if (tag == Tag::button) {
      if (auto k = in_scope(name, name_class, kScopeBit)) pop_through(*k);
    }
    // Ruby parts close the open ones only inside a ruby in scope.
    if ((tag == Tag::rb || tag == Tag::rtc || tag == Tag::rp || tag == Tag::rt) &&
        in_scope("ruby", ruby_class_, kScopeBit)) {
      while (!open_.empty() && (back_tag() == Tag::rb || back_tag() == Tag::rp || back_tag() == Tag::rt ||
                                (back_tag() == Tag::rtc && tag != Tag::rt && tag != Tag::rp)))
        pop();
    }
    if (tag == Tag::table) {
      if (auto k = in_scope("table", table_class_, kCellScopeBit)) pop_through(*k);
    }
    if (tag == Tag::tbody || tag == Tag::thead || tag == Tag::tfoot || tag == Tag::tr || tag == Tag::td ||
        tag == Tag::th) {
      table_part(name_class);
    }
    if (name_class.bits & kVoidBit) return;
    open_element(name, name_class, false);
  }

  // Rows and cells close their open peers in the same table and open the parts
  // the parser implies (a body, a row).
  void table_part(const NameClass& name_class) {
    const Tag tag = name_class.tag;
    const bool cell = tag == Tag::td || tag == Tag::th;
    const bool row = tag == Tag::tr;
    for (std::size_t k = open_.size(); k-- > 0;) {
      const Tag n = open_[k].name_class.tag;
      if (n == Tag::table || n == Tag::template_ || n == Tag::html) break;
      const bool peer = cell  ? (n == Tag::td || n == Tag::th)
                        : row ? n == Tag::tr
                              : (n == Tag::tbody || n == Tag::thead || n == Tag::tfoot);
      if (peer) {
        pop_through(k);
        break;
      }
    }
    if (open_.empty()) return;
    if (back_tag() == Tag::table && (cell || row)) open_implied("tbody");
    const Tag top = open_.back().name_class.tag;
    if (cell && (top == Tag::tbody || top == Tag::thead || top == Tag::tfoot)) open_implied("tr");
  }

  void html_end(std::string_view name, const NameClass& name_class) {
    const Tag tag = name_class.tag;
    if (tag == Tag::html || tag == Tag::body || tag == Tag::br) return;
    // Foreign content closes by name.
    if (in_foreign()) {
      for (std::size_t k = open_.size(); k-- > 0 && open_[k].foreign;) {
        if (open_[k].name == name) return pop_through(k);
      }
    }
    if (tag == Tag::p) {
      if (auto k = in_scope("p", p_class_, kButtonScopeBit)) pop_through(*k);
      return;
    }
    if (tag == Tag::table || tag == Tag::tbody || tag == Tag::thead || tag == Tag::tfoot || tag == Tag::tr ||
        tag == Tag::td || tag == Tag::th || tag == Tag::caption || tag == Tag::template_) {
      if (auto k = in_scope(name, name_class, kTableScopeBit)) pop_through(*k);
      return;
    }
    if (name_class.bits & kFormattingBit) return formatting_end(name, name_class);
    // A heading's end tag closes the nearest heading of any level in scope.
    if (is_heading(name)) {
      for (std::size_t k = open_.size(); k-- > 0;) {
        if (!open_[k].foreign && is_heading(open_[k].name)) return pop_through(k);
        if (!open_[k].foreign && (open_[k].name_class.bits & kScopeBit)) return;
      }
      return;
    }
    if (tag == Tag::li) {
      if (auto k = in_scope("li", li_class_, kListScopeBit)) pop_through(*k);
      return;
    }
    if (name_class.bits & kSpecialBit) {
      if (auto k = in_scope(name, name_class, kScopeBit)) pop_through(*k);
      return;
    }
    // Any other end tag: the nearest of its name, unless a special element comes first.
    if (!is_open(name, name_class)) return;
    for (std::size_t k = open_.size(); k-- > 0;) {
      if (open_[k].name == name) return pop_through(k);
      if (open_[k].special) return;
    }
  }

  static bool is_heading(std::string_view name) {
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
  }

  void formatting_end(std::string_view name, const NameClass& name_class) {
    for (std::size_t k = is_open(name, name_class) ? open_.size() : 0; k-- > 0;) {
      if (open_[k].name == name && open_[k].formatting) {
        // With a special element above it the parser moves that block under a
        // copy of the formatting element: the depth stays.
        for (std::size_t j = k + 1; j < open_.size(); ++j) {
          if (open_[j].special) return;
        }
        return pop_through(k);
      }
      if (!open_[k].foreign && (open_[k].name_class.bits & kScopeBit)) break;
    }
    // Not open, but still to be reopened: it is dropped from those.
    for (std::size_t k = off_stack_.size(); k-- > 0;) {
      if (off_stack_[k].name == name) {
        off_stack_.erase(off_stack_.begin() + static_cast<std::ptrdiff_t>(k));
        return;
      }
    }
  }

  // html and body, which the parser always opens.
  static constexpr std::size_t kImpliedRoots = 2;
  // Closed at once below an element opened again at the bound, so that it is
  // not closed and opened again for each element it holds.
  static constexpr std::size_t kRoomBelowReopened = 32;

  std::string_view text_;
  std::size_t part_bytes_ = 0;
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::size_t reopened_in_ = kNone;  // see `reopens_listed`
  std::size_t next_cut_ = 0;
  std::size_t form_closed_ = 0;
  std::size_t containers_open_ = 0;  // the open elements from the top that a part may begin inside
  std::size_t at_ = 0;
  std::string out_;
  std::string room_;  // the end tags that make room for a start tag
  // Per name, the elements the bound closed whose end tags may still come.
  std::unordered_map<std::string, std::size_t, KeyedTextHash, std::equal_to<>> closed_at_bound_;
  std::vector<OpenElement> open_;
  std::vector<std::uint32_t> counts_;
  // The classes of the names the pass asks about by name.
  const NameClass p_class_ = classify("p");
  const NameClass li_class_ = classify("li");
  const NameClass table_class_ = classify("table");
  const NameClass template_class_ = classify("template");
  const NameClass ruby_class_ = classify("ruby");  // open elements by name, for the names counted in an array
  std::unordered_map<std::string, std::uint32_t, KeyedTextHash, std::equal_to<>> open_count_;  // the other names
  struct Listed {
    std::string name;
    std::string tag;  // its start tag as written, or none
  };
  std::vector<Listed> off_stack_;  // formatting elements the parser will reopen
  // The attributes of the tag being copied: each name and its place in the output.
  struct WrittenAttribute {
    std::string_view name;
    std::size_t from = 0;
    std::size_t to = 0;
  };
  std::vector<WrittenAttribute> attributes_;  // the first `html_max_attributes` written
  std::size_t written_attributes_ = 0;
  std::unordered_set<std::string, KeyedTextHash, std::equal_to<>> kept_names_;  // past the bound
  MemoryCharge charge_;
  std::uint64_t charged_ = 0;
  bool html_encoding_ = false;  // the tag's encoding attribute names HTML
  bool tag_closed_ = false;     // the tag ended at its ">"
  bool quirks_ = true;                                         // until a doctype says otherwise
  bool in_body_ = false;  // past what the parser keeps in the head: text, or a tag that opens the body
};

}  // namespace

bool html_element_may_hide(std::string_view local_name, bool hiding) noexcept {
  // Framesets are no such element: they nest by the parser's own rule and hold no text.
  static constexpr std::array<std::string_view, 35> kMayHide = {
      "audio",  "base",     "button",   "canvas",   "colgroup", "datalist", "dialog",   "embed",  "footer",
      "form",   "head",     "header",   "iframe",   "input",    "label",    "link",     "map",    "math",
      "meta",   "nav",      "noscript", "object",   "optgroup", "option",   "param",    "picture", "script",
      "select", "source",   "style",    "svg",      "template", "textarea", "title",    "video",
  };
  return hiding || among(local_name, kMayHide);
}

std::string prepare_html_input(std::string_view text, std::string* passed) {
  InputPass pass(text, std::numeric_limits<std::size_t>::max());
  std::string out = pass.run();
  if (passed != nullptr) *passed = std::move(pass.passed);
  return out;
}

namespace {

// A tag named `name` written at `at` (the name, then a blank, "/", ">" or the
// end), wherever it stands but in raw text: in text, a comment or a value
// alike, so that what the parser might read as one is never missed.
bool written_tag_at(std::string_view text, std::size_t at, std::string_view name) {
  if (!starts_with_folded(text, at, name)) return false;
  const std::size_t after = at + name.size();
  return after >= text.size() || is_html_space(text[after]) || text[after] == '/' || text[after] == '>';
}

// Past the ">" of the start tag whose name ends at `at`, its attributes read
// as the tokenizer reads them (a quoted value may hold ">"); the text's end
// when it has none.
std::size_t start_tag_end(std::string_view text, std::size_t at) {
  enum class State : std::uint8_t { before_name, name, after_name, before_value, unquoted };
  State state = State::before_name;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '>') return at + 1;
    switch (state) {
      case State::before_name:
        if (!is_html_space(c) && c != '/') state = State::name;
        break;
      case State::name:
      case State::after_name:
        if (c == '=') state = State::before_value;
        else if (c == '/') state = State::before_name;
        else if (is_html_space(c)) state = State::after_name;
        else state = State::name;
        break;
      case State::before_value:
        if (c == '"' || c == '\'') {
          const std::size_t close = text.find(c, at + 1);
          if (close == std::string_view::npos) return text.size();
          at = close;
          state = State::before_name;
        } else if (!is_html_space(c)) {
          state = State::unquoted;
        }
        break;
      case State::unquoted:
        if (is_html_space(c)) state = State::before_name;
        break;
    }
  }
  return text.size();
}

}  // namespace

PreparedHtml prepare_html_parts(std::string_view text, std::size_t part_bytes, std::string* passed) {
  InputPass pass(text, part_bytes);
  PreparedHtml out;
  out.text = pass.run();
  out.nodes = pass.nodes;
  // Whether the doctype is all the pass changed.
  const std::size_t kept_after = text.size() - pass.doctype_to;
  out.only_doctype = !pass.doctype_written.empty() && out.text.size() == pass.doctype_from + pass.doctype_written.size() + kept_after &&
                     std::string_view(out.text).substr(0, pass.doctype_from) == text.substr(0, pass.doctype_from) &&
                     std::string_view(out.text).substr(pass.doctype_from + pass.doctype_written.size()) ==
                         text.substr(pass.doctype_to);
  out.doctype_from = pass.doctype_from;
  out.doctype_to = pass.doctype_to;
  out.doctype = pass.doctype_written;
  if (passed != nullptr) *passed = std::move(pass.passed);
  if (pass.cuts.empty()) return out;
  // The parts are parsed each after a start of their own, so no cut may have
  // after it what the state at the cut does not show: the body closed
  // ("</body>", "</html>"), a frameset that could still replace the body, a
  // template's own rules, or a form still open (the parser ignores a form
  // inside one). A root's tag written later ("<html>", "<body>") merges its
  // attributes into the root: those past the first cut are listed, for the
  // parse to check that they add none.
  const std::string_view t = out.text;
  std::size_t first_close = t.size();
  std::vector<std::pair<std::size_t, std::size_t>> roots;
  std::vector<std::size_t> forms;
  std::size_t raw = 0;
  for (std::size_t at = t.find('<'); at != std::string_view::npos; at = t.find('<', at + 1)) {
    while (raw < pass.raw.size() && pass.raw[raw].second <= at) ++raw;
    if (raw < pass.raw.size() && pass.raw[raw].first <= at) {
      at = pass.raw[raw].second - 1;
      continue;
    }
    const std::size_t name = at + 1;
    if (name >= t.size()) break;
    switch (lower(t[name])) {
      case 'b':
      case 'h':
        if (written_tag_at(t, name, "body") || written_tag_at(t, name, "html"))
          roots.emplace_back(at, start_tag_end(t, name + 4));
        break;
      case 'f':
        if (written_tag_at(t, name, "frameset")) return out;
        if (written_tag_at(t, name, "form")) forms.push_back(at);
        break;
      case 't': if (written_tag_at(t, name, "template")) return out; break;
      case '/':
        if (first_close == t.size() && (written_tag_at(t, name + 1, "body") || written_tag_at(t, name + 1, "html")))
          first_close = at;
        break;
      default: break;
    }
  }
  std::size_t form = 0;
  for (const InputPass::Cut& cut : pass.cuts) {
    if (cut.at == 0) continue;
    if (cut.at >= first_close) break;
    while (form < forms.size() && forms[form] < cut.at) ++form;
    // The last "<form" written before the cut is closed before it.
    if (form > 0 && forms[form - 1] >= cut.form_closed) continue;
    out.cuts.push_back(HtmlCut{cut.at, cut.open, cut.reopen});
  }
  if (!out.cuts.empty()) {
    const std::size_t first_cut = out.cuts.front().at;
    for (const auto& root : roots)
      if (root.second > first_cut) out.roots.push_back(root);
  }
  return out;
}

}  // namespace nilvo
