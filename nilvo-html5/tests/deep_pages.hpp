#pragma once

// Pages that nest an element readers may leave out (with what it holds) at a
// given depth, for the readers' tests that their reading is the same at every
// depth, around the parser's nesting bound and past it.

#include "nilvo-html5/src/sink/html_sink.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::test {

struct HidingKind {
  std::string_view open;   // the start tag
  std::string_view close;  // the end tag
  std::string_view inside;
};

// Blocks inside blocks inside the element, so its content nests past the bound too.
inline constexpr std::string_view kNestedInside =
    "<p>hida <span>hidb <b>hidc</b></span></p><div><div><p>hidd</p><ul><li>hide<ul><li>hidf</li></ul></li></ul>"
    "</div></div><p>hidg</p>";

inline const std::vector<HidingKind>& hiding_kinds() {
  static const std::vector<HidingKind> kinds = {
      {"<select>", "</select>", "<option>hida</option><optgroup label='g'><option>hidb</option></optgroup>"},
      {"<nav>", "</nav>", kNestedInside},
      {"<form>", "</form>", kNestedInside},
      {"<label>", "</label>", "<span>hida <b>hidb <i>hidc</i></b></span> hidd"},
      {"<button>", "</button>", "<span>hida <b>hidb <i>hidc</i></b></span> hidd"},
      {"<template>", "</template>", kNestedInside},
      {"<header>", "</header>", kNestedInside},
      {"<footer>", "</footer>", kNestedInside},
      {"<object>", "</object>", kNestedInside},
      {"<video>", "</video>", kNestedInside},
      {"<dialog>", "</dialog>", kNestedInside},
      {"<div aria-hidden='true'>", "</div>", kNestedInside},
      {"<div role='navigation'>", "</div>", kNestedInside},
      {"<svg>", "</svg>", "<g><text>hida</text><g><text>hidb</text></g></g>"},
      {"<math>", "</math>", "<mrow><mi>hida</mi><mrow><mi>hidb</mi></mrow></mrow>"},
      {"<script>", "</script>", "hida <p>hidb</p>"},
      {"<style>", "</style>", "hida <p>hidb</p>"},
      {"<textarea>", "</textarea>", "hida <p>hidb</p>"},
  };
  return kinds;
}

// Depths around the bound (the input pass closes a little below it, the
// replay at it), and twice it.
inline std::vector<std::size_t> depths_around_bound() {
  std::vector<std::size_t> depths;
  for (std::size_t d = html_max_open_elements - 9; d <= html_max_open_elements + 2; ++d) depths.push_back(d);
  depths.push_back(2 * html_max_open_elements);
  return depths;
}

// Words before, the element at `depth` inside `wrapper`s (each holding a word),
// words after it inside them and after them.
inline std::string deep_page(const HidingKind& kind, std::string_view wrapper, std::size_t depth) {
  const std::string open = "<" + std::string(wrapper) + ">";
  const std::string close = "</" + std::string(wrapper) + ">";
  std::string page = "<p>before</p>";
  for (std::size_t k = 0; k < depth; ++k) page += open;
  page += "<p>outer</p>";
  page += kind.open;
  page += kind.inside;
  page += kind.close;
  page += "<p>inner after</p>";
  for (std::size_t k = 0; k < depth; ++k) page += close;
  page += "<p>after</p>";
  return page;
}

}  // namespace nilvo::test
