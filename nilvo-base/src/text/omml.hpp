#pragma once

// Office Math (the "m:" elements of a Word document) as TeX source: how the
// readers keep a formula's words, as the LaTeX reader keeps a formula's
// source. Fed one formula's events in order (from just inside "m:oMath" or
// "m:oMathPara" to its end); fractions, scripts, radicals, n-ary operators,
// delimiters, accents, bars, limits and matrices take their TeX commands, and
// the text runs ("m:t") their letters, Greek letters and operators by name.
// Invariants: every event is taken in constant work but the text it carries;
// an element it does not know keeps its runs' text in place; names are the
// raw qualified names ("m:f").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class OmmlTex {
 public:
  // The elements a formula is made of, as the converter tells them apart.
  enum class Kind : std::uint8_t {
    other, run, run_text, fraction, numerator, denominator, scripted, pre_scripted, sub, sup,
    radical, degree, nary, delimiter, accent, bar, group, lower_limit, upper_limit, limit, function,
    matrix, matrix_row, array, base, properties,
  };
  // A start tag (an empty element is a start, then its end); `value` is its "m:val" attribute.
  void start(std::string_view name, std::optional<std::string_view> value = std::nullopt);
  void end(std::string_view name);
  // Character data (references resolved); only a run's text ("m:t") is kept.
  void text(std::string_view text);
  // The formula's TeX, white space collapsed; the converter is empty again.
  std::string take();

 private:
  struct Frame {
    Kind kind = Kind::other;
    std::string symbol;  // an operator's, an accent's or an opening delimiter's character
    std::string closing;  // a delimiter's closing character
    std::string separator;  // a delimiter's separator
    bool top = false;  // a bar or a group character over its base
    bool opened = false;  // its command is written
    std::size_t children = 0;  // bases (or rows) met
    std::size_t mark = 0;  // the output's length where it began
  };

  void open_parent(Frame& parent);
  void run_text();

  std::vector<Frame> frames_;
  std::string out_;
  std::string run_;
  bool normal_run_ = false;
};

}  // namespace nilvo
