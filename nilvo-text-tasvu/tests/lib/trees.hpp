/*
 * Small free functions return finished gemsu nodes by value, and nested calls to them make a whole
 * tree. The inline builders fill the InlineList that para and sim take, while sim also takes the
 * blocks below it. They share no state and need no order of calls.
 */
#pragma once

// Gemsu trees built in code for the conversion tests.

#include "gemsu/src/parser/parser.hpp"

#include <optional>
#include <string>
#include <vector>

namespace nilvo::test {

using gemsu::GemsuBlock;
using gemsu::GemsuInline;
using gemsu::InlineList;

inline GemsuInline txt(std::string text) { return GemsuInline{GemsuInline::Text{std::move(text)}}; }
inline GemsuInline isim(std::string symbol, InlineList content, std::vector<std::string> genoses = {},
                        std::optional<std::string> onym = std::nullopt) {
  return GemsuInline{
      GemsuInline::Simmere{std::move(symbol), std::move(content), true, {std::move(onym), std::move(genoses)}, 1}};
}
inline GemsuInline mono(std::string symbol, std::string param) { return gemsu::make_monosim(symbol, param); }
inline GemsuBlock para(InlineList inlines) { return GemsuBlock{GemsuBlock::Paragraph{std::move(inlines)}}; }
// Takes onym before genoses, the reverse of isim, so positional arguments can't be carried over
// from one to the other. Block fields not set here keep their defaults.
inline GemsuBlock sim(std::string symbol, InlineList lemma, gemsu::BlockList children, InlineList hypograph = {},
                      std::optional<std::string> onym = std::nullopt, std::vector<std::string> genoses = {}) {
  GemsuBlock::Simmere block;
  block.symbol = std::move(symbol);
  block.lemma = std::move(lemma);
  block.grammata = std::move(children);
  block.hypograph = std::move(hypograph);
  block.episim = {std::move(onym), std::move(genoses)};
  return GemsuBlock{std::move(block)};
}

}  // namespace nilvo::test
