// The facade's queries: one parse per call through the engine's driver, which
// also prices the query and refuses it under a budget; the rows written as
// locators, values, lines, the table triple or the plan payload; and the query
// text services (highlighting, the table test, definitions, translation).

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-base/src/version.hpp"
#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/tabula/tabula.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-jq/src/lib/jq.hpp"
#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-open/src/facade/facade.hpp"
#include "nilvo-sql/src/lib/sql.hpp"
#include "nilvo-syntax/src/highlight/highlight.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-xpath/src/lib/xpath.hpp"

#include <new>
#include <utility>
#include <variant>

namespace nilvo {

namespace {

std::unexpected<HostError> engine_failure(std::string message) {
  return std::unexpected(HostError{HostErrorKind::query, std::move(message), 0});
}

std::unexpected<HostError> engine_failure(const QueryError& error) { return engine_failure(error.display()); }

// The budget text read; an absent or empty one is no budget.
HostResult<std::optional<Budget>> read_budget(BudgetText text) {
  if (!text) return std::nullopt;
  auto budget = parse_budget_text(*text);
  if (!budget) return engine_failure(std::move(budget.error()));
  return *budget;
}

// The module call's settings, with decode's document readers installed
// before the first query runs.
RunSettings query_settings() {
  install_structured_value_readers();
  return module_call_settings();
}

// What lifting the closing table stage leaves for the host to render.
enum class ClosingStage : std::uint8_t { kept = 0, lifted = 1 };

// The settings of a module call, with the budget the driver checks before the
// run reads anything.
HostResult<RunOutcome> run_once(const HostDocument& document, std::string_view query, BudgetText budget_text,
                                ClosingStage closing = ClosingStage::kept, FastPaths fast_paths = FastPaths::on) {
  auto budget = read_budget(budget_text);
  if (!budget) return std::unexpected(std::move(budget.error()));
  RunSettings settings = query_settings();
  settings.budget = *budget;
  settings.fast_paths = fast_paths == FastPaths::on;
  const Adapter& adapter = document.adapter();
  auto prepared = parse_query_for_source(query, {}, adapter, settings);
  if (!prepared) return engine_failure(prepared.error());
  if (closing == ClosingStage::lifted) strip_closing_table(*prepared);
  // The run's readings are held to the budget its document was opened under.
  const DocumentMemorySetting memory(document.memory().value_or(document_memory_bound()));
  try {
    auto outcome = execute_query_on_source(*prepared, adapter, settings);
    if (!outcome) {
      // The run's node sets past the budget: the document they were gathered from is named,
      // as a reading's refusal names its file.
      QueryError& error = outcome.error();
      if (error.kind == QueryErrorKind::Refused && !document.shown().empty() &&
          is_document_memory_message(error.message))
        error.message = document.shown() + ": " + error.message;
      return engine_failure(error);
    }
    return std::move(*outcome);
  } catch (const std::bad_alloc&) {
    // The system gave out before the budget did, past any member's reading
    // (which names its member): the run's frames and nodes are given back.
    if (document.shown().empty()) return engine_failure(system_memory_refusal());
    return engine_failure(document.shown() + ": " + system_memory_refusal());
  }
}

std::vector<std::string> locators_of(const HostDocument& document, const NodeRows& rows, FastPaths fast_paths) {
  return document.locator_texts(rows.nodes, fast_paths);
}

}  // namespace

HostResult<QueryAnswer> query_document(const HostDocument& document, std::string_view query, BudgetText budget,
                                       AnswerLocators locators) {
  auto outcome = run_once(document, query, budget);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  QueryAnswer answer;
  if (auto* nodes = std::get_if<NodeRows>(&outcome->rows)) {
    answer.nodes = true;
    if (locators == AnswerLocators::left) {
      answer.node_ids = std::move(nodes->nodes);
    } else {
      answer.locators = document.locators(nodes->nodes);
    }
  } else {
    answer.values = std::move(std::get<ValueRows>(outcome->rows).values);
  }
  return answer;
}

HostResult<std::vector<std::string>> query_lines(const HostDocument& document, std::string_view query,
                                                 FastPaths fast_paths) {
  auto outcome = run_once(document, query, std::nullopt, ClosingStage::kept, fast_paths);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (const auto* nodes = std::get_if<NodeRows>(&outcome->rows)) return locators_of(document, *nodes, fast_paths);
  auto lines = lines_of_values(std::move(std::get<ValueRows>(outcome->rows).values), *outcome->output);
  if (!lines) return engine_failure(refused_error(std::move(lines.error())));
  return std::move(*lines);
}

HostResult<LocatorList> query_line_list(const HostDocument& document, std::string_view query, FastPaths fast_paths) {
  auto outcome = run_once(document, query, std::nullopt, ClosingStage::kept, fast_paths);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (const auto* nodes = std::get_if<NodeRows>(&outcome->rows)) return document.locators(nodes->nodes, fast_paths);
  LocatorList lines;
  auto written = write_lines_of_values(std::move(std::get<ValueRows>(outcome->rows).values), *outcome->output,
                                       lines.text, lines.ends);
  if (!written) return engine_failure(refused_error(std::move(written.error())));
  return lines;
}

HostResult<std::vector<std::string>> query_text_lines(std::string_view query, std::string_view text,
                                                      std::string_view format, FastPaths fast_paths) {
  // The source is made and released within the call.
  auto document = open_text(text, format);
  if (!document) return std::unexpected(std::move(document.error()));
  return query_lines(*document, query, fast_paths);
}

HostResult<LocatorList> query_text_line_list(std::string_view query, std::string_view text,
                                             std::string_view format) {
  auto document = open_text(text, format);
  if (!document) return std::unexpected(std::move(document.error()));
  return query_line_list(*document, query);
}

HostResult<LocatorList> query_file_lines(std::string_view query, const std::string& path) {
  auto format = infer_format(path);
  if (!format) return std::unexpected(std::move(format.error()));
  // The document holds what it needs of the text, so the text is let go
  // before the query runs.
  auto document = load_file(path, *format);
  if (!document) return std::unexpected(std::move(document.error()));
  return query_line_list(*document, query);
}

HostResult<TableAnswer> query_table(const HostDocument& document, std::string_view query, BudgetText budget) {
  auto outcome = run_once(document, query, budget, ClosingStage::lifted);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (!outcome->render_request || outcome->render_request->flags[2] != 0)
    return engine_failure("the query does not close in @| table");
  const std::vector<std::string>& columns = outcome->render_request->arguments;
  TableAnswer answer;
  answer.rows = render_table_cells(document.adapter(), std::move(outcome->rows), columns,
                                   [&document](NodeId node) { return document.locator(node); });
  auto text = write_records(answer.rows, columns, false, ',', *outcome->output);
  if (!text) return engine_failure(refused_error(std::move(text.error())));
  auto html = render_table_html(answer.rows, columns, *outcome->output);
  if (!html) return engine_failure(refused_error(std::move(html.error())));
  answer.text = std::move(*text);
  answer.html = std::move(*html);
  return answer;
}

HostResult<std::string> query_plan(const HostDocument& document, std::string_view query, BudgetText budget_text) {
  auto budget = read_budget(budget_text);
  if (!budget) return std::unexpected(std::move(budget.error()));
  const RunSettings settings = query_settings();
  auto prepared = parse_query_for_source(query, {}, document.adapter(), settings);
  if (!prepared) return engine_failure(prepared.error());
  PlanCaps caps;
  if (*budget) caps = PlanCaps{(*budget)->nodes, (*budget)->bytes};
  return write_plan_payload(price_plan(prepared->query, document.adapter(), caps), query);
}

std::string highlight_text(std::string_view query) { return highlight_query(query); }

bool closes_in_table(std::string_view query) { return query_closes_with_table(query); }

HostResult<void> check_definitions(std::string_view text) {
  auto definitions = parse_definitions_text(text);
  if (!definitions) return engine_failure(definitions.error());
  return {};
}

namespace {

// Whether our parser refuses the text for its nesting alone.
bool nested_past_the_parser(std::string_view text) {
  std::expected<Query, QueryError> query = std::unexpected(QueryError(QueryErrorKind::Parse, "empty query"));
  push_run_frame(RunSettings{});
  {
    RunFrameGuard guard;
    auto lexed = lex_query(text);
    if (!lexed) return lexed.error().message == nesting_message();
    const std::unique_ptr<MacroHost> macros = new_engine_macro_host();
    query = parse_query(lexed->tokens, lexed->spans, {}, nullptr, macros.get());
  }
  take_notices();
  return !query && query.error().message == nesting_message();
}

}  // namespace

HostResult<Translation> translate_query(std::string_view source, std::string_view lang) {
  // Matched exactly: "SQL" is no language name. `deep` is the translator's
  // refusal of what nests past our parser, in its own words.
  auto answer = [](auto translated, std::string_view deep) -> HostResult<Translation> {
    if (!translated) return engine_failure(translated.error().display());
    if (nested_past_the_parser(translated->query))
      return engine_failure(std::string(deep) + " nested deeper than the query language parses (" +
                            std::to_string(max_nesting_depth) + " levels)");
    return Translation{std::move(translated->query), std::move(translated->notes)};
  };
  if (lang == "sql") return answer(translate_sql(source), "SQL syntax error: predicate");
  if (lang == "xpath") return answer(translate_xpath(source), "XPath syntax error: expression");
  if (lang == "jq") return answer(translate_jq(source), "jq syntax error: filter");
  return engine_failure("unknown source language: " + std::string(lang) + " (jq | xpath | sql)");
}

std::string_view product_version() noexcept { return version(); }

}  // namespace nilvo
