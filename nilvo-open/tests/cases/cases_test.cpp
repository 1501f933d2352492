// Runs the end-to-end cases of nilvo-python/tests/cases/ without Python: every
// case with a query (an "attr" case reads a module attribute, which only the
// Python run can), twice, with the fast paths off and on. Both answers must be
// the expected one, lines or "<ExceptionClass>: <message>" compared exactly as
// test_cases.py compares them, so a shortcut that changes an answer fails a
// case by name.

#include "nilvo-base/src/error/exception_class.hpp"
#include "nilvo-base/src/value/text.hpp"
#include "nilvo-csv/src/reader/delimiter.hpp"
#include "nilvo-csv/src/table/csv_adapter.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-engine/src/exec/run/module_call_settings.hpp"
#include "nilvo-html/src/tree/html_adapter.hpp"
#include "nilvo-json/src/tree/document_tree.hpp"
#include "nilvo-json/src/tree/json_adapter.hpp"
#include "nilvo-open/tests/cases/case_file.hpp"
#include "nilvo-xml/src/tree/xml_tree.hpp"

#include <gtest/gtest.h>

#include <array>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo::testing {
namespace {

// ---------------------------------------------------------------- the text as a source
//
// What the module's run() does before the query, replicated here until the
// opener offers it: the reader of each format word with its message prefix,
// and the locator of each tree.

struct TextSource {
  std::shared_ptr<const Adapter> adapter;
  std::function<std::string(NodeId)> locate;
};

constexpr std::array<std::string_view, 13> kPendingFormats = {
    "markdown",  "text",        "corpus",          "conllu",          "corpus-conllu",
    "text-html", "corpus-html", "text-markdown",   "corpus-markdown", "code-c",
    "code-rust", "code-python", "code-javascript",
};

std::expected<TextSource, std::string> json_source(std::expected<JsonAdapter, std::string> tree) {
  if (!tree) return std::unexpected(std::move(tree.error()));
  auto adapter = std::make_shared<const JsonAdapter>(std::move(*tree));
  return TextSource{adapter, [adapter](NodeId node) { return json_node_path(adapter->tree(), node); }};
}

std::expected<TextSource, std::string> json_source(std::expected<JsonAdapter, JsonError> tree,
                                                   std::string_view prefix) {
  if (!tree) return std::unexpected(std::string(prefix) + tree.error().text());
  return json_source(std::expected<JsonAdapter, std::string>(std::move(*tree)));
}

std::expected<TextSource, std::string> value_source(std::expected<JsonAdapter, std::string> tree,
                                                    std::string_view prefix) {
  if (!tree) return std::unexpected(std::string(prefix) + tree.error());
  return json_source(std::move(tree));
}

std::expected<TextSource, std::string> delimited_source(std::string_view text, std::uint8_t delimiter) {
  auto table = parse_csv_document(text, delimiter);
  if (!table) return std::unexpected("parsing CSV: " + table.error().message());
  std::shared_ptr<const CsvAdapter> adapter = std::move(*table);
  return TextSource{adapter, [adapter](NodeId node) {
                      std::string path = csv_node_path(*adapter, node);
                      return path.empty() ? std::string("/") : path;
                    }};
}

std::expected<TextSource, std::string> text_source(std::string_view text, std::string_view format) {
  if (format == "json") return json_source(parse_json_document(text), "parsing JSON: ");
  if (format == "json2") return json_source(parse_json_node_text(text, true), "parsing JSON: ");
  if (format == "jsonl" || format == "ndjson") return json_source(parse_json_lines(text, false), "parsing JSONL: ");
  if (format == "yaml") return value_source(parse_yaml_document(text, false), "parsing YAML: ");
  if (format == "toml") return value_source(parse_toml_document(text, false), "parsing TOML: ");
  if (format == "csv") return delimited_source(text, ',');
  if (format == "tsv") return delimited_source(text, '\t');
  if (format == "xml") {
    auto tree = parse_xml_shared_document(text);
    if (!tree) return std::unexpected("parsing XML: " + tree.error().message());
    std::shared_ptr<const XmlAdapter> adapter = std::move(*tree);
    return TextSource{adapter, [adapter](NodeId node) { return xml_node_path(adapter->tree(), node); }};
  }
  if (format == "html") {
    auto tree = parse_html_document(text);
    if (!tree) return std::unexpected(tree.error().text());
    std::shared_ptr<const HtmlAdapter> adapter = std::move(*tree);
    return TextSource{adapter, [adapter](NodeId node) { return html_node_path(*adapter, node); }};
  }
  for (std::string_view pending : kPendingFormats) {
    if (format == pending) return std::unexpected("not yet supported: format '" + std::string(format) + "'");
  }
  return std::unexpected("unknown format: " + std::string(format));
}

// ---------------------------------------------------------------- the one call

struct CaseFailure {
  ExceptionClass kind = ExceptionClass::value_error;
  std::string message;
};

// The query over the text read in the format, as the module's run() answers
// it: each node's locator or each value's text, or the failure.
std::expected<std::vector<std::string>, CaseFailure> run_case_query(std::string_view query, std::string_view text,
                                                                    std::string_view format, bool fast_paths) {
  const auto failed = [](std::string message) {
    return std::unexpected(CaseFailure{engine_error_class(), std::move(message)});
  };
  auto source = text_source(text, format);
  if (!source) return failed(std::move(source.error()));
  RunSettings settings = module_call_settings();
  settings.fast_paths = fast_paths;
  auto prepared = parse_query_for_source(query, {}, *source->adapter, settings);
  if (!prepared) return failed(prepared.error().display());
  auto outcome = execute_query_on_source(*prepared, *source->adapter, settings);
  if (!outcome) return failed(outcome.error().display());
  std::vector<std::string> lines;
  if (auto* nodes = std::get_if<NodeRows>(&outcome->rows)) {
    for (NodeId node : nodes->nodes) lines.push_back(source->locate(node));
  } else {
    for (const Value& value : std::get<ValueRows>(outcome->rows).values) lines.push_back(value_to_text(value));
  }
  return lines;
}

// ---------------------------------------------------------------- comparing

std::string shown(const std::vector<std::string>& lines) {
  std::string out = "[";
  for (const std::string& line : lines) {
    if (out.size() > 1) out += ", ";
    out += "'" + line + "'";
  }
  return out + "]";
}

std::string shown(const std::expected<std::vector<std::string>, CaseFailure>& answer) {
  if (answer) return shown(*answer);
  return std::string(exception_class_name(answer.error().kind)) + ": " + answer.error().message;
}

// What is wrong with the answer, as test_cases.py judges it; none when it is right.
std::optional<std::string> judge(const Case& c, const std::expected<std::vector<std::string>, CaseFailure>& answer) {
  if (std::optional<std::string> error = c.text_of("error")) {
    while (!error->empty() && error->back() == '\n') error->pop_back();
    if (answer) return "expected " + *error + ", got the lines " + shown(*answer);
    if (shown(answer) != *error) return "expected " + *error + ", got " + shown(answer);
    return std::nullopt;
  }
  if (!answer) return "failed: " + shown(answer);
  if (std::optional<std::vector<std::string>> lines = c.expected_lines()) {
    if (*answer != *lines) return "expected " + shown(*lines) + ", got " + shown(*answer);
    return std::nullopt;
  }
  // A run gives lines, which never equal a text.
  return "a query gives lines, never the text " + c.text_of("text").value_or("");
}

const std::filesystem::path kCaseDirectory = std::filesystem::path(NILVO_SOURCE_DIR) / "nilvo-python/tests/cases";

TEST(Cases, EveryQueryCaseAnswersAsExpectedWithTheFastPathsOffAndOn) {
  std::size_t ran = 0;
  for (const std::filesystem::path& file : case_files(kCaseDirectory)) {
    auto cases = read_case_file(file);
    if (!cases) {
      ADD_FAILURE() << cases.error();
      continue;
    }
    for (const Case& c : *cases) {
      if (c.has("attr")) continue;
      const std::string name = file.stem().string() + ":" + c.name;
      auto input = case_input_text(c);
      if (!input) {
        ADD_FAILURE() << name << ": " << input.error();
        continue;
      }
      const std::string query = c.text_of("query").value_or("");
      const std::string format = c.text_of("format").value_or("");
      const auto off = run_case_query(query, *input, format, false);
      const auto on = run_case_query(query, *input, format, true);
      if (std::optional<std::string> fault = judge(c, off)) ADD_FAILURE() << name << " (fast paths off): " << *fault;
      if (std::optional<std::string> fault = judge(c, on)) ADD_FAILURE() << name << " (fast paths on): " << *fault;
      if (shown(off) != shown(on)) {
        ADD_FAILURE() << name << ": the fast paths change the answer: off " << shown(off) << ", on " << shown(on);
      }
      ++ran;
    }
  }
  EXPECT_GT(ran, 0u) << "no query case under " << kCaseDirectory;
}

}  // namespace
}  // namespace nilvo::testing
