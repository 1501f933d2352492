// The XML document tree, built in one pass over the shared pull tokenizer, and the
// failures it reports. Stricter than the structured decode over the same tokens:
// what that reader leaves out (a repeated attribute, a value it cannot read, a
// second root) fails here, and character data has its line ends normalised.

#include "nilvo-xml/src/tree/xml_tree.hpp"

#include "nilvo-base/src/value/value.hpp"

#include <string>

namespace nilvo {

// ---- Errors -----------------------------------------------------------------

namespace {

constexpr VariantRow variants[] = {
    {.name = "Syntax", .message = "{}", .inner = InnerRole::Transparent},
    {"UnknownEntity", "unknown entity reference '&{};'"},
    {"Unclosed", "unclosed element '<{}>'"},
    {"NoRoot", "no root element"},
    {"TrailingContent", "content after the root element"},
};

using V = XmlError::Variant;

}  // namespace

XmlError XmlError::syntax(ClientError reader_error) {
  return {variants, V::Syntax, error_field(std::move(reader_error))};
}
XmlError XmlError::unknown_entity(std::string entity) {
  return {variants, V::UnknownEntity, text_field(std::move(entity))};
}
XmlError XmlError::unclosed(std::string element) { return {variants, V::Unclosed, text_field(std::move(element))}; }
XmlError XmlError::no_root() { return {variants, V::NoRoot, no_fields()}; }
XmlError XmlError::trailing_content() { return {variants, V::TrailingContent, no_fields()}; }

// ---- The builder ------------------------------------------------------------

namespace {

XmlError syntax_error(std::string message) {
  std::string debug = message;
  return XmlError::syntax(ClientError(std::move(message), std::move(debug)));
}

// CR LF, CR U+0085, a lone CR, U+0085 and U+2028 each become one LF.
void append_normalized(std::string& out, std::string_view run) {
  std::size_t i = 0;
  while (i < run.size()) {
    const std::size_t stop = run.find_first_of("\r\xC2\xE2", i);
    if (stop == std::string_view::npos) {
      out.append(run.substr(i));
      return;
    }
    out.append(run.substr(i, stop - i));
    i = stop;
    const std::string_view rest = run.substr(i);
    if (rest.starts_with("\r\n")) {
      out.push_back('\n');
      i += 2;
    } else if (rest.starts_with("\r\xC2\x85")) {
      out.push_back('\n');
      i += 3;
    } else if (rest.starts_with("\r")) {
      out.push_back('\n');
      i += 1;
    } else if (rest.starts_with("\xC2\x85")) {
      out.push_back('\n');
      i += 2;
    } else if (rest.starts_with("\xE2\x80\xA8")) {
      out.push_back('\n');
      i += 3;
    } else {
      out.push_back(run[i]);
      i += 1;
    }
  }
}

class TreeBuilder {
 public:
  explicit TreeBuilder(std::string_view text) : tokens_(text) {
    tree_.nodes.emplace_back();  // the document node
    stack_.push_back(0);
  }

  std::expected<XmlTree, XmlError> build() {
    XmlToken token;
    while (true) {
      tokens_.next(token);
      switch (token.kind) {
        case XmlTokenKind::text:
          if (inside_root()) append_normalized(tree_.text, token.text);
          break;
        case XmlTokenKind::cdata:
          if (inside_root()) tree_.text.append(token.text);
          break;
        case XmlTokenKind::reference:
          if (token.reference == XmlReferenceStatus::unknown_name)
            return std::unexpected(XmlError::unknown_entity(std::string(token.text)));
          if (token.reference == XmlReferenceStatus::malformed)
            return std::unexpected(
                syntax_error("invalid character or entity reference at byte " + std::to_string(token.offset)));
          if (inside_root()) tree_.text.append(token.character);
          break;
        case XmlTokenKind::start_tag:
          if (auto failed = start_tag(token)) return std::unexpected(std::move(*failed));
          break;
        case XmlTokenKind::end_tag:
          if (auto failed = end_tag(token)) return std::unexpected(std::move(*failed));
          break;
        case XmlTokenKind::error:
          return std::unexpected(syntax_error("syntax error: " + std::string(token.text) + " at byte " +
                                              std::to_string(token.offset)));
        case XmlTokenKind::end: return finish();
      }
    }
  }

 private:
  bool inside_root() const { return stack_.size() > 1; }

  std::string_view name_text(std::uint32_t id) const { return tree_.names.names[id]; }

  std::optional<XmlError> attribute_error(const XmlToken& token, std::string_view name, std::string_view problem) {
    return syntax_error("error while parsing attribute: '" + std::string(name) + "' " + std::string(problem) +
                        " (tag at byte " + std::to_string(token.offset) + ")");
  }

  std::optional<XmlError> start_tag(const XmlToken& token) {
    const NodeId id = tree_.nodes.size();
    XmlNode node;
    node.name = name_table_intern(tree_.names, token.text);
    node.parent = stack_.back();
    node.text_start = node.text_end = tree_.text.size();
    ++stamp_;
    for (const XmlRawAttribute& a : token.attributes) {
      if (!a.has_value) return attribute_error(token, a.name, "has no value");
      if (!a.quoted) return attribute_error(token, a.name, "has an unquoted value");
      if (a.raw.find('<') != std::string_view::npos) return attribute_error(token, a.name, "holds '<'");
      std::optional<std::string> value = unescape_xml_attribute(a.raw);
      if (!value) return attribute_error(token, a.name, "holds an invalid or unknown reference");
      const std::uint32_t key = name_table_intern(tree_.names, a.name);
      if (key >= seen_.size()) seen_.resize(tree_.names.names.size(), 0);
      if (seen_[key] == stamp_) return attribute_error(token, a.name, "is repeated");
      seen_[key] = stamp_;
      if (a.name == "id" || a.name == "xml:id") tree_.ids.try_emplace(*value, id);
      node.attrs.push_back(XmlAttr{key, std::move(*value)});
    }
    tree_.nodes[static_cast<std::size_t>(stack_.back())].children.push_back(id);
    tree_.nodes.push_back(std::move(node));
    if (!token.empty_element) stack_.push_back(id);
    return std::nullopt;
  }

  std::optional<XmlError> end_tag(const XmlToken& token) {
    if (!inside_root())
      return syntax_error("ill-formed document: end tag '</" + std::string(token.text) +
                          ">' without an open element at byte " + std::to_string(token.offset));
    XmlNode& open = tree_.nodes[static_cast<std::size_t>(stack_.back())];
    const std::string_view expected = name_text(*open.name);
    if (expected != token.text)
      return syntax_error("ill-formed document: expected '</" + std::string(expected) + ">', found '</" +
                          std::string(token.text) + ">' at byte " + std::to_string(token.offset));
    open.text_end = tree_.text.size();
    stack_.pop_back();
    return std::nullopt;
  }

  std::expected<XmlTree, XmlError> finish() {
    if (inside_root()) {
      const XmlNode& open = tree_.nodes[static_cast<std::size_t>(stack_.back())];
      return std::unexpected(XmlError::unclosed(std::string(name_text(*open.name))));
    }
    XmlNode& document = tree_.nodes.front();
    if (document.children.empty()) return std::unexpected(XmlError::no_root());
    if (document.children.size() > 1) return std::unexpected(XmlError::trailing_content());
    const XmlNode& root = tree_.nodes[static_cast<std::size_t>(document.children.front())];
    document.text_start = root.text_start;
    document.text_end = root.text_end;
    tree_.root = 0;
    number_same_name_siblings();
    return std::move(tree_);
  }

  // One pass per child list, with counters indexed by name id, so that paths
  // need no sibling scan.
  void number_same_name_siblings() {
    std::vector<std::uint64_t> count(tree_.names.names.size(), 0);
    for (XmlNode& parent : tree_.nodes) {
      for (NodeId child : parent.children) ++count[*tree_.nodes[static_cast<std::size_t>(child)].name];
      for (NodeId child : parent.children) {
        XmlNode& c = tree_.nodes[static_cast<std::size_t>(child)];
        if (count[*c.name] > 1) c.place = 1;  // marks the name as shared; the places follow
      }
      for (NodeId child : parent.children) count[*tree_.nodes[static_cast<std::size_t>(child)].name] = 0;
      for (NodeId child : parent.children) {
        XmlNode& c = tree_.nodes[static_cast<std::size_t>(child)];
        if (c.place) c.place = ++count[*c.name];
      }
      for (NodeId child : parent.children) count[*tree_.nodes[static_cast<std::size_t>(child)].name] = 0;
    }
  }

  XmlTokenizer tokens_;
  XmlTree tree_;
  std::vector<NodeId> stack_;
  // Per name id, the start tag that last used it as an attribute key.
  std::vector<std::uint64_t> seen_;
  std::uint64_t stamp_ = 0;
};

}  // namespace

std::expected<XmlTree, XmlError> parse_xml_tree(std::string_view text) { return TreeBuilder(text).build(); }

std::expected<XmlAdapter, XmlError> parse_xml_document(std::string_view text) {
  auto tree = parse_xml_tree(text);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return XmlAdapter(std::move(*tree));
}

std::expected<std::shared_ptr<const XmlAdapter>, XmlError> parse_xml_shared_document(std::string_view text) {
  auto tree = parse_xml_tree(text);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return std::make_shared<const XmlAdapter>(std::move(*tree));
}

}  // namespace nilvo
