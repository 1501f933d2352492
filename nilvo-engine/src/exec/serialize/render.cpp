/*
 * Renders a node's subtree, or a list of plain values, as Markdown, HTML, plain text, gemsu or
 * CoNLL-U. For the document formats, render_nodes starts a BlockRenderer, whose block method picks
 * a form by node name and recurses through the children; each step returns finished text blocks
 * that its caller joins, prefixes or wraps. CoNLL-U takes another path: the tokens are collected
 * into a flat list and written in runs by sentence. Text is escaped at the point where it enters a
 * block, so finished blocks must not be escaped again.
 */
#include "nilvo-engine/src/exec/serialize/serialize.hpp"

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

// What the writers read of a node: its text, and properties that count only
// when they hold a Text (a non-empty one for properties) or an Integer.

namespace {

// The node's default value: none as "", a Text as it is, else its display text.
std::string node_text(const Adapter& source, NodeId node) {
  // The optional belongs to this call, so the text below can be moved out rather than copied.
  std::optional<Value> value = source.default_value(node);
  if (!value) return {};
  if (value->tag() == ValueTag::Text) return std::move(value->as_text());
  return display_text(*value);
}

// The property when it is a non-empty Text, else none.
std::optional<std::string> text_property(const Adapter& source, NodeId node, std::string_view name) {
  std::optional<Value> value = source.property(node, name);
  // Treating an empty text as none lets callers test one condition: an empty lemma gives no
  // caption and an empty hypograph no attribution line.
  if (!value || value->tag() != ValueTag::Text || value->as_text().empty()) return std::nullopt;
  return std::move(value->as_text());
}

// The metadata entry when it is a Text (empty included), else none.
std::optional<std::string> text_metadata(const Adapter& source, NodeId node, std::string_view name) {
  std::optional<Value> value = source.metadata(node, name);
  if (!value || value->tag() != ValueTag::Text) return std::nullopt;
  return std::move(value->as_text());
}

// The metadata entry when it is an Integer, else none.
std::optional<std::int64_t> integer_metadata(const Adapter& source, NodeId node, std::string_view name) {
  std::optional<Value> value = source.metadata(node, name);
  if (!value || value->tag() != ValueTag::Integer) return std::nullopt;
  return value->as_int();
}

// The property when it is an Integer, else none.
std::optional<std::int64_t> integer_property(const Adapter& source, NodeId node, std::string_view name) {
  std::optional<Value> value = source.property(node, name);
  // A number stored as Text is not converted, so a taxis of "3" held as text leaves the item
  // numbered by its position.
  if (!value || value->tag() != ValueTag::Integer) return std::nullopt;
  return value->as_int();
}

}  // namespace

// Escapes.

namespace {

// Works byte by byte, which is sound for UTF-8 because the replaced characters are ASCII and never
// occur inside a multibyte sequence. Each input byte is looked at once, so the ampersands of the
// entities written here are not escaped again.
std::string escape(std::string_view text, bool quotes) {
  std::string out;
  // A lower bound only; the string grows when entities are written.
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (quotes) out += "&quot;"; else out.push_back(c);
        break;
      case '\'':
        if (quotes) out += "&apos;"; else out.push_back(c);
        break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace

// Leaves quotes alone, so the result fits between tags but not inside a quoted attribute value.
std::string escape_markup(std::string_view text) { return escape(text, false); }

std::string escape_html_text(std::string_view text) { return escape(text, true); }

// Documents as Markdown, HTML, plain text and gemsu.

namespace {

using Blocks = std::vector<std::string>;

// Bounds the recursion of BlockRenderer, so a chain of nested nodes ends even when it leads back
// to itself. Depth counts calls rather than visible nesting: in Markdown, a list at depth 0 passes
// 1 to its item and 2 to the item's children, so a list directly inside that item is at depth 3.
constexpr unsigned depth_limit = 128;
// Put in front of gemsu output only when there is some, so an empty result stays empty.
constexpr std::string_view gemsu_header = "@@@!vendasorik\n\n";
constexpr std::string_view em_dash = "\xE2\x80\x94";
constexpr std::string_view en_dash = "\xE2\x80\x93";

// Empty parts still get their separators: "a", "" and "b" joined by "\n" give "a\n\nb". Callers
// drop empty blocks beforehand where no gap is wanted.
std::string join(const Blocks& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Moves the strings over in order; the list passed in is left with moved-from strings and should
// not be read afterwards.
void append(Blocks& into, Blocks&& more) {
  for (std::string& block : more) into.push_back(std::move(block));
}

// Cuts trailing Unicode white space, one whole character at a time.
void trim_end(std::string& text) {
  const std::string_view trimmed = trim_white_space(text);
  // Text of nothing but white space is settled first, so the pointer subtraction below only sees a
  // view that has content.
  if (trimmed.empty()) {
    text.clear();
    return;
  }
  // The offset of the trimmed view keeps leading white space in place: "  a  " is trimmed to "a"
  // at offset 2 with size 1, so the text is cut to 3 bytes, "  a".
  const std::size_t end = static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size();
  text.resize(end);
}

// Each line prefixed, trailing white space cut; a final "\n" starts no line.
std::string prefix_lines(std::string_view text, std::string_view first, std::string_view rest) {
  // The loop below would not run for an empty text; an empty list item still has to show its
  // marker, so "- " comes out as "-".
  if (text.empty()) {
    std::string out(first);
    trim_end(out);
    return out;
  }
  std::string out;
  std::size_t start = 0;
  bool first_line = true;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    // For the last line, end becomes the text size and start then passes it, which ends the loop.
    // Text "a\n" also ends after one line, since start reaches the size, 2.
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    std::string prefixed(first_line ? first : rest);
    prefixed += line;
    // Trimming after the prefix is added turns a blank line into a bare ">" in a quotation and
    // into an empty line in an indented list item: "a\n\nb" quoted gives "> a", ">" and "> b".
    trim_end(prefixed);
    if (!first_line) out.push_back('\n');
    out += prefixed;
    first_line = false;
    start = end + 1;
  }
  return out;
}

// Judges by the text alone: "- x" and "12. x" count as list lines, while "3.5" does not, because a
// full stop and a space must follow the digits.
bool starts_like_list_line(std::string_view part) {
  if (part.starts_with("- ")) return true;
  std::size_t digits = 0;
  while (digits < part.size() && part[digits] >= '0' && part[digits] <= '9') ++digits;
  return digits > 0 && part.substr(digits).starts_with(". ");
}

// A nested list follows its item's text on the next line; paragraphs get a blank line.
std::string join_item_parts(const Blocks& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += starts_like_list_line(parts[i]) ? "\n" : "\n\n";
    out += parts[i];
  }
  return out;
}

std::string format_attribution(std::string_view text) {
  // An attribution that brings its own dash is kept as written, so it does not end up with two.
  if (text.starts_with(em_dash) || text.starts_with(en_dash) || text.starts_with('-')) return std::string(text);
  std::string out(em_dash);
  out.push_back(' ');
  out += text;
  return out;
}

// Holds the state of one rendering. The source is kept by reference and must outlive the renderer.
// Level is the heading level a section takes when it states none, while depth only guards the
// recursion.
class BlockRenderer {
 public:
  BlockRenderer(const Adapter& source, RenderKind kind) : source_(source), kind_(kind) {}

  Blocks block(NodeId node, unsigned level, unsigned depth) {
    // Past the limit the node's own text is written as a paragraph and its children are not
    // visited.
    if (depth > depth_limit) return paragraph(node_text(source_, node));
    const std::optional<std::string> name = source_.name(node);
    // An unnamed node adds no block of its own; its children take its place at the same heading
    // level.
    if (!name) return children(node, level, depth);
    // Tokens give no block, so a container with token children does not repeat its words one by
    // one.
    if (*name == "token") return {};
    if (*name == "section") return section(node, level, depth);
    if (*name == "verbatim") return {verbatim(node)};
    if (*name == "paragraph") return paragraph(node_text(source_, node));
    if (*name == "blockquote") return {quotation(node, depth)};
    if (*name == "ordered-list" || *name == "unordered-list")
      return wrap_list_caption(node, list(node, *name == "ordered-list", depth));
    if (*name == "ordered-item" || *name == "unordered-item") return list_item(node, depth);
    // Nodes of other names become paragraphs from their text alone, without a visit to their
    // children.
    return paragraph(node_text(source_, node));
  }

 private:
  bool html() const { return kind_ == RenderKind::Html; }
  std::string escaped(std::string_view text) const { return html() ? escape_markup(text) : std::string(text); }

  Blocks children(NodeId node, unsigned level, unsigned depth) {
    Blocks out;
    for (const NodeId child : source_.children(node)) append(out, block(child, level, depth + 1));
    return out;
  }

  std::string format_paragraph(std::string_view text) const {
    if (!html()) return std::string(text);
    return "<p>" + escape_markup(text) + "</p>";
  }

  Blocks paragraph(const std::string& text) const {
    // An empty text gives no block at all, which avoids an empty <p> and a doubled gap when blocks
    // are joined.
    if (text.empty()) return {};
    return {format_paragraph(text)};
  }

  Blocks section(NodeId node, unsigned level, unsigned depth) {
    const std::string title = text_property(source_, node, "lemma").value_or("");
    std::int64_t wanted = level;
    // A stated level wins over the nesting level but is raised to at least 1; the next line caps
    // it at 6. A stated 0 thus becomes 1, and a stated 9 becomes 6.
    if (const auto stated = integer_metadata(source_, node, "level")) wanted = std::max<std::int64_t>(*stated, 1);
    const unsigned capped = static_cast<unsigned>(std::min<std::int64_t>(wanted, 6));
    Blocks out;
    if (kind_ == RenderKind::Gemsu) {
      // The gemsu heading counts nesting, not the stated level.
      ++gemsu_depth_;
      const std::string hashes(gemsu_depth_, '#');
      out.push_back("@" + hashes + " " + title);
      // The counter must stay raised while the children are rendered, as nested sections read it:
      // a section inside a section opens with "@##" and closes with "##@". Quotations and lists
      // restart the level at 1 but leave this counter alone.
      append(out, children(node, capped + 1, depth));
      out.push_back(hashes + "@");
      --gemsu_depth_;
      return out;
    }
    const std::string digit = std::to_string(capped);
    switch (kind_) {
      case RenderKind::Markdown: out.push_back(std::string(capped, '#') + " " + title); break;
      case RenderKind::Html: out.push_back("<h" + digit + ">" + escape_markup(title) + "</h" + digit + ">"); break;
      default: out.push_back(title); break;
    }
    // Children are told one level more than this heading, which may be 7; a section there without
    // a stated level is capped to 6 again.
    append(out, children(node, capped + 1, depth));
    return out;
  }

  std::string verbatim(NodeId node) const {
    const std::string text = node_text(source_, node);
    // A missing language and an empty one are treated alike.
    const std::string lang = text_metadata(source_, node, "lang").value_or("");
    switch (kind_) {
      case RenderKind::Markdown: return "```" + lang + "\n" + text + "\n```";
      case RenderKind::Html: {
        std::string out = "<pre><code";
        // The language lands in an attribute value: its quotes must not close it.
        if (!lang.empty()) out += " class=\"language-" + escape_html_text(lang) + "\"";
        out += ">" + escape_markup(text) + "</code></pre>";
        return out;
      }
      case RenderKind::Gemsu: {
        std::string out = "@@@\"\n" + text + "\n\"@@@";
        // In gemsu the language follows the closing fence, not the opening one.
        if (!lang.empty()) out += "." + lang;
        return out;
      }
      default: return text;
    }
  }

  // The text of the block itself: its heading line, the children's texts and the
  // attribution taken off, trailing white space cut.
  std::string own_text(NodeId node) const {
    // A container's text can include its heading and its children's texts, which are rendered
    // separately; leaving them in would print them twice. With lemma "Note", text
    // "Note\nBody\nEnd" and one child "End", the steps give "Body\nEnd", then "Body\n", then
    // "Body".
    std::string text = node_text(source_, node);
    const std::optional<std::string> name = source_.name(node);
    const bool item = name && (*name == "ordered-item" || *name == "unordered-item");
    // List items keep their lemma here; gemsu_list takes it off itself when it writes the item as
    // a definition.
    if (!item) {
      if (const auto lemma = text_property(source_, node, "lemma"); lemma && text.starts_with(*lemma)) {
        text.erase(0, lemma->size());
        if (text.starts_with('\n')) text.erase(0, 1);
      }
    }
    Blocks pieces;
    for (const NodeId child : source_.children(node)) {
      std::string piece = node_text(source_, child);
      if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    if (auto hypograph = text_property(source_, node, "hypograph")) pieces.push_back(std::move(*hypograph));
    // The order matters: the children's texts joined by single line feeds, then the hypograph,
    // must match the end of the text exactly, or nothing is cut from the end.
    const std::string suffix = join(pieces, "\n");
    if (!suffix.empty() && text.ends_with(suffix)) {
      text.resize(text.size() - suffix.size());
      if (text.ends_with('\n')) text.pop_back();
    }
    trim_end(text);
    return text;
  }

  std::string quotation(NodeId node, unsigned depth) {
    Blocks items;
    // Only the node's own text is escaped here, because the children's blocks come back already
    // rendered.
    if (std::string own = own_text(node); !own.empty()) items.push_back(escaped(own));
    append(items, children(node, 1, depth + 1));
    const std::optional<std::string> attribution = text_property(source_, node, "hypograph");
    switch (kind_) {
      case RenderKind::Markdown: {
        std::string body = join(items, "\n\n");
        if (attribution) {
          // The blank line makes the attribution a paragraph of its own, and it is left out when
          // the quotation has no body.
          if (!body.empty()) body += "\n\n";
          body += format_attribution(*attribution);
        }
        // Prefixing the joined body, blank lines included, keeps all parts in one quotation; a
        // nested quotation gains a second ">" this way.
        return prefix_lines(body, "> ", "> ");
      }
      case RenderKind::Html: {
        std::string out = "<blockquote>\n";
        for (const std::string& item : items) out += item + "\n";
        if (attribution) out += "<footer>" + escape_markup(*attribution) + "</footer>\n";
        out += "</blockquote>";
        return out;
      }
      case RenderKind::Gemsu: {
        const std::string body = join(items, "\n\n");
        // The fences differ by case: a quotation with an attribution uses the slashed pair and
        // puts the attribution after the closing one.
        if (!attribution) return "@\"\n" + body + "\n\"@";
        return "@\"/\n" + body + "\n/\"@ " + *attribution;
      }
      default: {
        std::string body = join(items, "\n\n");
        if (attribution) {
          if (!body.empty()) body += "\n";
          body += format_attribution(*attribution);
        }
        return body;
      }
    }
  }

  Blocks list_item(NodeId item, unsigned depth) {
    Blocks parts;
    // The parts are returned unjoined, as the callers choose the separator; an item with neither
    // text nor children gives an empty list.
    if (std::string own = own_text(item); !own.empty()) parts.push_back(escaped(own));
    append(parts, children(item, 1, depth + 1));
    return parts;
  }

  std::string item_number(NodeId item, std::size_t position) const {
    // A taxis applies to its own item only: with taxis 5 on the first item and none on the second,
    // the numbers are 5 and 2.
    if (const auto taxis = integer_property(source_, item, "taxis")) return std::to_string(*taxis);
    return std::to_string(position);
  }

  std::string list(NodeId node, bool ordered, unsigned depth) {
    const std::vector<NodeId> items = source_.children(node);
    if (kind_ == RenderKind::Html) return html_list(items, ordered, depth);
    if (kind_ == RenderKind::Gemsu) return gemsu_list(items, ordered, depth);
    Blocks lines;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::string marker = ordered ? item_number(items[i], i + 1) + ". " : std::string("- ");
      // Continuation lines are indented by the width of the marker, so nested content stays inside
      // the item: "10. " gives four spaces and "- " gives two.
      const std::string indent(marker.size(), ' ');
      lines.push_back(prefix_lines(join_item_parts(list_item(items[i], depth + 1)), marker, indent));
    }
    return join(lines, "\n");
  }

  std::string html_list(const std::vector<NodeId>& items, bool ordered, unsigned depth) {
    std::string out;
    if (ordered) {
      std::int64_t start = 1;
      // Only the first item's taxis is read, since an HTML list counts on from its start
      // attribute. The attribute is left out for 1, the default.
      if (!items.empty()) start = integer_property(source_, items.front(), "taxis").value_or(1);
      out = start == 1 ? "<ol>" : "<ol start=\"" + std::to_string(start) + "\">";
    } else {
      out = "<ul>";
    }
    out.push_back('\n');
    for (const NodeId item : items) {
      Blocks parts;
      if (std::string own = own_text(item); !own.empty()) parts.push_back(escape_markup(own));
      append(parts, children(item, 1, depth + 3));
      out += "<li>" + join(parts, "\n") + "</li>\n";
    }
    out += ordered ? "</ol>" : "</ul>";
    return out;
  }

  std::string gemsu_list(const std::vector<NodeId>& items, bool ordered, unsigned depth) {
    // An unordered list becomes a definition list only when each item has a non-empty lemma. The
    // loop stops at the first item without one, the sizes then differ, and the ordinary list form
    // below is used.
    if (!ordered && !items.empty()) {
      std::vector<std::string> lemmas;
      for (const NodeId item : items) {
        std::optional<std::string> lemma = text_property(source_, item, "lemma");
        if (!lemma) break;
        lemmas.push_back(std::move(*lemma));
      }
      if (lemmas.size() == items.size()) {
        std::string out = "@::;";
        for (std::size_t i = 0; i < items.size(); ++i) {
          std::string body = join_item_parts(list_item(items[i], depth + 1));
          // The lemma is already printed as the term, so a leading copy is cut together with its
          // colon and space: lemma "Cat" and body "Cat: an animal" leave "an animal".
          if (body.starts_with(lemmas[i] + ": ")) body.erase(0, lemmas[i].size() + 2);
          // An entry without a body shows a dash instead of an empty line.
          if (body.empty()) body = em_dash;
          out += "\n@:: " + lemmas[i] + "\n@;\n" + body + "\n;@\n::@";
        }
        out += "\n;::@";
        return out;
      }
    }
    const char* open_list = ordered ? "@.." : "@--";
    const char* open_item = ordered ? "@.-" : "@-";
    const char* close_item = ordered ? "-.@" : "-@";
    const char* close_list = ordered ? "..@" : "--@";
    std::string out = open_list;
    for (std::size_t i = 0; i < items.size(); ++i) {
      out += "\n";
      out += open_item;
      if (ordered) out += "(" + item_number(items[i], i + 1) + ")";
      out += "\n" + join_item_parts(list_item(items[i], depth + 1)) + "\n" + close_item;
    }
    out += "\n";
    out += close_list;
    return out;
  }

  Blocks wrap_list_caption(NodeId node, std::string list_text) const {
    Blocks out;
    // The lemma of a list becomes a separate block before it, so the caption is set apart by the
    // same separator as other blocks.
    if (const auto lemma = text_property(source_, node, "lemma")) out.push_back(format_paragraph(*lemma));
    out.push_back(std::move(list_text));
    return out;
  }

  const Adapter& source_;
  RenderKind kind_;
  unsigned gemsu_depth_ = 0;
};

}  // namespace

// CoNLL-U.

namespace {

std::optional<std::int64_t> sentence_number(const Adapter& source, NodeId token) {
  return integer_metadata(source, token, "sentence");
}

std::string column(const Adapter& source, NodeId token, std::string_view name) {
  return text_property(source, token, name).value_or("_");
}

void write_run(const Adapter& source, std::span<const NodeId> run, std::string& out) {
  // Reading the front needs a non-empty run; write_conllu gives each run at least one token.
  const NodeId first = run.front();
  if (const auto parent = source.parent(first)) {
    const std::optional<std::string> label = source.name(*parent);
    if (label && *label == "sentence") {
      if (const auto id = text_property(source, *parent, "id")) out += "# sent_id = " + *id + "\n";
    }
  }
  if (const auto text = text_property(source, first, "sentence")) out += "# text = " + *text + "\n";

  std::unordered_map<NodeId, std::size_t> positions;
  // The map turns a head link into a token position within this run. Ids start at 1 because 0
  // denotes the root in CoNLL-U.
  for (std::size_t i = 0; i < run.size(); ++i) positions.emplace(run[i], i + 1);

  std::optional<std::string> previous_range;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const NodeId token = run[i];
    std::optional<std::string> range = text_metadata(source, token, "mwt");
    // The range line comes before the first token it covers, and neighbours with the same range
    // add no further line: tokens marked 3-4, 3-4 print one line for 3-4.
    if (range && range != previous_range) {
      out += *range + "\t" + text_property(source, token, "mwt").value_or("");
      for (int k = 0; k < 8; ++k) out += "\t_";
      out += "\n";
    }
    previous_range = std::move(range);

    const std::string deprel = column(source, token, "deprel");
    // These are the values for a token without a head link: 0 when a relation is given, an
    // underscore when none is.
    std::string head = deprel == "_" ? "_" : "0";
    for (const Link& link : source.links(token)) {
      if (link.label != "head") continue;
      // The head's own id is preferred to its position, matching the id column below, which does
      // the same. Only the first link labelled "head" is used.
      if (auto id = text_property(source, link.node, "id")) {
        head = std::move(*id);
      } else {
        const auto at = positions.find(link.node);
        head = std::to_string(at == positions.end() ? 1 : at->second);
      }
      break;
    }
    out += text_property(source, token, "id").value_or(std::to_string(i + 1));
    out += "\t" + node_text(source, token);
    out += "\t" + column(source, token, "lemma");
    out += "\t" + column(source, token, "upos");
    out += "\t" + column(source, token, "xpos");
    out += "\t" + column(source, token, "feats");
    out += "\t" + head;
    out += "\t" + deprel;
    out += "\t" + column(source, token, "deps");
    out += "\t" + column(source, token, "misc");
    out += "\n";
  }
}

}  // namespace

std::string write_conllu(const Adapter& source, std::span<const NodeId> nodes) {
  std::vector<NodeId> tokens;
  for (const NodeId node : nodes) collect_token_nodes(source, node, tokens);
  std::string out;
  std::size_t start = 0;
  while (start < tokens.size()) {
    // A run: the tokens sharing the first one's sentence number, or all lacking one.
    const std::optional<std::int64_t> sentence = sentence_number(source, tokens[start]);
    // Runs group neighbours only, so sentence numbers 1, 1, 2, 1 make three runs. Two tokens
    // without a number compare equal and stay together.
    std::size_t end = start + 1;
    while (end < tokens.size() && sentence_number(source, tokens[end]) == sentence) ++end;
    if (start > 0) out += "\n";
    write_run(source, std::span<const NodeId>(tokens).subspan(start, end - start), out);
    start = end;
  }
  return out;
}

// The render commands.

std::optional<RenderKind> parse_render_kind(std::string_view word) {
  // Words are matched exactly, including case; an unknown word gives none, and the caller decides
  // what follows.
  if (word == "md" || word == "markdown") return RenderKind::Markdown;
  if (word == "html") return RenderKind::Html;
  if (word == "txt" || word == "text" || word == "plain") return RenderKind::Plain;
  if (word == "gvx" || word == "gemsu") return RenderKind::Gemsu;
  if (word == "conllu") return RenderKind::Conllu;
  return std::nullopt;
}

std::string render_nodes(const Adapter& source, NodeId node, RenderKind kind) {
  // The span points at the parameter itself, which lives until the call returns.
  if (kind == RenderKind::Conllu) return write_conllu(source, std::span<const NodeId>(&node, 1));
  BlockRenderer renderer(source, kind);
  // Rendering starts at heading level 1 and depth 0. No line feed is added at the end, unlike in
  // render_values.
  std::string out = join(renderer.block(node, 1, 0), "\n\n");
  if (kind == RenderKind::Gemsu && !out.empty()) out.insert(0, gemsu_header);
  return out;
}

std::string render_capsa_text(const Adapter& source, const Capsa& capsa, RenderKind kind) {
  // A topic takes precedence: the anchor and the source are read only when there is none. The span
  // below views the topic in place, as a list of one.
  if (!capsa.topic) return render_nodes(source, capsa.anchor, kind);
  return render_values(std::span<const Value>(&*capsa.topic, 1), kind);
}

std::string render_values(std::span<const Value> values, RenderKind kind) {
  Blocks paragraphs;
  paragraphs.reserve(values.size());
  for (const Value& value : values) {
    std::string text = display_text(value);
    // Each value gives exactly one paragraph, even when its text is empty; only HTML output is
    // escaped.
    paragraphs.push_back(kind == RenderKind::Html ? "<p>" + escape_markup(text) + "</p>" : std::move(text));
  }
  std::string out;
  switch (kind) {
    case RenderKind::Markdown: out = join(paragraphs, "\n\n"); break;
    case RenderKind::Gemsu:
      out = join(paragraphs, "\n\n");
      if (!out.empty()) out.insert(0, gemsu_header);
      break;
    // HTML, plain text and CoNLL-U share the single line feed. Values "a" and "b" give "a\nb\n" as
    // plain text and "a\n\nb\n" as Markdown.
    default: out = join(paragraphs, "\n"); break;
  }
  if (!out.empty()) out.push_back('\n');
  return out;
}

}  // namespace nilvo
