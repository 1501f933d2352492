// The inline text of a heading, paragraph or pre block in one pass over its
// content, and the entries its note references, notes, links and anchors give.

#include "nilvo-text-html/src/html/html.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <utility>

namespace nilvo {

namespace {

enum class InlineFrameKind : std::uint8_t { plain, link, note };

struct InlineFrame {
  NodeId element = 0;
  std::size_t position = 0;  // the next entry of the element's content
  InlineFrameKind kind = InlineFrameKind::plain;
  std::size_t link_item = 0;   // a link outside notes: its item
  std::size_t link_start = 0;  // a link: where its text starts in the text it writes to
  bool link_kept = false;
  bool breaks = false;         // a block: a line break after its text
  NoteBodyRole note;           // a note: its role
  std::size_t note_at = 0;     // a note: where it stands in the text around it
};

InlineFrame frame_of(NodeId element) {
  InlineFrame frame;
  frame.element = element;
  return frame;
}

// A block inside inline content (a list in a table cell, a paragraph in a
// term) stands apart from the text beside it, as a browser breaks the line.
bool breaks_text(HtmlElements::Role role) noexcept {
  using Role = HtmlElements::Role;
  return role != Role::inline_content && role != Role::link && role != Role::skipped;
}

void break_line(std::string& text) {
  if (!text.empty() && text.back() != '\n' && text.back() != ' ') text.push_back('\n');
}

std::optional<std::string> non_empty_trimmed(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  const std::string_view trimmed = trim_white_space(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

InlineText collect_inline_text(const HtmlElements& html, NodeId element) {
  using Attr = HtmlElements::Attribute;
  InlineText out;
  if (element >= html.tree().nodes.size()) return out;
  // A note's text is kept apart in its own buffer and its items are dropped;
  // a link's text is the slice its content wrote, so nothing is read twice.
  std::vector<std::string> note_texts;
  std::vector<InlineFrame> frames;
  frames.push_back(frame_of(element));
  const auto text_of_now = [&]() -> std::string& { return note_texts.empty() ? out.text : note_texts.back(); };
  while (!frames.empty()) {
    InlineFrame& frame = frames.back();
    const HtmlNode& node = html.node(frame.element);
    if (frame.position == node.content.size()) {
      InlineFrame done = std::move(frame);
      frames.pop_back();
      if (done.breaks) break_line(text_of_now());
      if (done.kind == InlineFrameKind::link && done.link_kept) {
        std::get<inline_item::Link>(out.items[done.link_item]).text = text_of_now().substr(done.link_start);
      } else if (done.kind == InlineFrameKind::note) {
        std::string text = std::move(note_texts.back());
        note_texts.pop_back();
        if (note_texts.empty())
          out.items.emplace_back(
              inline_item::InlineNote{std::move(done.note.label), done.note.kind, std::move(text), done.note_at});
      }
      continue;
    }
    const HtmlChild& child = node.content[frame.position++];
    if (const auto* run = std::get_if<HtmlTextRun>(&child)) {
      text_of_now().append(run->text);
      continue;
    }
    const std::uint64_t slot = std::get<HtmlElementSlot>(child).index;
    if (slot >= node.elements.size()) continue;
    const NodeId kid = node.elements[static_cast<std::size_t>(slot)];
    if (kid >= html.tree().nodes.size() || kid <= frame.element) continue;  // pre-order ids only grow downwards
    const bool keeps_items = note_texts.empty();
    NoteRole role = classify_note_element(html, kid);
    if (auto* reference = std::get_if<NoteReferenceRole>(&role)) {
      if (keeps_items) out.items.emplace_back(inline_item::NoteReference{std::move(reference->target)});
      continue;
    }
    if (auto* note = std::get_if<NoteBodyRole>(&role)) {
      InlineFrame opened = frame_of(kid);
      opened.note_at = text_of_now().size();
      note_texts.emplace_back();
      opened.kind = InlineFrameKind::note;
      opened.note = std::move(*note);
      frames.push_back(std::move(opened));
      continue;
    }
    const HtmlElements::Role role_of_kid = html.role(kid);
    if (html.name(kid) == "math" && !is_hidden_element(html, kid)) {
      text_of_now() += formula_text(html, kid);
      continue;
    }
    if (role_of_kid == HtmlElements::Role::skipped || is_hidden_element(html, kid)) continue;
    if (role_of_kid == HtmlElements::Role::line_break) {
      text_of_now().push_back('\n');
      continue;
    }
    InlineFrame opened = frame_of(kid);
    if (breaks_text(role_of_kid)) {
      break_line(text_of_now());
      opened.breaks = true;
    }
    if (auto id = non_empty_trimmed(html.attribute(kid, Attr::id)); id && keeps_items)
      out.items.emplace_back(inline_item::IdAnchor{std::move(*id)});
    if (html.role(kid) == HtmlElements::Role::link) {
      if (auto target = non_empty_trimmed(html.attribute(kid, Attr::href))) {
        opened.kind = InlineFrameKind::link;
        opened.link_start = text_of_now().size();
        if (keeps_items) {
          opened.link_kept = true;
          opened.link_item = out.items.size();
          out.items.emplace_back(inline_item::Link{std::move(*target), {}});
        }
      }
    }
    frames.push_back(std::move(opened));
  }
  return out;
}

namespace {

// An annotation's encoding naming TeX or LaTeX ("application/x-tex", "TeX"),
// not any that merely holds the letters ("text/plain").
bool tex_encoding(std::string_view encoding) {
  const std::string lower = lowercase_text(trim_white_space(encoding));
  return lower == "tex" || lower == "latex" || lower.ends_with("/x-tex") || lower.ends_with("/x-latex") ||
         lower.ends_with("/tex") || lower.ends_with("/latex");
}

}  // namespace

std::string formula_text(const HtmlElements& html, NodeId math) {
  std::string tokens;
  std::string tex;
  // (element, the next of its children), in document order; `in_tex` the depth of the TeX annotation
  std::vector<std::pair<NodeId, std::size_t>> frames{{math, 0}};
  std::size_t in_tex = 0;
  while (!frames.empty()) {
    auto& [element, position] = frames.back();
    const HtmlNode& node = html.node(element);
    if (position == node.content.size()) {
      if (in_tex == frames.size()) {
        // The first TeX annotation with words is the formula's source; a blank one is passed.
        if (!trim_white_space(tex).empty()) break;
        in_tex = 0;
      }
      frames.pop_back();
      continue;
    }
    const HtmlChild& child = node.content[position++];
    if (const auto* run = std::get_if<HtmlTextRun>(&child)) {
      (in_tex > 0 ? tex : tokens) += std::string(run->text) + (in_tex > 0 ? "" : " ");
      continue;
    }
    const std::uint64_t slot = std::get<HtmlElementSlot>(child).index;
    if (slot >= node.elements.size()) continue;
    const NodeId kid = node.elements[static_cast<std::size_t>(slot)];
    if (kid >= html.tree().nodes.size() || kid <= element) continue;  // pre-order ids only grow downwards
    const std::string_view name = html.name(kid);
    if (name == "annotation" || name == "annotation-xml") {
      if (in_tex > 0 || name != "annotation" || !tex_encoding(html.attribute(kid, "encoding").value_or("")))
        continue;
      frames.emplace_back(kid, 0);
      in_tex = frames.size();
      continue;
    }
    frames.emplace_back(kid, 0);
  }
  std::string_view text = trim_white_space(tex);
  const auto alt = html.attribute(math, "alttext");
  if (text.empty() && alt) text = trim_white_space(*alt);
  if (text.empty()) text = trim_white_space(tokens);
  return " " + std::string(text) + " ";
}

std::string collect_element_text(const HtmlElements& html, NodeId element) {
  return std::move(collect_inline_text(html, element).text);
}

std::string collect_normalized_text(const HtmlElements& html, NodeId element) {
  return normalize_text_run(collect_element_text(html, element));
}

void flush_inline(HtmlWalk& walk) {
  if (!trim_white_space(walk.pending).empty()) walk.blocks.emplace_back(reader::Text{std::move(walk.pending)});
  walk.pending.clear();
}

void push_block_id(const HtmlElements& html, NodeId element, ReaderDocument& blocks) {
  const auto id = html.attribute(element, HtmlElements::Attribute::id);
  if (!id) return;
  const std::string_view trimmed = trim_white_space(*id);
  if (!trimmed.empty()) blocks.emplace_back(reader::AnchorName{std::string(trimmed)});
}

std::string next_aside_label(HtmlWalk& walk) { return "m" + std::to_string(++walk.note_counter); }

void emit_note_body(HtmlWalk& walk, inline_item::InlineNote& note) {
  ReaderContainer container;
  container.kind = ContainerKind::note;
  container.note_kind = note.kind;
  container.label = std::move(note.label);
  walk.blocks.emplace_back(reader::OpenContainer{std::nullopt, std::move(container)});
  std::string text = normalize_text_run(note.text);
  if (!text.empty()) walk.blocks.emplace_back(reader::Text{std::move(text)});
  walk.blocks.emplace_back(reader::CloseContainer{std::nullopt});
}

void emit_inline_items(HtmlWalk& walk, std::vector<InlineItem> items) {
  for (InlineItem& item : items) {
    if (auto* reference = std::get_if<inline_item::NoteReference>(&item)) {
      walk.blocks.emplace_back(reader::Callout{NoteKind::unspecified, false, std::nullopt, std::move(reference->target)});
    } else if (auto* note = std::get_if<inline_item::InlineNote>(&item)) {
      if (note->kind == NoteKind::aside) {
        if (note->label.empty()) note->label = next_aside_label(walk);
        walk.blocks.emplace_back(reader::Callout{NoteKind::aside, false, std::nullopt, note->label});
      }
      emit_note_body(walk, *note);
    } else if (auto* link = std::get_if<inline_item::Link>(&item)) {
      std::string text = normalize_text_run(link->text);
      const bool internal = link->target.starts_with('#');
      std::optional<std::string> shown;
      if (!text.empty()) shown = std::move(text);
      walk.blocks.emplace_back(reader::Ref{internal, std::move(link->target), std::move(shown)});
    } else if (auto* anchor = std::get_if<inline_item::IdAnchor>(&item)) {
      walk.blocks.emplace_back(reader::Anchor{std::move(anchor->name)});
    }
  }
}

}  // namespace nilvo
