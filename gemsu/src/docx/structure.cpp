/*
 * Rebuilds document structure from a flat run of Word paragraphs and finished blocks.
 * DocxStructurer::run feeds items in order: blocks go to finished_block, paragraphs to paragraph,
 * which settles captions and pending state before place or continue_item puts the content
 * somewhere. Output goes to the container that sections_ gives, while open lists, a running
 * quotation, a held block and a waiting caption stay in members until something ends them.
 * Whatever is still open at the end is flushed by run.
 */
#include "gemsu/src/docx/docx.hpp"

namespace nilvo::gemsu {

// Empty inlines add no paragraph, so a paragraph that carried only blocks leaves no blank one in
// front of them.
BlockList prepend_paragraph(InlineList inlines, BlockList blocks) {
  BlockList out;
  if (!inlines.empty()) out.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(inlines)}});
  append_blocks(out, std::move(blocks));
  return out;
}

namespace {

GemsuBlock docx_para_sim(std::string_view symbol, BlockList children) {
  GemsuBlock::Simmere sim;
  sim.symbol = std::string(symbol);
  sim.grammata = std::move(children);
  return GemsuBlock{std::move(sim)};
}

// One list still being filled. In lists_ the levels rise strictly from bottom to top, which
// list_item maintains and continue_item relies on.
struct DocxOpenList {
  bool ordered = false;
  std::uint8_t level = 0;
  BlockList items;
};

// One call's working state: sections, lists, the quotation being gathered,
// a block held back for a caption and a caption waiting for its table.
class DocxStructurer {
 public:
  BlockList run(std::vector<DocxBlockItem> items) {
    for (std::size_t k = 0; k < items.size(); ++k) {
      // Looked up ahead because a caption can wait for a block only if that block is the very next
      // item.
      const bool next_is_block = k + 1 < items.size() && std::holds_alternative<GemsuBlock>(items[k + 1].item);
      if (auto* block = std::get_if<GemsuBlock>(&items[k].item)) {
        finished_block(std::move(*block));
        previous_was_block_ = true;
        continue;
      }
      paragraph(std::move(std::get<DocxParagraphItem>(items[k].item)), next_is_block);
      previous_was_block_ = false;
    }
    // Everything pending has to reach container() before the sections are closed, so close_all
    // comes last. No caption can be waiting here, since one is stored only when a block follows
    // and finished_block clears it.
    flush_blockquote();
    close_list_levels(0);
    release_held();
    sections_.close_all(out_);
    return std::move(out_);
  }

 private:
  BlockList& container() { return sections_.container(out_); }

  void release_held() {
    // The exchange empties held_ before the push, so the block cannot be emitted twice.
    if (held_) container().push_back(std::move(*std::exchange(held_, std::nullopt)));
  }

  void flush_blockquote() {
    if (quotation_.empty()) return;
    GemsuBlock quote = docx_para_sim("\"", std::exchange(quotation_, {}));
    container().push_back(std::move(quote));
  }

  // Closes from the deepest list outwards until `depth` lists remain. With three lists open and
  // depth 1, the third goes into the last item of the second, then the second into the last item
  // of the first. Only the outermost list is written to container().
  void close_list_levels(std::size_t depth) {
    while (lists_.size() > depth) {
      DocxOpenList top = std::move(lists_.back());
      lists_.pop_back();
      GemsuBlock list = docx_para_sim(top.ordered ? ".." : "--", std::move(top.items));
      if (lists_.empty()) {
        container().push_back(std::move(list));
        continue;
      }
      BlockList& below = lists_.back().items;
      auto* last = below.empty() ? nullptr : std::get_if<GemsuBlock::Simmere>(&below.back().node);
      if (last != nullptr) last->grammata.push_back(std::move(list));
      else below.push_back(std::move(list));
    }
  }

  void finished_block(GemsuBlock block) {
    flush_blockquote();
    close_list_levels(0);
    release_held();
    // A caption read just before this block becomes its lemma, placed above it; one read after it
    // becomes the hypograph instead, in paragraph.
    if (caption_) {
      if (auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) sim->lemma = std::move(*caption_);
      caption_.reset();
    }
    container().push_back(std::move(block));
  }

  // Requires held_ to be set, as both callers check. The caption becomes a paragraph after the
  // held block, and an empty caption leaves the block alone in the figure.
  void figure(InlineList caption) {
    BlockList children;
    children.push_back(std::move(*std::exchange(held_, std::nullopt)));
    if (!caption.empty()) children.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(caption)}});
    container().push_back(docx_para_sim("<", std::move(children)));
  }

  void paragraph(DocxParagraphItem item, bool next_is_block) {
    if (item.role == ParagraphRole::Caption) {
      if (!item.inlines.empty()) {
        // A block just before the caption wins over one just after it: in the sequence table,
        // caption, table the text goes to the first table.
        if (previous_was_block_) {
          BlockList& here = container();
          if (!here.empty())
            if (auto* table = std::get_if<GemsuBlock::Simmere>(&here.back().node)) {
              table->hypograph = std::move(item.inlines);
              return;
            }
        } else if (held_) {
          figure(std::move(item.inlines));
          return;
        } else if (next_is_block) {
          // Kept for finished_block, which runs on the next item.
          caption_ = std::move(item.inlines);
          return;
        }
      }
      // Reached with a held block when the caption paragraph is empty; the figure is still formed,
      // without caption text.
      if (held_) {
        figure(std::move(item.inlines));
        return;
      }
      flush_blockquote();
      close_list_levels(0);
      item.role = ParagraphRole::Plain;
      place(std::move(item));
      return;
    }
    // Any paragraph other than a caption ends the wait, so the held block goes out without a
    // figure around it.
    release_held();
    if (item.continues_item && !lists_.empty() && !lists_.front().items.empty() &&
        item.role != ParagraphRole::Heading && item.role != ParagraphRole::UnorderedItem &&
        item.role != ParagraphRole::OrderedItem) {
      continue_item(std::move(item));
      return;
    }
    // The quotation is deliberately not flushed here, so consecutive quote paragraphs gather in
    // quotation_ and come out as one quote.
    if (item.role == ParagraphRole::Quote) {
      close_list_levels(0);
    } else {
      flush_blockquote();
      // List items leave the lists open because list_item decides by level and kind which of them
      // to close.
      if (item.role != ParagraphRole::UnorderedItem && item.role != ParagraphRole::OrderedItem) close_list_levels(0);
    }
    // A lone block, with no text beside it, is held back because the next paragraph may turn out
    // to be its caption.
    if (item.inlines.empty() && item.trailing_blocks.size() == 1) {
      held_ = std::move(item.trailing_blocks.front());
      return;
    }
    place(std::move(item));
  }

  void place(DocxParagraphItem item) {
    switch (item.role) {
      case ParagraphRole::Heading: {
        // Sections are closed first, so container() below is the place where the new section
        // belongs.
        sections_.close_from(item.level, out_);
        BlockList& here = container();
        std::optional<std::string> onym;
        // A last paragraph made of a single anchor serves as the heading's name: its onym moves to
        // the section and the paragraph is removed. The onym is copied before pop_back destroys
        // it.
        if (!here.empty())
          if (const auto* last = std::get_if<GemsuBlock::Paragraph>(&here.back().node);
              last != nullptr && last->inlines.size() == 1)
            if (const auto* anchor = std::get_if<GemsuInline::Anchor>(&last->inlines.front().node)) {
              onym = anchor->onym;
              here.pop_back();
            }
        static constexpr std::array<std::string_view, 4> symbols{"#", "##", "###", "####"};
        GemsuBlock::Simmere section;
        // Symbols stop at four signs, so levels 3 and 5 both give "####", while sections_ still
        // receives the real level.
        section.symbol = std::string(symbols[std::min<std::size_t>(item.level, 3)]);
        section.lemma = std::move(item.inlines);
        section.grammata = std::move(item.trailing_blocks);
        section.episim.onym = std::move(onym);
        sections_.open(item.level, GemsuBlock{std::move(section)});
        return;
      }
      case ParagraphRole::Title:
      case ParagraphRole::Subtitle:
      case ParagraphRole::Author: {
        const std::string_view symbol =
            item.role == ParagraphRole::Title ? "=" : item.role == ParagraphRole::Subtitle ? "=_" : "=:";
        container().push_back(docx_sim_paragraph(symbol, std::move(item.inlines)));
        return;
      }
      case ParagraphRole::Abstract:
        container().push_back(
            docx_para_sim("=\"", prepend_paragraph(std::move(item.inlines), std::move(item.trailing_blocks))));
        return;
      case ParagraphRole::Quote:
        append_blocks(quotation_, prepend_paragraph(std::move(item.inlines), std::move(item.trailing_blocks)));
        return;
      case ParagraphRole::SourceCode:
        container().push_back(GemsuBlock{GemsuBlock::Verbatim{docx_plain_text(item.inlines), {}}});
        return;
      case ParagraphRole::UnorderedItem:
      case ParagraphRole::OrderedItem:
        list_item(std::move(item));
        return;
      default:
        append_blocks(container(), prepend_paragraph(std::move(item.inlines), std::move(item.trailing_blocks)));
        return;
    }
  }

  // A block inside the item open at the paragraph's level (or the deepest one above it): a quote's
  // paragraph joins the quote the item ends with, code is code, any other block is the item's.
  void continue_item(DocxParagraphItem item) {
    flush_blockquote();
    // The outermost list is kept whatever the level. With lists at levels 0, 1 and 2 and a
    // paragraph at level 1, keep ends at 2, so the deepest list closes and the paragraph joins the
    // last item of the level 1 list.
    std::size_t keep = 1;
    while (keep < lists_.size() && lists_[keep].level <= item.level) ++keep;
    close_list_levels(keep);
    BlockList& items = lists_.back().items;
    auto* host = items.empty() ? nullptr : std::get_if<GemsuBlock::Simmere>(&items.back().node);
    if (host == nullptr) {
      item.continues_item = false;
      place(std::move(item));
      return;
    }
    if (item.role == ParagraphRole::SourceCode) {
      host->grammata.push_back(GemsuBlock{GemsuBlock::Verbatim{docx_plain_text(item.inlines), {}}});
      return;
    }
    BlockList blocks = prepend_paragraph(std::move(item.inlines), std::move(item.trailing_blocks));
    if (item.role == ParagraphRole::Quote) {
      auto* quote = host->grammata.empty() ? nullptr : std::get_if<GemsuBlock::Simmere>(&host->grammata.back().node);
      if (quote != nullptr && quote->symbol == "\"") {
        append_blocks(quote->grammata, std::move(blocks));
      } else {
        host->grammata.push_back(docx_para_sim("\"", std::move(blocks)));
      }
      return;
    }
    append_blocks(host->grammata, std::move(blocks));
  }

  // Deeper lists are closed first. A list of the same level and kind is joined, one of the same
  // level but the other kind is closed and replaced, and a shallower one stays open with a new
  // list nested on top.
  void list_item(DocxParagraphItem item) {
    const bool ordered = item.role == ParagraphRole::OrderedItem;
    bool joined = false;
    while (!lists_.empty()) {
      const DocxOpenList& top = lists_.back();
      if (item.level < top.level) {
        close_list_levels(lists_.size() - 1);
        continue;
      }
      if (item.level == top.level) {
        if (top.ordered == ordered) joined = true;
        else close_list_levels(lists_.size() - 1);
      }
      break;
    }
    if (!joined) lists_.push_back(DocxOpenList{ordered, item.level, {}});
    DocxOpenList& top = lists_.back();
    GemsuBlock entry = docx_para_sim(ordered ? ".-" : "-",
                                     prepend_paragraph(std::move(item.inlines), std::move(item.trailing_blocks)));
    // Taken before the push, so numbers start at 1 and the third entry gets 3. A list reopened
    // after a change of kind starts again at 1.
    if (ordered) std::get<GemsuBlock::Simmere>(entry.node).taxis = Taxis::numbered(top.items.size() + 1);
    top.items.push_back(std::move(entry));
  }

  BlockList out_;
  SectionStack sections_;
  std::vector<DocxOpenList> lists_;
  BlockList quotation_;
  std::optional<GemsuBlock> held_;
  std::optional<InlineList> caption_;
  // Describes the item before the current one; run updates it only after handling each item.
  bool previous_was_block_ = false;
};

}  // namespace

// A new structurer for each call, since run moves its output away and leaves the object spent.
BlockList structure_docx_blocks(std::vector<DocxBlockItem> items) { return DocxStructurer().run(std::move(items)); }

}  // namespace nilvo::gemsu
