/*
 * Names a document's format from its XML text or from its file name, without converting it. For
 * XML, the tokenizer runs to the first start tag; then the root's default namespace, the last
 * DOCTYPE before it and the root's name are tried in that order, and the first answer wins. For
 * file names, the last path component is lowered and matched against suffixes. The words returned
 * are views of string literals, so they outlive the input.
 */
#include "nilvo-text-tasvu/src/identity/identity.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <string>

namespace nilvo {

namespace {

// The last DOCTYPE declaration of the prolog, text before the root; the
// tokenizer has already found the prolog well formed, so only the shape of
// the declaration (quoted literals, the internal subset) is followed here.
std::string_view last_doctype(std::string_view prolog) {
  std::string_view found;
  std::size_t at = 0;
  // A missing terminator moves to the end of the prolog, which ends the outer loop.
  auto skip_to = [&](std::string_view end) {
    const std::size_t close = prolog.find(end, at);
    at = close == std::string_view::npos ? prolog.size() : close + end.size();
  };
  while ((at = prolog.find('<', at)) != std::string_view::npos) {
    const std::string_view here = prolog.substr(at);
    if (here.starts_with("<!--")) {
      skip_to("-->");
    } else if (here.starts_with("<?")) {
      skip_to("?>");
    } else if (here.starts_with("<!DOCTYPE")) {
      const std::size_t start = at;
      // Counts open brackets: in <!DOCTYPE TEI [<!ENTITY a "b">]> the first > is met at depth 1
      // and passed over, the second at depth 0 ends the declaration.
      int depth = 0;
      for (at += 9; at < prolog.size(); ++at) {
        const char c = prolog[at];
        // Literals are jumped whole, so a > or a bracket inside quotes neither ends the
        // declaration nor changes the depth. An unclosed one returns the previous declaration, if
        // there was one.
        if (c == '"' || c == '\'') {
          const std::size_t close = prolog.find(c, at + 1);
          if (close == std::string_view::npos) return found;
          at = close;
        } else if (c == '[') {
          ++depth;
        } else if (c == ']') {
          --depth;
        } else if (c == '>' && depth <= 0) {
          break;
        }
      }
      // The view leaves out the closing >, and a later declaration replaces an earlier one.
      found = prolog.substr(start, at - start);
    } else {
      ++at;
    }
  }
  return found;
}

// The first xmlns with a quoted value decides. Prefixed declarations such as xmlns:tei do not
// count, since the name must match exactly.
std::optional<std::string_view> by_namespace(const XmlToken& root) {
  for (const XmlRawAttribute& attribute : root.attributes) {
    if (attribute.name != "xmlns") continue;
    if (!attribute.has_value || !attribute.quoted) continue;  // unreadable: skipped
    // Unescaped before comparing, so a namespace written with character references still matches.
    const auto value = unescape_xml_attribute(attribute.raw);
    if (!value) return std::nullopt;
    if (*value == "http://www.tei-c.org/ns/1.0") return "tei";
    if (*value == "http://docbook.org/ns/docbook") return "docbook";
    if (*value == "http://www.gribuser.ru/xml/fictionbook/2.0") return "fb2";
    if (*value == "http://www.bibletechnologies.net/2003/OSIS/namespace") return "osis";
    // An unlisted namespace stops only this step; the caller goes on to the DOCTYPE and the root's
    // name.
    return std::nullopt;
  }
  return std::nullopt;
}

// Case-sensitive searches over the whole declaration, internal subset included. The first hit
// wins, so the jats marks outrank the others.
std::optional<std::string_view> by_doctype(std::string_view doctype) {
  if (doctype.find("//NLM//") != std::string_view::npos) return "jats";
  if (doctype.find("JATS") != std::string_view::npos) return "jats";
  if (doctype.find("//OASIS//DTD DocBook") != std::string_view::npos) return "docbook";
  if (doctype.find("//TEI") != std::string_view::npos) return "tei";
  return std::nullopt;
}

std::optional<std::string_view> by_root_name(std::string_view name, std::string_view text) {
  // Drops the prefix: "tei:TEI" is compared as "TEI".
  if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  if (name == "TEI" || name == "teiCorpus") return "tei";
  if (name == "book") return "docbook";
  if (name == "usx") return "usx";
  if (name == "osis" || name == "osisCorpus") return "osis";
  if (name == "FictionBook") return "fb2";
  if (name == "proiel") return "proiel";
  if (name == "annotation") return "opencorpora";
  // An RNC file is an HTML page carrying the corpus's analysis elements.
  if (name == "html" && text.find("<ana ") != std::string_view::npos) return "rnc";
  return std::nullopt;
}

}  // namespace

// Comments, declarations and other tokens before the root are passed over; token then holds the
// root's start tag, and its offset marks where the prolog ends.
std::optional<std::string_view> detect_xml_identity(std::string_view text) {
  XmlTokenizer tokens(text);
  XmlToken token;
  while (true) {
    tokens.next(token);
    if (token.kind == XmlTokenKind::end || token.kind == XmlTokenKind::error) return std::nullopt;
    if (token.kind == XmlTokenKind::start_tag) break;
    // An end tag before any start tag is malformed.
    if (token.kind == XmlTokenKind::end_tag) return std::nullopt;
  }
  if (auto word = by_namespace(token)) return word;
  if (auto word = by_doctype(last_doctype(text.substr(0, token.offset)))) return word;
  // The whole text goes along because an html root is told from an RNC file by its content.
  return by_root_name(token.text, text);
}

namespace {

// The final path component with ASCII letters lowered; none without one or
// when it is not UTF-8.
std::optional<std::string> lowered_file_name(std::string_view path) {
  while (path.ends_with('/')) path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == ".." || name == "." || utf8_valid_up_to(name) != name.size()) return std::nullopt;
  std::string lowered(name);
  // Only A to Z change, so the bytes of multi-byte UTF-8 characters stay as they are.
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

// One row of the suffix table: a lowercase suffix with its dot, and the import word it gives.
struct NameSuffix {
  std::string_view suffix;
  std::string_view word;
};

// The double extensions first: ".tei.xml" is TEI before ".xml" is anything.
constexpr NameSuffix kImportSuffixes[] = {
    {".tei.xml", "tei"},       {".osis.xml", "osis"},  {".docbook.xml", "docbook"}, {".jats.xml", "jats"},
    {".dsl.dz", "dsl"},        {".tei", "tei"},        {".osis", "osis"},           {".usx", "usx"},
    {".usfm", "usfm"},         {".sfm", "usfm"},       {".docbook", "docbook"},     {".dbk", "docbook"},
    {".jats", "jats"},         {".nxml", "jats"},      {".fb2", "fb2"},             {".bib", "bib"},
    {".dsl", "dsl"},           {".gvx", "gvx"},        {".gvk", "gvx"},             {".docx", "docx"},
    {".md", "md"},             {".markdown", "md"},    {".dj", "djot"},             {".djot", "djot"},
    {".htm", "html"},          {".html", "html"},      {".rst", "rst"},             {".org", "org"},
};

}  // namespace

// Unlike import_word_by_name, this also accepts a file named just ".dsl".
bool is_dsl_path(std::string_view path) {
  const std::optional<std::string> lowered = lowered_file_name(path);
  return lowered && (lowered->ends_with(".dsl") || lowered->ends_with(".dsl.dz"));
}

std::optional<std::string_view> import_word_by_name(std::string_view path) {
  const std::optional<std::string> lowered = lowered_file_name(path);
  if (!lowered) return std::nullopt;
  // The name must be longer than the suffix: "a.tei" (5 characters against 4) gives "tei", a file
  // named just ".tei" gives none.
  for (const NameSuffix& row : kImportSuffixes)
    if (lowered->size() > row.suffix.size() && lowered->ends_with(row.suffix)) return row.word;
  return std::nullopt;
}

}  // namespace nilvo
