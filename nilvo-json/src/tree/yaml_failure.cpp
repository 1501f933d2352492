// Names why the value layer's YAML reader refused a text. Only libyaml's event stream
// is scanned; no value is built here.

#include "nilvo-json/src/tree/document_tree.hpp"

#include "nilvo-json/src/decode/structured.hpp"

#include <yaml.h>

#include <string>
#include <unordered_set>

namespace nilvo {

namespace {

// Owns one libyaml parser for the length of a scan, so each return in yaml_failure_text frees it.
// Copying is deleted because two guards would free the same parser buffers.
class ParserGuard {
 public:
  explicit ParserGuard(std::string_view text) {
    ok_ = yaml_parser_initialize(&parser_) != 0;
    // libyaml keeps a pointer to these bytes and does not copy them, so the text must outlive the
    // guard.
    if (ok_)
      yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
  ~ParserGuard() {
    // After a failed start there is nothing to free, hence the check.
    if (ok_) yaml_parser_delete(&parser_);
  }
  ParserGuard(const ParserGuard&) = delete;
  ParserGuard& operator=(const ParserGuard&) = delete;
  bool ok() const { return ok_; }
  yaml_parser_t& get() { return parser_; }

 private:
  yaml_parser_t parser_{};
  bool ok_ = false;
};

void note_anchor(std::unordered_set<std::string>& anchors, const yaml_char_t* anchor) {
  if (anchor) anchors.insert(reinterpret_cast<const char*>(anchor));
}

}  // namespace

// Syntax errors and a second document return at once. Depth and alias findings are only flagged,
// so a syntax error later in the text is named ahead of them.
std::string yaml_failure_text(std::string_view text) {
  ParserGuard parser(text);
  if (!parser.ok()) return "YAML reader could not start";
  std::size_t documents = 0;
  std::size_t depth = 0;
  bool too_deep = false;
  bool aliases = false;
  bool unknown_anchor = false;
  std::unordered_set<std::string> anchors;
  for (bool done = false; !done;) {
    yaml_event_t event;
    if (yaml_parser_parse(&parser.get(), &event) == 0) {
      const yaml_parser_t& p = parser.get();
      std::string message = p.problem ? p.problem : "invalid YAML";
      return message + " at line " + std::to_string(p.problem_mark.line + 1) + " column " +
             std::to_string(p.problem_mark.column + 1);
    }
    switch (event.type) {
      case YAML_DOCUMENT_START_EVENT:
        if (++documents > 1) {
          yaml_event_delete(&event);
          return "deserializing from YAML containing more than one document is not supported";
        }
        break;
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT:
        if (++depth > kMaxDocumentDepth) too_deep = true;
        // The name is noted when the collection opens, so in "&x [1, *x]" the inner alias counts
        // as known and the text ends up under the repetition limit.
        note_anchor(anchors, event.type == YAML_SEQUENCE_START_EVENT ? event.data.sequence_start.anchor
                                                                     : event.data.mapping_start.anchor);
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        // The check keeps the unsigned counter from wrapping below zero.
        if (depth > 0) --depth;
        break;
      case YAML_SCALAR_EVENT:
        note_anchor(anchors, event.data.scalar.anchor);
        break;
      case YAML_ALIAS_EVENT:
        aliases = true;
        if (!anchors.contains(reinterpret_cast<const char*>(event.data.alias.anchor))) unknown_anchor = true;
        break;
      case YAML_STREAM_END_EVENT:
        done = true;
        break;
      default:
        break;
    }
    yaml_event_delete(&event);
  }
  // From here the syntax was sound, and the first matching finding wins.
  if (documents == 0) return "EOF while parsing a value";
  if (too_deep) return "recursion limit exceeded";
  if (unknown_anchor) return "unknown anchor";
  if (aliases) return "repetition limit exceeded";
  return "invalid YAML document";
}

}  // namespace nilvo
