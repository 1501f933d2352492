/*
 * Turns error trees, message templates and cause chains into text, appending to a string the
 * caller owns; the functions that return a string wrap the appending ones. Quoted text is decoded
 * one code point at a time, and each is either copied or escaped by a shared routine that takes
 * the delimiter as a parameter. Tree rendering walks the nodes with its own stack, and a pair of
 * open and close helpers writes what surrounds a node's items. Nothing is kept between calls, so
 * the only running state is the output and the placeholder counter its caller passes in.
 */
#include "nilvo-base/src/error/error_render.hpp"

#include "nilvo-base/src/text/utf8_append.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace nilvo {

bool is_debug_printable(char32_t cp) noexcept {
  // Must come before the category switch, which rejects every space separator, U+0020 included.
  if (cp == U' ') return true;
  if (cp > 0x10FFFF) return false;
  const auto c = static_cast<UChar32>(cp);
  if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) return false;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

namespace error_render_detail {

constexpr char hex_digits[] = "0123456789abcdef";

void append_unicode_escape(std::string& out, char32_t cp) {
  out += "\\u{";
  char digits[8];
  int n = 0;
  do {
    digits[n++] = hex_digits[cp & 0xF];
    cp >>= 4;
  } while (cp != 0 && n < 8);
  while (n > 0) out += digits[--n];
  out += '}';
}

// Writes one character of a quoted form; `quote` is the delimiter that must
// be escaped (the other quote stays as it is).
void append_escaped(std::string& out, char32_t cp, char quote, std::string_view encoded) {
  switch (cp) {
    case U'\\': out += "\\\\"; return;
    case U'\t': out += "\\t"; return;
    case U'\r': out += "\\r"; return;
    case U'\n': out += "\\n"; return;
    case U'\0': out += "\\0"; return;
    default: break;
  }
  // Tested before the ASCII range, because both quote characters lie inside it and would otherwise
  // be copied unescaped.
  if (cp == static_cast<char32_t>(quote)) {
    out += '\\';
    out += quote;
  } else if (cp >= 0x20 && cp < 0x7F) {
    out += static_cast<char>(cp);
  } else if (is_debug_printable(cp)) {
    out += encoded;
  } else {
    append_unicode_escape(out, cp);
  }
}

}  // namespace error_render_detail

namespace error_render_detail {

void pad(std::string& out, std::size_t n) { out.append(n, ' '); }

// Writes an atom; in the alternate form its later lines move in with the
// level it sits at.
void write_atom(std::string& out, std::string_view text, bool alternate, std::size_t indent) {
  // At level zero later lines need no shift, so both forms copy the text unchanged.
  if (!alternate || indent == 0) {
    out += text;
    return;
  }
  std::size_t from = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', from)) {
    out += text.substr(from, nl + 1 - from);
    // Padding follows each newline, so "a\nb" at indent 4 puts b in column 4; the first line was
    // already padded by the caller.
    pad(out, indent);
    from = nl + 1;
  }
  out += text.substr(from);
}

// Writes what stands before a node's items; false when the node is complete.
bool open_node(std::string& out, const DebugNode& node, bool alternate, std::size_t indent) {
  using Shape = DebugNode::Shape;
  switch (node.shape()) {
    case Shape::Atom:
      write_atom(out, node.name(), alternate, indent);
      return false;
    case Shape::Unit:
      out += node.name();
      return false;
    case Shape::Tuple:
    case Shape::Record:
      out += node.name();
      // An empty tuple or record is just its name. Returning false also tells the caller not to
      // call close_node, so no bracket is left unmatched.
      if (node.items().empty()) return false;
      if (node.shape() == Shape::Tuple) {
        out += alternate ? "(\n" : "(";
      } else {
        out += alternate ? " {\n" : " { ";
      }
      return true;
    case Shape::List:
      if (node.items().empty()) {
        out += "[]";
        return false;
      }
      out += alternate ? "[\n" : "[";
      return true;
  }
  return false;
}

void close_node(std::string& out, const DebugNode& node, bool alternate, std::size_t indent) {
  using Shape = DebugNode::Shape;
  // In the alternate form the last item ended with a newline, so the closing bracket starts a
  // fresh line at the node's own indent.
  if (alternate) pad(out, indent);
  switch (node.shape()) {
    case Shape::Tuple: out += ")"; break;
    case Shape::Record: out += alternate ? "}" : " }"; break;
    case Shape::List: out += "]"; break;
    default: break;
  }
}

}  // namespace error_render_detail

void append_debug_text(std::string& out, std::string_view text) {
  using error_render_detail::hex_digits;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  out += '"';
  std::int64_t i = 0;
  while (i < length) {
    const std::int64_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      // Report the first byte only and resynchronise after it.
      const std::uint8_t b = bytes[start];
      // U8_NEXT may have stepped over several bytes of a broken sequence. With E2 82 at the end of
      // the text, E2 is written as `\xe2`, then the index goes back to 82, which is written as
      // `\x82`, so no byte is lost.
      out += "\\x";
      out += hex_digits[b >> 4];
      out += hex_digits[b & 0xF];
      i = start + 1;
      continue;
    }
    error_render_detail::append_escaped(
        out, static_cast<char32_t>(c), '"',
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  out += '"';
}

std::string debug_text_of(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_debug_text(out, text);
  return out;
}

void append_debug_char(std::string& out, char32_t cp) {
  out += '\'';
  // Surrogates and values above 0x10FFFF have no UTF-8 encoding, so they are escaped before
  // append_utf8 is reached.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    error_render_detail::append_unicode_escape(out, cp);
  } else {
    std::string encoded;
    append_utf8(encoded, cp);
    error_render_detail::append_escaped(out, cp, '\'', encoded);
  }
  out += '\'';
}

// An explicit stack replaces recursion, so nesting depth costs heap rather than call stack. Some
// holding 5 renders as "Some(5)", or in the alternate form as "Some(", "    5," and ")" on three
// lines. Frames point into the tree, which must stay unchanged during the call.
void render_debug(std::string& out, const DebugNode& root, bool alternate) {
  using namespace error_render_detail;
  struct Frame {
    const DebugNode* node;
    std::size_t next;
    std::size_t indent;
  };
  if (!open_node(out, root, alternate, 0)) return;
  std::vector<Frame> stack;
  stack.push_back({&root, 0, 0});
  while (!stack.empty()) {
    const std::size_t top = stack.size() - 1;
    const DebugNode& node = *stack[top].node;
    const std::size_t indent = stack[top].indent;
    if (stack[top].next < node.items().size()) {
      const DebugNode& child = node.items()[stack[top].next];
      if (alternate) {
        pad(out, indent + 4);
      } else if (stack[top].next > 0) {
        out += ", ";
      }
      // Advanced before the push below, which may reallocate the frames; on return to this node
      // the next item is then due.
      ++stack[top].next;
      if (node.shape() == DebugNode::Shape::Record) {
        out += child.field();
        out += ": ";
      }
      // A child with items gets its own frame and its separator only after it closes; a complete
      // child gets it at once.
      if (open_node(out, child, alternate, indent + 4)) {
        stack.push_back({&child, 0, indent + 4});
      } else if (alternate) {
        out += ",\n";
      }
      continue;
    }
    close_node(out, node, alternate, indent);
    stack.pop_back();
    // The root has no parent on the stack, so no comma follows it.
    if (alternate && !stack.empty()) out += ",\n";
  }
}

std::string debug_string(const DebugNode& node, bool alternate) {
  std::string out;
  render_debug(out, node, alternate);
  return out;
}

// Only "{}" advances the counter; "{N}" leaves it alone. Any other brace is passed over as literal
// text, so "{12}" is no placeholder, and in "{{}" the second brace starts one.
TemplatePlaceholder find_placeholder(std::string_view text, std::size_t from, std::size_t& next_auto) {
  for (std::size_t i = text.find('{', from); i != std::string_view::npos; i = text.find('{', i + 1)) {
    if (i + 1 < text.size() && text[i + 1] == '}') return {i, 2, next_auto++};
    if (i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9' && text[i + 2] == '}') {
      return {i, 3, static_cast<std::size_t>(text[i + 1] - '0')};
    }
  }
  return {std::string_view::npos, 0, 0};
}

// With arguments a and b, "{1}: {} {}" becomes "b: a b".
std::string fill_template(std::string_view text, const std::string_view* args, std::size_t count) {
  std::string out;
  std::size_t from = 0;
  std::size_t next_auto = 0;
  for (;;) {
    const TemplatePlaceholder p = find_placeholder(text, from, next_auto);
    if (p.at == std::string_view::npos) break;
    out += text.substr(from, p.at - from);
    if (p.argument < count) {
      out += args[p.argument];
    } else {
      out += text.substr(p.at, p.length);
    }
    // The search resumes in the template, not in the output, so braces inside an inserted argument
    // are never expanded.
    from = p.at + p.length;
  }
  out += text.substr(from);
  return out;
}

void append_chain_text(std::string& out, const ErrorValue& error) {
  error.display(out);
  // Ends at the first null cause, so the chain must not loop back on itself.
  for (const ErrorValue* e = error.cause(); e != nullptr; e = e->cause()) {
    out += ": ";
    e->display(out);
  }
}

std::string chain_text(const ErrorValue& error) {
  std::string out;
  append_chain_text(out, error);
  return out;
}

}  // namespace nilvo
