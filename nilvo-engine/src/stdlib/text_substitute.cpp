/*
 * Replaces regular-expression matches in a text with an expanded replacement. substitute_text
 * walks the matches from left to right, copying the text between them and letting expand write
 * each replacement from the groups of the current match. The group vector is reused from match to
 * match, so expansion has to finish before the next search.
 */
#include "nilvo-engine/src/stdlib/text_substitute.hpp"

#include "nilvo-engine/src/exec/text/text.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <re2/re2.h>

#include <cstddef>
#include <map>
#include <vector>

namespace nilvo {

namespace {


// The group a run of digits names: as many digits as still name a group, so
// "$10" with one group is group 1 and a "0".
std::size_t group_digits(std::string_view digits, std::size_t groups, std::size_t& group) noexcept {
  std::size_t used = 0;
  std::size_t value = 0;
  while (used < digits.size() && is_ascii_digit(digits[used])) {
    const std::size_t next = value * 10 + static_cast<std::size_t>(digits[used] - '0');
    // Stopping here keeps value at or below groups, so a long run of digits cannot overflow. With
    // two groups "$5" uses no digits and leaves group at 0, which is why callers must look at the
    // returned count before the group.
    if (next > groups) break;
    value = next;
    ++used;
  }
  group = value;
  return used;
}

void append_group(std::string& out, const std::vector<re2::StringPiece>& groups, std::size_t group) {
  // A group that took no part in the match has null data and adds nothing, unlike one that matched
  // the empty string.
  if (group < groups.size() && groups[group].data() != nullptr) out.append(groups[group].data(), groups[group].size());
}

void expand(std::string& out, std::string_view replacement, const re2::RE2& regex,
            const std::vector<re2::StringPiece>& groups) {
  // groups holds at least the whole match in slot 0, so the subtraction cannot wrap.
  const std::size_t group_total = groups.size() - 1;
  for (std::size_t at = 0; at < replacement.size();) {
    const char c = replacement[at];
    if (c != '$' || at + 1 == replacement.size()) {
      out += c;
      ++at;
      continue;
    }
    const std::string_view rest = replacement.substr(at + 1);
    if (rest.front() == '$') {
      out += '$';
      at += 2;
      continue;
    }
    if (is_ascii_digit(rest.front())) {
      std::size_t group = 0;
      const std::size_t used = group_digits(rest, group_total, group);
      if (used > 0) {
        append_group(out, groups, group);
        at += 1 + used;
        continue;
      }
    } else if (rest.front() == '{') {
      const std::size_t close = rest.find('}');
      if (close != std::string_view::npos) {
        const std::string_view name = rest.substr(1, close - 1);
        std::size_t group = 0;
        // The digits must use up the whole name. With three groups "${12}" stops after the 1, is
        // looked up as a name instead, and expands to nothing if no group is called that.
        if (!name.empty() && group_digits(name, group_total, group) == name.size()) {
          append_group(out, groups, group);
        } else {
          const std::map<std::string, int>& named = regex.NamedCapturingGroups();
          const auto found = named.find(std::string(name));
          if (found != named.end()) append_group(out, groups, static_cast<std::size_t>(found->second));
        }
        // close counts from the character after the dollar: for "${1}" it is 2, and at moves on by
        // 4.
        at += 2 + close;
        continue;
      }
    }
    out += '$';  // a dollar that starts nothing stays as written
    ++at;
  }
}

}  // namespace

std::optional<std::string> substitute_text(std::string_view text, std::string_view pattern,
                                           std::string_view replacement, std::string_view modifiers) {
  const bool every = modifiers.find('g') != std::string_view::npos;
  std::string full_pattern;
  if (modifiers.find('i') != std::string_view::npos) full_pattern = "(?i)";
  full_pattern += pattern;
  const RegexHandle regex = cached_regex(full_pattern);
  if (!regex) return std::nullopt;

  std::vector<re2::StringPiece> groups(static_cast<std::size_t>(regex->NumberOfCapturingGroups()) + 1);
  const re2::StringPiece subject(text.data(), text.size());
  std::string out;
  std::size_t copied = 0;  // the text before this is in `out`
  std::size_t from = 0;    // where the next match may start
  // The bound includes the end of the text, so a pattern that matches empty can match there too.
  // Under "g", replacing a* with "-" in "baaac" gives "-b--c-".
  while (from <= text.size()) {
    // The whole subject is passed with a start offset, not a shortened tail, so anchors and word
    // boundaries still see what comes before.
    if (!regex->Match(subject, from, text.size(), re2::RE2::UNANCHORED, groups.data(),
                      static_cast<int>(groups.size())))
      break;
    const auto start = static_cast<std::size_t>(groups[0].data() - text.data());
    const std::size_t end = start + groups[0].size();
    out.append(text.substr(copied, start - copied));
    expand(out, replacement, *regex, groups);
    copied = end;
    if (!every) break;
    if (end == start) {
      // After an empty match the next one starts past a whole character.
      if (end == text.size()) break;
      const std::size_t length = code_point_length(text, end);
      out.append(text.substr(end, length));
      copied = end + length;
      from = copied;
    } else {
      from = end;
    }
  }
  // Without a match copied is still 0, and the text comes back unchanged.
  out.append(text.substr(copied));
  return out;
}

}  // namespace nilvo
