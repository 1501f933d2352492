// The text and JSON tailoring readers: directives, buckets and their errors,
// the JSON keys in their fixed order with every message, the bounds on texts
// a caller passes, and every embedded tailoring.

#include "farnesk/src/registry/embedded.hpp"
#include "farnesk/src/registry/registry.hpp"
#include "farnesk/src/tailoring/tailoring.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo::farnesk {
namespace {

// Folds the outcome into one string, so a single comparison covers the fault's kind, its line and
// its entry or message. Success gives "ok" and drops what was read.
std::string text_fault(std::string_view text) {
  std::expected<TextTailoring, TailoringError> t = parse_text_tailoring(text);
  return t ? "ok" : t.error().debug_text();
}

// Runs the reader alone, without the weighted build. Faults that need the alphabet as a whole,
// such as a digraph with no matching entry, pass here: ReadsEveryKey reads d + z with no dz in its
// alphabet.
std::string json_fault(std::string_view text) {
  std::expected<JsonTailoring, TailoringError> t = parse_json_tailoring(text);
  return t ? "ok" : t.error().debug_text();
}

using Buckets = std::vector<std::vector<char32_t>>;

TEST(TextTailoring, DirectivesAndBuckets) {
  // One directive stands after bucket lines, so directives are not bound to the top of the text.
  // cldr and gen must be accepted too, though no value of theirs is checked below.
  const char* text =
      "#! locale sr\n"
      "#!   aliases  bs-Cyrl \t sr-Cyrl  \n"
      "#! tier perfect\n"
      "#! reorder Cyrl others\n"
      "#! cldr 48.2\n"
      "#! gen anything at all\n"
      "# a comment\n"
      "#\n"
      "\n"
      "  Aa  \r\n"
      "B\tb\n"
      "\xC3\x81 \xC3\xA1\n"  // Á á
      "#! tier deliberate\n"  // a later directive replaces the earlier value
      "C";                    // the last line has no line end
  std::expected<TextTailoring, TailoringError> t = parse_text_tailoring(text);
  // ASSERT leaves the test on failure, which keeps the dereferences below from running on an
  // error. The streamed t.error() is evaluated only when the check fails, so it is not called on a
  // result that holds a value.
  ASSERT_TRUE(t.has_value()) << t.error().debug_text();
  EXPECT_EQ(t->locale, "sr");
  // A run of blanks and tabs separates like a single blank and leaves no empty alias at either
  // end.
  EXPECT_EQ(t->aliases, (std::vector<std::string>{"bs-Cyrl", "sr-Cyrl"}));
  EXPECT_EQ(t->tier, Tier::Deliberate);
  EXPECT_EQ(t->reorder, (std::vector<std::string>{"Cyrl", "others"}));
  // Buckets keep the order of their lines. Directives, comments, the lone # and the empty line
  // give none, and blanks inside a line only separate, so "B\tb" becomes the two code points B and
  // b.
  EXPECT_EQ(t->buckets, (Buckets{{'A', 'a'}, {'B', 'b'}, {0xC1, 0xE1}, {'C'}}));

  // Directives alone are a valid text: having no bucket is no fault for the reader.
  std::expected<TextTailoring, TailoringError> bare = parse_text_tailoring("#! locale x\n#!tier perfect\n");
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(bare->buckets.empty());
  EXPECT_EQ(bare->tier, Tier::Perfect) << "no blank after #! reads the same";
  // The reader leaves the tier unset instead of filling in a default, so a caller can tell a
  // missing directive from a written "tier perfect".
  EXPECT_FALSE(parse_text_tailoring("Aa\n")->tier.has_value()) << "the caller counts no tier as Perfect";
  // CR LF and LF must give equal buckets; a CR left on the line would turn up as a further entry.
  EXPECT_EQ(parse_text_tailoring("Aa\r\nBb\r\n")->buckets, parse_text_tailoring("Aa\nBb\n")->buckets);
  // Unicode white space separates and trims, not only ASCII.
  EXPECT_EQ(parse_text_tailoring("\xE3\x80\x80" "A\xE2\x80\x83" "a\xC2\xA0")->buckets, (Buckets{{'A', 'a'}}));
}

// Each expected fault is compared whole, so a change to the wording or the field order of
// debug_text breaks these cases even when the reader still refuses the text.
TEST(TextTailoring, Errors) {
  struct Case {
    std::string text;
    std::string_view fault;
  };
  const Case cases[] = {
      {"Aa\na\n", "Duplicate { line: 2, entry: 'a', first: 1 }"},
      {"# x\n\nAa\nBb\nbc\n", "Duplicate { line: 5, entry: 'b', first: 4 }"},
      {"AaA\n", "Duplicate { line: 1, entry: 'A', first: 1 }"},
      {"#! tier exact\n", R"(UnknownDirective { line: 1, name: "tier exact" })"},
      {"#! tier Perfect\n", R"(UnknownDirective { line: 1, name: "tier Perfect" })"},
      {"#! tier\n", R"(UnknownDirective { line: 1, name: "tier " })"},
      {"Aa\n\n#! version 3\n", R"(UnknownDirective { line: 3, name: "version" })"},
      {"#!\n", R"(UnknownDirective { line: 1, name: "" })"},
      {"#!Locale sr\n", R"(UnknownDirective { line: 1, name: "Locale" })"},
      {"\xFF\n", R"(Malformed("tailoring is not UTF-8"))"},
      {std::string(kMaxTailoringBytes + 1, '#'), R"(Malformed("tailoring over 1 MiB"))"},
  };
  // The label is cut to 40 bytes because one of the texts is longer than 1 MiB.
  for (const Case& c : cases) EXPECT_EQ(text_fault(c.text), c.fault) << c.text.substr(0, 40);

  // Bounds for texts a caller passes: a bucket line of 4,097 code points, 65,537 buckets.
  std::string long_line;
  // The code points run from U+4E00 to U+5E00, 4,097 of them, all different, so no Duplicate fault
  // can come first. At 3 bytes each the line is 12,291 bytes, far below the size limit.
  for (char32_t c = 0x4E00; c < 0x4E00 + kMaxBucketCodePoints + 1; ++c) append_utf8(long_line, c);
  EXPECT_EQ(text_fault(long_line), R"(Malformed("bucket line over 4096 code points"))");
  std::string many;
  // One new code point on each line, from U+10000 to U+20000, makes 65,537 buckets without a
  // duplicate. Starting there also avoids the surrogates, which have no UTF-8 form.
  for (char32_t c = 0x10000; c < 0x10000 + kMaxBuckets + 1; ++c) {
    append_utf8(many, c);
    many += '\n';
  }
  // 65,537 lines of 4 bytes and a line end make 327,685 bytes. Were the text over the size limit,
  // the size fault would hide the bucket count that is tested here.
  ASSERT_LE(many.size(), kMaxTailoringBytes);
  EXPECT_EQ(text_fault(many), R"(Malformed("more than 65536 buckets"))");
}

TEST(JsonTailoring, ReadsEveryKey) {
  // The keys are deliberately out of the reader's order, and "provenance" is a key it passes over.
  // Extra elements are passed over as well: the "more" after a digraph's patterns and the 7 after
  // a derived mark.
  const char* text = R"({
    "provenance": {"ignored": true}, "caseFirst": "upper",
    "locale": "cs", "aliases": ["cz"], "tier": "approximate",
    "alphabet": ["a", ["o", "ö"], "b", "ch"],
    "digraphs": [["c", "h"], ["d", "z", "ll|lU|Ul|UU"], ["n", "j", "UU", "more"]],
    "precomposed": {"dž": ["Ǆ", "ǅ", "ǆ"], "lj": []},
    "equivalents": {"ș": ["ş"]},
    "derived": {"Ṥ": ["ś", "̇"], "x": ["any member text", "̇", 7]},
    "decompositions": {"Ç": ["C", "̧"], "č": ["c", "̌"]},
    "reorder": ["Latn", "others"]
  })";
  std::expected<JsonTailoring, TailoringError> t = parse_json_tailoring(text);
  ASSERT_TRUE(t.has_value()) << t.error().debug_text();
  EXPECT_EQ(t->locale, "cs");
  EXPECT_EQ(t->aliases, std::vector<std::string>{"cz"});
  EXPECT_EQ(t->tier, Tier::Approximate);
  EXPECT_EQ(t->alphabet, (std::vector<TieGroup>{{"a"}, {"o", "ö"}, {"b"}, {"ch"}}));
  // The third number is the set of case patterns: ll 1, lU 2, Ul 4, UU 8. A pair without patterns
  // gets 13 = 1 + 4 + 8, all but lU; naming all four gives 15.
  EXPECT_EQ(t->digraphs, (std::vector<DigraphRule>{{'c', 'h', 13}, {'d', 'z', 15}, {'n', 'j', 8}}));
  // A key with an empty list stays as an entry without targets.
  EXPECT_EQ(t->precomposed, (std::vector<TargetEntry>{{"dž", {0x1C4, 0x1C5, 0x1C6}}, {"lj", {}}}));
  EXPECT_EQ(t->equivalents, (std::vector<TargetEntry>{{"ș", {0x15F}}}));
  // Entries keep the order of the text, not of their code points, since U+1E64 comes before x. The
  // member is taken as any string here; whether it is a letter of the alphabet is checked only in
  // the weighted build.
  EXPECT_EQ(t->derived, (std::vector<DerivedEntry>{{"ś", 0x1E64, 0x307}, {"any member text", 'x', 0x307}}));
  EXPECT_EQ(t->decompositions, (std::vector<DecompositionEntry>{{0xC7, 'C', 0x327}, {0x10D, 'c', 0x30C}}));
  EXPECT_EQ(t->reorder, (std::vector<std::string>{"Latn", "others"}));

  // Locale, tier and alphabet are the required keys, and the alphabet may be empty. Optional keys
  // that are absent read as empty lists, not as faults.
  std::expected<JsonTailoring, TailoringError> least = parse_json_tailoring(R"({"locale":"x","tier":"perfect","alphabet":[]})");
  ASSERT_TRUE(least.has_value());
  EXPECT_TRUE(least->aliases.empty() && least->digraphs.empty() && least->derived.empty() && least->reorder.empty());
}

TEST(JsonTailoring, EveryMessage) {
  // Each case adds one fault to a valid head, unless it replaces the head.
  const std::string head = R"("locale":"x","tier":"perfect","alphabet":["a"])";
  struct Case {
    std::string body;
    std::string_view message;
  };
  // The order of checks is part of what is tested. A text with two faults must report the earlier
  // check: bad aliases win over a bad tier, and bad case patterns over a digraph element of two
  // code points. With the valid pattern "ll" the element fault shows.
  const Case cases[] = {
      {"[]", "not an object"},
      {"{}", "missing locale"},
      {R"({"locale":7})", "locale is not a string"},
      {R"({"locale":"x","aliases":"a","tier":"bad"})", "aliases is not an array"},  // aliases before tier
      {R"({"locale":"x","aliases":[1]})", "alias is not a string"},
      {R"({"locale":"x"})", "missing or invalid tier"},
      {R"({"locale":"x","tier":"Perfect"})", "missing or invalid tier"},
      {R"({"locale":"x","tier":3})", "missing or invalid tier"},
      {R"({"locale":"x","tier":"perfect"})", "missing alphabet"},
      {R"({"locale":"x","tier":"perfect","alphabet":{}})", "missing alphabet"},
      {R"({"locale":"x","tier":"perfect","alphabet":[7]})", "alphabet entry is neither string nor array"},
      {R"({"locale":"x","tier":"perfect","alphabet":[[1]]})", "tie-group member is not a string"},
      {R"({"locale":"x","tier":"perfect","alphabet":["a",[]]})", "empty tie group"},
      {"{" + head + R"(,"digraphs":null})", "digraphs not an array"},
      {"{" + head + R"(,"digraphs":["c"]})", "digraph not a pair"},
      {"{" + head + R"(,"digraphs":[["c","h","LL"]]})", "digraph case patterns"},
      {"{" + head + R"(,"digraphs":[["c","h",5]]})", "digraph case patterns"},
      {"{" + head + R"(,"digraphs":[["ch","h","ll"]]})", "digraph element is not one codepoint"},
      {"{" + head + R"(,"digraphs":[["cx","h","LL"]]})", "digraph case patterns"},  // patterns first
      {"{" + head + R"(,"digraphs":[["c"]]})", "digraph element"},
      {"{" + head + R"(,"digraphs":[[1,"h"]]})", "digraph element"},
      {"{" + head + R"(,"digraphs":[["ch","h"]]})", "digraph element is not one codepoint"},
      {"{" + head + R"(,"digraphs":[["c",""]]})", "digraph element is not one codepoint"},
      {"{" + head + R"(,"precomposed":[]})", "precomposed"},
      {"{" + head + R"(,"precomposed":{"a":"b"}})", "precomposed list"},
      {"{" + head + R"(,"precomposed":{"a":[1]}})", "precomposed entry"},
      {"{" + head + R"(,"precomposed":{"a":["bc"]}})", "precomposed entry is not one codepoint"},
      {"{" + head + R"(,"equivalents":1})", "equivalents"},
      {"{" + head + R"(,"equivalents":{"a":{}}})", "equivalents list"},
      {"{" + head + R"(,"equivalents":{"a":[null]}})", "equivalent entry"},
      {"{" + head + R"(,"equivalents":{"a":[""]}})", "equivalent entry is not one codepoint"},
      {"{" + head + R"(,"derived":[]})", "derived"},
      {"{" + head + R"(,"derived":{"ab":["a","̇"]}})", "derived key is not one codepoint"},
      {"{" + head + R"(,"derived":{"x":"a"}})", "derived value"},
      {"{" + head + R"(,"derived":{"x":[]}})", "derived member"},
      {"{" + head + R"(,"derived":{"x":[1,"̇"]}})", "derived member"},
      {"{" + head + R"(,"derived":{"x":["a"]}})", "derived mark"},
      {"{" + head + R"(,"derived":{"x":["a","̇̇"]}})", "derived mark"},
      {"{" + head + R"(,"decompositions":[]})", "decompositions"},
      {"{" + head + R"(,"decompositions":{"Ç":"C"}})", "decomposition value"},
      {"{" + head + R"(,"decompositions":{"Ç":["C"]}})", "decomposition element"},
      {"{" + head + R"(,"decompositions":{"Ç":[1,"̧"]}})", "decomposition element"},
      {"{" + head + R"(,"decompositions":{"Çx":["C","̧"]}})", "decomposition element"},
      {"{" + head + R"(,"reorder":"Latn"})", "reorder not an array"},
      {"{" + head + R"(,"reorder":["Latn",2]})", "reorder group is not a string"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(json_fault(c.body), "Malformed(\"" + std::string(c.message) + "\")") << c.body;

  // A syntax fault carries the reader's description with its place.
  const std::string syntax = json_fault(R"({"locale": })");
  // Offsets count from 0: in {"locale": } the closing brace, found where a value should stand, is
  // byte 11. Only the place is matched, so the JSON reader may word the rest as it likes.
  EXPECT_TRUE(syntax.starts_with("Malformed(\"") && syntax.find("at offset 11") != std::string::npos) << syntax;
  EXPECT_EQ(json_fault(std::string(kMaxTailoringBytes + 1, ' ')), R"(Malformed("tailoring over 1 MiB"))");
  // The brackets balance, so depth is the only thing wrong with the syntax.
  std::string deep = std::string(200, '[') + std::string(200, ']');
  EXPECT_TRUE(json_fault(deep).find("recursion limit exceeded") != std::string::npos);
  std::string many = R"({"locale":"x","tier":"perfect","alphabet":[)";
  // The loop includes its bound and so writes 65,537 entries; each plain string counts as a tie
  // group of its own. They are all "a", which shows that the count is refused before any repeat
  // would be.
  for (std::size_t i = 0; i <= kMaxBuckets; ++i) many += i ? ",\"a\"" : "\"a\"";
  many += "]}";
  ASSERT_LE(many.size(), kMaxTailoringBytes);
  EXPECT_EQ(json_fault(many), R"(Malformed("more than 65536 tie groups"))");
}

TEST(CasePatterns, Parse) {
  // Bits are joined with OR, not added: "ll|ll" stays 1, and "UU|ll" is 8 + 1 = 9 in either order.
  // An empty part is refused wherever it stands, and -1 stands for no result.
  const std::pair<std::string_view, int> cases[] = {
      {"ll", 1}, {"lU", 2}, {"Ul", 4}, {"UU", 8}, {"ll|lU|Ul|UU", 15}, {"UU|ll", 9}, {"ll|ll", 1},
      {"", -1},  {"ll|", -1}, {"|ll", -1}, {"ll||UU", -1}, {"LL", -1}, {"lu", -1}, {"lll", -1}, {"ll UU", -1},
  };
  for (auto [text, bits] : cases) {
    const std::optional<std::uint8_t> got = parse_case_patterns(text);
    // The cast to int makes a failure print a number, since a std::uint8_t would be streamed as a
    // character.
    EXPECT_EQ(got ? int{*got} : -1, bits) << text;
  }
}

// Data integrity: every embedded tailoring reads, says its tier and names its
// own locale; the tiers fall 48 Perfect, 1 Deliberate, 51 Approximate.
TEST(EmbeddedTailorings, EveryFileReads) {
  std::size_t files = 0, text = 0, json = 0, perfect = 0, deliberate = 0, approximate = 0;
  for (const EmbeddedFile& file : embedded_files()) {
    // The embedded files include others than tailorings; those give no value here and are not
    // counted.
    const std::optional<EmbeddedTailoring> tailoring = embedded_tailoring(file.name);
    if (!tailoring) continue;
    ++files;
    // The name up to its last dot must equal the locale written inside the file: cs.json has to
    // say "cs".
    const std::string locale(file.name.substr(0, file.name.rfind('.')));
    std::optional<Tier> tier;
    if (tailoring->format == TailoringFormat::Text) {
      ++text;
      std::expected<TextTailoring, TailoringError> t = parse_text_tailoring(tailoring->text);
      ASSERT_TRUE(t.has_value()) << file.name << ": " << t.error().debug_text();
      EXPECT_EQ(t->locale, locale);
      EXPECT_FALSE(t->buckets.empty()) << file.name;
      tier = t->tier;
    } else {
      ++json;
      std::expected<JsonTailoring, TailoringError> t = parse_json_tailoring(tailoring->text);
      ASSERT_TRUE(t.has_value()) << file.name << ": " << t.error().debug_text();
      EXPECT_EQ(t->locale, locale);
      tier = t->tier;
    }
    // The text reader accepts a file without a tier, but an embedded one must state it. ASSERT
    // also guards the dereferences below.
    ASSERT_TRUE(tier.has_value()) << file.name;
    perfect += *tier == Tier::Perfect;
    deliberate += *tier == Tier::Deliberate;
    approximate += *tier == Tier::Approximate;
    EXPECT_NE(*tier, Tier::Unsupported) << file.name;
  }
  // Formats and tiers each add up to the total: 30 + 70 and 48 + 1 + 51 are both 100. Adding a
  // file or changing its tier means changing these numbers with it.
  EXPECT_EQ(files, 100u);
  EXPECT_EQ(text, 30u);
  EXPECT_EQ(json, 70u);
  EXPECT_EQ(perfect, 48u);
  EXPECT_EQ(deliberate, 1u);
  EXPECT_EQ(approximate, 51u);
  const std::expected<TextTailoring, TailoringError> ru = parse_text_tailoring(embedded_tailoring("ru.txt")->text);
  EXPECT_EQ(ru->tier, Tier::Deliberate);
  EXPECT_EQ(ru->reorder, std::vector<std::string>{"Cyrl"});
  const std::expected<JsonTailoring, TailoringError> cs = parse_json_tailoring(embedded_tailoring("cs.json")->text);
  ASSERT_FALSE(cs->digraphs.empty());
  // 15 and not the default 13, so cs.json must name its case patterns, lU among them.
  EXPECT_EQ(cs->digraphs.front(), (DigraphRule{'c', 'h', 15}));
}

}  // namespace
}  // namespace nilvo::farnesk
