#include "gemsu/src/parser/parser.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace nilvo::gemsu {

namespace {

thread_local BlockCount* open_reading = nullptr;

}  // namespace

void charge_blocks(std::int64_t count) noexcept {
  if (open_reading == nullptr) return;
  open_reading->held += count;
  open_reading->peak = std::max(open_reading->peak, open_reading->held);
}

BlockBudget::BlockBudget(std::uint64_t bound, std::uint64_t held) noexcept
    : count_{static_cast<std::int64_t>(std::min<std::uint64_t>(held, INT64_MAX)), 0, bound},
      outermost_(open_reading == nullptr) {
  count_.peak = count_.held;
  if (outermost_) open_reading = &count_;
}

BlockBudget::~BlockBudget() {
  if (outermost_) open_reading = nullptr;
}

Result<void> check_block_budget(std::uint64_t more) {
  if (open_reading == nullptr || open_reading->held < 0) return {};
  const auto held = static_cast<std::uint64_t>(open_reading->held);
  if (held <= open_reading->bound && more <= open_reading->bound - held) return {};
  return std::unexpected(GemsuError(
      GemsuErrorKind::other("the document makes more than " + std::to_string(open_reading->bound) + " blocks")));
}

std::uint64_t tree_blocks(std::span<const GemsuBlock> blocks) {
  std::uint64_t count = 0;
  std::vector<std::span<const GemsuBlock>> pending{blocks};
  while (!pending.empty()) {
    const std::span<const GemsuBlock> run = pending.back();
    pending.pop_back();
    count += run.size();
    for (const GemsuBlock& block : run) {
      if (const auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) {
        pending.emplace_back(sim->grammata);
      } else if (const auto* verse = std::get_if<GemsuBlock::Stichoi>(&block.node)) {
        for (const Strophe& strophe : verse->strophes) count += strophe.size();
      } else if (const auto* diaphane = std::get_if<GemsuBlock::Diaphane>(&block.node)) {
        pending.emplace_back(diaphane->blocks);
      } else if (const auto* englossis = std::get_if<GemsuBlock::Englossis>(&block.node)) {
        pending.emplace_back(englossis->blocks);
      } else if (const auto* axioma = std::get_if<GemsuBlock::Axioma>(&block.node)) {
        pending.emplace_back(axioma->blocks);
      }
    }
  }
  return count;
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
