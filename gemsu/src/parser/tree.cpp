/*
 * Measures the bytes that a parsed tree of blocks and inlines is charged for, and checks planned
 * growth against the memory budget. The check reads a per-thread record of the largest reported
 * list, so reports and checks have to run on the same thread to see one another. Tree sizes come
 * from a walk over an explicit stack of lists, which keeps deep nesting off the call stack. The
 * remaining functions move list items, build a single inline node and name a verse block.
 */
#include "gemsu/src/parser/parser.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace nilvo::gemsu {

namespace {
thread_local std::int64_t largest_list = 0;
}  // namespace

// A negative count reports a release. Just one maximum is kept, so reports of 100, 400 and -400
// leave 0, not 100.
void note_large_list(std::int64_t bytes) noexcept {
  if (bytes > largest_list) {
    largest_list = bytes;
  } else if (-bytes == largest_list) {
    largest_list = 0;
  }
}

void note_final_list(std::int64_t bytes) noexcept {
  if (bytes == largest_list) largest_list = 0;
}

void settle_lists() noexcept { largest_list = 0; }

// Reserves room for twice the largest list on top of the request: with a largest list of 400,
// asking for 100 checks 900. The sum saturates at UINT64_MAX, because a wrapped sum would look
// small and pass.
Result<void> check_memory_budget(std::uint64_t more) {
  const auto regrowth = static_cast<std::uint64_t>(2 * largest_list);
  if (const auto bound = memory_budget_passed(more > UINT64_MAX - regrowth ? UINT64_MAX : more + regrowth))
    return std::unexpected(GemsuError(GemsuErrorKind::other(document_memory_message(*bound))));
  return {};
}

namespace {

// The charge of a node's episim, for the nodes that carry one.
template <class Node>
std::uint64_t episim_bytes(const Node& node) {
  return std::visit(
      [](const auto& held) -> std::uint64_t {
        // Decided per node type at compile time, so a type without an episim member adds 0 and a
        // new type that has one is counted without a change here.
        if constexpr (requires { held.episim; }) {
          return static_cast<std::uint64_t>(held.episim.charged());
        } else {
          return 0;
        }
      },
      node.node);
}

// The lists still to walk.
struct Pending {
  // Borrowed pointers into the tree, which must not be changed or moved during the walk.
  std::vector<const BlockList*> blocks;
  std::vector<const InlineList*> inlines;
};

// Counts the node's own charges and queues nested lists; their bytes are added when pending_bytes
// pops them.
std::uint64_t inline_bytes(const GemsuInline& node, Pending& pending) {
  std::uint64_t bytes = episim_bytes(node);
  if (const auto* text = std::get_if<GemsuInline::Text>(&node.node)) {
    bytes += static_cast<std::uint64_t>(text->charge.bytes());
  } else if (const auto* verbatim = std::get_if<GemsuInline::Verbatim>(&node.node)) {
    bytes += static_cast<std::uint64_t>(verbatim->charge.bytes());
  } else if (const auto* sim = std::get_if<GemsuInline::Simmere>(&node.node)) {
    pending.inlines.push_back(&sim->grammata);
  } else if (const auto* diaphane = std::get_if<GemsuInline::Diaphane>(&node.node)) {
    pending.inlines.push_back(&diaphane->inlines);
  } else if (const auto* axioma = std::get_if<GemsuInline::Axioma>(&node.node)) {
    pending.inlines.push_back(&axioma->inlines);
  }
  return bytes;
}

// A block's bytes beneath its slot, its lists onto `pending`.
std::uint64_t block_own_bytes(const GemsuBlock& block, Pending& pending) {
  std::uint64_t bytes = episim_bytes(block);
  if (const auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&block.node)) {
    pending.inlines.push_back(&paragraph->inlines);
  } else if (const auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) {
    pending.inlines.push_back(&sim->lemma);
    pending.inlines.push_back(&sim->hypograph);
    pending.blocks.push_back(&sim->grammata);
  } else if (const auto* verse = std::get_if<GemsuBlock::Stichoi>(&block.node)) {
    pending.inlines.push_back(&verse->lemma);
    pending.inlines.push_back(&verse->hypograph);
    // Pending has no stack for strophes, so both levels of containers are charged here and the
    // lines alone are queued as inline lists.
    bytes += static_cast<std::uint64_t>(list_charge(verse->strophes));
    for (const Strophe& strophe : verse->strophes) {
      bytes += static_cast<std::uint64_t>(list_charge(strophe));
      for (const StichosLine& line : strophe) pending.inlines.push_back(&line);
    }
  } else if (const auto* diaphane = std::get_if<GemsuBlock::Diaphane>(&block.node)) {
    pending.blocks.push_back(&diaphane->blocks);
  } else if (const auto* verbatim = std::get_if<GemsuBlock::Verbatim>(&block.node)) {
    bytes += static_cast<std::uint64_t>(verbatim->charge.bytes());
  } else if (const auto* englossis = std::get_if<GemsuBlock::Englossis>(&block.node)) {
    pending.blocks.push_back(&englossis->blocks);
  } else if (const auto* axioma = std::get_if<GemsuBlock::Axioma>(&block.node)) {
    pending.blocks.push_back(&axioma->blocks);
  }
  return bytes;
}

std::uint64_t pending_bytes(Pending& pending) {
  std::uint64_t bytes = 0;
  while (!pending.blocks.empty() || !pending.inlines.empty()) {
    if (!pending.inlines.empty()) {
      // The pop drops a pointer, not the list, so the reference stays valid while the loop pushes
      // more work.
      const InlineList& run = *pending.inlines.back();
      pending.inlines.pop_back();
      bytes += static_cast<std::uint64_t>(list_charge(run));
      for (const GemsuInline& node : run) bytes += inline_bytes(node, pending);
      continue;
    }
    const BlockList& run = *pending.blocks.back();
    pending.blocks.pop_back();
    bytes += static_cast<std::uint64_t>(list_charge(run));
    for (const GemsuBlock& block : run) bytes += block_own_bytes(block, pending);
  }
  return bytes;
}

}  // namespace

std::uint64_t tree_bytes(const BlockList& blocks) {
  Pending pending;
  pending.blocks.push_back(&blocks);
  return pending_bytes(pending);
}

// Leaves out the slot the block occupies in its list, whereas tree_bytes includes the charge of
// the list it is given.
std::uint64_t block_bytes(const GemsuBlock& block) {
  Pending pending;
  const std::uint64_t own = block_own_bytes(block, pending);
  return own + pending_bytes(pending);
}

// The index must be below the size. Later blocks shift down by one, so indexes held past it go
// stale.
GemsuBlock remove_block_at(BlockList& blocks, std::size_t index) {
  GemsuBlock taken = std::move(blocks[index]);
  blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(index));
  return taken;
}

// The two lists must be distinct, since a vector cannot insert a range of its own elements.
// Clearing drops the moved-from blocks.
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

// A block without a symbol gets the fixed name; nullopt means it has a symbol that the dialektos
// does not define.
std::optional<std::string> stichoi_sim_name(const GemsuBlock::Stichoi& stichoi, const Dialektos& dialektos) {
  if (!stichoi.symbol) return std::string("stichoi");
  const auto found = dialektos.sims.find(*stichoi.symbol);
  if (found == dialektos.sims.end()) return std::nullopt;
  return found->second.name;
}

}  // namespace nilvo::gemsu
