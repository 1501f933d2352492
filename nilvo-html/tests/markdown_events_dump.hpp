#pragma once

// The events of a Markdown text as one string, for comparing readings.

#include "nilvo-html/src/markdown/markdown.hpp"

#include <string>
#include <string_view>

namespace nilvo::testing {

// Every event with all it carries and where it starts, or the refusal; with
// `inlines_at_finish`, the one-pass reading the pieced one must match.
inline std::string events_of(std::string_view text, bool inlines_at_finish) {
  auto events = MarkdownEvents::parse(text, markdown_parse_memory_limit, inlines_at_finish);
  if (!events) return "refused: " + events.error().text();
  std::string out;
  while (auto event = events->next()) {
    out += std::to_string(static_cast<int>(event->element)) + (event->entering ? "+" : "-") + " " +
           std::string(event->text) + "|" + std::string(event->info) + "|" + std::to_string(event->fenced) + "|" +
           std::to_string(event->number) + "@" + std::to_string(event->line) + ":" + std::to_string(event->column) + "\n";
  }
  if (events->refusal()) out += "refused: " + events->refusal()->text();
  return out;
}

}  // namespace nilvo::testing
