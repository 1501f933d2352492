/*
 * Turns rule text into abbreviations and regex patterns, reading it line by line and pulling in
 * other files and CLDR lists through directives. Loading a path reads the file, parses it with its
 * includes, and then compiles the resulting patterns into combined sets and the abbreviations into
 * an index. include_file and parse_text call each other; a stack of open files catches cycles and
 * a map of finished ones saves repeated parsing. Inner steps fail with plain messages, to which
 * parse_text adds the line number. Rules changed after compiling need compiling again, since set
 * and index reflect the vectors as they stood.
 */
#include "kavritulo/src/bonds/bonds.hpp"

#include "kavritulo/src/bonds/compiled.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <system_error>
#include <utility>

namespace nilvo::kavritulo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDirectives = "(have: #!cldr TAG [VERSION], #!include PATH)";

// One load's state: the chain of files being read and every file already
// read, so that a file included side by side (or in a diamond) is parsed once.
struct LoadContext {
  // Borrowed from the caller of parse_bond_rules, who may have put the root file on it already.
  std::vector<fs::path>& stack;
  // Keyed by canonical path. include_file hands out pointers to the values, which stay valid
  // because std::map does not move its nodes on insertion.
  std::map<fs::path, SentenceBondRules> done;
};

// The rules of one text as they grow. `seen_*` holds what is present, for
// the merges' duplicate test.
struct Builder {
  SentenceBondRules rules;
  std::unordered_set<std::string, TextHash, std::equal_to<>> seen_abbreviations;
  std::unordered_set<std::string, TextHash, std::equal_to<>> seen_patterns;
};

std::string too_many_abbreviations() {
  return "more than " + std::to_string(max_bond_abbreviations) + " abbreviations";
}
std::string too_many_patterns() { return "more than " + std::to_string(max_bond_patterns) + " patterns"; }

// Adds what `added` holds that the builder lacks, in order; the counts are
// checked before anything changes.
std::expected<void, std::string> merge_into(Builder& into, const SentenceBondRules& added) {
  std::vector<const std::string*> abbreviations;
  // Catches repeats within `added` itself, which the builder's sets cannot know yet. Its views
  // point into `added`, so `added` must stay unchanged until the merge is done.
  std::unordered_set<std::string_view> fresh;
  for (const std::string& a : added.abbreviations)
    if (!into.seen_abbreviations.contains(a) && fresh.insert(a).second) abbreviations.push_back(&a);
  std::vector<const BondPattern*> patterns;
  fresh.clear();
  for (const BondPattern& p : added.patterns)
    if (!into.seen_patterns.contains(p.source) && fresh.insert(p.source).second) patterns.push_back(&p);
  if (into.rules.abbreviations.size() + abbreviations.size() > max_bond_abbreviations)
    return std::unexpected(too_many_abbreviations());
  if (into.rules.patterns.size() + patterns.size() > max_bond_patterns) return std::unexpected(too_many_patterns());
  for (const std::string* a : abbreviations) {
    into.rules.abbreviations.push_back(*a);
    into.seen_abbreviations.insert(*a);
  }
  for (const BondPattern* p : patterns) {
    into.rules.patterns.push_back(*p);
    into.seen_patterns.insert(p->source);
  }
  return {};
}

// Rebuilds the seen sets from finished rules. Duplicates already in the vectors stay there; the
// sets just keep a later merge from adding more.
Builder builder_of(SentenceBondRules rules) {
  Builder b;
  b.rules = std::move(rules);
  for (const std::string& a : b.rules.abbreviations) b.seen_abbreviations.insert(a);
  for (const BondPattern& p : b.rules.patterns) b.seen_patterns.insert(p.source);
  return b;
}

re2::RE2::Options regex_options(bool case_insensitive) {
  re2::RE2::Options options;
  // Bad patterns are reported through the returned error, so RE2 need not log them to stderr as
  // well.
  options.set_log_errors(false);
  options.set_max_mem(bond_regex_max_mem);
  options.set_case_sensitive(!case_insensitive);
  return options;
}

// The file's bytes as UTF-8 text; a file that is not a regular file, is too
// large or is not UTF-8 fails like a read.
std::expected<std::string, IoError> read_rule_file(const fs::path& path) {
  auto read = read_regular_file(path.native(), max_bond_file_bytes);
  if (!read) return std::unexpected(std::move(read.error()));
  const std::string& text = *read;
  // A file of exactly the limit is accepted. Code 0 marks an error with no system error number
  // behind it.
  if (text.size() > max_bond_file_bytes) {
    return std::unexpected(IoError(0, "larger than the " + std::to_string(max_bond_file_bytes) +
                                          " bytes (16 MiB) a rule file may hold"));
  }
  // The length of the valid prefix is also the offset of the first bad byte: "ab" followed by a
  // stray 0xFF reports byte 2.
  if (const std::size_t valid = utf8_valid_up_to(text); valid != text.size())
    return std::unexpected(IoError(0, "not valid UTF-8 at byte " + std::to_string(valid)));
  return std::move(*read);
}

// Declared ahead because include_file and parse_text are mutually recursive.
std::expected<SentenceBondRules, ParseError> parse_text(std::string_view text,
                                                        const std::optional<fs::path>& base_dir, LoadContext& load);

// An include directive's rules, or the message of its line.
std::expected<const SentenceBondRules*, std::string> include_file(std::string_view written,
                                                                  const std::optional<fs::path>& base_dir,
                                                                  LoadContext& load) {
  const std::string shown(written);
  if (!base_dir) return std::unexpected("#!include needs a file to resolve against; load the .kvrt from a path");
  const fs::path joined = *base_dir / fs::path(shown);  // an absolute path replaces the base
  std::error_code ec;
  // Resolves symbolic links and dot segments, so one file reached by two spellings compares equal
  // in the cycle test and in the done map. It also fails when the file does not exist.
  const fs::path canonical = fs::canonical(joined, ec);
  if (ec) return std::unexpected("#!include " + shown + ": " + ec.message());
  for (const fs::path& open : load.stack)
    if (open == canonical)
      return std::unexpected("#!include " + shown + ": include cycle through " + canonical.string());
  // Comes before the depth test, so a file that has been read once can be included again at any
  // depth.
  if (const auto it = load.done.find(canonical); it != load.done.end()) return &it->second;
  // When load_bond_rules has put the root file on the stack, the size here is one more than the
  // number of includes open. That makes max_bond_include_depth nested levels pass and the next one
  // fail.
  if (load.stack.size() > max_bond_include_depth)
    return std::unexpected("#!include " + shown + ": includes nested deeper than " +
                           std::to_string(max_bond_include_depth) + " levels");
  auto read = read_rule_file(canonical);
  if (!read) return std::unexpected("#!include " + shown + ": " + read.error().text());
  // On the stack before its text is parsed, so that an include inside it that leads back here is
  // seen as a cycle. The failure return below leaves the entry in place; parse_bond_rules cuts the
  // stack back.
  load.stack.push_back(canonical);
  auto inner = parse_text(*read, canonical.parent_path(), load);
  // Each level puts its own prefix in front, so the final message spells out the chain of includes
  // from the outermost to the failing line.
  if (!inner) return std::unexpected("#!include " + shown + ": " + inner.error().message());
  load.stack.pop_back();
  return &load.done.emplace(canonical, std::move(*inner)).first->second;
}

// A "/BODY/FLAGS" line as a pattern, or the message of its line.
std::expected<BondPattern, std::string> read_pattern(std::string_view line) {
  std::string body;
  std::size_t at = 1;
  bool closed = false;
  while (at < line.size()) {
    const char c = line[at];
    if (c == '\\') {
      if (at + 1 >= line.size()) break;
      // An escaped slash loses its backslash, since it was needed just to keep the pattern open;
      // other escapes keep theirs. The line /a\/b\.c/ gives the body a/b\.c. Taking both
      // characters at once also keeps the second backslash of a pair from escaping a slash after
      // it.
      if (line[at + 1] != '/') body += '\\';
      body += line[at + 1];
      at += 2;
      continue;
    }
    ++at;
    if (c == '/') {
      closed = true;
      break;
    }
    body += c;
  }
  if (!closed) return std::unexpected("unclosed /regex/");
  // Takes a whole run of `i`, so "ii" means the same as "i". Anything else that is not a comment
  // is refused: "/x/ig" fails on "g".
  std::size_t flags_end = at;
  while (flags_end < line.size() && line[flags_end] == 'i') ++flags_end;
  const std::string_view flags = line.substr(at, flags_end - at);
  const std::string_view rest = trim_white_space(line.substr(flags_end));
  if (!rest.empty() && rest.front() != '#')
    return std::unexpected("after the /regex/ only the flag `i` or a # comment may follow, not " +
                           debug_text_of(rest));
  // Compiled singly here so that a bad regex is reported at its own line.
  auto regex = std::make_shared<const re2::RE2>(body, regex_options(!flags.empty()));
  if (!regex->ok()) return std::unexpected("bad regex: " + regex->error());
  // The source carries the unescaped body, so it may have slashes inside. compile_bond_patterns
  // can still split it at the last slash because the flags consist of nothing but `i`.
  return BondPattern{"/" + body + "/" + std::string(flags), std::move(regex)};
}

std::expected<SentenceBondRules, ParseError> parse_text(std::string_view text,
                                                        const std::optional<fs::path>& base_dir, LoadContext& load) {
  Builder built;
  std::uint64_t number = 0;
  // A last line without a newline is still read, and a final newline adds no empty line after it.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string_view line = trim_white_space(raw);
    const auto fail = [number](std::string message) { return std::unexpected(ParseError(number, std::move(message))); };
    if (line.empty()) continue;
    // Must precede the test for a comment, which would otherwise swallow directives as they also
    // start with a hash.
    if (line.starts_with("#!")) {
      const std::string_view directive = trim_white_space(line.substr(2));
      // Points into `listed` or into the load's done map. `listed` is declared out here so that it
      // outlives its branch and is still alive at the merge.
      const SentenceBondRules* added = nullptr;
      std::expected<SentenceBondRules, std::string> listed;
      if (directive.starts_with("cldr ")) {
        const auto args = white_space_words(directive.substr(5));
        if (args.empty() || args.size() > 2)
          return fail("#!cldr takes a language tag and an optional release: #!cldr en 48.2");
        std::optional<std::string> release;
        if (args.size() == 2) release = std::string(args[1]);
        listed = builtin_bond_rules(args[0], release);
        if (!listed) return fail(std::move(listed.error()));
        added = &*listed;
      } else if (directive.starts_with("include ")) {
        auto included = include_file(trim_white_space(directive.substr(8)), base_dir, load);
        if (!included) return fail(std::move(included.error()));
        added = *included;
      } else {
        return fail("unknown directive #!" + std::string(directive) + " " + std::string(kDirectives));
      }
      // Entries already present are skipped, so overlapping lists can be combined without using up
      // the limits twice. Too many new ones fail at the directive's line.
      if (auto merged = merge_into(built, *added); !merged) return fail(std::move(merged.error()));
      continue;
    }
    if (line.front() == '#') continue;
    if (line.front() == '/') {
      auto pattern = read_pattern(line);
      if (!pattern) return fail(std::move(pattern.error()));
      if (built.rules.patterns.size() >= max_bond_patterns) return fail(too_many_patterns());
      // Recorded for later merges but not tested: a pattern or abbreviation written twice in one
      // text stays twice in the vector and counts twice towards the limit.
      built.seen_patterns.insert(pattern->source);
      built.rules.patterns.push_back(std::move(*pattern));
      continue;
    }
    std::string_view abbreviation = line;
    // A comment after an abbreviation needs two spaces before its hash. "No.  # number" gives
    // "No.", while "No. #" is kept whole.
    if (const std::size_t comment = line.find("  #"); comment != std::string_view::npos)
      abbreviation = trim_white_space_end(line.substr(0, comment));
    if (built.rules.abbreviations.size() >= max_bond_abbreviations) return fail(too_many_abbreviations());
    built.seen_abbreviations.emplace(abbreviation);
    built.rules.abbreviations.emplace_back(abbreviation);
  }
  return std::move(built.rules);
}

// The lines of a text, for the line an error at its end is reported at.
std::uint64_t line_count(std::string_view text) {
  std::uint64_t lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  if (!text.empty() && text.back() != '\n') ++lines;
  return std::max<std::uint64_t>(lines, 1);
}

std::string builtin_codes() {
  std::string codes;
  for (std::string_view code : builtin_bond_languages) {
    if (!codes.empty()) codes += ", ";
    codes += code;
  }
  return codes;
}

}  // namespace

// Returns indexes into the pattern list in ascending order: chunks are visited in order, each
// one's hits are sorted, and its base is added to them. Hit 3 of the second chunk becomes
// bond_set_chunk + 3.
std::vector<int> BondPatternSet::matching(std::string_view haystack) const {
  std::vector<int> found;
  std::vector<int> hits;
  for (std::size_t chunk = 0; chunk < chunks.size(); ++chunk) {
    hits.clear();
    re2::RE2::Set::ErrorInfo info{};
    const int base = static_cast<int>(chunk * bond_set_chunk);
    if (chunks[chunk]->Match(haystack, &hits, &info)) {
      std::sort(hits.begin(), hits.end());
      // Match returns false both for no match and for a failed search, and the error kind tells
      // them apart. After a failure the chunk's patterns are all listed, so the result may name
      // patterns that do not match but does not lose one that might.
      for (int hit : hits) found.push_back(base + hit);
    } else if (info.kind != re2::RE2::Set::kNoError) {
      // The last chunk may be only partly filled, so the range stops at the pattern count.
      const int last = static_cast<int>(std::min(count, (chunk + 1) * bond_set_chunk));
      for (int i = base; i < last; ++i) found.push_back(i);
    }
  }
  return found;
}

std::string bond_load_error_text(const BondLoadError& error) {
  return std::visit([](const auto& e) { return e.message(); }, error);
}

// The text's own rules are compiled once, after all lines and includes have been merged. On
// success the stack comes back as it was passed in.
std::expected<SentenceBondRules, ParseError> parse_bond_rules(std::string_view text,
                                                              const std::optional<fs::path>& base_dir,
                                                              std::vector<fs::path>& include_stack) {
  const std::size_t depth = include_stack.size();
  LoadContext load{include_stack, {}};
  auto parsed = parse_text(text, base_dir, load);
  if (!parsed) {
    // Drops the files that failed includes left behind, so the caller's stack is restored on
    // failure as well.
    include_stack.resize(depth);
    return std::unexpected(std::move(parsed.error()));
  }
  // The combined set belongs to no single line, so a failure here is reported at the last line of
  // the text.
  if (auto compiled = compile_bond_patterns(*parsed); !compiled)
    return std::unexpected(ParseError(line_count(text), std::move(compiled.error())));
  return parsed;
}

std::expected<SentenceBondRules, BondLoadError> load_bond_rules(const fs::path& path) {
  auto text = read_rule_file(path);
  if (!text) return std::unexpected(BondLoadError(std::move(text.error())));
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  if (ec) return std::unexpected(BondLoadError(IoError(ec.value(), ec.message())));
  // Starting with the file itself catches an include that leads back to it. Relative includes
  // resolve against the directory of the canonical path, so for a symbolic link that is where its
  // target lies.
  std::vector<fs::path> stack{canonical};
  auto parsed = parse_bond_rules(*text, canonical.parent_path(), stack);
  if (!parsed) return std::unexpected(BondLoadError(std::move(parsed.error())));
  return std::move(*parsed);
}

std::expected<SentenceBondRules, std::string> builtin_bond_rules(std::string_view code,
                                                                 const std::optional<std::string>& release) {
  std::vector<fs::path> no_stack;
  // Asking for the built-in release by name is the same as naming none: the embedded text is used
  // and the cache is not consulted.
  if (!release || *release == BUILTIN_CLDR_RELEASE) {
    const std::string_view text = builtin_bond_text(code);
    if (text.empty())
      return std::unexpected("no CLDR list for " + debug_text_of(code) + " (CLDR " +
                             std::string(BUILTIN_CLDR_RELEASE) + " has: " + builtin_codes() + ")");
    // Without a base directory, here and for the cached file below, an #!include in such a list is
    // an error.
    auto parsed = parse_bond_rules(text, std::nullopt, no_stack);
    if (!parsed) {
      // A damaged embedded list stops the program, naming it.
      std::fprintf(stderr, "kavritulo: the built-in CLDR list %s does not read: %s\n", std::string(code).c_str(),
                   parsed.error().message().c_str());
      std::abort();
    }
    return std::move(*parsed);
  }
  const auto cache = bond_cache_dir();
  if (!cache) return std::unexpected("no cache directory (set HOME or XDG_CACHE_HOME)");
  const fs::path file = *cache / *release / (std::string(code) + ".kvrt");
  auto text = read_rule_file(file);
  if (!text)
    return std::unexpected("CLDR " + *release + " is not the release this kavritulo ships (" +
                           std::string(BUILTIN_CLDR_RELEASE) + ") and is not in the cache (" + file.string() +
                           "); run `kvrt cldr get " + *release + "`");
  auto parsed = parse_bond_rules(*text, std::nullopt, no_stack);
  if (!parsed) return std::unexpected(file.string() + ": " + parsed.error().message());
  return std::move(*parsed);
}

// Works on a copy and assigns to `into` last, so a limit exceeded or a set that does not compile
// leaves `into` as it was.
std::expected<void, std::string> merge_bond_rules(SentenceBondRules& into, SentenceBondRules added) {
  Builder built = builder_of(into);
  if (auto merged = merge_into(built, added); !merged) return merged;
  if (auto compiled = compile_bond_patterns(built.rules); !compiled) return compiled;
  into = std::move(built.rules);
  return {};
}

std::expected<void, std::string> compile_bond_patterns(SentenceBondRules& rules) {
  auto index = std::make_shared<AbbreviationIndex>();
  std::map<std::size_t, std::bitset<256>> lengths;
  for (const std::string& a : rules.abbreviations) {
    // Empty entries are skipped because front() and back() need a character, and a repeated
    // abbreviation is indexed once.
    if (a.empty() || !index->entries.insert(a).second) continue;
    // Groups the possible first bytes by length in bytes. "Dr." and "Mr." together give length 3
    // with 'D' and 'M', and '.' as a last byte.
    lengths[a.size()].set(static_cast<unsigned char>(a.front()));
    index->last.set(static_cast<unsigned char>(a.back()));
  }
  // The map iterates by key, so the lengths come out in ascending order.
  for (const auto& [bytes, first] : lengths) index->lengths.push_back(AbbreviationIndex::Length{bytes, first});

  std::shared_ptr<BondPatternSet> set;
  if (!rules.patterns.empty()) {
    set = std::make_shared<BondPatternSet>();
    set->count = rules.patterns.size();
    for (std::size_t i = 0; i < rules.patterns.size(); ++i) {
      // Starts a new set at every multiple of bond_set_chunk. Patterns must be added in list order
      // without gaps, because matching() derives a pattern's index from its chunk and its place
      // there.
      if (i % bond_set_chunk == 0)
        set->chunks.push_back(std::make_unique<re2::RE2::Set>(regex_options(false), re2::RE2::UNANCHORED));
      const std::string& source = rules.patterns[i].source;
      // Splits at the last slash, since the body may have its own: "/a/b/i" has it at 4, which
      // gives the body "a/b" and leaves the flag "i".
      const std::size_t last = source.rfind('/');
      const std::string body = source.substr(1, last - 1);
      const bool insensitive = source.find('i', last + 1) != std::string::npos;
      std::string error;
      // The options hold for a whole set, so a case-insensitive pattern carries its flag inline
      // and can share a chunk with case-sensitive ones.
      if (set->chunks.back()->Add(insensitive ? "(?i)" + body : body, &error) < 0)
        return std::unexpected("bad regex: " + error);
    }
    // An RE2 set must be compiled after its last Add and before its first Match.
    for (auto& chunk : set->chunks)
      if (!chunk->Compile())
        return std::unexpected("the patterns' combined set needs more than RE2's " +
                               std::to_string(bond_regex_max_mem) + "-byte memory budget");
  }
  // Assigned at the very end, so a failed compile leaves the previous set and index in place. With
  // no patterns the set is null.
  rules.pattern_set = std::move(set);
  rules.abbreviation_index = std::move(index);
  return {};
}

std::optional<fs::path> bond_cache_dir() {
  fs::path base;
  // An empty XDG_CACHE_HOME counts as unset and falls through to HOME.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg != '\0') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr) {
    base = fs::path(home) / ".cache";
  } else {
    return std::nullopt;
  }
  return base / "kavritulo" / "cldr";
}

}  // namespace nilvo::kavritulo
