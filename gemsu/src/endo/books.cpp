// The milestone search of a tree, and the reference milestones of a
// scripture document with its books spelled as the file spells them.

#include "gemsu/src/endo/endo.hpp"

#include <algorithm>
#include <tuple>

namespace nilvo::gemsu {

namespace {

// The blocks and inlines still to be looked at, on a stack of our own so that
// no depth of the tree reaches the call stack. Only whether one exists is
// asked, so the order of the walk does not matter.
struct MilestoneSearch {
  std::string_view scheme;
  std::vector<const GemsuBlock*> blocks;
  std::vector<const GemsuInline*> inlines;

  void add(const InlineList& list) {
    for (const GemsuInline& node : list) inlines.push_back(&node);
  }
  void add(const BlockList& list) {
    for (const GemsuBlock& block : list) blocks.push_back(&block);
  }
  bool found() {
    while (!blocks.empty() || !inlines.empty()) {
      if (!inlines.empty()) {
        const GemsuInline& node = *inlines.back();
        inlines.pop_back();
        if (const auto* m = std::get_if<GemsuInline::Milestone>(&node.node)) {
          if (m->scheme == scheme) return true;
        } else if (const auto* sim = std::get_if<GemsuInline::Simmere>(&node.node)) {
          add(sim->grammata);
        } else if (const auto* d = std::get_if<GemsuInline::Diaphane>(&node.node)) {
          add(d->inlines);
        }
        continue;
      }
      const GemsuBlock& block = *blocks.back();
      blocks.pop_back();
      if (const auto* p = std::get_if<GemsuBlock::Paragraph>(&block.node)) {
        add(p->inlines);
      } else if (const auto* s = std::get_if<GemsuBlock::Simmere>(&block.node)) {
        add(s->lemma);
        add(s->grammata);
        add(s->hypograph);
      } else if (const auto* v = std::get_if<GemsuBlock::Stichoi>(&block.node)) {
        add(v->lemma);
        for (const Strophe& strophe : v->strophes)
          for (const StichosLine& line : strophe) add(line);
        add(v->hypograph);
      } else if (const auto* d = std::get_if<GemsuBlock::Diaphane>(&block.node)) {
        add(d->blocks);
      } else if (const auto* g = std::get_if<GemsuBlock::Englossis>(&block.node)) {
        add(g->blocks);
      }
    }
    return false;
  }
};

}  // namespace

bool inline_has_milestone(std::string_view scheme, const GemsuInline& node) {
  MilestoneSearch search{scheme, {}, {&node}};
  return search.found();
}

bool block_has_milestone(std::string_view scheme, const GemsuBlock& block) {
  MilestoneSearch search{scheme, {&block}, {}};
  return search.found();
}

namespace {

struct ReferenceWalk {
  std::string_view scheme;
  bool relabel = false;
  std::string code;
  std::string chapter;

  GemsuInline milestone(std::string value) const {
    return GemsuInline{GemsuInline::Milestone{std::string(scheme), std::move(value), {}}};
  }

  void rewrite(InlineList& top) {
    // Lists are finished in document order: a sim's content before what follows it.
    std::vector<std::pair<InlineList*, std::size_t>> stack{{&top, 0}};
    while (!stack.empty()) {
      auto& [list, at] = stack.back();
      if (at == list->size()) {
        stack.pop_back();
        continue;
      }
      GemsuInline& node = (*list)[at++];
      if (auto* sim = std::get_if<GemsuInline::Simmere>(&node.node)) {
        stack.emplace_back(&sim->grammata, 0);
      } else if (auto* mono = std::get_if<GemsuInline::Monosim>(&node.node)) {
        if (mono->symbol == "##" && !mono->param.empty()) {
          chapter = mono->param;
          node = milestone(code + "." + chapter);
        } else if (mono->symbol == "|" && !mono->param.empty() && !chapter.empty()) {
          node = milestone(code + "." + chapter + "." + mono->param);
        }
      } else if (auto* m = std::get_if<GemsuInline::Milestone>(&node.node)) {
        if (relabel && (m->scheme == "page" || m->scheme == "section")) {
          m->episim.genoses = {m->scheme};
          m->scheme = std::string(scheme);
        }
      }
    }
  }

  void walk(BlockList& top) {
    struct Frame {
      BlockList* list;
      std::size_t at;
      std::optional<std::pair<std::string, std::string>> restore;  // a book's outer code and chapter
    };
    std::vector<Frame> stack{{&top, 0, std::nullopt}};
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.at == frame.list->size()) {
        if (frame.restore) std::tie(code, chapter) = std::move(*frame.restore);
        stack.pop_back();
        continue;
      }
      GemsuBlock& block = (*frame.list)[frame.at++];
      if (auto* p = std::get_if<GemsuBlock::Paragraph>(&block.node)) {
        rewrite(p->inlines);
      } else if (auto* s = std::get_if<GemsuBlock::Simmere>(&block.node)) {
        if (s->symbol != "#") {
          stack.push_back({&s->grammata, 0, std::nullopt});
          continue;
        }
        std::string book;
        for (const GemsuInline& node : s->lemma)
          if (const auto* t = std::get_if<GemsuInline::Text>(&node.node)) book += t->text;
        // The code as the file writes it ("GEN", "Matt"): ids are shown in
        // that spelling and looked up without case.
        book = std::string(trim_white_space(book));
        std::pair<std::string, std::string> outer{std::move(code), std::move(chapter)};
        code = std::move(book);
        chapter.clear();
        stack.push_back({&s->grammata, 0, std::move(outer)});
      } else if (auto* v = std::get_if<GemsuBlock::Stichoi>(&block.node)) {
        for (Strophe& strophe : v->strophes)
          for (StichosLine& line : strophe) rewrite(line);
      } else if (auto* d = std::get_if<GemsuBlock::Diaphane>(&block.node)) {
        stack.push_back({&d->blocks, 0, std::nullopt});
      }
    }
  }
};

}  // namespace

void usfm_books_vocabulary(GemsuDocument& document, std::string_view scheme) {
  ReferenceWalk walk{scheme};
  walk.relabel = std::none_of(document.blocks.begin(), document.blocks.end(),
                              [&](const GemsuBlock& block) { return block_has_milestone(scheme, block); });
  walk.walk(document.blocks);
}

}  // namespace nilvo::gemsu
