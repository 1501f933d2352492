/*
 * Turns the bytes of a saved web page into a flat list of leaf parts and gives each a member path.
 * An entity is cut at its first blank line into headers and body; a boundary parameter sends the
 * body through the splitter and each piece back through the parser, one level deeper. What is not
 * split becomes one part, its transfer encoding undone. Bodies that need no decoding stay views
 * into the input, so the bytes have to outlive the parts. Paths are worked out later, from the
 * headers kept in the part.
 */
#include "nilvo-archive/src/mhtml/mhtml.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <utility>

namespace nilvo {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Only A to Z change, whatever the locale; other bytes, UTF-8 sequences among them, pass through.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

using Headers = std::vector<std::pair<std::string, std::string>>;

// Splits a header block into pairs of lowered key and trimmed value, in file order with duplicates
// kept. Lines may end in CRLF or a bare LF.
Headers read_headers(std::string_view block) {
  // The lines below are views into this decoded copy, so the pairs store strings of their own.
  const std::string text = decode_utf8_replacing(block);
  Headers headers;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t feed = rest.find('\n');
    std::string_view line = rest.substr(0, feed);
    rest = feed == std::string_view::npos ? std::string_view{} : rest.substr(feed + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // A line that starts with a blank continues the header before it and is joined by one space:
    // "text/html;" followed by " charset=utf-8" gives "text/html; charset=utf-8". With no header
    // before it, it is read like any other line.
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
      headers.back().second += ' ';
      headers.back().second += trim(line);
      continue;
    }
    const std::size_t colon = line.find(':');
    // A line without a colon is skipped, not reported, as malformed headers are never an error.
    if (colon == std::string_view::npos) continue;
    headers.emplace_back(lowered(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  }
  return headers;
}

// The first of several equal headers wins. `name` has to be in lower case, since the stored keys
// are; the pointer is good only while `headers` lives unchanged.
const std::string* first_header(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (key == name) return &value;
  return nullptr;
}

// The next delimiter at or after `from` that starts the body or a line.
std::size_t find_delimiter(std::string_view body, std::string_view delimiter, std::size_t from) {
  // A match in the middle of a line is content, so the search resumes one byte further on.
  for (std::size_t at = body.find(delimiter, from); at != std::string_view::npos; at = body.find(delimiter, at + 1))
    if (at == 0 || body[at - 1] == '\n') return at;
  return std::string_view::npos;
}

// The pieces between delimiters, the preamble dropped, up to the closing one.
std::vector<std::string_view> split_multipart(std::string_view body, std::string_view boundary) {
  // With no delimiter in the body the result is empty, so a multipart of that kind adds no parts
  // at all.
  const std::string delimiter = "--" + std::string(boundary);
  std::vector<std::string_view> pieces;
  std::size_t at = find_delimiter(body, delimiter, 0);
  while (at != std::string_view::npos) {
    if (body.substr(at + delimiter.size(), 2) == "--") break;
    const std::size_t feed = body.find('\n', at);
    const std::size_t start = feed == std::string_view::npos ? body.size() : feed + 1;
    const std::size_t next = find_delimiter(body, delimiter, start);
    // No further delimiter: a body cut short still yields its last piece, up to the end of the
    // bytes.
    if (next == std::string_view::npos) {
      pieces.push_back(body.substr(start));
      break;
    }
    std::string_view piece = body.substr(start, next - start);
    // The line end before a delimiter belongs to the delimiter, and just one is taken off. In
    // "--b\r\nX\r\n--b--" the piece starts at 5, the next delimiter is at 8, and "X\r\n" becomes
    // "X".
    if (piece.ends_with("\r\n")) piece.remove_suffix(2);
    else if (piece.ends_with('\n')) piece.remove_suffix(1);
    pieces.push_back(piece);
    at = next;
  }
  return pieces;
}

// Returns -1 for a character that is no hex digit, which the decoder tests before it uses the
// value.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Walks the pieces after each ";", so the text before the first one, such as the media type, is
// never matched. The first piece with the wanted key answers; an empty value comes back as an
// empty string, not as none.
std::optional<std::string> header_parameter(std::string_view value, std::string_view parameter) {
  std::size_t semicolon = value.find(';');
  while (semicolon != std::string_view::npos) {
    value.remove_prefix(semicolon + 1);
    // Found before the tests below, so that `continue` goes on to the next piece or, at the last
    // one, ends the loop.
    semicolon = value.find(';');
    const std::string_view piece = value.substr(0, semicolon);
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) continue;
    if (!ascii_fold_equal(trim(piece.substr(0, equals)), parameter)) continue;
    std::string_view answer = trim(piece.substr(equals + 1));
    while (!answer.empty() && answer.front() == '"') answer.remove_prefix(1);
    while (!answer.empty() && answer.back() == '"') answer.remove_suffix(1);
    return std::string(answer);
  }
  return std::nullopt;
}

std::string quoted_printable_decode(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '\r' || c == '\n') {
      while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
      out += c;
      continue;
    }
    if (c != '=') {
      out += c;
      continue;
    }
    // A "=" right before a line end is a soft break: both vanish and the lines join. substr may
    // start at the very end of the body, where it gives an empty view, so a final "=" needs no
    // check of its own.
    if (body.substr(i + 1, 1) == "\n") {
      i += 1;
      continue;
    }
    if (body.substr(i + 1, 2) == "\r\n") {
      i += 2;
      continue;
    }
    // Both digits have to exist and be hex. "=41" gives 4 * 16 + 1 = 65, the letter "A"; "=4" at
    // the end of the body or "=G1" falls through, and its "=" is kept as it stands.
    if (i + 2 < body.size() && hex_value(body[i + 1]) >= 0 && hex_value(body[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(body[i + 1]) * 16 + hex_value(body[i + 2]));
      i += 2;
      continue;
    }
    out += '=';
  }
  return out;
}

// Appends to `parts` and leaves what is already there, so the recursion can share one vector. An
// entity that is empty or has no blank line adds nothing.
void parse_mime_parts(std::string_view bytes, std::vector<MimePart>& parts, unsigned depth) {
  while (!bytes.empty() && (bytes.front() == '\r' || bytes.front() == '\n')) bytes.remove_prefix(1);
  if (bytes.empty()) return;
  std::size_t blank = std::string_view::npos;
  std::size_t body_start = 0;
  // Looks for a line feed directly followed by another line end. In "X: 1\r\n\r\nbody" the feed at
  // 5 is followed by "\r\n", so the headers are the bytes before 5 and the body starts at 5 + 3 =
  // 8.
  for (std::size_t feed = bytes.find('\n'); feed != std::string_view::npos; feed = bytes.find('\n', feed + 1)) {
    if (bytes.substr(feed + 1, 1) == "\n") {
      blank = feed;
      body_start = feed + 2;
      break;
    }
    if (bytes.substr(feed + 1, 2) == "\r\n") {
      blank = feed;
      body_start = feed + 3;
      break;
    }
  }
  if (blank == std::string_view::npos) return;
  const Headers headers = read_headers(bytes.substr(0, blank));
  const std::string_view body = bytes.substr(body_start);
  const std::string* content_type = first_header(headers, "content-type");
  // The boundary parameter alone decides on splitting; the media type is not looked at. At the
  // depth limit the body stays whole and becomes one leaf, which bounds the recursion.
  if (content_type && depth < mime_depth_limit) {
    if (auto boundary = header_parameter(*content_type, "boundary")) {
      for (std::string_view piece : split_multipart(body, *boundary)) parse_mime_parts(piece, parts, depth + 1);
      return;
    }
  }
  MimePart part;
  const std::string* transfer = first_header(headers, "content-transfer-encoding");
  const std::string encoding = transfer ? lowered(trim(*transfer)) : std::string();
  if (encoding == "base64") {
    // A base64 body that does not decode leaves a part with empty content, so the part keeps its
    // place in the list.
    part.decoded = base64_decode(decode_utf8_replacing(body)).value_or(std::string());
    part.transfer_decoded = true;
  } else if (encoding == "quoted-printable") {
    part.decoded = quoted_printable_decode(body);
    part.transfer_decoded = true;
  } else {
    // Other encodings, or none, keep a view of the input; transfer_decoded stays false, which
    // makes body() return it.
    part.raw = body;
  }
  if (const std::string* location = first_header(headers, "content-location")) part.content_location = *location;
  if (const std::string* id = first_header(headers, "content-id")) part.content_id = *id;
  if (content_type) {
    // "Text/HTML; charset=utf-8" is stored as "text/html", the form extension_for compares with.
    part.media_type = lowered(trim(std::string_view(*content_type).substr(0, content_type->find(';'))));
    part.charset = header_parameter(*content_type, "charset");
  }
  parts.push_back(std::move(part));
}

namespace {

// Compares exactly, so the type has to be lowered and without parameters. An unlisted type gives
// none, and the path then gets no extension.
std::optional<std::string_view> extension_for(std::string_view media_type) {
  static constexpr std::pair<std::string_view, std::string_view> table[] = {
      {"text/html", "html"},        {"application/xhtml+xml", "html"}, {"text/css", "css"},
      {"text/javascript", "js"},    {"application/javascript", "js"},  {"text/xml", "xml"},
      {"application/xml", "xml"},   {"application/json", "json"},      {"text/plain", "txt"},
      {"image/png", "png"},         {"image/gif", "gif"},              {"image/jpeg", "jpg"},
      {"image/svg+xml", "svg"},
  };
  for (const auto& [type, extension] : table)
    if (type == media_type) return extension;
  return std::nullopt;
}

}  // namespace

// Takes the name from the location, else from the content id, else from the position: index 0
// gives "part-1". An empty header counts as absent. Nothing makes the result unique, so two parts
// with one location get the same path.
std::string mhtml_part_path(const MimePart& part, std::uint64_t index) {
  std::string name;
  bool from_location = false;
  if (part.content_location && !part.content_location->empty()) {
    std::string_view location = *part.content_location;
    // The query and fragment go first, so that a "://" inside a query is not taken for the
    // scheme's.
    location = location.substr(0, location.find_first_of("?#"));
    if (const std::size_t scheme = location.find("://"); scheme != std::string_view::npos)
      location.remove_prefix(scheme + 3);
    else if (const std::size_t colon = location.find(':'); colon != std::string_view::npos)
      location.remove_prefix(colon + 1);
    while (!location.empty() && location.front() == '/') location.remove_prefix(1);
    name = std::string(location);
    from_location = true;
  } else if (part.content_id && !part.content_id->empty()) {
    std::string_view id = *part.content_id;
    while (!id.empty() && (id.front() == '<' || id.front() == '>')) id.remove_prefix(1);
    while (!id.empty() && (id.back() == '<' || id.back() == '>')) id.remove_suffix(1);
    name = std::string(id);
  } else {
    name = "part-" + std::to_string(index + 1);
  }
  // A location cut down to "host/" becomes "host/index", and with media type text/html
  // "host/index.html".
  if (name.empty() || name.ends_with('/')) name += "index";
  if (from_location) {
    const std::size_t slash = name.rfind('/');
    const std::string_view last = std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1);
    // Only a location's own extension is trusted to stand. A dot in a content id is no extension:
    // "img.1" of type image/png becomes "img.1.png".
    if (last.find('.') != std::string_view::npos) return name;
  }
  if (part.media_type)
    if (auto extension = extension_for(*part.media_type)) name += "." + std::string(*extension);
  return name;
}

}  // namespace nilvo
