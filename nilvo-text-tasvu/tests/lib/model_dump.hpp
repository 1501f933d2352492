/*
 * Turns a model into plain text, so that two readings can be compared with one string equality and
 * a failure shows the line that differs. The metadata comes first, then one line for each block in
 * model order, with its texts, named parts and numbers.
 */
#pragma once

#include "nilvo-text/src/model/model.hpp"

#include <string>

namespace nilvo::test {

// The model as text, a line a block with every part a reading sets, and the
// metadata: two readings that differ anywhere differ here.
inline std::string model_dump(const TextModel& model) {
  std::string out = "title " + model.metadata.title.value_or("-") + "\n";
  for (const auto& [key, values] : model.metadata.entries) {
    out += "meta " + key;
    for (const std::string& value : values) out += " " + value;
    out += "\n";
  }
  for (std::uint64_t i = 0; i < model.blocks.size(); ++i) {
    const TextBlock& b = model.blocks[i];
    const TextBlockParts& p = b.parts();
    const TextBlockExtras& x = p.extras();
    out += std::string(kind_word(b).value_or("?")) + " <" + std::to_string(b.parent.value_or(0)) + " '" +
           std::string(block_text(model, i)) + "' own '" + std::string(block_own_text(model.blocks, i)) + "'";
    // These are printed even when absent, as "-", so a value that moves from one field to another
    // changes the line. The numbers below carry a prefix of their own and can be left out when
    // absent.
    for (const auto* text : {&p.title, &p.name, &p.target, &p.element, &x.attribution, &x.lang, &x.locator, &x.genus})
      out += " |" + text->value_or("-");
    if (b.number()) out += " #" + std::to_string(*b.number());
    if (p.level) out += " L" + std::to_string(*p.level);
    if (b.span()) out += " @" + std::to_string(b.span()->start) + "-" + std::to_string(b.span()->end);
    if (p.link) out += " ->" + std::to_string(*p.link);
    if (p.note) out += " n" + std::to_string(*p.note);
    // A start of 1 is treated as the ordinary case and not printed.
    if (x.start != 1) out += " start" + std::to_string(x.start);
    for (const auto& [k, v] : p.attributes) out += " " + k + "=" + v;
    for (const std::string& c : p.classes) out += " ." + c;
    for (const std::uint64_t c : x.callouts) out += " c" + std::to_string(c);
    out += "\n";
  }
  return out;
}

}  // namespace nilvo::test
