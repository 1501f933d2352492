// A document written back as compact JSON, and RFC 6901 pointers into it.

#include "nilvo-base/src/value/value.hpp"

#include <charconv>
#include <vector>

namespace nilvo {

namespace {

// Writes a leaf value. The array and object cases add nothing, because
// append_document_compact_json emits their brackets and children itself and passes only the other
// kinds here.
void append_scalar(const Document& d, std::string& out, JsonEscapes escapes) {
  // The longest 64-bit numbers, -9223372036854775808 and 18446744073709551615, take 20 characters
  // each, so to_chars cannot run out of room and its error code needs no check.
  char digits[24];
  switch (d.kind()) {
    case DocumentKind::Null: out += "null"; return;
    case DocumentKind::Boolean: out += d.as_bool() ? "true" : "false"; return;
    case DocumentKind::Integer: {
      const auto end = std::to_chars(digits, digits + sizeof digits, d.as_int()).ptr;
      out.append(digits, end);
      return;
    }
    case DocumentKind::Unsigned: {
      const auto end = std::to_chars(digits, digits + sizeof digits, d.as_uint()).ptr;
      out.append(digits, end);
      return;
    }
    // Floats go through the value writer, so a number reads the same from a document as from a
    // Value.
    case DocumentKind::Float: append_value_json(Value::real(d.as_float()), out); return;
    case DocumentKind::String: append_json_quote(d.as_string(), out, escapes); return;
    case DocumentKind::DateTime: append_json_quote(d.as_date_time(), out, escapes); return;
    case DocumentKind::Array:
    case DocumentKind::Object: return;
  }
}

// One open container: the document and the place of its next child.
struct OpenContainer {
  // Borrowed from the document being written, which must stay alive and unchanged until the walk
  // ends.
  const Document* source;
  std::size_t next = 0;
};

}  // namespace

void append_document_compact_json(const Document& document, std::string& out, JsonEscapes escapes) {
  // Iterative: a document's depth is its reader's to bound, not this stack's.
  std::vector<OpenContainer> open;
  // The value to write next, or null once it is written and the innermost open container has to
  // advance. For [1,{"a":2}] it is in turn the array, 1, the object and 2.
  const Document* pending = &document;
  while (true) {
    if (pending != nullptr) {
      if (pending->is(DocumentKind::Array)) {
        out += '[';
        open.push_back({pending});
      } else if (pending->is(DocumentKind::Object)) {
        out += '{';
        open.push_back({pending});
      } else {
        append_scalar(*pending, out, escapes);
      }
      pending = nullptr;
    }
    // A scalar root opens no container and ends here; any other root ends here after its own
    // bracket has closed.
    if (open.empty()) return;
    OpenContainer& top = open.back();
    const bool is_array = top.source->is(DocumentKind::Array);
    const std::size_t count = is_array ? top.source->as_array().size() : top.source->as_object().size();
    // An empty container gets here on its first pass and closes at once, as [] or {}.
    if (top.next == count) {
      out += is_array ? ']' : '}';
      open.pop_back();
      continue;
    }
    // The place advances before the child is written: a nested container is pushed onto the
    // vector, which can invalidate `top`, and the walk must later resume at the next sibling.
    const std::size_t i = top.next++;
    if (i > 0) out += ',';
    if (is_array) {
      pending = &top.source->as_array()[i];
    } else {
      const DocumentMember& member = top.source->as_object()[i];
      append_json_quote(member.name.view(), out, escapes);
      out += ':';
      pending = &member.value;
    }
  }
}

std::string document_compact_json(const Document& document) {
  std::string out;
  append_document_compact_json(document, out);
  return out;
}

// Walks one token per "/" and returns a pointer into `document`, or null when a step names
// nothing. In {"a/b":[7]}, "/a~1b/0" decodes to the member "a/b", then index 0, and gives the 7.
const Document* document_at_pointer(const Document& document, std::string_view pointer) {
  const Document* at = &document;
  if (pointer.empty()) return at;
  if (pointer.front() != '/') return nullptr;
  std::string token;
  std::size_t start = 1;
  while (true) {
    // For the last token find returns npos, the largest size, so the minimum is the end of the
    // pointer.
    const std::size_t end = std::min(pointer.find('/', start), pointer.size());
    token.clear();
    for (std::size_t i = start; i < end; ++i) {
      if (pointer[i] == '~') {
        // "~0" and "~1" are the only escapes; any other "~" names nothing.
        if (i + 1 == end || (pointer[i + 1] != '0' && pointer[i + 1] != '1')) return nullptr;
        token += pointer[i + 1] == '0' ? '~' : '/';
        // Skips the escape's digit, so decoded text is not decoded again: "~01" becomes "~1", not
        // "/".
        ++i;
      } else {
        token += pointer[i];
      }
    }
    if (at->is(DocumentKind::Object)) {
      const Document* found = nullptr;
      // When a name occurs twice, the first member wins.
      for (const DocumentMember& member : at->as_object())
        if (member.name.view() == token) {
          found = &member.value;
          break;
        }
      if (found == nullptr) return nullptr;
      at = found;
    } else if (at->is(DocumentKind::Array)) {
      // An index is "0" or digits without a leading zero.
      std::size_t index = 0;
      const char* first = token.data();
      const char* last = first + token.size();
      const auto [stop, ec] = std::from_chars(first, last, index);
      // An empty token, a sign or an overflow fails in from_chars, "1x" stops early and "01" has a
      // leading zero. "-" is refused too, as it names no existing element.
      if (ec != std::errc() || stop != last || (token.size() > 1 && token.front() == '0')) return nullptr;
      if (index >= at->as_array().size()) return nullptr;
      at = &at->as_array()[index];
    } else {
      return nullptr;
    }
    // A trailing "/" still leaves an empty token to resolve, so "/a/" asks for the member named ""
    // inside "a".
    if (end == pointer.size()) return at;
    start = end + 1;
  }
}

}  // namespace nilvo
