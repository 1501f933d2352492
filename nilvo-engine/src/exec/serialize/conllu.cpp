/*
 * Writes the tokens below the given nodes as CoNLL-U. write_conllu gathers them into one list and
 * cuts it into runs of adjacent tokens with equal sentence numbers; write_run then prints a run's
 * comment lines and one ten-column line per token, plus a line for each multiword range.
 */
#include "nilvo-engine/src/exec/run/token_nodes.hpp"
#include "nilvo-engine/src/exec/serialize/node_reading.hpp"
#include "nilvo-engine/src/exec/serialize/render.hpp"

#include <unordered_map>
#include <vector>

namespace nilvo {
namespace {

std::optional<std::int64_t> sentence_number(const Adapter& source, NodeId token) {
  return integer_metadata(source, token, "sentence");
}

std::string column(const Adapter& source, NodeId token, std::string_view name) {
  return text_property(source, token, name).value_or("_");
}

// The run must not be empty, since its first token supplies the sentence id and text; write_conllu
// passes at least one token.
void write_run(const Adapter& source, std::span<const NodeId> run, std::string& out) {
  const NodeId first = run.front();
  if (const auto parent = source.parent(first)) {
    const std::optional<std::string> label = source.name(*parent);
    if (label && *label == "sentence") {
      if (const auto id = text_property(source, *parent, "id")) out += "# sent_id = " + *id + "\n";
    }
  }
  if (const auto text = text_property(source, first, "sentence")) out += "# text = " + *text + "\n";

  std::unordered_map<NodeId, std::size_t> positions;
  // Positions count from 1, as CoNLL-U ids do, and emplace keeps the first position when a token
  // occurs twice.
  for (std::size_t i = 0; i < run.size(); ++i) positions.emplace(run[i], i + 1);

  std::optional<std::string> previous_range;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const NodeId token = run[i];
    std::optional<std::string> range = text_metadata(source, token, "mwt");
    if (range && range != previous_range) {
      out += *range + "\t" + text_property(source, token, "mwt").value_or("");
      // Range and form fill two columns, so eight underscores complete the ten.
      for (int k = 0; k < 8; ++k) out += "\t_";
      out += "\n";
    }
    // Stored even when there is none: ranges 1-2, 1-2, none, 1-2 print a range line before the
    // first and the fourth token.
    previous_range = std::move(range);

    const std::string deprel = column(source, token, "deprel");
    // Without a head link, a token that has a relation is written as a root, 0, and one without
    // stays unspecified.
    std::string head = deprel == "_" ? "_" : "0";
    for (const Link& link : source.links(token)) {
      if (link.label != "head") continue;
      if (auto id = text_property(source, link.node, "id")) {
        head = std::move(*id);
      } else {
        const auto at = positions.find(link.node);
        head = std::to_string(at == positions.end() ? 1 : at->second);
      }
      break;
    }
    out += text_property(source, token, "id").value_or(std::to_string(i + 1));
    out += "\t" + node_text(source, token);
    out += "\t" + column(source, token, "lemma");
    out += "\t" + column(source, token, "upos");
    out += "\t" + column(source, token, "xpos");
    out += "\t" + column(source, token, "feats");
    out += "\t" + head;
    out += "\t" + deprel;
    out += "\t" + column(source, token, "deps");
    out += "\t" + column(source, token, "misc");
    out += "\n";
  }
}

}  // namespace

std::string write_conllu(const Adapter& source, std::span<const NodeId> nodes) {
  std::vector<NodeId> tokens;
  for (const NodeId node : nodes) collect_token_nodes(source, node, tokens);
  std::string out;
  std::size_t start = 0;
  while (start < tokens.size()) {
    // A run: the tokens sharing the first one's sentence number, or all lacking one.
    const std::optional<std::int64_t> sentence = sentence_number(source, tokens[start]);
    // Starting one past the first token keeps each run non-empty and the loop advancing.
    std::size_t end = start + 1;
    while (end < tokens.size() && sentence_number(source, tokens[end]) == sentence) ++end;
    if (start > 0) out += "\n";
    write_run(source, std::span<const NodeId>(tokens).subspan(start, end - start), out);
    start = end;
  }
  return out;
}

}  // namespace nilvo
