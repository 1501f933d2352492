/*
 * Replaces markup characters by entities in one pass; both public functions share it and differ
 * only in whether quotes are replaced.
 */
#include "nilvo-engine/src/exec/serialize/markup_escape.hpp"

namespace nilvo {
namespace {

std::string escape(std::string_view text, bool quotes) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Output is not scanned again, so an input of "&lt;" becomes "&amp;lt;" and reads back as it
    // was written.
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

std::string escape_markup(std::string_view text) { return escape(text, false); }

std::string escape_html_text(std::string_view text) { return escape(text, true); }

}  // namespace nilvo
