#include "nilvo-json/src/decode/structured.hpp"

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

}  // namespace
}  // namespace nilvo
