// The block walk: one pass over the tree with an explicit stack, each element
// handled by its note role, its name or as inline content; and the entries.

#include "nilvo-text-html/src/html/html.hpp"
#include "nilvo-text-html/src/meta/meta.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace nilvo {

namespace {

using Role = HtmlElements::Role;

namespace walk_item {
struct VisitNode { NodeId element = 0; };
struct AppendText { std::string_view text; };  // into the tree, which outlives the walk
struct FlushText {};
struct OpenContainer { std::optional<std::string> heading; ReaderContainer container; };
struct CloseContainer { std::optional<std::string> trailer; };
struct TermItems { NodeId element = 0; };  // a definition term's notes and links, called from its entry
}  // namespace walk_item

using WalkItem = std::variant<walk_item::VisitNode, walk_item::AppendText, walk_item::FlushText,
                              walk_item::OpenContainer, walk_item::CloseContainer, walk_item::TermItems>;

ReaderContainer container_of(ContainerKind kind) {
  ReaderContainer container;
  container.kind = kind;
  return container;
}

class BlockWalk {
 public:
  BlockWalk(const HtmlTree& tree, HtmlReading reading) : html_(tree, reading) {}

  // The events go to `sink` a run at a time, between two items of the stack
  // (the walk only ever appends, so nothing a run holds is changed later).
  void run(const HtmlEventSink& sink) {
    if (const auto top = html_.top()) stack_.emplace_back(walk_item::VisitNode{*top});
    while (!stack_.empty()) {
      WalkItem item = std::move(stack_.back());
      stack_.pop_back();
      if (auto* visit = std::get_if<walk_item::VisitNode>(&item)) {
        visit_element(visit->element);
      } else if (auto* text = std::get_if<walk_item::AppendText>(&item)) {
        walk_.pending.append(text->text);
      } else if (std::holds_alternative<walk_item::FlushText>(item)) {
        flush_inline(walk_);
      } else if (auto* open = std::get_if<walk_item::OpenContainer>(&item)) {
        flush_inline(walk_);
        walk_.blocks.emplace_back(reader::OpenContainer{std::move(open->heading), std::move(open->container)});
      } else if (auto* close = std::get_if<walk_item::CloseContainer>(&item)) {
        flush_inline(walk_);
        walk_.blocks.emplace_back(reader::CloseContainer{std::move(close->trailer)});
      } else if (auto* term = std::get_if<walk_item::TermItems>(&item)) {
        emit_inline_items(walk_, collect_inline_text(html_, term->element).items);
      }
      if (walk_.blocks.size() >= kRun) hand_over(sink);
    }
    flush_inline(walk_);
    hand_over(sink);
  }

  // A guess at the blocks the walk makes: the elements that make one.
  std::size_t expected_blocks() const {
    std::size_t count = 0;
    for (NodeId at = 1; at < html_.tree().nodes.size(); ++at) {
      switch (html_.role(at)) {
        case Role::heading:
        case Role::paragraph:
        case Role::unordered_list:
        case Role::ordered_list:
        case Role::definition_list:
        case Role::list_item:
        case Role::preformatted:
        case Role::table:
        case Role::blockquote:
          ++count;
          break;
        default:
          break;
      }
    }
    return count;
  }

 private:
  // In reverse, so the first child is handled first; `except` is left out.
  void push_children(NodeId element, std::optional<NodeId> except = std::nullopt) {
    const HtmlNode& node = html_.node(element);
    for (auto it = node.content.rbegin(); it != node.content.rend(); ++it) {
      if (const auto* run = std::get_if<HtmlTextRun>(&*it)) {
        stack_.emplace_back(walk_item::AppendText{run->text});
        continue;
      }
      const std::uint64_t slot = std::get<HtmlElementSlot>(*it).index;
      if (slot >= node.elements.size()) continue;
      const NodeId kid = node.elements[static_cast<std::size_t>(slot)];
      // Pre-order ids only grow downwards, so a walk can never come back up.
      if (kid >= html_.tree().nodes.size() || kid <= element || kid == except) continue;
      stack_.emplace_back(walk_item::VisitNode{kid});
    }
  }

  void open_list(NodeId element, ReaderContainer container) {
    flush_inline(walk_);
    walk_.blocks.emplace_back(reader::OpenContainer{std::nullopt, std::move(container)});
    stack_.emplace_back(walk_item::CloseContainer{});
    push_children(element);
  }

  // Whether a heading stands among the element's own blocks: through
  // divisions, not inside a container (which holds it itself), nor skipped,
  // hidden or a note. Each node is looked at by at most one such search, that
  // of the nearest aside or figure above it.
  bool holds_heading(NodeId element) const {
    std::vector<NodeId> pending{element};
    while (!pending.empty()) {
      const NodeId at = pending.back();
      pending.pop_back();
      for (NodeId kid : html_.node(at).elements) {
        if (kid >= html_.tree().nodes.size() || kid <= at) continue;
        const Role role = html_.role(kid);
        if (role != Role::heading && role != Role::transparent) continue;
        if (is_hidden_element(html_, kid) || !std::holds_alternative<std::monostate>(classify_note_element(html_, kid)))
          continue;
        if (role == Role::heading) return true;
        pending.push_back(kid);
      }
    }
    return false;
  }

  // An aside or figure holding a heading is a quotation, so that the heading's
  // section ends with it; otherwise its children are walked where it stands.
  void division(NodeId element) {
    flush_inline(walk_);
    if (holds_heading(element)) {
      walk_.blocks.emplace_back(reader::OpenContainer{std::nullopt, container_of(ContainerKind::blockquote)});
      return open_quotation(element, std::nullopt, std::nullopt);
    }
    stack_.emplace_back(walk_item::FlushText{});
    push_children(element);
  }

  void open_quotation(NodeId quotation, std::optional<std::string> trailer, std::optional<NodeId> attribution) {
    stack_.emplace_back(walk_item::CloseContainer{std::move(trailer)});
    push_children(quotation, attribution);
  }

  static bool starts_a_block(std::string_view name) {
    static constexpr std::string_view blocks[] = {"div",    "section", "article", "main",     "hgroup",
                                                  "details", "dialog", "address", "fieldset", "center"};
    return std::find(std::begin(blocks), std::end(blocks), name) != std::end(blocks);
  }

  // A heading or a paragraph-like element: its entry, its id, its inline items.
  void text_block(NodeId element, std::optional<std::uint8_t> level) {
    flush_inline(walk_);
    InlineText inline_text = collect_inline_text(html_, element);
    std::string text = normalize_text_run(inline_text.text);
    if (level)
      walk_.blocks.emplace_back(reader::Heading{*level, std::move(text)});
    else
      walk_.blocks.emplace_back(reader::Paragraph{std::move(text)});
    push_block_id(html_, element, walk_.blocks);
    emit_inline_items(walk_, std::move(inline_text.items));
  }

  void note_at_block_level(NodeId element, NoteRole role) {
    flush_inline(walk_);
    if (auto* reference = std::get_if<NoteReferenceRole>(&role)) {
      walk_.blocks.emplace_back(reader::Callout{NoteKind::unspecified, false, std::nullopt, std::move(reference->target)});
      return;
    }
    auto& note = std::get<NoteBodyRole>(role);
    if (note.kind == NoteKind::aside) {
      if (note.label.empty()) note.label = next_aside_label(walk_);
      walk_.blocks.emplace_back(reader::Callout{NoteKind::aside, false, std::nullopt, note.label});
    }
    ReaderContainer container = container_of(ContainerKind::note);
    container.note_kind = note.kind;
    container.label = std::move(note.label);
    walk_.blocks.emplace_back(reader::OpenContainer{std::nullopt, std::move(container)});
    stack_.emplace_back(walk_item::CloseContainer{});
    push_children(element);
  }

  // pandoc's title block (`header id="title-block-header"`).
  bool title_block(NodeId element) const {
    return html_.name(element) == "header" &&
           html_.attribute(element, HtmlElements::Attribute::id) == std::optional<std::string_view>("title-block-header");
  }

  // Its title, authors and date show the head's metadata again; the rest of
  // it (a subtitle, an abstract, affiliations) is read as the body is.
  bool shown_again(NodeId element) const {
    const auto parent = html_.node(element).parent;
    if (!parent || !title_block(*parent)) return false;
    const auto classes = html_.attribute(element, HtmlElements::Attribute::class_names);
    return classes && (has_token(*classes, "title") || has_token(*classes, "author") || has_token(*classes, "date"));
  }

  // A list whose every element is a note body (pandoc's list of notes): the
  // notes stand alone, no list is left around them.
  bool only_notes(NodeId element) const {
    const auto& kids = html_.node(element).elements;
    return !kids.empty() && std::all_of(kids.begin(), kids.end(), [this](NodeId kid) {
      return std::holds_alternative<NoteBodyRole>(classify_note_element(html_, kid));
    });
  }

  void visit_element(NodeId element) {
    NoteRole note = classify_note_element(html_, element);
    if (!std::holds_alternative<std::monostate>(note)) return note_at_block_level(element, std::move(note));
    if (title_block(element) && !is_hidden_element(html_, element)) {
      flush_inline(walk_);
      stack_.emplace_back(walk_item::FlushText{});
      return push_children(element);
    }
    const Role role = html_.role(element);
    if (html_.name(element) == "math" && !is_hidden_element(html_, element) && !shown_again(element)) {
      walk_.pending += formula_text(html_, element);
      return;
    }
    if (role == Role::skipped || is_hidden_element(html_, element) || shown_again(element)) return;
    if ((role == Role::ordered_list || role == Role::unordered_list) && only_notes(element)) {
      flush_inline(walk_);
      stack_.emplace_back(walk_item::FlushText{});
      return push_children(element);
    }
    switch (role) {
      case Role::heading:
        return text_block(element, static_cast<std::uint8_t>(html_.name(element)[1] - '0'));
      case Role::paragraph:
        return text_block(element, std::nullopt);
      case Role::unordered_list:
        return open_list(element, container_of(ContainerKind::unordered_list));
      case Role::ordered_list: {
        ReaderContainer list = container_of(ContainerKind::ordered_list);
        list.first_number = list_start(html_.attribute(element, HtmlElements::Attribute::start));
        return open_list(element, std::move(list));
      }
      case Role::list_item:
        return open_list(element, container_of(ContainerKind::list_item));
      case Role::rule:
        return flush_inline(walk_);
      case Role::line_break:
        walk_.pending.push_back(' ');
        return;
      case Role::preformatted: {
        flush_inline(walk_);
        std::optional<std::string> lang = pre_language(html_, element);
        walk_.blocks.emplace_back(reader::Verbatim{std::move(lang), collect_element_text(html_, element)});
        return push_block_id(html_, element, walk_.blocks);
      }
      case Role::figure:
        return figure(element);
      case Role::aside:
        return division(element);
      case Role::blockquote: {
        flush_inline(walk_);
        walk_.blocks.emplace_back(reader::OpenContainer{std::nullopt, container_of(ContainerKind::blockquote)});
        push_block_id(html_, element, walk_.blocks);
        QuoteParts parts = quote_parts(html_, element);
        return open_quotation(element, std::move(parts.trailer), parts.attribution);
      }
      case Role::table:
        flush_inline(walk_);
        html_table(html_, element, walk_);
        return;
      case Role::definition_list:
        return definition_list(element);
      case Role::transparent:
        // A block's box ends the text before it, as a browser shows it ("a" and
        // "b" of `a<div>b</div>` are two lines, not the word "ab"); the pending
        // text runs on into the first loose text of the others (a table's
        // parts, an svg's).
        if (starts_a_block(html_.name(element))) flush_inline(walk_);
        stack_.emplace_back(walk_item::FlushText{});
        return push_children(element);
      case Role::inline_content:
        // An element the walk does not know (a custom element, a stray tag that holds the rest of the
        // page) holding blocks: its blocks are blocks, not words glued into one paragraph.
        if (holds_blocks(element)) {
          flush_inline(walk_);
          stack_.emplace_back(walk_item::FlushText{});
          return push_children(element);
        }
        walk_.pending += collect_element_text(html_, element);
        return;
      case Role::skipped:
      case Role::link:
        walk_.pending += collect_element_text(html_, element);
        return;
    }
  }

  // An unordered list of one item per group, headed by its terms; each
  // description's loose text is a run of its own in the item.
  void definition_list(NodeId element) {
    flush_inline(walk_);
    walk_.blocks.emplace_back(reader::OpenContainer{std::nullopt, container_of(ContainerKind::unordered_list)});
    stack_.emplace_back(walk_item::CloseContainer{});
    std::vector<DefinitionGroup> groups = definition_groups(html_, element);
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
      stack_.emplace_back(walk_item::CloseContainer{});
      for (auto detail = group->details.rbegin(); detail != group->details.rend(); ++detail) {
        if (!detail->text.empty()) {
          stack_.emplace_back(walk_item::AppendText{detail->text});
        } else if (detail->loose) {
          stack_.emplace_back(walk_item::VisitNode{detail->element});
        } else {
          push_children(detail->element);
          stack_.emplace_back(walk_item::FlushText{});
        }
      }
      for (auto term = group->term_elements.rbegin(); term != group->term_elements.rend(); ++term)
        stack_.emplace_back(walk_item::TermItems{*term});
      stack_.emplace_back(walk_item::OpenContainer{std::move(group->term), container_of(ContainerKind::list_item)});
    }
  }

  void figure(NodeId element) {
    flush_inline(walk_);
    const auto quotation = find_child_element(html_, element, "blockquote");
    const auto caption = find_child_element(html_, element, "figcaption");
    if (!quotation || !caption) return division(element);
    walk_.blocks.emplace_back(reader::OpenContainer{std::nullopt, container_of(ContainerKind::blockquote)});
    QuoteParts parts = quote_parts(html_, *quotation);
    std::optional<std::string> trailer = parts.attribution ? std::move(parts.trailer)
                                                           : std::optional(collect_normalized_text(html_, *caption));
    open_quotation(*quotation, std::move(trailer), parts.attribution);
  }

  // Whether an inline element holds a block among its elements, through inline ones; one pass over the
  // tree, backwards (an element's kids have higher ids), at the first question.
  bool holds_blocks(NodeId element) {
    const std::size_t count = html_.tree().nodes.size();
    if (holds_blocks_.size() != count) {
      holds_blocks_.assign(count, false);
      for (std::size_t at = count; at-- > 0;) {
        for (NodeId kid : html_.node(at).elements) {
          if (kid >= count || kid <= at) continue;
          const Role role = html_.role(kid);
          const bool block = role == Role::inline_content ? holds_blocks_[kid]
                                                          : role != Role::skipped && role != Role::link &&
                                                                role != Role::line_break;
          if (block) {
            holds_blocks_[at] = true;
            break;
          }
        }
      }
    }
    return element < count && holds_blocks_[element];
  }

  static constexpr std::size_t kRun = 1024;

  void hand_over(const HtmlEventSink& sink) {
    if (walk_.blocks.empty()) return;
    sink(walk_.blocks);
    walk_.blocks.clear();
  }

  HtmlElements html_;
  HtmlWalk walk_;
  std::vector<bool> holds_blocks_;
  std::vector<WalkItem> stack_;
};

}  // namespace

void html_walk(const HtmlTree& tree, HtmlReading reading, const HtmlEventSink& sink) {
  BlockWalk(tree, reading).run(sink);
}

std::size_t html_expected_blocks(const HtmlTree& tree, HtmlReading reading) {
  return BlockWalk(tree, reading).expected_blocks();
}

ReaderDocument html_walk(const HtmlTree& tree, HtmlReading reading) {
  // Reserved for the guess: a list grown by doubling holds its old and new
  // buffers at once, beside the tree.
  ReaderDocument document;
  document.reserve(html_expected_blocks(tree, reading));
  html_walk(tree, reading, [&document](ReaderDocument& run) {
    document.insert(document.end(), std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
  });
  return document;
}

namespace {

// The page read from `text`; `owned`, when given, holds its bytes and is freed
// once the tree is made: the tree keeps its own copies of the texts.
std::expected<ReaderDocument, HtmlInputTooLarge> draft_of(std::string_view text, HtmlReading reading,
                                                          std::string* owned) {
  auto tree = parse_html_tree(text);
  if (!tree) return std::unexpected(std::move(tree.error()));
  if (owned != nullptr) std::string().swap(*owned);
  return html_walk(*tree, reading);
}

std::expected<TextModel, HtmlInputTooLarge> text_of(std::string_view text, std::string* owned) {
  auto tree = parse_html_tree(text);
  if (!tree) return std::unexpected(std::move(tree.error()));
  if (owned != nullptr) std::string().swap(*owned);
  const HtmlHeadMatches matches = match_head_elements(*tree);
  TextMetadata metadata = read_html_metadata(*tree, matches);
  const std::optional<std::string> base = html_base_href(*tree, matches);
  // The events go to the builder as the walk makes them, and the tree goes
  // before the model is finished: the tree is never held beside all the events.
  TextModelBuilder builder(html_expected_blocks(*tree, HtmlReading::page));
  html_walk(*tree, HtmlReading::page, [&builder](ReaderDocument& run) { builder.add(run); });
  *tree = HtmlTree{};
  TextModel model = std::move(builder).finish();
  install_html_urls(model, metadata, base);
  replace_text_metadata(model, std::move(metadata));
  return model;
}

}  // namespace

std::expected<ReaderDocument, HtmlInputTooLarge> html_draft(std::string_view text, HtmlReading reading) {
  return draft_of(text, reading, nullptr);
}

std::expected<ReaderDocument, HtmlInputTooLarge> html_draft_owned(std::string text, HtmlReading reading) {
  return draft_of(text, reading, &text);
}

std::expected<TextModel, HtmlInputTooLarge> html_text(std::string_view text) { return text_of(text, nullptr); }

std::expected<TextModel, HtmlInputTooLarge> html_text_owned(std::string text) { return text_of(text, &text); }

}  // namespace nilvo
