// The anchors of a saved page: a walk of the body with its own stack of
// (element, inside template content), the running section heading, and the
// marks of red links.

#include "nilvo-web/src/memory/memory.hpp"

#include "nilvo-html/src/tree/html_tree.hpp"
#include "nilvo-text-html/src/html/html.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-text/src/model/model.hpp"
#include "nilvo-time/src/text/text.hpp"

namespace nilvo {

std::vector<LinkCandidate> page_link_candidates(const HtmlTree& tree) {
  std::vector<LinkCandidate> out;
  const auto id = [&](std::string_view name) { return name_table_lookup(tree.names, name); };
  const auto body = id("body");
  if (!body) return out;
  std::optional<NodeId> start;
  for (NodeId at = 0; at < tree.nodes.size() && !start; ++at)
    if (tree.nodes[at].name == body) start = at;
  if (!start) return out;

  const std::optional<std::uint32_t> skipped[] = {id("nav"), id("style"), id("header"), id("footer"), id("script")};
  const std::optional<std::uint32_t> headings[] = {id("h1"), id("h2"), id("h3"), id("h4")};
  const auto a = id("a");
  const auto href = id("href"), type_of = id("typeof"), about = id("about"), class_names = id("class");
  const auto is_one_of = [](std::optional<std::uint32_t> name, std::span<const std::optional<std::uint32_t>> names) {
    for (const auto& candidate : names)
      if (candidate && name == candidate) return true;
    return false;
  };
  const HtmlElements html(tree);
  const HtmlTextIndex text = index_html_text(tree);
  const auto text_below = [&](NodeId node) {
    const auto [from, to] = text.spans[node];
    return normalize_text_run(std::string_view(text.buffer).substr(from, to - from));
  };

  std::optional<std::string> section;
  std::vector<std::pair<NodeId, bool>> stack{{*start, false}};
  while (!stack.empty()) {
    auto [node, in_template] = stack.back();
    stack.pop_back();
    const HtmlNode& element = tree.nodes[node];
    if (is_one_of(element.name, skipped)) continue;
    if (const auto words = html.attribute_named(node, type_of); words && words->find("mw:Transclusion") != std::string_view::npos) {
      in_template = true;
    } else if (const auto mark = html.attribute_named(node, about); mark && mark->starts_with("#mwt")) {
      in_template = true;
    }
    if (is_one_of(element.name, headings)) {
      section = text_below(node);
    } else if (a && element.name == a) {
      const std::string_view target = trim_white_space(html.attribute_named(node, href).value_or(""));
      if (!target.empty()) {
        LinkCandidate candidate;
        candidate.href = std::string(target);
        if (std::string words = text_below(node); !words.empty()) candidate.text = std::move(words);
        candidate.section = section;
        for (std::string_view word : white_space_words(html.attribute_named(node, class_names).value_or("")))
          candidate.red = candidate.red || word == "new";
        candidate.in_template = in_template;
        out.push_back(std::move(candidate));
      }
    }
    for (auto kid = element.elements.rbegin(); kid != element.elements.rend(); ++kid)
      if (*kid < tree.nodes.size() && *kid > node) stack.emplace_back(*kid, in_template);
  }
  return out;
}

}  // namespace nilvo
