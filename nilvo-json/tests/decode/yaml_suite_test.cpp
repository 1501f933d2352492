// The public YAML conformance cases (tests/data/yaml-suite, MIT licensed): each
// case's events as its event file lists them, its value as its JSON file holds
// it, its refusal when it is marked as an error.

#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-json/src/decode/yaml_reader.hpp"
#include "nilvo-json/tests/decode/yaml_documents.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace nilvo {
namespace {

const std::filesystem::path kSuite = std::filesystem::path(NILVO_SOURCE_DIR) / "nilvo-json/tests/data/yaml-suite";

// The events of a text in the event files' notation, or the reader's error.
std::string event_lines(std::string_view text, bool& ok) {
  YamlEventReader reader(text);
  YamlEvent e;
  std::string out;
  while (reader.next(e)) {
    out += yaml_event_line(e) + "\n";
    if (e.kind == YamlEventKind::StreamEnd) {
      ok = true;
      return out;
    }
  }
  ok = false;
  return reader.error();
}

TEST(YamlSuite, EveryCaseReadsAsTheSuiteSays) {
  const std::string cases_text = whole_file_text(kSuite / "CASES");
  std::istringstream cases(cases_text);
  std::vector<std::string> names;
  for (std::string name; std::getline(cases, name);) {
    if (!name.empty()) names.push_back(name);
  }
  ASSERT_EQ(names.size(), 201u);
  const std::regex placed(" at line [0-9]+ column [0-9]+$");
  std::size_t passed = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::filesystem::path dir = kSuite / name;
    const std::string yaml = whole_file_text(dir / "in.yaml");
    const std::string expected_events = whole_file_text(dir / "test.event");
    bool ok = false;
    const std::string events = event_lines(yaml, ok);
    const std::expected<Document, std::string> value = read_yaml_document_reporting(yaml);
    if (std::filesystem::exists(dir / "error")) {
      EXPECT_FALSE(ok) << "an invalid stream was read";
      EXPECT_TRUE(std::regex_search(events, placed)) << events;
      EXPECT_FALSE(value.has_value());
      passed += !ok && std::regex_search(events, placed) && !value;
      continue;
    }
    EXPECT_TRUE(ok) << events;
    EXPECT_EQ(events, expected_events);
    std::size_t documents = 0;
    for (std::size_t at = expected_events.find("+DOC"); at != std::string::npos;
         at = expected_events.find("+DOC", at + 1))
      ++documents;
    bool right = ok && events == expected_events;
    if (documents != 1) {
      const char* refusal = documents == 0 ? "EOF while parsing a value"
                                           : "deserializing from YAML containing more than one document is not supported";
      ASSERT_FALSE(value.has_value());
      EXPECT_EQ(value.error(), refusal);
      right = right && value.error() == refusal;
    } else {
      ASSERT_TRUE(value.has_value()) << value.error();
      if (std::filesystem::exists(dir / "in.json")) {
        const std::optional<Document> json = read_json_document(whole_file_text(dir / "in.json"));
        ASSERT_TRUE(json.has_value());
        const std::string difference = document_difference(*value, *json);
        EXPECT_EQ(difference, "");
        right = right && difference.empty();
      }
    }
    passed += right;
  }
  EXPECT_EQ(passed, names.size());
}

}  // namespace
}  // namespace nilvo
