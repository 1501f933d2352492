#include "gemsu/src/parser/parser.hpp"

#include <iterator>

namespace nilvo::gemsu {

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
