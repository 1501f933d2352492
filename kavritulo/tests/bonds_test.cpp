/*
 * Checks rule reading by comparing whole error texts and entry lists, so a reworded message fails
 * here. Texts given to `parse` come from no file and cannot include others; the include and bound
 * tests write real files through `RuleDir` and load them by path. `EnvVar` points the cache lookup
 * at such a directory. The environment belongs to the whole process, so these tests must not run
 * on parallel threads of one process.
 */
#include "kavritulo/src/bonds/bonds.hpp"

#include <gtest/gtest.h>

#include <re2/re2.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace nilvo::kavritulo {
namespace {

namespace fs = std::filesystem;

// Rule files in a fresh directory, removed afterwards.
class RuleDir {
 public:
  RuleDir() {
    // `mkdtemp` overwrites the six X characters in place, so the template must be a writable
    // string, not a literal.
    std::string pattern = (fs::temp_directory_path() / "kvrt-XXXXXX").string();
    dir_ = fs::path(::mkdtemp(pattern.data()));
  }
  ~RuleDir() { fs::remove_all(dir_); }
  fs::path write(const std::string& name, const std::string& text) const {
    const fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // caller loads it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  const fs::path& path() const { return dir_; }

 private:
  fs::path dir_;
};

// Sets (or unsets, for none) an environment variable for one scope.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied at once, because the `setenv` below may invalidate the pointer `getenv` returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  // A variable that was absent is unset again, not left empty. Guards on one name may nest, since
  // locals are destroyed in reverse order.
  ~EnvVar() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// With no base directory, `#!include` fails at its line even if the named file exists.
std::expected<SentenceBondRules, ParseError> parse(std::string_view text) {
  std::vector<fs::path> stack;
  return parse_bond_rules(text, std::nullopt, stack);
}

// A text that unexpectedly parses gives "(parsed)", so the comparison fails readably; calling
// `error()` on an `expected` that holds a value is undefined.
std::string parse_failure(std::string_view text) {
  auto parsed = parse(text);
  return parsed ? std::string("(parsed)") : parsed.error().message();
}

std::vector<std::string> sources(const SentenceBondRules& rules) {
  std::vector<std::string> out;
  for (const BondPattern& p : rules.patterns) out.push_back(p.source);
  return out;
}

TEST(BondRules, TheBuiltInListsReadWithTheirPinnedCountsAndHeaders) {
  // A changed list needs its count changed here, and the 45 for `it` is used again in the sum of
  // `LinesReadByTheirKind`.
  const std::pair<std::string_view, std::size_t> counts[] = {{"de", 241}, {"en", 151}, {"es", 164}, {"fr", 82},
                                                             {"it", 45},  {"pt", 172}, {"ru", 18}};
  for (const auto& [code, count] : counts) {
    SCOPED_TRACE(std::string(code));
    const std::string_view text = builtin_bond_text(code);
    EXPECT_TRUE(text.starts_with("# " + std::string(code) + ".kvrt \u2014 sentence bonds: Unicode CLDR 48.2, " +
                                 std::string(code) + "\n#\n"));
    EXPECT_NE(text.find("\n# additions in your own .kvrt that `#!include`s this one.\n\n"), std::string_view::npos);
    EXPECT_TRUE(text.ends_with("\n"));
    auto rules = builtin_bond_rules(code, std::nullopt);
    ASSERT_TRUE(rules) << rules.error();
    EXPECT_EQ(rules->abbreviations.size(), count);
    EXPECT_TRUE(rules->patterns.empty());
    EXPECT_EQ(rules->pattern_set, nullptr);
    auto pinned = builtin_bond_rules(code, std::string("48.2"));
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->abbreviations, rules->abbreviations);
  }
  const auto de = builtin_bond_rules("de", std::nullopt);
  EXPECT_EQ(de->abbreviations[0], "Port.");
  EXPECT_NE(std::find(de->abbreviations.begin(), de->abbreviations.end(), "D. h."), de->abbreviations.end());
  const auto ru = builtin_bond_rules("ru", std::nullopt);
  EXPECT_NE(std::find(ru->abbreviations.begin(), ru->abbreviations.end(), "до н. э."), ru->abbreviations.end());
}

TEST(BondRules, LinesReadByTheirKind) {
  // After an abbreviation, two spaces before `#` start a comment, while one space or a tab does
  // not. After a regex the `#` may follow directly, the flag may repeat, and an empty body is
  // accepted. `#! cldr it` shows that a blank after `#!` is allowed, and the final line has no
  // newline.
  auto rules = parse(
      "# a comment\r\n"
      "\r\n"
      "  Mr.  \r\n"
      "Dr.  # doctor\n"
      "etc. # one space: all of it\n"
      "ca.\t# a tab: all of it\n"
      "Mr.\n"
      "/a\\/b/\n"
      "/x/i # flagged\n"
      "/y/ii#close\n"
      "//\n"
      "/a\\/b/\n"
      "#! cldr it\n"
      "last");
  ASSERT_TRUE(rules) << rules.error().message();
  const std::vector<std::string> head(rules->abbreviations.begin(), rules->abbreviations.begin() + 5);
  EXPECT_EQ(head, (std::vector<std::string>{"Mr.", "Dr.", "etc. # one space: all of it", "ca.\t# a tab: all of it",
                                            "Mr."}));
  // The second `Mr.` is among the first five, because repeats written in one text are kept: 51 in
  // all.
  EXPECT_EQ(rules->abbreviations.size(), 5 + 45 + 1);
  EXPECT_EQ(rules->abbreviations.back(), "last");
  EXPECT_EQ(sources(*rules), (std::vector<std::string>{"/a/b/", "/x/i", "/y/ii", "//", "/a/b/"}));
  EXPECT_TRUE(re2::RE2::FullMatch("a/b", *rules->patterns[0].regex));
  EXPECT_TRUE(re2::RE2::FullMatch("X", *rules->patterns[1].regex));
  EXPECT_FALSE(re2::RE2::FullMatch("Y", *rules->patterns[0].regex));
  ASSERT_NE(rules->pattern_set, nullptr);

  auto empty = parse("# only\n\n   \n# comments\n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->abbreviations.empty());
  EXPECT_TRUE(empty->patterns.empty());
  EXPECT_EQ(empty->pattern_set, nullptr);
  EXPECT_TRUE(parse("")->abbreviations.empty());
}

TEST(BondRules, BadLinesFailAtTheirLine) {
  // Tags match exactly: neither `EN` nor `en-GB` falls back to `en`. A tab does not end a
  // directive's name. A backslash keeps the next slash from closing a regex, but a character class
  // does not: `/[/]/` closes at its second slash, leaving the body `[` and the tail `]/`. The
  // message names the tail, so the tail must be checked before the body is compiled.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"#!cldr EN", "line 1: no CLDR list for \"EN\" (CLDR 48.2 has: de, en, es, fr, it, pt, ru)"},
      {"Mr.\n#!cldr en-GB", "line 2: no CLDR list for \"en-GB\" (CLDR 48.2 has: de, en, es, fr, it, pt, ru)"},
      {"#!cldr", "line 1: unknown directive #!cldr (have: #!cldr TAG [VERSION], #!include PATH)"},
      {"#!include", "line 1: unknown directive #!include (have: #!cldr TAG [VERSION], #!include PATH)"},
      {"#!cldr\ten", "line 1: unknown directive #!cldr\ten (have: #!cldr TAG [VERSION], #!include PATH)"},
      {"#!grab x", "line 1: unknown directive #!grab x (have: #!cldr TAG [VERSION], #!include PATH)"},
      {"#!cldr en 48.2 x", "line 1: #!cldr takes a language tag and an optional release: #!cldr en 48.2"},
      {"#!include x.kvrt", "line 1: #!include needs a file to resolve against; load the .kvrt from a path"},
      {"a\n/abc", "line 2: unclosed /regex/"},
      {"/abc\\", "line 1: unclosed /regex/"},
      {"/abc\\/", "line 1: unclosed /regex/"},
      {"/[/]/", "line 1: after the /regex/ only the flag `i` or a # comment may follow, not \"]/\""},
      {"/a/ i", "line 1: after the /regex/ only the flag `i` or a # comment may follow, not \"i\""},
      {"/a/I", "line 1: after the /regex/ only the flag `i` or a # comment may follow, not \"I\""},
      {"/a/x\"\\", "line 1: after the /regex/ only the flag `i` or a # comment may follow, not \"x\\\"\\\\\""},
      {"/(a/", "line 1: bad regex: missing ): (a"},
  };
  for (const auto& [text, message] : table) EXPECT_EQ(parse_failure(text), message) << text;
}

TEST(BondRules, CldrReleasesComeFromTheCache) {
  RuleDir dir;
  EnvVar xdg("XDG_CACHE_HOME", dir.path().string());
  const fs::path cache = dir.path() / "kavritulo" / "cldr";
  EXPECT_EQ(bond_cache_dir(), cache);
  // The same directive succeeds once the file is written below, so a miss must not be remembered
  // between calls.
  EXPECT_EQ(parse_failure("#!cldr en 47"),
            "line 1: CLDR 47 is not the release this kavritulo ships (48.2) and is not in the cache (" +
                (cache / "47" / "en.kvrt").string() + "); run `kvrt cldr get 47`");
  dir.write("kavritulo/cldr/47/en.kvrt", "Old.\nMr.\n");
  auto rules = parse("#!cldr en 47");
  ASSERT_TRUE(rules) << rules.error().message();
  EXPECT_EQ(rules->abbreviations, (std::vector<std::string>{"Old.", "Mr."}));
  // Another release never falls back to the built-in list, and its code is not checked.
  dir.write("kavritulo/cldr/48.2.0/EN.kvrt", "Big.\n");
  // Releases are compared as text, not as version numbers: 48.2.0 is not 48.2, so the cache is
  // used.
  EXPECT_EQ(parse("#!cldr EN 48.2.0")->abbreviations, std::vector<std::string>{"Big."});
  // A cached list is read without a base directory, so its include fails. The outer line number is
  // the directive's, the inner one the include's.
  dir.write("kavritulo/cldr/46/en.kvrt", "ok\n#!include other.kvrt\n");
  EXPECT_EQ(parse_failure("\n#!cldr en 46"), "line 2: " + (cache / "46" / "en.kvrt").string() +
                                                  ": line 2: #!include needs a file to resolve against; load the "
                                                  ".kvrt from a path");

  {
    // An empty XDG_CACHE_HOME counts as unset, so HOME decides.
    EnvVar empty_xdg("XDG_CACHE_HOME", std::string());
    EnvVar home("HOME", "/home/someone");
    EXPECT_EQ(bond_cache_dir(), fs::path("/home/someone/.cache/kavritulo/cldr"));
  }
  EnvVar no_xdg("XDG_CACHE_HOME", std::nullopt);
  EnvVar no_home("HOME", std::nullopt);
  EXPECT_EQ(bond_cache_dir(), std::nullopt);
  EXPECT_EQ(parse_failure("#!cldr en 47"), "line 1: no cache directory (set HOME or XDG_CACHE_HOME)");
  // The built-in release needs no cache.
  EXPECT_TRUE(parse("#!cldr en"));
}

TEST(BondRules, FilesIncludeFilesBesideThem) {
  RuleDir dir;
  dir.write("sub/common.kvrt", "Common.\n/c+/\n");
  // The path resolves against `sub`, where this file lies, not against the directory of the top
  // file.
  dir.write("sub/left.kvrt", "Left.\n#!include common.kvrt\n");
  dir.write("right.kvrt", "#!include sub/common.kvrt\nRight.\n");
  // `Top.` comes first, then `Left.` and `Common.` through the left file. The right file's second
  // include adds nothing before `Right.`. The closing `Common.` is the top file's own line and is
  // kept, making five entries.
  const fs::path top = dir.write("top.kvrt", "Top.\n#!include sub/left.kvrt\n#!include right.kvrt\nCommon.\n");
  auto rules = load_bond_rules(top);
  ASSERT_TRUE(rules) << bond_load_error_text(rules.error());
  // A diamond: the shared file's rules once, where they were first included.
  EXPECT_EQ(rules->abbreviations, (std::vector<std::string>{"Top.", "Left.", "Common.", "Right.", "Common."}));
  EXPECT_EQ(sources(*rules), std::vector<std::string>{"/c+/"});

  // An absolute path stands for itself; a trailing comment is part of the path.
  const fs::path absolute = dir.write("abs.kvrt", "#!include " + (dir.path() / "right.kvrt").string() + "\n");
  EXPECT_EQ(load_bond_rules(absolute)->abbreviations, (std::vector<std::string>{"Common.", "Right."}));
  dir.write("c.kvrt  # note", "Odd.\n");
  EXPECT_EQ(load_bond_rules(dir.write("commented.kvrt", "#!include c.kvrt  # note\n"))->abbreviations,
            std::vector<std::string>{"Odd."});
}

TEST(BondRules, IncludeFailuresNameTheDirective) {
  RuleDir dir;
  const fs::path self = dir.write("self.kvrt", "A.\n#!include self.kvrt\n");
  // Cycle messages name the canonical path, which differs from the written one when the temporary
  // directory is reached through a symbolic link.
  const std::string canonical_self = fs::canonical(self).string();
  auto cycle = load_bond_rules(self);
  ASSERT_FALSE(cycle);
  EXPECT_EQ(bond_load_error_text(cycle.error()), "line 2: #!include self.kvrt: include cycle through " + canonical_self);
  ASSERT_TRUE(std::holds_alternative<ParseError>(cycle.error()));

  dir.write("b.kvrt", "#!include a.kvrt\n");
  const fs::path a = dir.write("a.kvrt", "#!include b.kvrt\n");
  // The message gathers one line number and directive per level, as written in the files, and ends
  // in the canonical path.
  EXPECT_EQ(bond_load_error_text(load_bond_rules(a).error()),
            "line 1: #!include b.kvrt: line 1: #!include a.kvrt: include cycle through " + fs::canonical(a).string());

  dir.write("bad.kvrt", "fine\n/(/\n");
  EXPECT_EQ(bond_load_error_text(load_bond_rules(dir.write("t1.kvrt", "x\n#!include bad.kvrt")).error()),
            "line 2: #!include bad.kvrt: line 2: bad regex: missing ): (");
  EXPECT_EQ(bond_load_error_text(load_bond_rules(dir.write("t2.kvrt", "#!include none.kvrt")).error()),
            "line 1: #!include none.kvrt: No such file or directory");

  // A missing top file is the system's error, not a line error.
  auto missing = load_bond_rules(dir.path() / "missing.kvrt");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(std::holds_alternative<IoError>(missing.error()));
  // The literal is split because `\xdfe` would read as one hex escape. The lone byte 0xDF follows
  // `Stra`, bytes 0 to 3, so the offset is 4.
  dir.write("latin1.kvrt", "Stra\xdf" "e\n");
  EXPECT_EQ(bond_load_error_text(load_bond_rules(dir.path() / "latin1.kvrt").error()), "not valid UTF-8 at byte 4");
}

TEST(BondRules, BoundsFailWithTheLimitNamed) {
  RuleDir dir;
  // Includes nest at most 64 levels below the top file.
  for (int i = 0; i < 70; ++i)
    dir.write("n" + std::to_string(i) + ".kvrt", "L" + std::to_string(i) + "\n#!include n" + std::to_string(i + 1) + ".kvrt\n");
  dir.write("n70.kvrt", "end\n");
  // From n0, n64 is the 64th level and is still read, so the failure is at its second line, which
  // asks for n65. The enclosing levels prefix their own directives, so just the end is compared.
  const std::string deep = bond_load_error_text(load_bond_rules(dir.path() / "n0.kvrt").error());
  EXPECT_TRUE(deep.ends_with("line 2: #!include n65.kvrt: includes nested deeper than 64 levels")) << deep;
  EXPECT_TRUE(load_bond_rules(dir.path() / "n6.kvrt"));  // 64 levels below n6: allowed

  // Each level including the next twice would be 2^40 reads without the memo.
  for (int i = 0; i < 40; ++i)
    dir.write("d" + std::to_string(i) + ".kvrt", "#!include d" + std::to_string(i + 1) + ".kvrt\n#!include d" +
                                                     std::to_string(i + 1) + ".kvrt\nD" + std::to_string(i) + "\n");
  dir.write("d40.kvrt", "end\n");
  auto doubled = load_bond_rules(dir.path() / "d0.kvrt");
  ASSERT_TRUE(doubled);
  // Forty `D` entries and `end`. The includes stand before each file's own line, so the deepest
  // file's entry comes first.
  EXPECT_EQ(doubled->abbreviations.size(), 41u);
  EXPECT_EQ(doubled->abbreviations.front(), "end");

  std::string many;
  // `<=` writes one entry past the limit. The failure names that very line, so the count is
  // checked during reading.
  for (std::size_t i = 0; i <= max_bond_abbreviations; ++i) many += "a" + std::to_string(i) + "\n";
  EXPECT_EQ(parse_failure(many), "line 100001: more than 100000 abbreviations");
  std::string patterns;
  for (std::size_t i = 0; i <= max_bond_patterns; ++i) patterns += "/p" + std::to_string(i) + "/\n";
  EXPECT_EQ(parse_failure(patterns), "line 10001: more than 10000 patterns");

  dir.write("big.kvrt", std::string(max_bond_file_bytes + 1, 'a'));
  EXPECT_EQ(bond_load_error_text(load_bond_rules(dir.path() / "big.kvrt").error()),
            "larger than the 16777216 bytes (16 MiB) a rule file may hold");
  EXPECT_EQ(bond_load_error_text(load_bond_rules(dir.write("inc-big.kvrt", "#!include big.kvrt\n")).error()),
            "line 1: #!include big.kvrt: larger than the 16777216 bytes (16 MiB) a rule file may hold");
  EXPECT_EQ(bond_load_error_text(load_bond_rules(dir.path()).error()), "Is a directory");
  // A named pipe is refused unopened for reading, with its own reason, never waited on.
  ASSERT_EQ(::mkfifo((dir.path() / "f.kvrt").c_str(), 0600), 0);
  // Nothing opens this pipe for writing, so a blocking open would hang the test, not fail it.
  EXPECT_EQ(bond_load_error_text(load_bond_rules(dir.path() / "f.kvrt").error()), "not a regular file");

  // A pattern past RE2's memory budget fails at its line; patterns that fit
  // alone but not together fail at the text's last line.
  EXPECT_TRUE(parse_failure("ok\n/((((a{100}){100}){100}){100})/").starts_with("line 2: bad regex: "));
  std::string words;
  for (int i = 0; i < 5000; ++i) words += (i ? "|x" : "x") + std::to_string(i * 7919) + "y";
  std::string big_patterns;
  for (int k = 0; k < 4; ++k) big_patterns += "/(?:" + words + ")" + std::string(k, 'z') + "/\n";
  EXPECT_EQ(parse_failure(big_patterns + "# end\n"),
            "line 5: the patterns' combined set needs more than RE2's 10485760-byte memory budget");
}

TEST(BondRules, MergingAddsWhatIsMissingInOrder) {
  auto first = parse("Mr.\nDr.\nMr.\n/x/\n/y/i\n");
  auto second = parse("Dr.\nSt.\nSt.\nProf.\n/y/i\n/y/\n/z/\n");
  ASSERT_TRUE(first && second);
  SentenceBondRules merged = *first;
  ASSERT_TRUE(merge_bond_rules(merged, *second));
  // The receiver's own repeated `Mr.` stays, `Dr.` is not added again, and the added set's doubled
  // `St.` comes in once.
  EXPECT_EQ(merged.abbreviations, (std::vector<std::string>{"Mr.", "Dr.", "Mr.", "St.", "Prof."}));
  // Patterns are the same when their sources are, so `/y/` joins beside `/y/i`.
  EXPECT_EQ(sources(merged), (std::vector<std::string>{"/x/", "/y/i", "/y/", "/z/"}));
  ASSERT_NE(merged.pattern_set, nullptr);

  SentenceBondRules empty;
  ASSERT_TRUE(merge_bond_rules(empty, SentenceBondRules{}));
  EXPECT_EQ(empty.pattern_set, nullptr);

  // A merge past a bound leaves the receiving set as it was.
  std::string many;
  // `<` here: exactly the limit still parses. With the five entries of `merged` it would make
  // 100005, so the merge is what fails.
  for (std::size_t i = 0; i < max_bond_abbreviations; ++i) many += "b" + std::to_string(i) + "\n";
  auto full = parse(many);
  ASSERT_TRUE(full);
  EXPECT_EQ(merge_bond_rules(merged, *full).error(), "more than 100000 abbreviations");
  EXPECT_EQ(merged.abbreviations.size(), 5u);
}

}  // namespace
}  // namespace nilvo::kavritulo
