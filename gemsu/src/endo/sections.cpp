/*
 * Nests sections by level while blocks are read: a closed section moves into the one still open
 * beneath it, or into the output list when none is open.
 */
#include "gemsu/src/endo/endo.hpp"

namespace nilvo::gemsu {

BlockList& SectionStack::container(BlockList& out) {
  if (open_.empty()) return out;
  return std::get<GemsuBlock::Simmere>(open_.back().second.node).grammata;
}

void SectionStack::close_from(std::uint64_t level, BlockList& out) {
  while (!open_.empty() && open_.back().first >= level) {
    // Taken off the stack before container() is asked, so that the parent answers and not the
    // section itself.
    GemsuBlock section = std::move(open_.back().second);
    open_.pop_back();
    container(out).push_back(std::move(section));
  }
}

void SectionStack::open(std::uint64_t level, GemsuBlock section) { open_.emplace_back(level, std::move(section)); }

}  // namespace nilvo::gemsu
