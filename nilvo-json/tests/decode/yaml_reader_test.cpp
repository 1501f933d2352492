#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-json/src/decode/yaml_reader.hpp"
#include "nilvo-json/tests/decode/yaml_documents.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

std::string failure_of(std::string_view text) {
  std::expected<Document, std::string> got = read_yaml_document_reporting(text);
  return got ? "read" : got.error();
}

std::vector<std::string> member_names(const Document& d) {
  std::vector<std::string> out;
  for (const DocumentMember& m : d.as_object()) out.push_back(m.name.str());
  return out;
}

// The reader names its own first fault; an alias earlier in the text no longer
// turns every later fault into a repetition.
TEST(YamlReaderFailures, TheReaderSaysWhy) {
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int level = 1; level <= 9; ++level) {
    bomb += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
    for (int i = 0; i < 10; ++i) bomb += (i ? ", *a" : "*a") + std::to_string(level - 1);
    bomb += "]\n";
  }
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "EOF while parsing a value"},
      {"# only a comment\n", "EOF while parsing a value"},
      {"a: 1\n---\nb: 2\n", "deserializing from YAML containing more than one document is not supported"},
      {"a: &x 1\nb: *x\n---\nc: 1\n", "deserializing from YAML containing more than one document is not supported"},
      {repeat("[", 128) + repeat("]", 128), "recursion limit exceeded"},
      {"a: &x " + repeat("[", 120) + repeat("]", 120) + "\nb: " + repeat("[", 10) + "*x" + repeat("]", 10) + "\n",
       "recursion limit exceeded"},
      {bomb, "repetition limit exceeded"},
      {"a: &x [1, *x]\n", "repetition limit exceeded"},
      {"a: *nowhere\n", "unknown anchor"},
      {"a: *x\nb: &x 1\n", "unknown anchor"},
      {"a: &x 1\nb: *x\nc: !!int abc\n", "value does not fit !!int at line 3 column 4"},
      {"!!bool 1", "value does not fit !!bool at line 1 column 1"},
      {"a: &x 1\nb: *x\nc: [1, 2\n", "did not find expected ',' or ']' at line 4 column 1"},
      {"a: &x 1\nb: *x\nc: \x01\n", "control characters are not allowed at line 3 column 4"},
      {"a: 1\nb: \xff\n", "invalid leading UTF-8 octet at line 2 column 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_of(c.text), c.error) << c.text.substr(0, 60);
  EXPECT_EQ(yaml_failure_text("a: *nowhere\n"), "unknown anchor");
  EXPECT_EQ(yaml_failure_text("a: 1\n"), "");
}

// Flow nesting far past the limit is refused at the first level too many; the
// text after it is never read (the old second scan took 45 s at 10^5 levels).
TEST(YamlReaderFailures, DeepFlowStopsAtTheLimit) {
  for (std::size_t n : {std::size_t{1000}, std::size_t{100'000}}) {
    EXPECT_EQ(failure_of(repeat("[", n) + repeat("]", n)), "recursion limit exceeded") << n;
    EXPECT_EQ(failure_of(repeat("{a: ", n) + "1" + repeat("}", n)), "recursion limit exceeded") << n;
  }
}

// A collection key is named by its serialization; the keys real documents have
// hold scalars, written in the form that reads back as the same values.
TEST(YamlCollectionKeys, SerializedOnce) {
  struct Case {
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"? [a, b]\n: v\n", {"- a\n- b"}},
      {"? {k: 1, j: [x]}\n: v\n", {"k: 1\nj:\n- x"}},
      {"? [1, '1', ~, 0x10, 1.50, true, 'true']\n: v\n", {"- 1\n- '1'\n- null\n- 16\n- 1.5\n- true\n- 'true'"}},
      {"? []\n: a\n? {}\n: b\n", {"[]", "{}"}},
      {"? [a, [b, c]]\n: v\n", {"- a\n- - b\n  - c"}},
      {"? &k [a]\n: 1\n? *k\n: 2\n", {"- a"}},
      {"? [\"two\\nlines\", \"trail  \"]\n: v\n", {"- 'two\n\n  lines'\n- 'trail  '"}},
      {"? [\"tab\\there\", \"bell\\a\", \"a \\nb\", \"-\", \"- x\", \"a: b\", \"a #b\", \"a#b\", \"\", \"caf\u00e9\"]\n: v\n",
       {"- \"tab\\there\"\n- \"bell\\a\"\n- \"a \\nb\"\n- '-'\n- '- x'\n- 'a: b'\n- 'a #b'\n- a#b\n- ''\n- caf\u00e9"}},
      {"? {\"two\\nlines\": 1}\n: v\n", {"? 'two\n\n  lines'\n: 1"}},
  };
  for (const Case& c : cases) {
    std::expected<Document, std::string> got = read_yaml_document_reporting(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << got.error();
    EXPECT_EQ(member_names(*got), c.names) << c.text;
  }
}

// A key holding a collection key quotes that key's text again, doubling it per
// level; the texts are paid from the document's budget, so such nests are
// refused once they pass it, after work linear in what was built.
TEST(YamlCollectionKeys, NestedKeysAreBounded) {
  std::expected<Document, std::string> two = read_yaml_document_reporting("{{{}: 1}: 2}");
  ASSERT_TRUE(two.has_value()) << two.error();
  EXPECT_EQ(member_names(*two), std::vector<std::string>{"'{}': 1"});

  std::expected<Document, std::string> eight = read_yaml_document_reporting(repeat("{", 8) + repeat("}", 8));
  ASSERT_TRUE(eight.has_value()) << eight.error();

  const std::string refused =
      "mapping key limit exceeded: the text of a collection key passes the document's size budget";
  EXPECT_EQ(failure_of(repeat("{", 60) + repeat("}", 60)), refused);
  // Many small nests, each under the budget alone, pass it together.
  std::string many = "[";
  for (int i = 0; i < 1000; ++i) many += repeat("{", 16) + repeat("}", 16) + ", ";
  EXPECT_EQ(failure_of(many + "1]"), refused);
}

// The YAML 1.2 constructs a reader must take, each in a small document with
// the tree it reads to (written as JSON).
TEST(YamlReaderConstructs, ValidDocumentsReadToTheirTrees) {
  struct Case {
    const char* what;
    std::string text;
    std::string json;
  } cases[] = {
      {"an empty key in a block mapping", ": empty key\na: 1\n", R"({"null": "empty key", "a": 1})"},
      {"an empty key and an empty value", ":\n", R"({"null": null})"},
      {"a reserved directive", "%FOO bar baz # ignored\n--- x\n", R"("x")"},
      {"a YAML 1.2 directive", "%YAML 1.2\n---\na: 1\n", R"({"a": 1})"},
      {"an anchor with a colon in its name", "&a: key: &a value\nfoo: *a:\n", R"({"key": "value", "foo": "key"})"},
      {"a flow mapping's colon on the next line", "{a\n: 1, \"b\"\n  : 2}\n", R"({"a": 1, "b": 2})"},
      {"a colon next to the value after a quoted key", "{\"a\":1, 'b':[2]}\n", R"({"a": 1, "b": [2]})"},
      {"a colon inside a flow plain scalar", "[a:b, http://x.y/z]\n", R"(["a:b", "http://x.y/z"])"},
      {"tabs as separation in flow", "[\ta,\tb\t]\n", R"(["a", "b"])"},
      {"a tab after a block indicator", "-\tx\n- y:\tz\n", R"(["x", {"y": "z"}])"},
      {"aliases in an explicit block mapping", "a: &v x\n? *v\n: y\n", R"({"a": "x", "x": "y"})"},
      {"an alias as an implicit key", "a: &k key\n*k : value\n", R"({"a": "key", "key": "value"})"},
      {"\"? \" opening a flow key", "{? a: 1, ? b}\n", R"({"a": 1, "b": null})"},
      {"a flow pair in a sequence", "[a: 1, ? b : 2, : 3]\n", R"([{"a": 1}, {"b": 2}, {"null": 3}])"},
      {"a plain scalar going on after a '%'", "---\nscalar\n%YAML 1.2\n", R"("scalar %YAML 1.2")"},
      {"a document after \"...\" with directives", "...\n%YAML 1.2\n---\nx\n", R"("x")"},
      {"compact nested sequences and mappings", "- - a\n  - b\n- c: d\n  e: f\n", R"([["a", "b"], {"c": "d", "e": "f"}])"},
      {"a sequence in a mapping, not indented", "a:\n- 1\n- 2\nb: 3\n", R"({"a": [1, 2], "b": 3})"},
      {"properties before a block collection", "--- !!map &m\na: 1\n", R"({"a": 1})"},
      {"a tagged empty node", "a: !!str\nb: &x\n", R"({"a": "", "b": null})"},
      {"a verbatim and a local tag", "- !<tag:yaml.org,2002:str> 1\n- !local 2\n", R"(["1", 2])"},
      {"a %TAG handle", "%TAG !e! tag:yaml.org,2002:\n---\n- !e!str 3\n", R"(["3"])"},
      {"literal chomping", "a: |-\n  x\n\nb: |+\n  y\n\nc: |\n  z\n\n\n", R"({"a": "x", "b": "y\n\n", "c": "z\n"})"},
      {"folding around a more indented line", ">\n a\n b\n\n  c\n d\n", R"("a b\n\n c\nd\n")"},
      {"an indentation indicator", "- |1\n  x\n", R"([" x\n"])"},
      {"a block scalar with only empty lines kept", "a: |+\n\n\nb: 1\n", R"({"a": "\n\n", "b": 1})"},
      // A last line of spaces counts as a line, its break implied at the
      // stream's end; text there keeps no break it does not have.
      {"a trailing line of spaces, broken", "foo: |\n  x\n   \n", R"({"foo": "x\n \n"})"},
      {"a trailing line of spaces at the stream's end", "foo: |\n  x\n   ", R"({"foo": "x\n \n"})"},
      {"a kept line of spaces at the stream's end", "foo: |+\n  x\n   ", R"({"foo": "x\n \n"})"},
      {"text at the stream's end", "foo: |\n  x", R"({"foo": "x"})"},
      {"double-quoted folding and escapes", "\"a\n  b\n\n  c \\\n  d\\x41\\u00e9\"\n", "\"a b\\nc dA\u00e9\""},
      {"single-quoted folding", "'a\n\n  b '' c'\n", R"("a\nb ' c")"},
      {"a multi-line plain scalar in flow", "[a\n b, c\n\n d]\n", R"(["a b", "c\nd"])"},
      {"a comment needs white space before it", "a: b#c\nd: 'e' # f\n", R"({"a": "b#c", "d": "e"})"},
      {"a byte-order mark", "\xEF\xBB\xBF" "a: 1\n", R"({"a": 1})"},
      {"UTF-16 with a byte-order mark", std::string("\xFF\xFE" "a\0:\0 \0\xE9\0\n\0", 12), R"({"a": "\u00e9"})"},
      {"UTF-16 big-endian without a mark", std::string("\0[\0\x31\0]", 6), R"([1])"},
      {"UTF-32 with a byte-order mark", std::string("\xFF\xFE\0\0x\0\0\0", 8), R"("x")"},
      {"a document end marker then comments", "a\n... # done\n# more\n", R"("a")"},
      {"line breaks as CR LF", "a: 1\r\nb:\r\n  - x\r\n", R"({"a": 1, "b": ["x"]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::expected<Document, std::string> got = read_yaml_document_reporting(c.text);
    ASSERT_TRUE(got.has_value()) << got.error();
    const std::optional<Document> want = read_json_document(c.json);
    ASSERT_TRUE(want.has_value()) << c.json;
    EXPECT_EQ(document_difference(*got, *want), "");
  }
}

// Texts the YAML 1.2 rules refuse, each refused with its place.
TEST(YamlReaderConstructs, InvalidDocumentsAreRefusedWithTheirPlace) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  } cases[] = {
      {"a block mapping on the line of ---", "--- a: b\n", "mapping values are not allowed in this context at line 1 column 6"},
      {"a tab as indentation", "a:\n\tb: 1\n", "tabs are not allowed as indentation at line 2 column 2"},
      {"a tab before a nested entry", "- \t- x\n", "tabs are not allowed as indentation at line 1 column 4"},
      {"a tab indenting a quoted line", "a: \"b\n\tc\"\n", "a quoted scalar's lines must be indented more than the block it is in at line 2 column 2"},
      {"flow content at the block's column", "a: [b,\nc]\n", "flow content must be indented more than the block it is in at line 2 column 1"},
      {"a multi-line implicit key", "a\nb: c\n", "mapping values are not allowed in this context at line 2 column 2"},
      {"an implicit key not followed by ':'", "a: 1\nb\n", "could not find expected ':' at line 2 column 1"},
      {"a comment without white space", "a: \"b\"#c\n", "a comment must be separated from what it follows by white space at line 1 column 7"},
      {"content after ...", "a\n... b\n", "no content may follow \"...\" on its line at line 2 column 5"},
      {"a directive without ... before it", "a: 1\n%YAML 1.2\n---\nb\n", "a directive must follow \"...\" after the document before it at line 2 column 1"},
      {"two YAML directives", "%YAML 1.2\n%YAML 1.2\n---\n", "found a second YAML directive at line 2 column 1"},
      {"an undefined tag handle", "!e!x a\n", "found undefined tag handle !e! at line 1 column 1"},
      {"an unknown escape", "\"a\\qb\"\n", "found an unknown escape in a double-quoted scalar at line 1 column 3"},
      {"a second anchor", "&a &b x\n", "found a second anchor on one node at line 1 column 4"},
      {"an empty flow entry", "[a, , b]\n", "found an empty entry in a flow sequence at line 1 column 5"},
      {"a block entry in flow", "[- a]\n", "block sequence entries are not allowed in flow collections at line 1 column 2"},
      {"a white line longer than the block text", "a: |\n    \n  x\n", "a white line before a block scalar's text is indented more than the text at line 1 column 4"},
      {"an unclosed quote", "a: 'b\n", "the quoted scalar is not closed at line 1 column 4"},
      {"a document marker in a quote", "---\n'a\n---\n'\n", "a document marker stands inside a quoted scalar at line 3 column 1"},
      {"a closing bracket without an opening one", "[a]]\n", "found ']' that closes no collection at line 1 column 4"},
      {"bad UTF-16", std::string("\xFF\xFE\x00\xD8" "a\x00", 6), "invalid UTF-16 surrogate pair at line 1 column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failure_of(c.text), c.error);
  }
}

std::size_t scanned_before_depth(std::string_view text, std::size_t depth) {
  YamlEventReader reader(text);
  YamlEvent e;
  std::size_t open = 0;
  while (reader.next(e)) {
    if (e.kind == YamlEventKind::SequenceStart || e.kind == YamlEventKind::MappingStart) {
      if (++open == depth) return reader.scanned();
    }
  }
  return text.size() + 1;
}

// Hostile nesting stops at the depth bound with the reader's message, and the
// reader has then looked at no more than the implicit-key lookahead past it:
// the text beyond is never read.
TEST(YamlReaderFailures, HostileNestingIsReadOnlyUpToTheBound) {
  const std::string flows = repeat("[", 100'000);
  const std::string keys = repeat("? ", 100'000);
  const std::string dashes = repeat("- ", 100'000);
  for (const std::string* text : {&flows, &keys, &dashes}) {
    EXPECT_EQ(failure_of(*text), "recursion limit exceeded") << text->substr(0, 4);
    EXPECT_LE(scanned_before_depth(*text, kMaxDocumentDepth + 1), std::size_t{2 * 128 + 1024 + 64})
        << text->substr(0, 4);
  }
}

}  // namespace
}  // namespace nilvo
