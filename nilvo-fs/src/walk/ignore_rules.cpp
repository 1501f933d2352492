/*
 * Turns the text of ignore files into glob pieces, matches paths against them and finds git's
 * global excludes file. The IgnoreRules constructor cuts each line's markers off and compiles the
 * rest with glob_pieces; decide then runs pieces_match from the last pattern to the first. The
 * matcher depends on the shape glob_pieces gives, in particular on the literal "/" that follows a
 * `dirs` piece. global_excludes_path works apart from the patterns: it reads git's configuration
 * text with config_excludes_file and returns a path, whose file the caller reads.
 */
#include "nilvo-fs/src/walk/walk.hpp"

#include "nilvo-base/src/files/files.hpp"

#include <cstdlib>

namespace nilvo {

namespace {

using Piece = IgnoreRules::Piece;
using Token = IgnoreRules::Token;

// The glob's pieces; none when it is no valid pattern. "**/" at a segment start
// becomes `dirs` and a "/" (nothing, or anything ending in "/"); a final "/**"
// the run of anything; any other "**" one star.
std::optional<std::vector<Piece>> glob_pieces(std::string_view glob) {
  std::vector<Piece> out;
  std::size_t at = 0;
  while (at < glob.size()) {
    const char c = glob[at];
    const bool segment_start = at == 0 || glob[at - 1] == '/';
    if (c == '*') {
      if (at + 1 < glob.size() && glob[at + 1] == '*' && segment_start) {
        if (at + 2 == glob.size()) {
          out.push_back(Piece{Token::any_run});
          at += 2;
          continue;
        }
        if (glob[at + 2] == '/') {
          // The two are pushed as a pair; close_row steps over both at once and would write past
          // the row without the "/".
          out.push_back(Piece{Token::dirs});
          out.push_back(Piece{Token::literal, '/'});
          at += 3;
          continue;
        }
      }
      while (at < glob.size() && glob[at] == '*') ++at;
      // A run of stars folds into one, so "a**b" matches "axxb" but not "a/b".
      out.push_back(Piece{Token::star});
      continue;
    }
    if (c == '?') {
      out.push_back(Piece{Token::any_one});
      ++at;
      continue;
    }
    if (c == '\\') {
      if (at + 1 == glob.size()) return std::nullopt;
      out.push_back(Piece{Token::literal, static_cast<unsigned char>(glob[at + 1])});
      at += 2;
      continue;
    }
    if (c == '[') {
      Piece set{Token::set};
      std::size_t i = at + 1;
      if (i < glob.size() && (glob[i] == '!' || glob[i] == '^')) {
        set.set_negated = true;
        ++i;
      }
      bool closed = false;
      bool first = true;
      while (i < glob.size()) {
        char low = glob[i];
        // A "]" right after the opening is a member, not the end: "[]]" holds just "]".
        if (low == ']' && !first) {
          closed = true;
          ++i;
          break;
        }
        first = false;
        if (low == '\\') {
          if (++i == glob.size()) return std::nullopt;
          low = glob[i];
        }
        ++i;
        char high = low;
        // A "-" makes a range only with a byte other than "]" after it, so "[a-]" holds "a" and
        // "-", while "[a-c]" becomes the pair a, c.
        if (i + 1 < glob.size() && glob[i] == '-' && glob[i + 1] != ']') {
          high = glob[i + 1];
          i += 2;
          if (high == '\\') {
            if (i == glob.size()) return std::nullopt;
            high = glob[i++];
          }
        }
        // A single byte is stored as a range from itself to itself, so the set keeps an even
        // length.
        set.set.push_back(low);
        set.set.push_back(high);
      }
      if (!closed) return std::nullopt;
      out.push_back(std::move(set));
      at = i;
      continue;
    }
    out.push_back(Piece{Token::literal, static_cast<unsigned char>(c)});
    ++at;
  }
  return out;
}

bool in_set(const Piece& piece, unsigned char c) {
  bool hit = false;
  for (std::size_t i = 0; i + 1 < piece.set.size(); i += 2) {
    // Unsigned, so that bytes from 0x80 up sort after ASCII. A range with its ends reversed holds
    // nothing.
    const auto low = static_cast<unsigned char>(piece.set[i]);
    const auto high = static_cast<unsigned char>(piece.set[i + 1]);
    if (c >= low && c <= high) hit = true;
  }
  return hit != piece.set_negated;
}

// The pieces that can match nothing lead on at once; they only point forwards.
void close_row(const std::vector<Piece>& pieces, std::vector<char>& row) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!row[i]) continue;
    switch (pieces[i].token) {
      case Token::star:
      case Token::any_run:
        row[i + 1] = 1;
        break;
      case Token::dirs:
        row[i + 1] = 1;
        row[i + 2] = 1;
        break;
      default:
        break;
    }
  }
}

// Row k holds which piece prefixes match the text's first k bytes; two rows suffice.
bool pieces_match(const std::vector<Piece>& pieces, std::string_view text) {
  const std::size_t n = pieces.size();
  std::vector<char> row(n + 1, 0);
  std::vector<char> next(n + 1, 0);
  row[0] = 1;
  // Needed before the first byte, so that "*" matches the empty text.
  close_row(pieces, row);
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    // After the swap `next` still holds an older row.
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!row[i]) continue;
      const Piece& piece = pieces[i];
      switch (piece.token) {
        case Token::literal:
          if (c == piece.byte) next[i + 1] = 1;
          break;
        case Token::any_one:
          if (c != '/') next[i + 1] = 1;
          break;
        case Token::set:
          // A set never takes a slash, not even a negated one.
          if (c != '/' && in_set(piece, c)) next[i + 1] = 1;
          break;
        case Token::star:
          // The star stays at its own index to take more bytes; close_row makes the step past it.
          if (c != '/') next[i] = 1;
          break;
        case Token::any_run:
        case Token::dirs:
          next[i] = 1;
          break;
      }
    }
    close_row(pieces, next);
    for (const char v : next) any = any || v;
    if (!any) return false;
    row.swap(next);
  }
  // Only the mark after the last piece counts, so the glob has to cover the whole text.
  return row[n] != 0;
}

// Trailing spaces go unless a backslash keeps the last one.
std::string_view trim_line_end(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  while (line.ends_with(' ')) {
    std::size_t backslashes = 0;
    for (std::size_t i = line.size() - 1; i > 0 && line[i - 1] == '\\'; --i) ++backslashes;
    // An odd count means the last one escapes the space; with two, they form an escaped backslash
    // and the space goes.
    if (backslashes % 2 == 1) break;
    line.remove_suffix(1);
  }
  return line;
}

// Larger than this is no configuration anyone wrote, and is skipped.
constexpr std::uint64_t config_file_limit = std::uint64_t{16} << 20;

std::optional<std::string> read_config_file(const std::string& path) {
  return read_optional_file(path, config_file_limit);
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim_blank(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// core.excludesFile of one git config text, the last one set; "~/" is the home.
std::optional<std::string> config_excludes_file(std::string_view text, std::string_view home) {
  std::optional<std::string> found;
  bool in_core = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = trim_blank(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      // A header with more in it, such as a subsection name, is not "core".
      in_core = close != std::string_view::npos && lowered(trim_blank(line.substr(1, close - 1))) == "core";
      // A setting may stand on the same line as its header.
      line = close == std::string_view::npos ? std::string_view{} : trim_blank(line.substr(close + 1));
      if (line.empty()) continue;
    }
    if (!in_core) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (lowered(trim_blank(line.substr(0, equals))) != "excludesfile") continue;
    std::string_view value = trim_blank(line.substr(equals + 1));
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
      const char c = value[i];
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && (c == '#' || c == ';')) {
        // A comment sign ends the value only outside quotes.
        break;
      } else if (c == '\\' && i + 1 < value.size()) {
        out += value[++i];
      } else {
        out += c;
      }
    }
    out = std::string(trim_blank(out));
    // Dropping just the "~" keeps the slash: "~/mine" becomes the home followed by "/mine".
    if (out.starts_with("~/")) out = std::string(home) + out.substr(1);
    // A later empty setting cancels an earlier one in this text.
    found = out.empty() ? std::nullopt : std::optional<std::string>(out);
  }
  return found;
}

}  // namespace

IgnoreRules::IgnoreRules(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    line = trim_line_end(line);
    if (line.empty() || line.front() == '#') continue;
    Pattern pattern;
    if (line.front() == '!') {
      pattern.negated = true;
      line.remove_prefix(1);
    }
    // With an escaped slash, cutting it off would leave a lone backslash, which is no valid glob.
    if (line.ends_with('/') && !line.ends_with("\\/")) {
      pattern.dir_only = true;
      line.remove_suffix(1);
    }
    if (line.empty()) continue;
    // Taken after the final slash is gone and before the leading one is: "tmp/" stays unanchored
    // and matches at any depth, "/build" is anchored.
    pattern.anchored = line.find('/') != std::string_view::npos;
    if (line.front() == '/') line.remove_prefix(1);
    auto pieces = glob_pieces(line);
    if (!pieces) continue;
    pattern.pieces = std::move(*pieces);
    patterns_.push_back(std::move(pattern));
  }
}

std::optional<bool> IgnoreRules::decide(std::string_view relative_path, bool is_dir) const {
  std::string_view base = relative_path;
  if (const std::size_t slash = base.rfind('/'); slash != std::string_view::npos) base.remove_prefix(slash + 1);
  // Backwards, so the first match found is the last line. Only the path itself is matched: "tmp/"
  // gives no answer for "tmp/x", which works since the walk never enters an ignored directory.
  for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
    if (it->dir_only && !is_dir) continue;
    if (pieces_match(it->pieces, it->anchored ? relative_path : base)) return !it->negated;
  }
  return std::nullopt;
}

bool ignore_glob_matches(std::string_view glob, std::string_view text) {
  const auto pieces = glob_pieces(glob);
  return pieces && pieces_match(*pieces, text);
}

std::optional<std::string> global_excludes_path() {
  const char* home_env = std::getenv("HOME");
  const std::string home = home_env != nullptr ? home_env : "";
  const char* xdg_env = std::getenv("XDG_CONFIG_HOME");
  // Set but empty counts as unset.
  std::string config_home = xdg_env != nullptr && *xdg_env != '\0' ? xdg_env : "";
  if (config_home.empty() && !home.empty()) config_home = home + "/.config";
  std::optional<std::string> chosen;
  // git reads the XDG file first, so ~/.gitconfig's setting wins.
  if (!config_home.empty())
    if (auto text = read_config_file(config_home + "/git/config"))
      if (auto file = config_excludes_file(*text, home)) chosen = std::move(file);
  if (!home.empty())
    if (auto text = read_config_file(home + "/.gitconfig"))
      if (auto file = config_excludes_file(*text, home)) chosen = std::move(file);
  if (chosen) return chosen;
  if (config_home.empty()) return std::nullopt;
  // The path is returned without a look at whether the file exists.
  return config_home + "/git/ignore";
}

}  // namespace nilvo
