#include "nilvo-text-tasvu/src/lib/lib.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <array>
#include <vector>

namespace nilvo {

using gemsu::GemsuBlock;
using gemsu::GemsuInline;
using gemsu::InlineList;

namespace {

// Appends the plain text of the inlines; nested content is walked with a
// stack of (list, next index) instead of the call stack.
void append_inline_text(const InlineList& inlines, std::string& out) {
  std::vector<std::pair<const InlineList*, std::size_t>> stack{{&inlines, 0}};
  while (!stack.empty()) {
    auto& [list, index] = stack.back();
    if (index == list->size()) {
      stack.pop_back();
      continue;
    }
    const GemsuInline& node = (*list)[index++];
    if (const auto* text = std::get_if<GemsuInline::Text>(&node.node)) {
      out += text->text;
    } else if (const auto* verbatim = std::get_if<GemsuInline::Verbatim>(&node.node)) {
      out += verbatim->text;
    } else if (const auto* monosim = std::get_if<GemsuInline::Monosim>(&node.node)) {
      // An annotation ("?>" a reference's target, "?:" a speaker) or an
      // analysis sigil is never seen in the text.
      if (!monosim->symbol.starts_with('?') && !monosim->symbol.starts_with('!')) out += monosim->param;
    } else if (const auto* sim = std::get_if<GemsuInline::Simmere>(&node.node)) {
      stack.emplace_back(&sim->grammata, 0);
    } else if (const auto* diaphane = std::get_if<GemsuInline::Diaphane>(&node.node)) {
      stack.emplace_back(&diaphane->inlines, 0);
    } else if (const auto* axioma = std::get_if<GemsuInline::Axioma>(&node.node)) {
      stack.emplace_back(&axioma->inlines, 0);
    }
  }
}

// One piece of a block's text, joined to what came before by "\n" unless empty.
void join_piece(std::string& out, bool& any, const std::string& piece) {
  if (piece.empty()) return;
  if (any) out += '\n';
  out += piece;
  any = true;
}

std::string stichoi_text(const GemsuBlock::Stichoi& stichoi) {
  std::string out;
  for (std::size_t s = 0; s < stichoi.strophes.size(); ++s) {
    if (s > 0) out += "\n\n";
    const gemsu::Strophe& strophe = stichoi.strophes[s];
    for (std::size_t l = 0; l < strophe.size(); ++l) {
      if (l > 0) out += '\n';
      append_inline_text(strophe[l], out);
    }
  }
  return out;
}

}  // namespace

std::string inline_text(const InlineList& inlines) {
  std::string out;
  append_inline_text(inlines, out);
  return out;
}

// A sim block's text is its pieces (lemma, children, hypograph) joined by
// "\n" with empty ones dropped; a child sim's text is itself such a join, so
// the whole is the join of the leaf pieces in document order, walked here
// with a stack.
std::string block_text(const GemsuBlock& root) {
  if (const auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&root.node)) return inline_text(paragraph->inlines);
  if (const auto* stichoi = std::get_if<GemsuBlock::Stichoi>(&root.node)) return stichoi_text(*stichoi);
  if (const auto* verbatim = std::get_if<GemsuBlock::Verbatim>(&root.node)) return verbatim->text;
  if (!std::holds_alternative<GemsuBlock::Simmere>(root.node)) return {};
  std::string out;
  bool any = false;
  struct Frame {
    const GemsuBlock::Simmere* sim;
    std::size_t next;  // 0 the lemma, 1..n the children, n+1 the hypograph
  };
  std::vector<Frame> stack{{&std::get<GemsuBlock::Simmere>(root.node), 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const std::size_t children = frame.sim->grammata.size();
    const std::size_t step = frame.next++;
    if (step == 0) {
      join_piece(out, any, inline_text(frame.sim->lemma));
    } else if (step <= children) {
      const GemsuBlock& child = frame.sim->grammata[step - 1];
      if (const auto* sim = std::get_if<GemsuBlock::Simmere>(&child.node))
        stack.push_back({sim, 0});
      else
        join_piece(out, any, block_text(child));
    } else {
      join_piece(out, any, inline_text(frame.sim->hypograph));
      stack.pop_back();
    }
  }
  return out;
}

bool is_rule_line(std::string_view text) {
  // Dashes, with the bars, crosses and colons of a pipe table's rule ("|---+:--|").
  if (text.find('-') == std::string_view::npos) return false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = 1;
    const char32_t c = decode_utf8_at(text, at, length);
    if (c != U'-' && c != U'|' && c != U'+' && c != U':' && (c == malformed_utf8 || !is_white_space(c))) return false;
    at += length;
  }
  return true;
}

bool is_mark_sigil(std::string_view text) {
  constexpr std::array<std::string_view, 6> sigils = {"!=", "!/", "!%", "!&", "!>", "!-"};
  for (std::string_view sigil : sigils)
    if (text == sigil) return true;
  return false;
}

std::string sim_label(const GemsuSims* sims, std::string_view identifier) {
  if (sims != nullptr)
    if (const auto found = sims->find(identifier); found != sims->end()) return found->second.name;
  return std::string(identifier);
}

std::optional<EntryFieldLabel> entry_field_label(std::string_view sim_name) {
  struct Row {
    std::string_view name;
    EntryFieldLabel label;
  };
  static constexpr std::array<Row, 11> rows = {{
      {"variant", {"variant", "kind"}},
      {"grammar", {"grammar", std::nullopt}},
      {"grammar-label", {"grammar-label", std::nullopt}},
      {"pronunciation", {"pronunciation", "kind"}},
      {"syllabification", {"syllabification", std::nullopt}},
      {"citation", {"citation", std::nullopt}},
      {"etymology", {"etymology", std::nullopt}},
      {"languages", {"languages", std::nullopt}},
      {"equivalent", {"equivalent", "lang"}},
      {"inflection", {"inflection", "kind"}},
      {"usage-label", {"label", "kind"}},
  }};
  for (const Row& row : rows)
    if (row.name == sim_name) return row.label;
  return std::nullopt;
}

}  // namespace nilvo
