// The URL Standard's basic parser, state by state, and its serialiser. The
// input is walked byte by byte: every state decision is on an ASCII byte, and
// the bytes of other characters are only copied or percent-encoded.

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <cstddef>
#include <string>

#include "nilvo-base/src/target/url_encoding.hpp"

namespace nilvo {

namespace {

// The place the parser has reached. Scheme states come first, then those that choose between an
// authority and a path, then the authority, host and port, and finally path, query and fragment.
// The File states replace the authority route for "file" URLs, which take neither user information
// nor a port.
enum class State : unsigned char {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// Outside the range of a byte, so the end of input can be handled as one more character.
constexpr int eof = -1;

bool is_alpha(int c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }
char to_lower(int c) noexcept { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// Accepts "C:" and the older "C|"; the path state rewrites the second form to the first.
bool is_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) noexcept {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// The letter must be a whole segment: "C:/x" and "C:" match, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) noexcept {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// The percent-encoded spellings count as dots as well, in either letter case, so "%2E" acts like
// ".".
bool is_single_dot(std::string_view s) noexcept { return s == "." || ascii_fold_equal(s, "%2e"); }

bool is_double_dot(std::string_view s) noexcept {
  return s == ".." || ascii_fold_equal(s, ".%2e") || ascii_fold_equal(s, "%2e.") ||
         ascii_fold_equal(s, "%2e%2e");
}

// Drops the last segment, as ".." and relative references need. An empty path stays empty, so
// extra ".." segments at the root have no effect.
void shorten_path(Url& url) {
  auto& path = url.path.segments;
  // A drive letter is the root of a file URL's path and stays.
  if (url.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
  if (!path.empty()) path.pop_back();
}

UrlHost empty_host() { return UrlHost{}; }

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// "file" is special but has no default port, so it gives nothing, as an unknown scheme does.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Runs one state per byte, plus at least one turn at the end of input. A state that wants its
// successor to see the same byte steps p back, which the ++p at the foot of the loop cancels. The
// first error abandons the parse and returns nothing. base may be null, and then the input must
// carry its own scheme.
std::optional<Url> parse_url(std::string_view raw, const Url* base) {
  std::size_t first = 0;
  std::size_t last = raw.size();
  while (first < last && static_cast<unsigned char>(raw[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(raw[last - 1]) <= 0x20) --last;
  std::string input;
  input.reserve(last - first);
  // Tabs and line breaks vanish anywhere in the input, not just at the ends: "ht\ntp:" reads as
  // "http:".
  for (char c : raw.substr(first, last - first))
    if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);
  // Checked once up front, so the states can copy bytes from 0x80 up without looking at them.
  if (!is_valid_utf8(input)) return std::nullopt;

  Url url;
  State state = State::SchemeStart;
  // Text of the component being read; a state that finishes with it clears it, except where a
  // drive letter is handed on to the path.
  std::string buffer;
  bool at_sign_seen = false;
  // Colons between "[" and "]" belong to an IPv6 address and do not start a port.
  bool inside_brackets = false;
  bool password_token_seen = false;
  // Signed, because p drops to -1 when a state steps back from the first byte or the parse
  // restarts.
  const auto n = static_cast<std::ptrdiff_t>(input.size());
  std::ptrdiff_t p = 0;
  const std::string_view whole(input);

  auto at = [&](std::ptrdiff_t i) -> int {
    return i >= 0 && i < n ? static_cast<unsigned char>(input[static_cast<std::size_t>(i)]) : eof;
  };
  auto rest_from_pointer = [&]() -> std::string_view {
    return p >= 0 && p < n ? whole.substr(static_cast<std::size_t>(p)) : std::string_view{};
  };
  // Looks at url.scheme at the time of the call, so the answer can change once a scheme is read or
  // copied from base.
  auto special = [&] { return is_special_scheme(url.scheme); };
  // A backslash ends a component just for special schemes; elsewhere it is an ordinary byte.
  auto ends_component = [&](int c) {
    return c == eof || c == '/' || c == '?' || c == '#' || (c == '\\' && special());
  };

  for (;;) {
    const int c = at(p);
    switch (state) {
      case State::SchemeStart:
        if (is_alpha(c)) {
          buffer.push_back(to_lower(c));
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --p;
        }
        break;

      case State::Scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(to_lower(c));
        } else if (c == ':') {
          url.scheme = std::move(buffer);
          buffer.clear();
          // Tested before special(), since "file" is special too but has its own states.
          if (url.scheme == "file") {
            state = State::File;
          } else if (special() && base != nullptr && base->scheme == url.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (special()) {
            state = State::SpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            state = State::PathOrAuthority;
            // Steps onto the slash just seen, so PathOrAuthority looks at the byte after it.
            ++p;
          } else {
            url.path.opaque = true;
            state = State::OpaquePath;
          }
        } else {
          // Not a scheme after all: read the whole input again as a reference.
          buffer.clear();
          state = State::NoScheme;
          // The ++p below brings this back to 0.
          p = -1;
        }
        break;

      case State::NoScheme:
        // An opaque path has no segments to resolve against, so such a base accepts nothing but a
        // fragment.
        if (base == nullptr || (base->path.opaque && c != '#')) return std::nullopt;
        if (base->path.opaque) {
          url.scheme = base->scheme;
          url.path = base->path;
          url.query = base->query;
          url.fragment = "";
          state = State::Fragment;
        } else if (base->scheme != "file") {
          state = State::Relative;
          // The byte has not been used yet, so Relative must see it again.
          --p;
        } else {
          state = State::File;
          --p;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          // One slash and no second: the path begins here, and its leading slash is already
          // consumed.
          --p;
        }
        break;

      case State::Relative:
        // Reached only with a base whose path is a list.
        if (base == nullptr) return std::nullopt;
        // Must be set before the test below, as special() reads it.
        url.scheme = base->scheme;
        if (c == '/' || (c == '\\' && special())) {
          state = State::RelativeSlash;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            // Replaces the query just copied from base, while the path is kept: "?y" against
            // "/a/b?x" gives "/a/b?y".
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          } else if (c != eof) {
            url.query.reset();
            // Removes the last segment of base, so "c" against "/a/b" gives "/a/c". With an empty
            // reference none of these branches run, and the path and query of base stay.
            shorten_path(url);
            state = State::Path;
            --p;
          }
        }
        break;

      case State::RelativeSlash:
        if (special() && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          if (base == nullptr) return std::nullopt;
          // A single slash replaces the path alone, so the user information, host and port still
          // come from base.
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          state = State::Path;
          --p;
        }
        break;

      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        // Two slashes are the expected form, but fewer are accepted: "http:x" without a matching
        // base still reads "x" as the host.
        if (c == '/' && at(p + 1) == '/') ++p;
        else --p;
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // Only the last "@" ends the user information; earlier ones belong to it.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char ch : buffer) {
            // The first colon separates the name from the password and is dropped; later ones
            // belong to the password and are written as "%3A".
            if (ch == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_percent_encoded(password_token_seen ? url.password : url.username,
                                   static_cast<unsigned char>(ch), UrlEncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (ends_component(c)) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          // What was collected after the last "@" is the host, so go back and read it again. For
          // "//a:b/" p is 5 and the buffer holds three bytes: 5 - 4 = 1, and ++p makes it 2, the
          // "a".
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::Host:
        if (c == ':' && !inside_brackets) {
          // A port needs a host, even where an empty host would otherwise be allowed.
          if (buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, !special());
          if (!host) return std::nullopt;
          url.host = std::move(*host);
          buffer.clear();
          state = State::Port;
        } else if (ends_component(c)) {
          --p;
          if (special() && buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, !special());
          if (!host) return std::nullopt;
          url.host = std::move(*host);
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::Port:
        if (is_digit(c)) {
          buffer.push_back(static_cast<char>(c));
        } else if (ends_component(c)) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              // Tested after each digit, so port cannot overflow; leading zeros are harmless and
              // "00080" gives 80.
              if (port > 65535) return std::nullopt;
            }
            const auto fallback = default_port(url.scheme);
            if (fallback && *fallback == port) url.port.reset();
            else url.port = static_cast<std::uint16_t>(port);
            buffer.clear();
          }
          state = State::PathStart;
          --p;
        } else {
          return std::nullopt;
        }
        break;

      case State::File:
        // Needed when this state is entered from NoScheme, where no scheme has been read.
        url.scheme = "file";
        url.host = empty_host();
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base != nullptr && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          } else if (c != eof) {
            url.query.reset();
            // A reference that starts with a drive letter replaces the path of base entirely;
            // otherwise its last segment is dropped as usual.
            if (!starts_with_windows_drive_letter(rest_from_pointer())) shorten_path(url);
            else url.path.segments.clear();
            state = State::Path;
            --p;
          }
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base != nullptr && base->scheme == "file") {
            url.host = base->host;
            const auto& base_path = base->path.segments;
            if (!starts_with_windows_drive_letter(rest_from_pointer()) && !base_path.empty() &&
                is_normalized_windows_drive_letter(base_path.front()))
              url.path.segments.push_back(base_path.front());
          }
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
          // The ending byte is left for the next state, which may need it as the start of a path,
          // query or fragment.
          --p;
          if (is_windows_drive_letter(buffer)) {
            // "file://C:/x": the drive letter is the path's first segment; the
            // buffer goes on into the path state.
            state = State::Path;
          } else if (buffer.empty()) {
            url.host = empty_host();
            state = State::PathStart;
          } else {
            auto host = parse_host(buffer, false);
            if (!host) return std::nullopt;
            if (host->kind == UrlHostKind::Domain && host->name == "localhost") host = empty_host();
            url.host = std::move(*host);
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::PathStart:
        if (special()) {
          state = State::Path;
          // A leading slash is consumed, since segments are stored without it; any other byte is
          // handed back.
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query = "";
          state = State::Query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c != eof) {
          state = State::Path;
          if (c != '/') --p;
        }
        break;

      case State::Path: {
        // The byte that ends a segment also decides whether another follows, which the dot cases
        // below depend on.
        const bool slash = c == '/' || (c == '\\' && special());
        if (c == eof || slash || c == '?' || c == '#') {
          if (is_double_dot(buffer)) {
            shorten_path(url);
            // A closing ".." leaves an empty segment so that the trailing slash survives:
            // "/a/b/.." gives "/a/".
            if (!slash) url.path.segments.emplace_back();
          } else if (is_single_dot(buffer)) {
            // Likewise "/a/." gives "/a/", whereas in "/a/./b" the dot just disappears.
            if (!slash) url.path.segments.emplace_back();
          } else {
            // Applies to the first segment alone, so that "C|" is stored as "C:" and shorten_path
            // recognises it as a root.
            if (url.scheme == "file" && url.path.segments.empty() && is_windows_drive_letter(buffer))
              buffer[1] = ':';
            url.path.segments.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          }
        } else {
          // Encoded on the way into the buffer, so the dot tests above see the escaped text; an
          // escape from the input arrives unchanged.
          append_percent_encoded(buffer, static_cast<unsigned char>(c), UrlEncodeSet::Path);
        }
        break;
      }

      case State::OpaquePath:
        if (c == '?') {
          url.query = "";
          state = State::Query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c == ' ') {
          // A space right before the query or fragment would be lost to trimming
          // when the URL is read again.
          const int next = at(p + 1);
          url.path.opaque_text += next == '?' || next == '#' ? "%20" : " ";
        } else if (c != eof) {
          append_percent_encoded(url.path.opaque_text, static_cast<unsigned char>(c), UrlEncodeSet::C0Control);
        }
        break;

      case State::Query:
        if (c == '#' || c == eof) {
          // An existing empty query and an absent one differ: "x?" keeps its "?" when written.
          if (!url.query) url.query.emplace();
          // The whole query is encoded at once; the special scheme's set also escapes the
          // apostrophe.
          append_percent_encoded(*url.query, buffer, special() ? UrlEncodeSet::SpecialQuery : UrlEncodeSet::Query);
          buffer.clear();
          if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::Fragment:
        if (c != eof) {
          if (!url.fragment) url.fragment.emplace();
          append_percent_encoded(*url.fragment, static_cast<unsigned char>(c), UrlEncodeSet::Fragment);
        }
        break;
    }
    // A state that stepped back at the end of input leaves p at n - 1, so the loop goes on and the
    // next state sees eof as well. The parse ends when a state leaves p at n.
    if (p >= n) break;
    ++p;
  }
  return url;
}

// Joins the stored parts without further encoding, so they must already be encoded, as parse_url
// leaves them.
std::string serialize_url(const Url& url, bool exclude_fragment) {
  std::string out = url.scheme;
  out.push_back(':');
  if (url.host) {
    out += "//";
    // A password without a user name still needs the separator and gives ":pw@".
    if (!url.username.empty() || !url.password.empty()) {
      out += url.username;
      if (!url.password.empty()) {
        out.push_back(':');
        out += url.password;
      }
      out.push_back('@');
    }
    out += serialize_host(*url.host);
    if (url.port) {
      out.push_back(':');
      out += std::to_string(*url.port);
    }
  }
  if (url.path.opaque) {
    out += url.path.opaque_text;
  } else {
    // "/." keeps a path that begins with an empty segment from reading as a host.
    if (!url.host && url.path.segments.size() > 1 && url.path.segments.front().empty()) out += "/.";
    for (const std::string& segment : url.path.segments) {
      out.push_back('/');
      out += segment;
    }
  }
  // Tests presence rather than content, so an empty query or fragment keeps its "?" or "#".
  if (url.query) {
    out.push_back('?');
    out += *url.query;
  }
  if (!exclude_fragment && url.fragment) {
    out.push_back('#');
    out += *url.fragment;
  }
  return out;
}

}  // namespace nilvo
