/*
 * Renders trees through pairs of overloads that call each other: the list overload joins its nodes
 * with spaces, and the node overload tests the variant kinds in turn and goes back to the list
 * overload for nested content. Block nodes pass their paragraphs, lemmas and hypographs to the
 * inline pair. The template at the end sits on top and accepts a whole import result, failed or
 * not. Nothing is kept between calls, so the string depends on the tree alone.
 */
#pragma once

// A compact rendering of imported trees, so a case states its whole result
// on one line: texts 'x', inline sims sym(…), verbatims `x`, deixeis ^x,
// anchors <<x>>, monosims @sym[param], diaphanes D#onym(…), milestones
// ms[scheme:value], genoses after a sim's symbol (,.sub(…));
// blocks P[…], sims sym#onym=N{lemma}(…){hypograph} with their form code,
// V:genos`x`, M(path), D(…), E:dialektos(…) and stichoi
// S|{lemma}[strophe][strophe]{hypograph}.

#include "gemsu/src/endo/endo.hpp"

#include <string>

namespace nilvo::gemsu::test {

// Declared ahead because the node overload below calls it for nested content.
inline std::string dump(const InlineList& inlines);

inline std::string dump(const GemsuInline& node) {
  if (const auto* t = std::get_if<GemsuInline::Text>(&node.node)) return "'" + t->text + "'";
  if (const auto* s = std::get_if<GemsuInline::Simmere>(&node.node)) {
    std::string out = s->symbol;
    // An inline sim shows its genoses but not its onym, so two sims that differ only in onym
    // render alike; a test of onyms has to read the episim itself.
    for (const std::string& g : s->episim.genoses) out += "." + g;
    return out + "(" + dump(s->grammata) + ")";
  }
  if (const auto* v = std::get_if<GemsuInline::Verbatim>(&node.node)) return "`" + v->text + "`";
  if (const auto* d = std::get_if<GemsuInline::Deixis>(&node.node)) return d->symbol + d->target;
  if (const auto* a = std::get_if<GemsuInline::Anchor>(&node.node)) return "<<" + a->onym + ">>";
  if (const auto* m = std::get_if<GemsuInline::Monosim>(&node.node)) return "@" + m->symbol + "[" + m->param + "]";
  if (const auto* d = std::get_if<GemsuInline::Diaphane>(&node.node))
    return "D" + (d->episim.onym ? "#" + *d->episim.onym : std::string()) + "(" + dump(d->inlines) + ")";
  if (const auto* m = std::get_if<GemsuInline::Milestone>(&node.node)) return "ms[" + m->scheme + ":" + m->value + "]";
  return "?";
}

inline std::string dump(const InlineList& inlines) {
  std::string out;
  for (const GemsuInline& i : inlines) {
    // The space goes in front of a node once there is output, so no trailing space needs removing
    // and an empty list gives an empty string.
    if (!out.empty()) out += ' ';
    out += dump(i);
  }
  return out;
}

inline std::string dump(const BlockList& blocks);

inline std::string dump(const GemsuBlock& block) {
  if (const auto* p = std::get_if<GemsuBlock::Paragraph>(&block.node)) return "P[" + dump(p->inlines) + "]";
  if (const auto* s = std::get_if<GemsuBlock::Simmere>(&block.node)) {
    std::string out = s->symbol;
    if (s->episim.onym) out += "#" + *s->episim.onym;
    // The parts follow a fixed order that expected strings must match: symbol, onym, number, form
    // code, lemma, contents, hypograph. The item "3) c" renders as .=3(P['c']), and a quote with
    // form code 0 starts with >/f0.
    if (s->taxis.state() == Taxis::State::Numbered) out += "=" + std::to_string(s->taxis.number());
    if (s->form_code != 1) out += "/f" + std::to_string(s->form_code);
    if (!s->lemma.empty()) out += "{" + dump(s->lemma) + "}";
    out += "(" + dump(s->grammata) + ")";
    if (!s->hypograph.empty()) out += "{" + dump(s->hypograph) + "}";
    return out;
  }
  if (const auto* v = std::get_if<GemsuBlock::Verbatim>(&block.node)) {
    std::string out = "V";
    for (const std::string& g : v->episim.genoses) out += ":" + g;
    // The text is kept raw, line ends included, so a verbatim can spread the result over several
    // lines.
    return out + "`" + v->text + "`";
  }
  if (const auto* m = std::get_if<GemsuBlock::Enmedia>(&block.node)) return "M(" + m->param + ")";
  if (const auto* d = std::get_if<GemsuBlock::Diaphane>(&block.node)) return "D(" + dump(d->blocks) + ")";
  if (const auto* g = std::get_if<GemsuBlock::Englossis>(&block.node)) return "E:" + g->dialektos + "(" + dump(g->blocks) + ")";
  if (const auto* s = std::get_if<GemsuBlock::Stichoi>(&block.node)) {
    std::string out = "S" + s->symbol.value_or("");
    if (!s->lemma.empty()) out += "{" + dump(s->lemma) + "}";
    for (const Strophe& strophe : s->strophes) {
      out += "[";
      // Separates lines with a slash, so lines 'a' and 'b' give ['a' / 'b'] and an empty strophe
      // gives [].
      for (std::size_t k = 0; k < strophe.size(); ++k) out += (k ? " / " : "") + dump(strophe[k]);
      out += "]";
    }
    if (!s->hypograph.empty()) out += "{" + dump(s->hypograph) + "}";
    return out;
  }
  return "?";
}

inline std::string dump(const BlockList& blocks) {
  std::string out;
  for (const GemsuBlock& b : blocks) {
    if (!out.empty()) out += ' ';
    out += dump(b);
  }
  return out;
}

// The error as the user reads it (kind template included).
inline std::string displayed(const GemsuError& error) {
  std::string out;
  error.display(out);
  return out;
}

template <class Imported>
std::string dump_result(const Imported& imported) {
  // A failed result must not be dereferenced, so it becomes a string that a comparison can report.
  if (!imported) return "error: " + imported.error().message();
  // Decided at compile time: a document is rendered through its blocks, anything else as a list
  // itself. The discarded branch is not instantiated, so list types without that member still
  // compile.
  if constexpr (requires { imported->blocks; }) {
    return dump(imported->blocks);
  } else {
    return dump(*imported);
  }
}

}  // namespace nilvo::gemsu::test
