#include "gemsu/src/parser/parser.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace nilvo::gemsu {

Result<void> check_memory_budget(std::uint64_t more) {
  if (const auto bound = memory_budget_passed(more))
    return std::unexpected(GemsuError(GemsuErrorKind::other(document_memory_message(*bound))));
  return {};
}

namespace {

// The charge of a node's episim, for the nodes that carry one.
template <class Node>
std::uint64_t episim_bytes(const Node& node) {
  return std::visit(
      [](const auto& held) -> std::uint64_t {
        if constexpr (requires { held.episim; }) {
          return static_cast<std::uint64_t>(held.episim.charged());
        } else {
          return 0;
        }
      },
      node.node);
}

// What a run of inlines is charged, nested runs too (onto `pending`).
std::uint64_t inline_run_bytes(std::span<const GemsuInline> run, std::vector<std::span<const GemsuInline>>& pending) {
  std::uint64_t bytes = run.size() * node_charge<GemsuInline>;
  for (const GemsuInline& node : run) {
    bytes += episim_bytes(node);
    if (const auto* text = std::get_if<GemsuInline::Text>(&node.node)) {
      bytes += static_cast<std::uint64_t>(text->charge.bytes());
    } else if (const auto* verbatim = std::get_if<GemsuInline::Verbatim>(&node.node)) {
      bytes += static_cast<std::uint64_t>(verbatim->charge.bytes());
    } else if (const auto* sim = std::get_if<GemsuInline::Simmere>(&node.node)) {
      pending.emplace_back(sim->grammata);
    } else if (const auto* diaphane = std::get_if<GemsuInline::Diaphane>(&node.node)) {
      pending.emplace_back(diaphane->inlines);
    } else if (const auto* axioma = std::get_if<GemsuInline::Axioma>(&node.node)) {
      pending.emplace_back(axioma->inlines);
    }
  }
  return bytes;
}

}  // namespace

std::uint64_t tree_bytes(std::span<const GemsuBlock> blocks) {
  std::uint64_t bytes = 0;
  std::vector<std::span<const GemsuBlock>> pending{blocks};
  std::vector<std::span<const GemsuInline>> runs;
  while (!pending.empty() || !runs.empty()) {
    if (!runs.empty()) {
      const std::span<const GemsuInline> run = runs.back();
      runs.pop_back();
      bytes += inline_run_bytes(run, runs);
      continue;
    }
    const std::span<const GemsuBlock> run = pending.back();
    pending.pop_back();
    bytes += run.size() * node_charge<GemsuBlock>;
    for (const GemsuBlock& block : run) {
      bytes += episim_bytes(block);
      if (const auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&block.node)) {
        runs.emplace_back(paragraph->inlines);
      } else if (const auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) {
        runs.emplace_back(sim->lemma);
        runs.emplace_back(sim->hypograph);
        pending.emplace_back(sim->grammata);
      } else if (const auto* verse = std::get_if<GemsuBlock::Stichoi>(&block.node)) {
        runs.emplace_back(verse->lemma);
        runs.emplace_back(verse->hypograph);
        for (const Strophe& strophe : verse->strophes)
          for (const StichosLine& line : strophe) runs.emplace_back(line);
      } else if (const auto* diaphane = std::get_if<GemsuBlock::Diaphane>(&block.node)) {
        pending.emplace_back(diaphane->blocks);
      } else if (const auto* verbatim = std::get_if<GemsuBlock::Verbatim>(&block.node)) {
        bytes += static_cast<std::uint64_t>(verbatim->charge.bytes());
      } else if (const auto* englossis = std::get_if<GemsuBlock::Englossis>(&block.node)) {
        pending.emplace_back(englossis->blocks);
      } else if (const auto* axioma = std::get_if<GemsuBlock::Axioma>(&block.node)) {
        pending.emplace_back(axioma->blocks);
      }
    }
  }
  return bytes;
}

GemsuBlock remove_block_at(BlockList& blocks, std::size_t index) {
  GemsuBlock taken = std::move(blocks[index]);
  blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(index));
  return taken;
}

void append_blocks(BlockList& to, BlockList&& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  from.clear();
}

void append_inlines(InlineList& to, InlineList&& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  from.clear();
}

GemsuInline make_monosim(std::string_view symbol, std::string_view param) {
  return GemsuInline{GemsuInline::Monosim{std::string(symbol), std::string(param), {}}};
}

std::optional<std::string> stichoi_sim_name(const GemsuBlock::Stichoi& stichoi, const Dialektos& dialektos) {
  if (!stichoi.symbol) return std::string("stichoi");
  const auto found = dialektos.sims.find(*stichoi.symbol);
  if (found == dialektos.sims.end()) return std::nullopt;
  return found->second.name;
}

}  // namespace nilvo::gemsu
