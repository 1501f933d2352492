#pragma once

// Code models read from snippets and their nodes summed up one line each,
// for the per-language lowering tables.

#include "nilvo-code/src/lib/code_model.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace nilvo::code_tests {

inline CodeModel model_of(std::string_view text, std::string_view extension) {
  auto model = read_code_text(text, extension);
  EXPECT_TRUE(model.has_value()) << (model ? "" : model.error().message());
  if (!model) return CodeModel::build("", CodeLanguage::Python, {});
  return std::move(*model);
}

// The nodes of a construct word, in id order.
inline std::vector<NodeId> nodes_of(const CodeModel& model, std::string_view construct) {
  std::vector<NodeId> ids;
  for (NodeId id = 1; id < model.nodes().size(); ++id)
    if (model.nodes()[id].construct == construct) ids.push_back(id);
  return ids;
}

inline std::string summary(const CodeModel& model, NodeId id) {
  const CodeNode& node = model.nodes()[id];
  std::string out = std::string(node.construct) + " " + model.name(id).value_or("<none>");
  out += " n=" + (node.n_params ? std::to_string(*node.n_params) : std::string("-"));
  out += " traits=";
  for (std::string_view trait : node.traits) out += std::string(trait) + ",";
  out += " parent=" + model.name(*node.parent).value_or("<root>");
  return out;
}

// Every lowered node of the snippet, one line each, in source order.
inline std::vector<std::string> summaries(std::string_view text, std::string_view extension) {
  const CodeModel model = model_of(text, extension);
  std::vector<std::string> lines;
  for (NodeId id = 1; id < model.nodes().size(); ++id) lines.push_back(summary(model, id));
  return lines;
}

}  // namespace nilvo::code_tests
