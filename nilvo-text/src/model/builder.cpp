#include "nilvo-text/src/model/model.hpp"

#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <cassert>
#include <climits>
#include <unordered_map>
#include <utility>


namespace nilvo {

namespace {

using Kind = TextBlockKind;

std::optional<std::string> absent_if_empty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> normalized_or_absent(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return absent_if_empty(normalize_text_run(*text));
}

std::optional<std::string> trimmed_or_absent(std::string_view text) {
  return absent_if_empty(std::string(trim_white_space(text)));
}

bool on_boundary(std::string_view text, std::size_t at) {
  if (at >= text.size()) return at == text.size();
  return (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

Kind note_block_kind(NoteKind kind) {
  switch (kind) {
    case NoteKind::endnote:
      return Kind::endnote;
    case NoteKind::aside:
      return Kind::aside;
    default:
      return Kind::footnote;
  }
}

}  // namespace

// The builder behind TextModelBuilder.
class TextBuilderState {
 public:
  // Most events make one block: reserving for them spares moving the blocks.
  explicit TextBuilderState(std::size_t events) {
    blocks_.reserve(events + 1);
    blocks_.push_back(TextBlock{});
  }

  std::vector<TextBlock> take() { return std::move(blocks_); }
  // The store the elements' names were kept in: the model's own.
  std::shared_ptr<BlockStore> take_store() { return std::move(store_); }
  std::size_t size() const noexcept { return blocks_.size(); }
  void reserve(std::size_t total) {
    if (total > blocks_.capacity()) blocks_.reserve(total);
  }
  // The string pool the given tokens' texts went into: the model's own.
  NameTable take_strings() { return std::move(strings_); }

  void apply(reader::Heading& e) {
    // A heading in a quotation opens a section of it, which ends with the
    // quotation; in a list, an entry or a note it stays a paragraph.
    if (!containers_.empty() && block(containers_.back()).kind != Kind::blockquote) {
      std::string text = normalize_text_run(e.text);
      if (!text.empty()) block(push(Kind::paragraph, containers_.back())).own_text = std::move(text);
      return;
    }
    const std::size_t floor = section_floor();
    while (sections_.size() > floor && block(sections_.back()).parts().level.value_or(0) >= e.level) sections_.pop_back();
    const std::uint64_t at =
        push(Kind::section, sections_.size() > floor ? sections_.back() : containers_.empty() ? 0 : containers_.back());
    block(at).edit().title = normalize_text_run(e.text);
    block(at).edit().level = e.level;
    sections_.push_back(at);
    last_block_ = last_text_ = at;
  }

  void apply(reader::Paragraph& e) { push_text(Kind::paragraph, e.text); }

  void apply(reader::Speech& e) {
    if (const auto at = push_text(e.dialogue ? Kind::dialogue : Kind::paragraph, e.text))
      if (auto speaker = absent_if_empty(normalize_text_run(e.speaker))) block(*at).edit().title = std::move(speaker);
  }

  void apply(reader::DialogueLine& e) {
    if (const auto at = push_text(Kind::dialogue_line, e.text)) {
      if (!e.classes.empty()) block(*at).edit().classes = std::move(e.classes);
      if (!e.attributes.empty()) block(*at).edit().attributes = std::move(e.attributes);
    }
  }

  void apply(reader::InlineSpan& e) {
    auto host = inline_host();
    if (!host) return;
    const std::string_view host_text = host_text_of(*host);
    // Down into the element already spanning the new one.
    const std::uint64_t parent = descend(*host, e.end, [&](ByteSpan s) {
      return s.start <= e.start && s.end >= e.end && !(s.start == e.start && s.end == e.end);
    });
    const ByteSpan span{e.start, e.end};
    const bool sliced = e.end >= e.start && e.end <= host_text.size() && on_boundary(host_text, e.start) &&
                        on_boundary(host_text, e.end);
    // Over its host's own text, the element reads its text there
    // (`block_own_text`): a dictionary's translations are not held twice.
    std::optional<SparseText> over_host;
    if (sliced && last_text_ && *host == *last_text_) over_host = SparseText::spanning(span);
    SparseText slice;
    if (sliced && !over_host) slice = host_text.substr(e.start, e.end - e.start);
    const std::uint64_t at = push_element(parent, span, std::move(over_host));
    TextBlock& made = block(at);
    TextBlockParts& parts = made.edit();
    parts.element.set_word(*store_, std::move(e.element));
    if (!made.reads_host_text()) made.own_text = std::move(slice);
    // A dictionary's spans of one kind carry one list each: kept once.
    parts.classes.assign_shared(*store_, std::move(e.classes));
    parts.attributes.assign_shared(*store_, std::move(e.attributes));
    if (made.reads_host_text()) share_span_parts(made);
  }

  // A span's parts (its name, classes and attributes, all in the store) as
  // one record of the store for every span holding the same, under the
  // store's bounds on lists: a dictionary's million spans have a few kinds.
  void share_span_parts(TextBlock& b) {
    const TextBlockParts& p = b.parts();
    if (!p.element || !p.element.in_store() || (!p.classes.empty() && !p.classes.in_store()) ||
        (!p.attributes.empty() && !p.attributes.in_store()))
      return;
    const std::span<const std::string> classes(p.classes.data(), p.classes.size());
    const TextPairsView attributes(p.attributes.data(), p.attributes.size());
    const std::string key = TextBlockParts::share_key(*p.element, classes, attributes);
    if (const void* kept = store_->kept_list(key)) {
      b.share_parts(static_cast<const TextBlockParts*>(kept));
      return;
    }
    if (key.size() > BlockStore::max_list_bytes) return;
    void* room = store_->allocate(sizeof(TextBlockParts), alignof(TextBlockParts));
    auto* kept = new (room) TextBlockParts();
    if (!store_->keep_list(key, kept, [](void* parts) { static_cast<TextBlockParts*>(parts)->~TextBlockParts(); })) {
      kept->~TextBlockParts();
      return;
    }
    // The same calls find the store's word and lists: the record holds no
    // field of its own.
    kept->element.set_word(*store_, std::string(*p.element));
    kept->classes.assign_shared(*store_, std::vector<std::string>(classes.begin(), classes.end()));
    kept->attributes.assign_shared(*store_, TextPairs(attributes.begin(), attributes.end()));
    b.share_parts(kept);
  }

  void apply(reader::HiddenInline& e) {
    auto host = inline_host();
    if (!host) return;
    const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(host_text_of(*host).size(), UINT32_MAX));
    const std::uint64_t at = push_element(*host, ByteSpan{length, length});
    TextBlock& made = block(at);
    TextBlockParts& parts = made.edit();
    parts.element.set_word(*store_, std::move(e.element));
    made.own_text = normalize_text_run(e.text);
    parts.classes = std::move(e.classes);
    if (std::find(parts.classes.begin(), parts.classes.end(), "hidden") == parts.classes.end())
      parts.classes.emplace_back("hidden");
    parts.attributes = std::move(e.attributes);
  }

  void apply(reader::Milestone& e) {
    if (!last_text_) return;
    std::uint64_t host = *last_text_;
    // A milestone of a verse line stands in that line's stichos.
    if (e.line && host == verse_ && *e.line < verse_lines_.size() && verse_lines_[*e.line])
      host = *verse_lines_[*e.line];
    std::uint32_t offset = e.offset;
    if (offset == UINT32_MAX)
      offset = static_cast<std::uint32_t>(std::min<std::size_t>(block(host).own_text.size(), UINT32_MAX));
    const std::uint64_t parent = descend(host, offset, [&](ByteSpan s) {
      return s.start <= offset && offset <= s.end && !(s.start == offset && s.end == offset);
    });
    const std::uint64_t at = push(Kind::milestone, parent);
    block(at).edit().span = ByteSpan{offset, offset};
    block(at).edit().attributes = {{"scheme", std::move(e.scheme)}, {"value", std::move(e.value)}};
  }

  void apply(reader::Attributes& e) {
    if (!last_block_ || e.attributes.empty()) return;
    auto& into = block(*last_block_).edit().attributes;
    for (auto& pair : e.attributes) into.push_back(std::move(pair));
  }

  // The texts go into the pool at once: a treebank's tokens wait for their
  // tiers as a few words each, not as strings of their own.
  void apply(reader::GivenTokenEvent& e) {
    if (!last_text_) return;
    auto symbols = [&](const TokenAnalysis& analysis) {
      GivenToken::Reading reading;
      for (std::size_t k = 0; k < analysis.size(); ++k)
        if (analysis[k]) reading[k] = name_table_intern(strings_, *analysis[k]);
      return reading;
    };
    GivenToken token;
    token.start = e.start;
    token.end = e.end;
    if (e.id) token.id = name_table_intern(strings_, *e.id);
    if (!e.analyses.empty()) {
      token.has_reading = true;
      token.first = symbols(e.analyses.front());
      token.others.reserve(e.analyses.size() - 1);
      for (std::size_t k = 1; k < e.analyses.size(); ++k) token.others.push_back(symbols(e.analyses[k]));
    }
    block(*last_text_).edit().edit_extras().given_tokens.push_back(std::move(token));
  }

  void apply(reader::GivenSentence& e) {
    if (!last_text_) return;
    block(*last_text_).edit().edit_extras().given_sentence_spans.push_back(
        GivenSentenceSpan{e.start, e.end, std::move(e.label)});
  }

  void apply(reader::Character& e) {
    const std::uint64_t at = push(Kind::character, current_parent());
    TextBlock& made = block(at);
    TextBlockParts& parts = made.edit();
    parts.name = std::move(e.id);
    parts.title = absent_if_empty(normalize_text_run(e.name));
    made.own_text = normalize_text_run(e.description);
    parts.classes = std::move(e.classes);
    last_block_ = at;
  }

  void apply(reader::Classes& e) {
    if (!last_block_ || e.classes.empty()) return;
    auto& into = block(*last_block_).edit().classes;
    for (auto& word : e.classes)
      if (std::find(into.begin(), into.end(), word) == into.end()) into.push_back(std::move(word));
  }

  void apply(reader::Text& e) {
    std::string text = normalize_text_run(e.text);
    if (text.empty()) return;
    if (!containers_.empty() && sections_.size() == section_floor()) {
      const std::uint64_t at = containers_.back();
      // Loose text after a block of the container follows that block: a
      // paragraph of it, not the container's own text, which reads first. A
      // note or a mark the text calls is no such block: the text goes on.
      if (container_holds_block_.back()) {
        const std::uint64_t after = push(Kind::paragraph, at);
        block(after).own_text = std::move(text);
        last_text_ = after;
        return;
      }
      SparseText& own = block(at).own_text;
      if (!own.empty()) own += " ";
      own += text;
      last_text_ = at;
      return;
    }
    const std::uint64_t at = push(Kind::paragraph, sections_.empty() ? 0 : sections_.back());
    block(at).own_text = std::move(text);
    last_text_ = at;
  }

  void apply(reader::OpenContainer& e) {
    const ReaderContainer& c = e.container;
    if (c.kind == ContainerKind::note) {
      std::optional<std::uint64_t> host = c.in_place ? last_text_ : std::nullopt;
      std::optional<std::uint32_t> place = c.in_place;
      if (host && c.in_line && *host == verse_ && *c.in_line < verse_lines_.size() && verse_lines_[*c.in_line])
        host = *verse_lines_[*c.in_line];
      std::optional<std::string> label = trimmed_or_absent(c.label);
      // A body the last table's cell called stands at its call, in the cell.
      if (label)
        if (const auto call = cell_calls_.find(*label); call != cell_calls_.end()) {
          host = call->second.first;
          place = call->second.second;
          cell_calls_.erase(call);
        }
      const std::uint64_t at = push(note_block_kind(c.note_kind), host.value_or(0));
      if (label) block(at).edit().name = std::move(label);
      block(at).margin = c.margin;
      if (host) {
        block(at).edit().span = ByteSpan{*place, *place};
        // Once closed, what follows attaches to the host again.
        in_place_.push_back({at, last_block_, last_text_});
      }
      containers_.push_back(at);
      container_holds_block_.push_back(false);
      container_floors_.push_back(sections_.size());
      last_text_ = at;
      return;
    }
    const std::uint64_t parent = current_parent();
    Kind kind = Kind::blockquote;
    switch (c.kind) {
      case ContainerKind::unordered_list:
        kind = Kind::unordered_list;
        break;
      case ContainerKind::ordered_list:
        kind = Kind::ordered_list;
        break;
      case ContainerKind::list_item:
        kind = block(parent).kind == Kind::ordered_list ? Kind::ordered_item : Kind::unordered_item;
        break;
      case ContainerKind::entry:
        kind = Kind::entry;
        break;
      case ContainerKind::sense:
        kind = Kind::sense;
        break;
      default:
        break;
    }
    const std::uint64_t at = push(kind, parent);
    TextBlock& made = block(at);
    if (auto title = normalized_or_absent(e.title)) made.edit().title = std::move(title);
    if (kind == Kind::ordered_list && c.first_number != 1) made.edit().edit_extras().start = c.first_number;
    if (kind == Kind::entry) {
      if (c.number) made.set_number(c.number);
      if (auto headword = normalized_or_absent(c.headword)) made.edit().name = std::move(headword);
      else if (made.parts().title) made.edit().name = made.parts().title;
      // A dictionary's entry is mostly named by its headword as written.
      if (made.has_parts()) share_in(*store_, made.edit().title, made.edit().name);
    }
    if (kind == Kind::ordered_item) {
      // Its place among the parent's ordered items, counted as they are made.
      const std::int64_t count = ordered_items_[parent];
      // A start near the top of the range stops there instead of overflowing.
      std::int64_t number = 0;
      if (__builtin_add_overflow(block(parent).parts().extras().start, count - 1, &number)) number = INT64_MAX;
      block(at).set_number(number);
    }
    containers_.push_back(at);
    container_holds_block_.push_back(false);
    container_floors_.push_back(sections_.size());
    last_block_ = at;
    // A titled item's title is its text (a definition's term): what the title calls stands at the item.
    if (made.parts().title && (kind == Kind::unordered_item || kind == Kind::ordered_item)) last_text_ = at;
  }

  void apply(reader::CloseContainer& e) {
    if (containers_.empty()) return;
    const std::uint64_t at = containers_.back();
    containers_.pop_back();
    container_holds_block_.pop_back();
    // The sections opened inside end with it.
    sections_.resize(std::min(sections_.size(), container_floors_.back()));
    container_floors_.pop_back();
    if (auto attribution = normalized_or_absent(e.attribution))
      block(at).edit().edit_extras().attribution = std::move(attribution);
    if (!in_place_.empty() && in_place_.back().note == at) {
      last_block_ = in_place_.back().last_block;
      last_text_ = in_place_.back().last_text;
      in_place_.pop_back();
    }
  }

  void apply(reader::Verbatim& e) {
    const std::uint64_t at = push(Kind::verbatim, current_parent());
    block(at).own_text = std::move(e.text);
    if (e.lang && !e.lang->empty()) block(at).edit().edit_extras().lang = std::move(e.lang);
    last_block_ = at;
  }

  void apply(reader::Callout& e) {
    const std::uint64_t at = push(note_block_kind(e.note_kind), last_text_.value_or(0));
    TextBlock& made = block(at);
    made.callout = true;
    made.any_note = e.note_kind == NoteKind::unspecified;
    made.margin = e.margin;
    if (e.position) made.edit().span = ByteSpan{*e.position, *e.position};
    if (auto label = trimmed_or_absent(e.label)) made.edit().name = std::move(label);
  }

  void apply(reader::IndexMark& e) {
    const std::uint64_t at = push(Kind::index_mark, last_text_.value_or(0));
    const std::string_view text = e.text;
    if (auto name = absent_if_empty(normalize_text_run(text.substr(0, text.find('|'))))) block(at).edit().name = std::move(name);
  }

  void apply(reader::Ref& e) {
    const std::uint64_t at = push(Kind::ref, last_text_.value_or(0));
    TextBlock& made = block(at);
    made.internal = e.internal;
    if (auto target = trimmed_or_absent(e.target)) made.edit().target = std::move(target);
    if (e.text) made.own_text = normalize_text_run(*e.text);
  }

  void apply(reader::Anchor& e) {
    const std::uint64_t at = push(Kind::anchor, last_text_.value_or(0));
    if (auto id = trimmed_or_absent(e.id)) block(at).edit().name = std::move(id);
  }

  void apply(reader::Cit& e) {
    const std::uint64_t at = push(Kind::cit, last_text_.value_or(0));
    TextBlock& made = block(at);
    made.internal = true;
    if (auto target = trimmed_or_absent(e.target)) made.edit().target = std::move(target);
    if (e.locator)
      if (auto locator = trimmed_or_absent(*e.locator)) made.edit().edit_extras().locator = std::move(locator);
  }

  void apply(reader::Bib& e) {
    const std::uint64_t at = push(Kind::bib, current_parent());
    TextBlock& made = block(at);
    if (auto key = trimmed_or_absent(e.key)) made.edit().name = std::move(key);
    made.own_text = normalize_text_run(e.text);
    if (e.genus)
      if (auto genus = trimmed_or_absent(*e.genus)) made.edit().edit_extras().genus = std::move(genus);
    for (auto& [name, value] : e.attributes) {
      std::string key(trim_white_space(name));
      std::string text = normalize_text_run(value);
      if (!key.empty() && !text.empty()) made.edit().attributes.emplace_back(std::move(key), std::move(text));
    }
    last_block_ = at;
  }

  void apply(reader::AnchorName& e) {
    std::string id(trim_white_space(e.id));
    if (id.empty()) return;
    if (last_block_ && !block(*last_block_).parts().name) {
      block(*last_block_).edit().name = std::move(id);
      return;
    }
    block(push(Kind::anchor, last_text_.value_or(0))).edit().name = std::move(id);
  }

  void apply(reader::Verse& e) {
    const std::uint64_t verse = push(Kind::verse, current_parent());
    verse_ = verse;
    // The last verse's line table goes; this one's is sized once.
    std::vector<BlockLink>().swap(verse_lines_);
    if (auto title = normalized_or_absent(e.title)) block(verse).edit().title = std::move(title);
    if (auto attribution = normalized_or_absent(e.attribution))
      block(verse).edit().edit_extras().attribution = std::move(attribution);
    std::int64_t stichoi = 0;
    std::int64_t strophes = 0;
    std::size_t line_count = 0;
    for (const auto& lines : e.strophes) line_count += lines.size();
    verse_lines_.reserve(line_count);
    for (auto& lines : e.strophes) {
      const std::uint64_t strophe = push(Kind::strophe, verse);
      block(strophe).set_number(++strophes);
      for (std::string& line : lines) {
        const std::size_t kept = trim_white_space_end(line).size();
        verse_lines_.emplace_back();
        if (kept == 0) continue;
        const std::uint64_t stichos = push(Kind::stichos, strophe);
        verse_lines_.back() = stichos;
        // The event's line becomes the stichos's text: no second copy of the verse.
        line.resize(kept);
        block(stichos).own_text = std::move(line);
        block(stichos).set_number(++stichoi);
      }
    }
    last_block_ = last_text_ = verse;
  }

  void apply(reader::Table& e) {
    const std::uint64_t table = push(Kind::ordered_list, current_parent());
    block(table).table = true;
    if (auto caption = normalized_or_absent(e.caption)) block(table).edit().title = std::move(caption);
    // A table of a header alone keeps its header cells as its one row:
    // otherwise its words would be lost.
    if (e.rows.empty() && e.header && !e.header->empty()) {
      std::vector<TextCell> cells;
      cells.reserve(e.header->size());
      for (std::string& name : *e.header) cells.push_back(TextCell{std::move(name), std::nullopt, {}});
      e.header.reset();
      e.rows.push_back(std::move(cells));
    }
    cell_calls_.clear();
    // A header cell's note: the header is no row, so the table calls it.
    for (TextCellNote& note : e.header_notes) {
      std::optional<std::string> label = trimmed_or_absent(note.label);
      if (note.body_follows && label) {
        cell_calls_.insert_or_assign(std::move(*label), std::pair{table, std::uint32_t{0}});
        continue;
      }
      const std::uint64_t call = push(note_block_kind(note.kind), table);
      block(call).callout = true;
      block(call).any_note = note.kind == NoteKind::unspecified;
      block(call).edit().span = ByteSpan{0, 0};
      if (label) block(call).edit().name = std::move(label);
    }
    std::int64_t rows = 0;
    for (auto& cells : e.rows) {
      const std::uint64_t row = push(Kind::ordered_item, table);
      block(row).row = true;
      block(row).set_number(++rows);
      const std::uint64_t list = push(Kind::unordered_list, row);
      for (std::size_t c = 0; c < cells.size(); ++c) {
        std::string text = normalize_text_run(cells[c].text);
        if (text.empty() && cells[c].notes.empty()) continue;
        std::optional<std::string> column = cells[c].column;
        if (!column && e.header && c < e.header->size()) column = (*e.header)[c];
        const std::uint64_t cell = push(Kind::unordered_item, list);
        block(cell).cell = true;
        if (auto title = normalized_or_absent(column)) block(cell).edit().title = std::move(title);
        for (TextCellNote& note : cells[c].notes) {
          std::optional<std::string> label = trimmed_or_absent(note.label);
          std::uint32_t at = static_cast<std::uint32_t>(std::min<std::size_t>(note.position, text.size()));
          while (!on_boundary(text, at)) --at;
          if (note.body_follows && label) {
            cell_calls_.insert_or_assign(std::move(*label), std::pair{cell, at});
            continue;
          }
          const std::uint64_t call = push(note_block_kind(note.kind), cell);
          block(call).callout = true;
          block(call).any_note = note.kind == NoteKind::unspecified;
          block(call).edit().span = ByteSpan{at, at};
          if (label) block(call).edit().name = std::move(label);
        }
        block(cell).own_text = std::move(text);
      }
    }
  }

 private:
  std::shared_ptr<BlockStore> store_ = std::make_shared<BlockStore>();
  TextBlock& block(std::uint64_t at) { return blocks_[static_cast<std::size_t>(at)]; }

  // The block knows its parent; the parents' lists of children are made once,
  // when the build is done (`link_children`), instead of a list grown per parent.
  std::uint64_t push(Kind kind, std::uint64_t parent) {
    assert(parent < blocks_.size());
    const std::uint64_t at = blocks_.size();
    TextBlock& made = blocks_.emplace_back();
    made.kind = kind;
    made.parent = parent;
    if (!containers_.empty() && parent == containers_.back() && !is_note_kind(kind) && kind != Kind::index_mark &&
        kind != Kind::ref && kind != Kind::anchor && kind != Kind::cit && kind != Kind::milestone)
      container_holds_block_.back() = true;
    if (kind == Kind::ordered_item) ++ordered_items_[parent];
    return at;
  }

  // A block of the normalised text under the current parent, which both
  // registers then name; none for a text that normalises to nothing.
  std::optional<std::uint64_t> push_text(Kind kind, std::string_view raw) {
    std::string text = normalize_text_run(raw);
    if (text.empty()) return std::nullopt;
    const std::uint64_t at = push(kind, current_parent());
    block(at).own_text = std::move(text);
    last_block_ = last_text_ = at;
    return at;
  }

  // An element block over `span`, also listed among its parent's elements;
  // `over_host` holds the span where the element reads its host's text.
  std::uint64_t push_element(std::uint64_t parent, ByteSpan span, std::optional<SparseText> over_host = {}) {
    const std::uint64_t at = push(Kind::element, parent);
    if (over_host) block(at).own_text = std::move(*over_host);
    else block(at).edit().span = span;
    if (elements_.size() >= prune_elements_at_) prune_elements();
    ElementKids& kids = elements_[parent];
    if (!kids.blocks.empty() && span.start < kids.last_end) kids.ordered = false;
    kids.last_end = std::max(kids.last_end, span.end);
    kids.blocks.push_back(at);
    return at;
  }

  // From `host` down through the element children whose span `holds`, tried
  // from the latest child to the first at each level; a holder reaches at
  // least `reach`. Only elements are walked (the milestones, callouts and refs
  // beside them would make a block of many quadratic), and among elements laid
  // one after another the walk stops at the first that ends before `reach`.
  template <class Holds>
  std::uint64_t descend(std::uint64_t host, std::uint32_t reach, const Holds& holds) {
    for (bool found = true; found;) {
      found = false;
      const auto kids = elements_.find(host);
      if (kids == elements_.end()) break;
      const ElementKids& row = kids->second;
      for (auto it = row.blocks.rbegin(); it != row.blocks.rend(); ++it) {
        const ByteSpan span = *block(*it).span();
        if (holds(span)) {
          host = *it;
          found = true;
          break;
        }
        if (row.ordered && span.end < reach) break;
      }
    }
    return host;
  }

  // Forgets the element lists under blocks no span or milestone can be hosted
  // by any more: only the last text block (and those open notes give back),
  // the open containers and the last verse's lines take them, so a dictionary of a million
  // cards keeps the lists of one card, not of all.
  void prune_elements() {
    std::vector<std::uint64_t> live(containers_.begin(), containers_.end());
    if (last_text_) live.push_back(*last_text_);
    // A note standing in its host's text gives the host back when it closes.
    for (const InPlaceNote& note : in_place_)
      if (note.last_text) live.push_back(*note.last_text);
    for (const BlockLink& line : verse_lines_)
      if (line) live.push_back(*line);
    std::sort(live.begin(), live.end());
    for (auto it = elements_.begin(); it != elements_.end();) {
      std::uint64_t host = it->first;
      while (block(host).kind == Kind::element && block(host).parent) host = *block(host).parent;
      if (std::binary_search(live.begin(), live.end(), host)) ++it;
      else it = elements_.erase(it);
    }
    prune_elements_at_ = std::max<std::size_t>(1024, 2 * elements_.size());
  }

  // How many of the open sections stand outside the innermost container.
  std::size_t section_floor() const { return container_floors_.empty() ? 0 : container_floors_.back(); }

  std::uint64_t current_parent() const {
    if (!containers_.empty()) return sections_.size() > section_floor() ? sections_.back() : containers_.back();
    if (!sections_.empty()) return sections_.back();
    return 0;
  }

  // An open entry or sense made after the last text block, else that block.
  std::optional<std::uint64_t> inline_host() {
    if (!containers_.empty()) {
      const std::uint64_t c = containers_.back();
      const Kind kind = block(c).kind;
      if ((kind == Kind::entry || kind == Kind::sense) && (!last_text_ || c > *last_text_)) return c;
    }
    return last_text_;
  }

  // Read before the element is made: a new block may move the host.
  std::string_view host_text_of(std::uint64_t host) {
    const TextBlock& b = block(host);
    if (last_text_ && host == *last_text_) return b.own_text.view();
    const BoxedText& title = b.parts().title;
    return title ? std::string_view(*title) : std::string_view{};
  }

  std::vector<TextBlock> blocks_;
  NameTable strings_ = name_table_new();
  std::vector<std::uint64_t> sections_;
  std::vector<std::uint64_t> containers_;
  // Whether each open container holds a block of its own yet (not a note or a mark its text calls).
  std::vector<bool> container_holds_block_;
  // Per open container: the count of open sections when it opened.
  std::vector<std::size_t> container_floors_;
  // Per block: its ordered-item children so far.
  std::unordered_map<std::uint64_t, std::int64_t> ordered_items_;
  // Per block: its element children, in order, and whether each starts where
  // the ones before it have ended.
  struct ElementKids {
    std::vector<std::uint64_t> blocks;
    std::uint32_t last_end = 0;
    bool ordered = true;
  };
  std::unordered_map<std::uint64_t, ElementKids> elements_;
  std::size_t prune_elements_at_ = 1024;
  std::optional<std::uint64_t> last_block_;
  std::optional<std::uint64_t> last_text_;
  // The last verse and the stichos of each of its lines (none for an empty one).
  std::optional<std::uint64_t> verse_;
  std::vector<BlockLink> verse_lines_;
  // The open notes that stand in their host's text, with the registers to
  // restore when each closes.
  struct InPlaceNote {
    std::uint64_t note;
    std::optional<std::uint64_t> last_block;
    std::optional<std::uint64_t> last_text;
  };
  std::vector<InPlaceNote> in_place_;
  // The last table's calls of notes whose bodies follow it: the cell and the place.
  std::unordered_map<std::string, std::pair<std::uint64_t, std::uint32_t>> cell_calls_;
};

namespace {

// A note body standing in its host's text (it has a place) is no part of it.
bool excluded_from_parent_text(const TextBlock& b) {
  const Kind kind = b.kind;
  return kind == Kind::ref || kind == Kind::cit || kind == Kind::anchor || kind == Kind::element ||
         kind == Kind::milestone || (is_note_kind(kind) && !b.callout && b.span());
}

}  // namespace

std::uint64_t push_block(std::vector<TextBlock>& blocks, TextBlockKind kind, std::uint64_t parent) {
  // A parent always comes before its children, so a walk up cannot cycle.
  assert(parent < blocks.size());
  const std::uint64_t at = blocks.size();
  TextBlock made;
  made.kind = kind;
  made.parent = parent;
  blocks.push_back(std::move(made));
  blocks[static_cast<std::size_t>(parent)].children.push_back(at);
  return at;
}

void link_notes(std::vector<TextBlock>& blocks) {
  std::unordered_map<std::string, std::uint64_t> bodies[3];
  auto slot = [](Kind kind) { return static_cast<std::size_t>(kind) - static_cast<std::size_t>(Kind::footnote); };
  for (std::uint64_t at = 0; at < blocks.size(); ++at) {
    const TextBlock& b = blocks[at];
    if (is_note_kind(b.kind) && !b.callout && b.parts().name) bodies[slot(b.kind)].emplace(*b.parts().name, at);
  }
  for (std::uint64_t at = 0; at < blocks.size(); ++at) {
    TextBlock& b = blocks[at];
    if (!b.callout || !is_note_kind(b.kind)) continue;
    const BoxedText& name = b.parts().name;
    if (!name) {
      b.dangling = true;
      continue;
    }
    std::optional<std::uint64_t> found;
    const Kind order[3] = {Kind::footnote, Kind::endnote, Kind::aside};
    for (Kind kind : order) {
      if (!b.any_note && kind != b.kind) continue;
      if (auto it = bodies[slot(kind)].find(*name); it != bodies[slot(kind)].end()) {
        found = it->second;
        break;
      }
    }
    if (!found) {
      b.dangling = true;
      continue;
    }
    b.kind = blocks[*found].kind;
    b.edit().note = *found;
    blocks[*found].edit().edit_extras().callouts.push_back(at);
  }
}

BlockNameIndex link_cross_references(std::vector<TextBlock>& blocks) {
  // One walk finds the named blocks of both tables, and whether any block links.
  std::vector<std::uint32_t> bibs, labels;
  bool links = false;
  for (std::uint64_t at = 0; at < blocks.size() && at < UINT32_MAX; ++at) {
    const TextBlock& b = blocks[at];
    links = links || (b.kind == Kind::ref && b.internal) || b.kind == Kind::cit;
    if (!b.has_parts() || !b.parts().name) continue;
    if (b.kind == Kind::bib) bibs.push_back(static_cast<std::uint32_t>(at));
    if (!b.callout && !is_note_kind(b.kind) && b.kind != Kind::index_mark && b.kind != Kind::ref &&
        b.kind != Kind::cit && b.kind != Kind::bib)
      labels.push_back(static_cast<std::uint32_t>(at));
  }
  const BlockNameIndex bib_keys = BlockNameIndex::of_listed(blocks, bibs);
  BlockNameIndex anchors = BlockNameIndex::of_listed(blocks, labels);
  std::vector<std::uint32_t>().swap(bibs);
  std::vector<std::uint32_t>().swap(labels);
  for (std::uint64_t at = 0; links && at < blocks.size(); ++at) {
    TextBlock& b = blocks[at];
    const BlockNameIndex* labels = nullptr;
    std::string_view key;
    const BoxedText& target = b.parts().target;
    if (b.kind == Kind::ref && b.internal) {
      labels = &anchors;
      key = target ? std::string_view(*target) : std::string_view{};
      while (key.starts_with('#')) key.remove_prefix(1);
    } else if (b.kind == Kind::cit) {
      labels = &bib_keys;
      if (target) key = *target;
    } else {
      continue;
    }
    const std::optional<std::uint64_t> found = labels->find(blocks, key);
    if (!found || (b.kind == Kind::cit && !target)) {
      b.dangling = true;
      continue;
    }
    b.edit().link = *found;
    blocks[*found].edit().cited_by.push_back(at);
  }
  return anchors;
}

namespace {

enum class ChildJoin : std::uint8_t { parts, sentences, strophes };

// One block whose full text is being written: its parts go straight into the
// buffer, each child written in place, so every full text is one slice and a
// child's text is a slice inside its parent's.
struct TextFrame {
  std::uint64_t block = 0;
  std::size_t next_child = 0;
  std::size_t start = 0;
  // An element reading its host's text takes its slice in the host's
  // (`over_host`) instead of writing it again.
  std::optional<TextSlice> over_host;
  std::optional<std::size_t> label_end;
  std::size_t content_start = 0;
  std::size_t separator_mark = 0;
  bool any_part = false;
  bool any_child = false;
  ChildJoin join = ChildJoin::parts;
};

}  // namespace

void compute_full_texts(TextModel& model) {
  std::vector<TextBlock>& blocks = model.blocks;
  std::string& buffer = model.text_buffer;
  buffer.clear();
  if (blocks.empty()) return;
  // Room for every part and separator at once: a buffer grown by doubling
  // would hold up to twice the text, and a third copy as it moves.
  std::size_t room = 0;
  for (const TextBlock& b : blocks) {
    room += b.own_text.size() + 6;
    if (b.has_parts()) {
      const TextBlockParts& p = b.parts();
      if (p.title) room += p.title->size();
      if (p.extras().attribution) room += p.extras().attribution->size();
    }
  }
  buffer.reserve(room);
  // Refs, cits, anchors, elements, milestones and notes standing in place stay
  // out of their parent's text; each starts a slice of its own once the
  // current one is written (an element's host is written by then).
  std::vector<std::uint64_t> regions = {model.root < blocks.size() ? model.root : 0};
  std::vector<TextFrame> stack;
  // Where a block's own text starts in its full text: after its item label,
  // or its title, as `open` writes them.
  auto own_offset = [](const TextBlock& b) -> std::size_t {
    const BoxedText& title = b.parts().title;
    if (!title || title->empty()) return 0;
    if (b.kind == Kind::unordered_item || b.kind == Kind::ordered_item) return title->size() + 2;
    return b.kind == Kind::paragraph || b.kind == Kind::dialogue ? 0 : title->size() + 1;
  };

  auto add_part = [&](TextFrame& frame, std::string_view part) {
    if (frame.any_part) buffer.push_back('\n');
    buffer.append(part);
    frame.any_part = true;
  };
  // An element over its host's text written out after all (it has parts of
  // its own text to join): copied, since the buffer may move as it grows.
  auto write_over_host = [&](TextFrame& frame) {
    if (!frame.over_host) return;
    const TextSlice at = *frame.over_host;
    frame.over_host.reset();
    if (at.size != 0) add_part(frame, std::string(buffer, at.start, at.size));
  };
  auto open = [&](std::uint64_t at) {
    TextFrame frame;
    frame.block = at;
    frame.start = buffer.size();
    const TextBlock& b = blocks[at];
    const bool item = b.kind == Kind::unordered_item || b.kind == Kind::ordered_item;
    const BoxedText& title = b.parts().title;
    const bool titled = title && !title->empty();
    if (titled && item) {
      buffer.append(*title);
      frame.label_end = buffer.size();
      buffer.append(": ");
    }
    frame.content_start = buffer.size();
    if (titled && !item && b.kind != Kind::paragraph && b.kind != Kind::dialogue) add_part(frame, *title);
    if (const std::optional<ByteSpan> span = b.own_text.spanned()) {
      std::uint64_t host = at;
      while (blocks[host].kind == Kind::element && blocks[host].parent && *blocks[host].parent < host)
        host = *blocks[host].parent;
      const std::string_view own = block_own_text(blocks, at);
      const TextBlock& h = blocks[host];
      const TextSlice in_host{h.text.start + own_offset(h) + span->start, own.size()};
      // Checked where it reads: a slice that is not the text is written out.
      if (!frame.any_part && !h.own_text.empty() && in_host.start + in_host.size <= buffer.size() &&
          std::string_view(buffer).substr(in_host.start, in_host.size) == own)
        frame.over_host = in_host;
      else if (!own.empty())
        add_part(frame, own);
    }
    if (!b.own_text.empty()) add_part(frame, b.own_text);
    if (b.kind == Kind::verse) {
      frame.join = ChildJoin::strophes;
    } else if (b.kind == Kind::paragraph && !b.children.empty() &&
               std::all_of(b.children.begin(), b.children.end(),
                           [&](std::uint64_t kid) { return blocks[kid].kind == Kind::sentence; })) {
      frame.join = ChildJoin::sentences;
    }
    stack.push_back(frame);
  };

  while (!regions.empty()) {
    const std::uint64_t region = regions.back();
    regions.pop_back();
    open(region);
    while (!stack.empty()) {
      TextFrame& frame = stack.back();
      const TextBlock& b = blocks[frame.block];
      if (frame.next_child < b.children.size()) {
        const std::uint64_t kid = b.children[frame.next_child++];
        if (excluded_from_parent_text(blocks[kid])) {
          regions.push_back(kid);
          continue;
        }
        write_over_host(frame);
        frame.separator_mark = buffer.size();
        if (frame.any_child && frame.join == ChildJoin::sentences) {
          buffer.push_back(' ');
        } else if (frame.any_child && frame.join == ChildJoin::strophes) {
          buffer.append("\n\n");
        } else if (frame.any_part) {
          buffer.push_back('\n');
        }
        open(kid);
        continue;
      }
      TextBlock& done = blocks[frame.block];
      if (const BoxedText& attribution = done.parts().extras().attribution; attribution && !attribution->empty()) {
        write_over_host(frame);
        add_part(frame, *attribution);
      }
      if (frame.label_end && buffer.size() == frame.content_start) buffer.resize(*frame.label_end);
      done.text = frame.over_host ? *frame.over_host : TextSlice{frame.start, buffer.size() - frame.start};
      stack.pop_back();
      if (stack.empty()) break;
      TextFrame& parent = stack.back();
      if (done.text.size == 0) {
        done.text = TextSlice{};
        buffer.resize(parent.separator_mark);
      } else {
        parent.any_child = true;
        parent.any_part = true;
      }
    }
  }
}

namespace {

// One rebuild of the links from annotated nodes to their person or place blocks.
struct CastLinkKind {
  TextBlockKind kind;
  std::string_view attribute;
  BlockLink TextBlockExtras::*link;
  std::unordered_map<TextNodeId, std::uint64_t> TextModel::*nodes;
  // Persons empty every block's mentions, places only their own.
  bool clear_every_mentions_list;
};

void relink_cast_blocks(TextModel& model, const CastLinkKind& how) {
  drop_derived_indexes(model);
  std::vector<TextBlock>& blocks = model.blocks;
  // Of two blocks with one name the first keeps it.
  std::unordered_map<std::string, std::uint64_t> named;
  for (std::uint64_t at = 0; at < blocks.size(); ++at) {
    if (blocks[at].kind == how.kind && blocks[at].parts().name) named.emplace(*blocks[at].parts().name, at);
  }
  for (TextBlock& b : blocks)
    if (b.has_parts() && b.parts().has_extras() && (how.clear_every_mentions_list || b.kind == how.kind))
      b.edit().edit_extras().mentions.clear();
  // Only the first attribute of the name counts, even when it names no block.
  auto block_of = [&](TextPairsView attributes) -> std::optional<std::uint64_t> {
    for (const auto& [name, value] : attributes) {
      if (name != how.attribute) continue;
      const auto it = named.find(value);
      if (it == named.end()) return std::nullopt;
      return it->second;
    }
    return std::nullopt;
  };
  for (std::uint64_t at = 0; at < blocks.size(); ++at) {
    TextBlock& b = blocks[at];
    if (b.kind == how.kind || !b.has_parts()) continue;
    const BlockLink link = block_of(b.parts().attributes);
    if (link || b.parts().extras().*how.link) b.edit().edit_extras().*how.link = link;
    if (link) blocks[*link].edit().edit_extras().mentions.push_back(at);
  }
  auto& nodes = model.*how.nodes;
  nodes.clear();
  std::vector<std::pair<TextNodeId, std::uint64_t>> pairs;
  for (const auto& [node, attributes] : model.node_attributes) {
    if (auto target = block_of(attributes)) pairs.emplace_back(node, *target);
  }
  std::sort(pairs.begin(), pairs.end());
  for (const auto& [node, target] : pairs) {
    nodes[node] = target;
    blocks[target].edit().edit_extras().mentions.push_back(node);
  }
}

}  // namespace

void link_cast(TextModel& model) {
  relink_cast_blocks(model, CastLinkKind{Kind::character, "prosopon", &TextBlockExtras::character,
                                         &TextModel::node_characters, true});
}

void link_places(TextModel& model) {
  relink_cast_blocks(model,
                     CastLinkKind{Kind::place, "chora", &TextBlockExtras::place, &TextModel::node_places, false});
}

void for_each_block_text(const ReaderEvent& event, const std::function<void(std::string_view)>& each) {
  if (const auto* paragraph = std::get_if<reader::Paragraph>(&event)) each(paragraph->text);
  else if (const auto* heading = std::get_if<reader::Heading>(&event)) each(heading->text);
  else if (const auto* text = std::get_if<reader::Text>(&event)) each(text->text);
  else if (const auto* table = std::get_if<reader::Table>(&event)) {
    if (table->header)
      for (const std::string& name : *table->header) each(name);
    for (const auto& row : table->rows)
      for (const TextCell& cell : row) each(cell.text);
  }
}

std::uint64_t reader_events_bytes(const ReaderDocument& events, std::size_t first) {
  std::uint64_t bytes = 0;
  for (std::size_t at = first; at < events.size(); ++at) {
    bytes += sizeof(ReaderEvent);
    for_each_block_text(events[at], [&](std::string_view text) { bytes += string_heap_bytes(text.size()); });
  }
  return bytes;
}

TextModelBuilder::TextModelBuilder(std::size_t expected_blocks)
    : state_(std::make_unique<TextBuilderState>(expected_blocks)) {}
TextModelBuilder::TextModelBuilder(TextModelBuilder&&) noexcept = default;
TextModelBuilder& TextModelBuilder::operator=(TextModelBuilder&&) noexcept = default;
TextModelBuilder::~TextModelBuilder() = default;

std::size_t TextModelBuilder::block_count() const noexcept { return state_->size(); }
void TextModelBuilder::reserve_blocks(std::size_t total) { state_->reserve(total); }

void TextModelBuilder::add(ReaderDocument& events) {
  for (ReaderEvent& event : events) std::visit([&](auto& e) { state_->apply(e); }, event);
  events.clear();
}

namespace {

// Every parent's children, in the order they were made, sealed side by side
// into the model's store: a count a block, then each kid placed from the last.
void link_children(TextModel& model) {
  std::vector<TextBlock>& blocks = model.blocks;
  if (!model.block_store) model.block_store = std::make_shared<BlockStore>();
  const std::size_t n = blocks.size();
  if (n < 2) return;
  // Block indices fit 32 bits (`BlockLink`); so do the counts.
  std::vector<std::uint32_t> first(n + 1, 0);
  for (std::size_t k = 1; k < n; ++k) ++first[*blocks[k].parent];
  for (std::size_t k = 1; k <= n; ++k) first[k] += first[k - 1];
  std::vector<std::uint32_t> kids(n - 1);
  for (std::size_t k = n - 1; k >= 1; --k) kids[--first[*blocks[k].parent]] = static_cast<std::uint32_t>(k);
  for (std::size_t k = 0; k < n; ++k)
    if (first[k + 1] > first[k])
      blocks[k].children.assign_sealed(
          *model.block_store, std::span<const std::uint32_t>(kids.data() + first[k], first[k + 1] - first[k]));
}

}  // namespace

TextModel TextModelBuilder::finish() && {
  TextModel model;
  model.blocks = state_->take();
  model.strings = state_->take_strings();
  model.block_store = state_->take_store();
  state_.reset();
  // What the reading freed as it went (its source, its tree, the builder's
  // tables) lies between the pieces still held: given back to the system,
  // the links and texts made now take only the pages they touch. A model to
  // be sealed gives them back once sealed; a small one is not worth the walk.
  if (!seal_ && model.blocks.size() >= std::size_t{1} << 16) release_free_heap(std::size_t{8} << 20);
  link_children(model);
  link_notes(model.blocks);
  model.anchors = link_cross_references(model.blocks);
  compute_full_texts(model);
  link_cast(model);
  // Built, the model's blocks may move elsewhere: a moved block copies
  // shared parts out, as it does sealed ones.
  for (TextBlock& b : model.blocks)
    if (b.parts_shared()) b.seal_parts();
  if (seal_) seal_block_storage(model);
  return model;
}

TextModel build_text_model(ReaderDocument document) {
  TextModelBuilder builder(document.size());
  builder.add(document);
  // The events' own buffer goes before the links and texts are made.
  ReaderDocument().swap(document);
  return std::move(builder).finish();
}

}  // namespace nilvo
