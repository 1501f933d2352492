// Python's yaml module (python3-yaml) as a peer: documents both readers take,
// where YAML 1.1 and 1.2 agree, read to the same values.

#include "nilvo-base/tests/support/needs.hpp"
#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-json/tests/decode/yaml_documents.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nilvo {
namespace {

const std::vector<std::string> kDocuments = {
    "a: 1\nb: [x, y]\nc: {d: null, e: true}\n",
    "- 1\n- -2\n- 1.5\n- 0x1f\n- ~\n- false\n- 'text'\n",
    "key: 'it''s'\nother: \"tab\\there \\u00e9 \\\"q\\\" \\x41\"\n",
    "plain: a plain scalar\n  over two lines\n\n  and a second paragraph\n",
    "lit: |\n  one\n    two\n  three\n\nkeep: |+\n  kept\n\nstrip: |-\n  stripped\n\nlast: x\n",
    "fold: >\n  folded\n  text\n\n    more indented\n  back\n",
    "indented: |2\n    four spaces\n  two spaces\n",
    "base: &b {x: 1, y: [2, 3]}\ncopy: *b\nlist: [*b, *b]\n",
    "quoted: \"first\n  second\n\n  third\"\nsingle: 'a\n  b'\n",
    "? complex explicit key\n: value\n? other\n: [1, 2]\n",
    "outer:\n  inner:\n    deepest: [a, {b: c}]\n  sibling: 2\n",
    "seq:\n- a\n- - b\n  - c\n- d: e\n  f: g\n",
    "# a comment\nkey: value # trailing comment\n# another\n",
    "---\ndocument: with a start marker\n...\n",
    "tags: [!!str 123, !!int '7', !!float '2', !!null '', !!bool 'true']\n",
    "flow: [a, b, {c: d}, [e, f], 'g', \"h\"]\nmap: {one: 1, two: 2, 'three': 3}\n",
    "escapes: \"\\0\\a\\b\\v\\f\\r\\e\\N\\_\\L\\P\\/\\\\\"\n",
    "unicode: caf\xc3\xa9\nemoji: \"\\U0001F600\"\n",
    "empty:\nnothing: \nblank: ''\n",
    "multi: \"line one\\\n  \\ continued\"\n",
    "large: 123456789012345678\nnegative: -9223372036854775808\n",
    "- >-\n  trimmed\n\n- |\n  kept\n\n\n- end\n",
    "a: {b: [1, 2, {c: [3, 4]}]}\n",
    "long key with spaces: value with:colons and a#hash # a comment\n",
    "\xef\xbb\xbf" "bom: first\n",
};

std::optional<std::string> missing_python_yaml() {
  if (std::system("python3 -c 'import yaml' >/dev/null 2>&1") == 0) return std::nullopt;
  return std::string("Python's yaml module is missing: install the Debian package python3-yaml (scripts/deps.sh)");
}

TEST(YamlPeer, PythonsYamlReadsTheSameValues) {
  NILVO_NEED(missing_python_yaml());
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("yaml-peer-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (std::size_t i = 0; i < kDocuments.size(); ++i) {
    std::ofstream(dir / (std::to_string(i) + ".yaml"), std::ios::binary) << kDocuments[i];
  }
  const std::string command = "python3 -c 'import json, sys, yaml\n"
                              "for p in sys.argv[2:]:\n"
                              "    v = yaml.safe_load(open(p, encoding=\"utf-8\").read())\n"
                              "    open(p + \".json\", \"w\", encoding=\"utf-8\").write(json.dumps(v, ensure_ascii=False))\n"
                              "' x " +
                              [&] {
                                std::string paths;
                                for (std::size_t i = 0; i < kDocuments.size(); ++i)
                                  paths += (dir / (std::to_string(i) + ".yaml")).string() + " ";
                                return paths;
                              }();
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (std::size_t i = 0; i < kDocuments.size(); ++i) {
    SCOPED_TRACE(kDocuments[i]);
    const std::expected<Document, std::string> ours = read_yaml_document_reporting(kDocuments[i]);
    ASSERT_TRUE(ours.has_value()) << ours.error();
    const std::optional<Document> theirs = read_json_document(whole_file_text(dir / (std::to_string(i) + ".yaml.json")));
    ASSERT_TRUE(theirs.has_value());
    EXPECT_EQ(document_difference(*ours, *theirs), "");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nilvo
