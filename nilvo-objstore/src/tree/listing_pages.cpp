// The listing pages of the three services: S3 ListObjectsV2 and Azure List
// Blobs through a pull reader of XML events, GCS through the JSON tree.

#include "nilvo-objstore/src/tree/tree.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-json/src/tree/json_tree.hpp"

#include <limits>

namespace nilvo {

namespace {

// ---------------------------------------------------------------- the XML pull reader

enum class XmlEventKind : std::uint8_t { start, end, text, done };

struct XmlEvent {
  XmlEventKind kind = XmlEventKind::done;
  std::string_view name;  // start and end tags, as written (prefix included)
  std::string text;       // character data, references expanded
};

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Start and end tags and runs of character data; comments, CDATA sections,
// declarations, document types, processing instructions and empty-element
// tags are markup that ends a run and yields nothing.
class XmlPull {
 public:
  XmlPull(std::string_view body, bool normalise_line_ends) : body_(body), normalise_(normalise_line_ends) {}

  std::expected<XmlEvent, std::string> next() {
    while (at_ < body_.size()) {
      if (body_[at_] != '<') return text_run();
      const std::string_view rest = body_.substr(at_);
      if (rest.starts_with("<!--")) {
        if (!skip_past("-->", 4)) return std::unexpected("unterminated comment");
      } else if (rest.starts_with("<![CDATA[")) {
        if (!skip_past("]]>", 9)) return std::unexpected("unterminated CDATA section");
      } else if (rest.starts_with("<?")) {
        if (!skip_past("?>", 2)) return std::unexpected("unterminated processing instruction");
      } else if (rest.starts_with("<!")) {
        if (!skip_declaration()) return std::unexpected("unterminated declaration");
      } else if (rest.starts_with("</")) {
        return end_tag();
      } else {
        auto tag = start_tag();
        if (!tag) return std::unexpected(std::move(tag.error()));
        if (tag->kind == XmlEventKind::start) return tag;
      }
    }
    return XmlEvent{};
  }

 private:
  bool skip_past(std::string_view close, std::size_t open_length) {
    const std::size_t end = body_.find(close, at_ + open_length);
    if (end == std::string_view::npos) return false;
    at_ = end + close.size();
    return true;
  }

  // "<!DOCTYPE …>" with an internal subset in brackets and quoted texts.
  bool skip_declaration() {
    int depth = 0;
    char quote = 0;
    for (std::size_t i = at_ + 2; i < body_.size(); ++i) {
      const char c = body_[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']') {
        --depth;
      } else if (c == '>' && depth <= 0) {
        at_ = i + 1;
        return true;
      }
    }
    return false;
  }

  std::string_view tag_name(std::size_t from) {
    std::size_t end = from;
    while (end < body_.size() && !is_xml_space(body_[end]) && body_[end] != '>' && body_[end] != '/') ++end;
    return body_.substr(from, end - from);
  }

  std::expected<XmlEvent, std::string> end_tag() {
    const std::string_view name = tag_name(at_ + 2);
    std::size_t i = at_ + 2 + name.size();
    while (i < body_.size() && is_xml_space(body_[i])) ++i;
    if (name.empty() || i >= body_.size() || body_[i] != '>') return std::unexpected("malformed end tag");
    at_ = i + 1;
    return XmlEvent{XmlEventKind::end, name, {}};
  }

  std::expected<XmlEvent, std::string> start_tag() {
    const std::string_view name = tag_name(at_ + 1);
    if (name.empty()) return std::unexpected("malformed start tag");
    char quote = 0;
    for (std::size_t i = at_ + 1 + name.size(); i < body_.size(); ++i) {
      const char c = body_[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '<') {
        return std::unexpected("malformed start tag <" + std::string(name) + ">");
      } else if (c == '>') {
        at_ = i + 1;
        const bool empty = body_[i - 1] == '/';
        return XmlEvent{empty ? XmlEventKind::done : XmlEventKind::start, name, {}};
      }
    }
    return std::unexpected("unterminated start tag <" + std::string(name) + ">");
  }

  void append_raw(std::string& out, std::string_view raw) const {
    if (!normalise_) {
      out.append(raw);
      return;
    }
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      if (c == '\r') {
        out.push_back('\n');
        if (i + 1 < raw.size() && raw[i + 1] == '\n') {
          ++i;
        } else if (raw.substr(i + 1).starts_with("\xC2\x85")) {
          i += 2;
        }
      } else if (raw.substr(i).starts_with("\xC2\x85")) {
        out.push_back('\n');
        ++i;
      } else if (raw.substr(i).starts_with("\xE2\x80\xA8")) {
        out.push_back('\n');
        i += 2;
      } else {
        out.push_back(c);
      }
    }
  }

  std::expected<XmlEvent, std::string> text_run() {
    std::size_t end = body_.find('<', at_);
    if (end == std::string_view::npos) end = body_.size();
    const std::string_view run = body_.substr(at_, end - at_);
    at_ = end;
    XmlEvent event{XmlEventKind::text, {}, {}};
    std::size_t start = 0;
    while (start < run.size()) {
      const std::size_t amp = run.find('&', start);
      append_raw(event.text, run.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start));
      if (amp == std::string_view::npos) break;
      const std::size_t semi = run.find(';', amp);
      if (semi == std::string_view::npos || semi - amp > 12) return std::unexpected("malformed reference");
      const std::string_view entity = run.substr(amp + 1, semi - amp - 1);
      if (!expand(entity, event.text)) return std::unexpected("unknown reference &" + std::string(entity) + ";");
      start = semi + 1;
    }
    return event;
  }

  static bool expand(std::string_view entity, std::string& out) {
    if (entity == "amp") return out.push_back('&'), true;
    if (entity == "lt") return out.push_back('<'), true;
    if (entity == "gt") return out.push_back('>'), true;
    if (entity == "quot") return out.push_back('"'), true;
    if (entity == "apos") return out.push_back('\''), true;
    if (entity.size() < 2 || entity[0] != '#') return false;
    const bool hex = entity[1] == 'x';
    const std::string_view digits = entity.substr(hex ? 2 : 1);
    if (digits.empty()) return false;
    std::uint32_t code = 0;
    for (char c : digits) {
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return false;
      code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
      if (code > 0x10FFFF) return false;
    }
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return false;
    append_utf8(out, static_cast<char32_t>(code));
    return true;
  }

  std::string_view body_;
  bool normalise_;
  std::size_t at_ = 0;
};

struct PendingObject {
  std::optional<std::string> key;
  std::optional<std::int64_t> size;
  std::optional<std::string> updated;
};

}  // namespace

std::optional<std::int64_t> read_listed_size(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulated negative so the smallest value fits.
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
  return -value;
}

std::expected<ListingPage, std::string> read_s3_page(std::string_view body) {
  XmlPull reader(body, true);
  std::vector<std::string_view> open;
  ListingPage page;
  PendingObject pending;
  bool any_element = false;
  const auto failed = [](std::string message) { return std::unexpected("listing: " + std::move(message)); };
  for (;;) {
    auto event = reader.next();
    if (!event) return failed(std::move(event.error()));
    if (event->kind == XmlEventKind::done) break;
    if (event->kind == XmlEventKind::start) {
      open.push_back(event->name);
      any_element = true;
    } else if (event->kind == XmlEventKind::end) {
      if (open.empty() || open.back() != event->name)
        return failed("mismatched end tag </" + std::string(event->name) + ">");
      open.pop_back();
      if (event->name == "Contents") {
        if (pending.key && (pending.key->empty() || !pending.key->ends_with('/')))
          page.listing.objects.push_back({std::move(*pending.key), pending.size, std::move(pending.updated)});
        pending = {};
      }
    } else if (!open.empty()) {
      const std::string_view current = open.back();
      const std::string_view parent = open.size() >= 2 ? open[open.size() - 2] : std::string_view{};
      if (parent == "Contents" && current == "Key") {
        pending.key = std::move(event->text);
      } else if (parent == "Contents" && current == "Size") {
        pending.size = read_listed_size(event->text);
      } else if (parent == "Contents" && current == "LastModified") {
        pending.updated = std::move(event->text);
      } else if (parent == "CommonPrefixes" && current == "Prefix") {
        page.listing.prefixes.push_back(without_trailing_slashes(event->text));
      } else if (current == "NextContinuationToken") {
        page.next_token = std::move(event->text);
      }
    }
  }
  if (!open.empty()) return failed("unclosed element <" + std::string(open.back()) + ">");
  if (!any_element) return failed("no root element");
  return page;
}

std::expected<ListingPage, std::string> read_azure_page(std::string_view body) {
  XmlPull reader(body, false);
  std::vector<std::string_view> open;
  ListingPage page;
  std::string name;
  std::optional<std::int64_t> size;
  std::optional<std::string> updated;
  bool any_element = false;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected("listing XML: " + event.error());
    if (event->kind == XmlEventKind::done) break;
    if (event->kind == XmlEventKind::start) {
      open.push_back(event->name);
      any_element = true;
    } else if (event->kind == XmlEventKind::end) {
      while (!open.empty()) {
        const std::string_view popped = open.back();
        open.pop_back();
        if (popped == event->name) break;
      }
      if (event->name == "Blob") {
        page.listing.objects.push_back({std::move(name), size, std::move(updated)});
        name.clear();
        size.reset();
        updated.reset();
      }
    } else if (!open.empty()) {
      const std::string_view current = open.back();
      const std::string_view parent = open.size() >= 2 ? open[open.size() - 2] : std::string_view{};
      if (parent == "Blob" && current == "Name") {
        name = std::move(event->text);
      } else if (parent == "BlobPrefix" && current == "Name") {
        page.listing.prefixes.push_back(without_trailing_slashes(event->text));
      } else if (parent == "Properties" && current == "Last-Modified") {
        updated = std::move(event->text);
      } else if (parent == "Properties" && current == "Content-Length") {
        size = read_listed_size(event->text);
      } else if (current == "NextMarker" && !event->text.empty()) {
        page.next_token = std::move(event->text);
      }
    }
  }
  if (!any_element) return std::unexpected("listing XML: no root element");
  return page;
}

namespace {

std::optional<NodeId> json_member(const JsonTree& tree, NodeId node, std::string_view name) {
  if (tree.kind(node) != JsonNodeKind::object) return std::nullopt;
  for (NodeId child : tree.children(node))
    if (json_label_is(tree, child, name)) return child;
  return std::nullopt;
}

std::optional<std::string_view> json_string_member(const JsonTree& tree, NodeId node, std::string_view name) {
  const auto member = json_member(tree, node, name);
  if (!member) return std::nullopt;
  return tree.node_text(*member);
}

}  // namespace

std::expected<ListingPage, std::string> read_gcs_page(std::string_view body) {
  auto parsed = parse_json_tree_text(body, false);
  if (!parsed) return std::unexpected("listing: " + parsed.error().text());
  const JsonTree& tree = *parsed;
  if (auto error = resolve_json_pointer(tree, "/error/message")) {
    if (auto message = tree.node_text(*error)) return std::unexpected(std::string(*message));
  }
  ListingPage page;
  if (auto prefixes = resolve_json_pointer(tree, "/prefixes"); prefixes && tree.kind(*prefixes) == JsonNodeKind::array) {
    for (NodeId element : tree.children(*prefixes))
      if (auto text = tree.node_text(element)) page.listing.prefixes.push_back(without_trailing_slashes(*text));
  }
  if (auto items = resolve_json_pointer(tree, "/items"); items && tree.kind(*items) == JsonNodeKind::array) {
    for (NodeId element : tree.children(*items)) {
      const auto name = json_string_member(tree, element, "name");
      if (!name || name->ends_with('/')) continue;
      ListedObject object{std::string(*name), std::nullopt, std::nullopt};
      if (auto size = json_string_member(tree, element, "size")) object.size = read_listed_size(*size);
      if (auto updated = json_string_member(tree, element, "updated")) object.updated = std::string(*updated);
      page.listing.objects.push_back(std::move(object));
    }
  }
  if (auto token = resolve_json_pointer(tree, "/nextPageToken")) {
    if (auto text = tree.node_text(*token)) page.next_token = std::string(*text);
  }
  return page;
}

}  // namespace nilvo
