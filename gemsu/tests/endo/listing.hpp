// Compact listings of imported trees, shared by the importers' tests.
#pragma once

#include "gemsu/src/endo/endo.hpp"

#include <set>
#include <string>
#include <vector>

namespace nilvo::gemsu::listing {

// A compact listing of a tree: kinds, symbols, form codes other than 1,
// taxes, onyms, genoses, texts; inline diaphanes D(…), media blocks M.
inline std::string inline_listing(const InlineList& inlines);

// Writes the onym first and then the genoses in their stored order, so onym "a" with genoses "b"
// and "c" gives "#a.b.c". An episim with neither gives an empty string, which lets callers append
// the result without a check.
inline std::string episim_listing(const Episim& e) {
  std::string out;
  if (e.onym) out += "#" + *e.onym;
  for (const std::string& g : e.genoses) out += "." + g;
  return out;
}

// Walks the list depth first, calling itself for the contents of sims and diaphanes. A text "a"
// followed by a sim "*" around "b" gives 'a' *('b'). Texts are quoted but not escaped, so a quote
// mark inside one appears as it is.
inline std::string inline_listing(const InlineList& inlines) {
  std::string out;
  for (const GemsuInline& node : inlines) {
    if (const auto* t = std::get_if<GemsuInline::Text>(&node.node)) {
      out += "'" + t->text + "'";
    } else if (const auto* s = std::get_if<GemsuInline::Simmere>(&node.node)) {
      std::string symbol = s->symbol;
      // A symbol that begins with a NUL byte is shown without it and in angle brackets, which
      // keeps the listing printable: NUL followed by "ab" becomes <ab>. The empty check must come
      // first, since substr(1) throws on an empty string.
      if (!symbol.empty() && symbol[0] == '\0') symbol = "<" + symbol.substr(1) + ">";
      out += symbol + episim_listing(s->episim) + "(" + inline_listing(s->grammata) + ")";
    } else if (const auto* m = std::get_if<GemsuInline::Monosim>(&node.node)) {
      out += "@" + m->symbol + "[" + m->param + "]";
    } else if (const auto* ms = std::get_if<GemsuInline::Milestone>(&node.node)) {
      out += "ms[" + ms->scheme + ":" + ms->value + "]" + episim_listing(ms->episim);
    } else if (const auto* d = std::get_if<GemsuInline::Deixis>(&node.node)) {
      out += "->" + d->symbol + "(" + d->target + ")";
    } else if (const auto* d = std::get_if<GemsuInline::Diaphane>(&node.node)) {
      out += "D" + episim_listing(d->episim) + "(" + inline_listing(d->inlines) + ")";
    } else {
      // A kind with no branch above still leaves a mark, so its place in the list shows.
      out += "?";
    }
    out += " ";
  }
  // The loop leaves one space after the last node. An empty list leaves nothing to remove, and
  // pop_back on an empty string is undefined.
  if (!out.empty()) out.pop_back();
  return out;
}

// Puts the children of a block two spaces further in by passing depth + 1. A non-empty list ends
// with a newline, so a nested listing can be appended directly after its parent's line.
inline std::string block_listing(const BlockList& blocks, int depth = 0) {
  std::string out;
  // Depth must not be negative, as the cast would turn it into an enormous count. Depth 2 gives
  // four spaces.
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  for (const GemsuBlock& block : blocks) {
    if (const auto* p = std::get_if<GemsuBlock::Paragraph>(&block.node)) {
      out += indent + "P " + inline_listing(p->inlines) + "\n";
    } else if (const auto* s = std::get_if<GemsuBlock::Simmere>(&block.node)) {
      out += indent + s->symbol;
      // The number is read only in the Numbered state. A numbered 3 prints "(3)", an Empty taxis
      // prints "()", and other states print nothing, so a symbol "." with number 3 and form code 0
      // starts its line as ".(3)/f0".
      if (s->taxis.state() == Taxis::State::Numbered) out += "(" + std::to_string(s->taxis.number()) + ")";
      if (s->taxis.state() == Taxis::State::Empty) out += "()";
      if (s->form_code != 1) out += "/f" + std::to_string(s->form_code);
      out += episim_listing(s->episim);
      if (!s->lemma.empty()) out += " lemma: " + inline_listing(s->lemma);
      if (!s->hypograph.empty()) out += " by: " + inline_listing(s->hypograph);
      out += "\n" + block_listing(s->grammata, depth + 1);
    } else if (const auto* v = std::get_if<GemsuBlock::Stichoi>(&block.node)) {
      // A missing symbol prints as nothing after "V ", the same as an empty one.
      out += indent + "V " + v->symbol.value_or("") + episim_listing(v->episim) + (v->lemma.empty() ? "" : " lemma: " + inline_listing(v->lemma)) + "\n";
      for (const Strophe& strophe : v->strophes) {
        // The strophe line is printed even when the strophe holds no lines, so empty strophes
        // still count in a comparison.
        out += indent + "  strophe\n";
        for (const StichosLine& line : strophe) out += indent + "    L " + inline_listing(line) + "\n";
      }
    } else if (const auto* d = std::get_if<GemsuBlock::Diaphane>(&block.node)) {
      out += indent + "D" + episim_listing(d->episim) + "\n" + block_listing(d->blocks, depth + 1);
    } else if (const auto* m = std::get_if<GemsuBlock::Enmedia>(&block.node)) {
      out += indent + "M " + m->param + "\n";
    } else if (const auto* e = std::get_if<GemsuBlock::Englossis>(&block.node)) {
      out += indent + "E " + e->dialektos + episim_listing(e->episim) + "\n" + block_listing(e->blocks, depth + 1);
    } else {
      out += indent + "?\n";
    }
  }
  return out;
}

// Every sim, monosim and callout symbol a tree uses, for checks against a dialektos.
inline void inline_symbols(const InlineList& inlines, std::set<std::string>& out) {
  // Adds to the set without clearing it, so one set can gather the symbols of several lists and
  // repeats collapse.
  for (const GemsuInline& node : inlines) {
    if (const auto* sim = std::get_if<GemsuInline::Simmere>(&node.node)) {
      // The symbol goes in unchanged, with a leading NUL byte kept, unlike the bracketed form
      // inline_listing shows.
      out.insert(sim->symbol);
      inline_symbols(sim->grammata, out);
    } else if (const auto* diaphane = std::get_if<GemsuInline::Diaphane>(&node.node)) {
      // A diaphane adds no symbol of its own, only those of its contents.
      inline_symbols(diaphane->inlines, out);
    } else if (const auto* mono = std::get_if<GemsuInline::Monosim>(&node.node)) {
      out.insert(mono->symbol);
    } else if (const auto* deixis = std::get_if<GemsuInline::Deixis>(&node.node)) {
      out.insert(deixis->symbol);
    }
  }
}

inline void block_symbols(const BlockList& blocks, std::set<std::string>& out) {
  for (const GemsuBlock& block : blocks) {
    if (const auto* p = std::get_if<GemsuBlock::Paragraph>(&block.node)) {
      // Inline content goes to inline_symbols with the same set, while nested blocks come back to
      // this function.
      inline_symbols(p->inlines, out);
    } else if (const auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) {
      out.insert(sim->symbol);
      inline_symbols(sim->lemma, out);
      inline_symbols(sim->hypograph, out);
      block_symbols(sim->grammata, out);
    } else if (const auto* verse = std::get_if<GemsuBlock::Stichoi>(&block.node)) {
      // The symbol is optional here and is dereferenced only when present.
      if (verse->symbol) out.insert(*verse->symbol);
      inline_symbols(verse->lemma, out);
      for (const Strophe& strophe : verse->strophes)
        for (const StichosLine& line : strophe) inline_symbols(line, out);
    } else if (const auto* d = std::get_if<GemsuBlock::Diaphane>(&block.node)) {
      block_symbols(d->blocks, out);
    }
  }
}

// The blocks as kinds and texts, whatever symbols a dialect gives them: the
// outline that importers of one source in several formats must agree on.
inline void flat_outline(const BlockList& blocks, std::vector<std::string>& out, bool ordered = false) {
  // Starts from a fresh string at each call, so the words of one block cannot run into the next
  // entry.
  auto text = [](const InlineList& inlines) {
    std::string t;
    inline_plain_text_with_verbatim(inlines, t);
    return t;
  };
  for (const GemsuBlock& block : blocks) {
    if (const auto* p = std::get_if<GemsuBlock::Paragraph>(&block.node)) {
      // Only a paragraph whose sole inline is a sim can be a heading or a title. The size is
      // tested first, so an empty paragraph never has its first element read.
      const auto* heading = p->inlines.size() == 1 ? std::get_if<GemsuInline::Simmere>(&p->inlines[0].node) : nullptr;
      // A symbol made only of "#" matches at any length and the level is dropped: "##" around
      // "Sub" gives "heading: Sub".
      if (heading != nullptr && heading->symbol.find_first_not_of('#') == std::string::npos) {
        out.push_back("heading: " + text(heading->grammata));
      } else if (heading != nullptr && heading->symbol == "=") {
        out.push_back("title: " + text(heading->grammata));
      } else {
        out.push_back("paragraph: " + text(p->inlines));
      }
    } else if (const auto* s = std::get_if<GemsuBlock::Simmere>(&block.node)) {
      // These two symbols wrap lists and add no entry themselves. Their items are outlined
      // directly, marked as ordered under "..". The continue matters: falling through would add an
      // entry for the wrapper and outline its contents a second time.
      if (s->symbol == "--" || s->symbol == "..") {
        flat_outline(s->grammata, out, s->symbol == "..");
        continue;
      }
      if (s->symbol == "-" || s->symbol == "." || s->symbol == ".-") {
        // "." and ".-" are ordered by their own symbol, while "-" depends on the wrapper around
        // it, so "-" inside ".." and a bare "." both give "ordered item".
        out.push_back(ordered || s->symbol != "-" ? "ordered item" : "item");
      } else if (s->symbol == ">" || s->symbol == "\"") {
        out.push_back("quote");
      } else if (!s->lemma.empty()) {
        // A block sim with a lemma gives the same entry as a heading written as a paragraph, and
        // its contents follow.
        out.push_back("heading: " + text(s->lemma));
      } else {
        out.push_back("sim " + s->symbol);
      }
      // The ordered flag is not passed on, so a "-" directly inside an ordered item is a plain
      // "item" again unless a ".." of its own wraps it.
      flat_outline(s->grammata, out);
    } else if (const auto* v = std::get_if<GemsuBlock::Verbatim>(&block.node)) {
      out.push_back("verbatim: " + v->text);
    } else {
      out.push_back("other");
    }
  }
}

}  // namespace nilvo::gemsu::listing
