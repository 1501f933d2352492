#include "tulm/src/denorm/denorm.hpp"

#include "tulm/src/lexer/lexer.hpp"

#include <algorithm>
#include <unordered_map>

namespace nilvo {

namespace {

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view skip_blanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return text.substr(i);
}

// The word itself, alone or followed by a blank.
bool is_word_line(std::string_view content, std::string_view word) {
  return content.starts_with(word) &&
         (content.size() == word.size() || content[word.size()] == ' ' || content[word.size()] == '\t');
}

std::unexpected<TulmError> app(ErrorCode code) { return std::unexpected(TulmError::app({code, 0, {}})); }


}  // namespace

std::size_t expansion_limit(std::size_t input_bytes) {
  constexpr std::size_t floor = std::size_t{64} << 20;
  if (input_bytes > (SIZE_MAX / 256)) return SIZE_MAX;
  return std::max(floor, input_bytes * 256);
}

TulmError expansion_error(std::size_t bytes, std::size_t line) {
  return TulmError::other("expansion exceeds " + std::to_string(bytes) + " bytes at line " + std::to_string(line));
}

std::size_t reference_name_length(std::string_view value, std::size_t start) {
  std::size_t i = start;
  while (i < value.size()) {
    const char c = value[i];
    if (is_name_char(c) || c == '/') {
      ++i;
    } else if (c == ':' && i + 1 < value.size() && value[i + 1] == ':') {
      i += 2;
    } else if (c == '@' && (i == start || value[i - 1] == '/')) {
      ++i;
    } else {
      break;
    }
  }
  while (i > start && (value[i - 1] == '/' || value[i - 1] == ':' || value[i - 1] == '@')) --i;
  return i - start;
}

std::optional<std::string> expand_unit_shorthand(std::string_view line) {
  const std::string_view rest = skip_blanks(line);
  if (!rest.starts_with("!:")) return std::nullopt;
  return std::string(line.substr(0, line.size() - rest.size())) + "!float:" + std::string(rest.substr(2));
}

std::expected<std::string, TulmError> denormalize(std::string_view stream) {
  if (auto fault = check_format_line(stream, "rulm")) return std::unexpected(TulmError::lex(*fault));
  const std::size_t limit = expansion_limit(stream.size());
  // Namepaths as views into the stream; values as places in the output.
  struct Place {
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  std::unordered_map<std::string_view, Place> variables;
  variables.reserve(std::count(stream.begin(), stream.end(), '\n'));
  bool verbatim = false;
  bool content_seen = false;
  std::string out;
  out.reserve(stream.size());
  std::size_t line_number = 0;
  for (std::size_t start = 0; start < stream.size();) {
    ++line_number;
    std::size_t end = stream.find('\n', start);
    end = end == std::string_view::npos ? stream.size() : end + 1;
    const std::string_view line = stream.substr(start, end - start);
    start = end;
    std::size_t content_end = line.size();
    while (content_end > 0 && (line[content_end - 1] == '\n' || line[content_end - 1] == '\r')) --content_end;
    const std::string_view terminator = line.substr(content_end);
    const std::string_view content = skip_blanks(line.substr(0, content_end));

    if (is_word_line(content, ".!rulm")) {
      out += ".!dulm";
      out += terminator;
      continue;
    }
    if (is_word_line(content, ".!verbatim")) {
      if (!skip_blanks(content.substr(10)).empty() || verbatim || content_seen) return app(ErrorCode::VerbatimContext);
      verbatim = true;
      continue;
    }
    const bool special = content.empty() || content.starts_with('#') || content.starts_with("//") ||
                         content.starts_with(".!") || content.starts_with(".?");
    const std::size_t apostrophe = special ? std::string_view::npos : content.find('\'');
    const std::size_t equals = apostrophe == std::string_view::npos ? apostrophe : content.find('=', apostrophe);
    if (equals == std::string_view::npos) {
      if (auto rewritten = expand_unit_shorthand(line))
        out += *rewritten;
      else
        out += line;
      if (out.size() > limit) return std::unexpected(expansion_error(limit, line_number));
      continue;
    }
    const std::string_view namepath = content.substr(apostrophe + 1, equals - apostrophe - 1);
    // The value runs from after "=" to the terminator.
    const std::size_t value_start = static_cast<std::size_t>(content.data() - line.data()) + equals + 1;
    const std::string_view raw = line.substr(value_start, content_end - value_start);
    std::string resolved;
    std::string key;
    if (verbatim) {
      resolved = std::string(raw);
    } else {
      for (std::size_t i = 0; i < raw.size();) {
        const std::size_t dollar = raw.find('$', i);
        resolved.append(raw.substr(i, dollar == std::string_view::npos ? dollar : dollar - i));
        if (dollar == std::string_view::npos) break;
        if (dollar + 1 < raw.size() && raw[dollar + 1] == '$') {
          resolved += '$';
          i = dollar + 2;
          continue;
        }
        if (dollar + 1 < raw.size() && raw[dollar + 1] == '.')
          return std::unexpected(TulmError::other("unresolved variable in .rulm: " + std::string(raw)));
        const std::size_t length = reference_name_length(raw, dollar + 1);
        if (length == 0) return app(ErrorCode::UndefinedReference);
        const std::string_view name = raw.substr(dollar + 1, length);
        key.clear();
        if (name.find("::") == std::string_view::npos)
          key = "::";
        else if (!name.starts_with('/'))
          key = "/";
        key += name;
        const auto found = variables.find(key);
        if (found == variables.end()) return app(ErrorCode::UndefinedReference);
        resolved.append(out, found->second.offset, found->second.length);
        if (resolved.size() > max_expanded_value) return std::unexpected(expansion_error(max_expanded_value, line_number));
        i = dollar + 1 + length;
      }
    }
    out.append(line.substr(0, value_start));
    const Place place{out.size(), resolved.size()};
    out += resolved;
    out += terminator;
    if (out.size() > limit) return std::unexpected(expansion_error(limit, line_number));
    variables.insert_or_assign(namepath, place);
    content_seen = true;
  }
  return out;
}

}  // namespace nilvo
