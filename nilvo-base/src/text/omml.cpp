/*
 * Builds TeX in one forward pass over a formula's start, text and end events, appending to one
 * output string. A stack holds a frame for each open element: start pushes one and end pops one,
 * so the calls must be balanced. What an element writes first may depend on a properties child, so
 * for operators, delimiters, accents, bars and groups it is held back until the first other child
 * starts, or until the element ends. Run text gathers in its own buffer until its element closes.
 * take must come last: it hands over the text and resets all state.
 */
#include "nilvo-base/src/text/omml.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>
#include <utility>

namespace nilvo {
namespace {

struct Named {
  char32_t c;
  std::string_view tex;
};

// The characters a formula's runs write that TeX names: letters by name so a
// formula keeps the words its source has, operators so none is lost.
constexpr Named kSymbols[] = {
    {U'α', "\\alpha"},     {U'β', "\\beta"},     {U'γ', "\\gamma"},     {U'δ', "\\delta"},
    {U'ε', "\\varepsilon"}, {U'ϵ', "\\epsilon"},  {U'ζ', "\\zeta"},      {U'η', "\\eta"},
    {U'θ', "\\theta"},     {U'ϑ', "\\vartheta"}, {U'ι', "\\iota"},      {U'κ', "\\kappa"},
    {U'λ', "\\lambda"},    {U'μ', "\\mu"},       {U'ν', "\\nu"},        {U'ξ', "\\xi"},
    {U'π', "\\pi"},        {U'ϖ', "\\varpi"},    {U'ρ', "\\rho"},       {U'ϱ', "\\varrho"},
    {U'σ', "\\sigma"},     {U'ς', "\\varsigma"}, {U'τ', "\\tau"},       {U'υ', "\\upsilon"},
    {U'φ', "\\varphi"},    {U'ϕ', "\\phi"},      {U'χ', "\\chi"},       {U'ψ', "\\psi"},
    {U'ω', "\\omega"},     {U'Γ', "\\Gamma"},    {U'Δ', "\\Delta"},     {U'Θ', "\\Theta"},
    {U'Λ', "\\Lambda"},    {U'Ξ', "\\Xi"},       {U'Π', "\\Pi"},        {U'Σ', "\\Sigma"},
    {U'Υ', "\\Upsilon"},   {U'Φ', "\\Phi"},      {U'Ψ', "\\Psi"},       {U'Ω', "\\Omega"},
    {U'∞', "\\infty"},     {U'≤', "\\leq"},      {U'≥', "\\geq"},       {U'≠', "\\neq"},
    {U'≈', "\\approx"},    {U'≡', "\\equiv"},    {U'∼', "\\sim"},       {U'≃', "\\simeq"},
    {U'∝', "\\propto"},    {U'×', "\\times"},    {U'·', "\\cdot"},      {U'⋅', "\\cdot"},
    {U'÷', "\\div"},       {U'±', "\\pm"},       {U'∓', "\\mp"},        {U'→', "\\rightarrow"},
    {U'←', "\\leftarrow"}, {U'↔', "\\leftrightarrow"}, {U'⇒', "\\Rightarrow"}, {U'⇐', "\\Leftarrow"},
    {U'⇔', "\\Leftrightarrow"}, {U'↦', "\\mapsto"}, {U'∈', "\\in"},      {U'∉', "\\notin"},
    {U'∋', "\\ni"},        {U'⊂', "\\subset"},   {U'⊆', "\\subseteq"},  {U'⊃', "\\supset"},
    {U'⊇', "\\supseteq"},  {U'∪', "\\cup"},      {U'∩', "\\cap"},       {U'∅', "\\emptyset"},
    {U'∀', "\\forall"},    {U'∃', "\\exists"},   {U'¬', "\\neg"},       {U'∧', "\\wedge"},
    {U'∨', "\\vee"},       {U'∂', "\\partial"},  {U'∇', "\\nabla"},     {U'∑', "\\sum"},
    {U'∏', "\\prod"},      {U'∐', "\\coprod"},   {U'∫', "\\int"},       {U'∬', "\\iint"},
    {U'∭', "\\iiint"},     {U'∮', "\\oint"},     {U'⋃', "\\bigcup"},    {U'⋂', "\\bigcap"},
    {U'⋁', "\\bigvee"},    {U'⋀', "\\bigwedge"}, {U'⨁', "\\bigoplus"},  {U'⨂', "\\bigotimes"},
    {U'…', "\\ldots"},     {U'⋯', "\\cdots"},    {U'′', "\\prime"},     {U'ℓ', "\\ell"},
    {U'ℏ', "\\hbar"},      {U'⊗', "\\otimes"},   {U'⊕', "\\oplus"},     {U'∘', "\\circ"},
    {U'⟨', "\\langle"},    {U'⟩', "\\rangle"},   {U'∥', "\\parallel"},  {U'⊥', "\\perp"},
    {U'∠', "\\angle"},     {U'⌈', "\\lceil"},    {U'⌉', "\\rceil"},     {U'⌊', "\\lfloor"},
    {U'⌋', "\\rfloor"},    {U'‖', "\\|"},        {U'−', "-"},
};

// Several marks share a command, and a mark that is not listed here becomes \hat in open_parent.
constexpr Named kAccents[] = {
    {U'\u0302', "\\hat"},  {U'\u0303', "\\tilde"}, {U'\u0307', "\\dot"},   {U'\u0308', "\\ddot"},
    {U'\u0304', "\\bar"},  {U'\u0305', "\\bar"},   {U'\u00AF', "\\bar"},   {U'\u20D7', "\\vec"},
    {U'\u20D1', "\\vec"},  {U'\u030C', "\\check"}, {U'\u0301', "\\acute"}, {U'\u0300', "\\grave"},
    {U'\u0306', "\\breve"},
};

// Upright runs TeX writes as operator names.
constexpr std::string_view kFunctions[] = {
    "sin", "cos", "tan", "cot", "sec", "csc", "arcsin", "arccos", "arctan", "sinh", "cosh", "tanh", "coth",
    "log", "ln", "lg", "exp", "lim", "limsup", "liminf", "max", "min", "sup", "inf", "det", "dim", "ker",
    "deg", "gcd", "arg", "hom", "Pr",
};

std::optional<std::string_view> named(const Named* begin, const Named* end, char32_t c) {
  const Named* found = std::find_if(begin, end, [c](const Named& n) { return n.c == c; });
  if (found == end) return std::nullopt;
  return found->tex;
}

// TeX of a run of text: named characters by name, the special ones escaped.
void append_tex(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t from = at;
    const char32_t c = next_code_point(text, at);
    if (auto tex = named(std::begin(kSymbols), std::end(kSymbols), c)) {
      out += *tex;
      // The space ends the command name: "αx" becomes "\alpha x", not "\alphax". A plain
      // replacement such as "-" for U+2212 needs none.
      if (tex->size() > 1 && tex->front() == '\\') out.push_back(' ');
    } else if (c == '{' || c == '}' || c == '%' || c == '#' || c == '&' || c == '$' || c == '_') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\\') {
      out += "\\backslash ";
    } else {
      // Copies the source bytes rather than encoding c again, so a byte that decodes to U+FFFD
      // goes out as it came.
      out.append(text.substr(from, at - from));
    }
  }
}

// Used for operator and delimiter characters, so a "{" delimiter comes out as "\{" and an empty
// one as nothing.
std::string single(std::string_view text) {
  std::string out;
  append_tex(out, text);
  return out;
}

OmmlTex::Kind kind_of(std::string_view name) {
  using Kind = OmmlTex::Kind;
  // Tested before the table, so each name with this ending, such as "m:fPr" or "m:rPr", is taken
  // as properties whatever its prefix.
  if (name.size() >= 2 && name.ends_with("Pr")) return Kind::properties;
  static constexpr std::pair<std::string_view, Kind> kinds[] = {
      {"m:r", Kind::run},           {"m:t", Kind::run_text},        {"m:f", Kind::fraction},
      {"m:num", Kind::numerator},   {"m:den", Kind::denominator},   {"m:sSub", Kind::scripted},
      {"m:sSup", Kind::scripted},   {"m:sSubSup", Kind::scripted},  {"m:sPre", Kind::pre_scripted},
      {"m:sub", Kind::sub},         {"m:sup", Kind::sup},           {"m:rad", Kind::radical},
      {"m:deg", Kind::degree},      {"m:nary", Kind::nary},         {"m:d", Kind::delimiter},
      {"m:acc", Kind::accent},      {"m:bar", Kind::bar},           {"m:groupChr", Kind::group},
      {"m:limLow", Kind::lower_limit}, {"m:limUpp", Kind::upper_limit}, {"m:func", Kind::function},
      {"m:m", Kind::matrix},        {"m:mr", Kind::matrix_row},     {"m:eqArr", Kind::array},
      {"m:e", Kind::base},
  };
  if (name == "m:lim") return Kind::limit;
  for (const auto& [n, k] : kinds)
    if (n == name) return k;
  // A frame of this kind writes nothing itself, but its children are still handled, which keeps
  // the text of runs inside unknown elements.
  return Kind::other;
}

}  // namespace

// Writes the held-back opening of an element once. start calls it on the parent when a child that
// is not properties arrives; end calls it again for elements that may have had no such child, and
// the opened flag makes the second call do nothing.
void OmmlTex::open_parent(Frame& parent) {
  if (parent.opened) return;
  parent.opened = true;
  switch (parent.kind) {
    case Kind::nary:
      out_ += single(parent.symbol.empty() ? std::string_view("∫") : std::string_view(parent.symbol));
      out_.push_back(' ');
      break;
    case Kind::delimiter:
      out_ += single(parent.symbol);
      break;
    case Kind::accent: {
      std::size_t at = 0;
      // Only the first code point of the symbol counts; an empty symbol, from a missing or
      // valueless "m:chr", means a circumflex.
      const char32_t c = parent.symbol.empty() ? U'\u0302' : next_code_point(parent.symbol, at);
      out_ += named(std::begin(kAccents), std::end(kAccents), c).value_or("\\hat");
      out_.push_back('{');
      break;
    }
    case Kind::bar:
      out_ += parent.top ? "\\overline{" : "\\underline{";
      break;
    case Kind::group:
      out_ += parent.top || parent.symbol == "⏞" ? "\\overbrace{" : "\\underbrace{";
      break;
    default:
      break;
  }
}

void OmmlTex::start(std::string_view name, std::optional<std::string_view> value) {
  const bool in_properties = !frames_.empty() && frames_.back().kind == Kind::properties;
  if (in_properties) {
    // A property sets the nearest element it describes.
    auto owner = std::find_if(frames_.rbegin(), frames_.rend(), [](const Frame& f) { return f.kind != Kind::properties; });
    if (owner != frames_.rend()) {
      // A missing value becomes an empty string, which has a meaning for each property: "m:nor"
      // counts as on, and an empty "m:begChr" replaces the default "(" so that the delimiter opens
      // with nothing.
      const std::string given(value.value_or(""));
      if (name == "m:chr") owner->symbol = given;
      else if (name == "m:begChr") owner->symbol = given;
      else if (name == "m:endChr") owner->closing = given;
      else if (name == "m:sepChr") owner->separator = given;
      else if (name == "m:pos") owner->top = given == "top";
      else if (name == "m:nor" && owner->kind == Kind::run) normal_run_ = given != "0" && given != "false" && given != "off";
    }
    // Everything nested in properties is pushed as properties too. This keeps start and end
    // balanced and stops such elements from writing output or opening their owner.
    frames_.push_back(Frame{Kind::properties});
    return;
  }
  Frame frame{kind_of(name)};
  frame.mark = out_.size();
  // A properties child must not open its parent: the symbol it is about to set would come too
  // late, since the opening is written only once.
  if (frame.kind != Kind::properties && !frames_.empty()) {
    Frame& parent = frames_.back();
    const bool counted = frame.kind == Kind::base || frame.kind == Kind::matrix_row;
    const bool later = counted && parent.children > 0;
    // Separators go before each base or row except the first. With the default characters, a
    // delimiter with bases a and b gives "(" and a, then "|" and b, and ")" at its end: "(a|b)".
    if (parent.kind == Kind::delimiter && parent.opened && later) out_ += single(parent.separator);
    if ((parent.kind == Kind::matrix_row) && later) out_ += " & ";
    if ((parent.kind == Kind::matrix || parent.kind == Kind::array) && later) out_ += " \\\\ ";
    open_parent(parent);
    if (counted) ++parent.children;
  }
  const Kind parent = frames_.empty() ? Kind::other : frames_.back().kind;
  switch (frame.kind) {
    case Kind::run:
      normal_run_ = false;
      break;
    case Kind::run_text:
      run_.clear();
      break;
    case Kind::fraction:
      // No brace here: the numerator and denominator each bring their own pair, giving
      // "\frac{a}{b}".
      out_ += "\\frac";
      break;
    case Kind::numerator:
    case Kind::denominator:
      out_.push_back('{');
      frame.closing = "}";
      break;
    case Kind::pre_scripted:
      // The empty group gives the scripts that follow something to attach to, as in
      // "{}_{a}^{b}{X}".
      out_ += "{}";
      break;
    case Kind::sub:
      out_ += "_{";
      frame.closing = "}";
      break;
    case Kind::sup:
      out_ += "^{";
      frame.closing = "}";
      break;
    case Kind::limit:
      out_ += parent == Kind::upper_limit ? "^{" : "_{";
      frame.closing = "}";
      break;
    case Kind::radical:
      out_ += "\\sqrt";
      break;
    case Kind::degree:
      out_.push_back('[');
      // Moved past the "[" so that end can tell whether the degree wrote anything.
      frame.mark = out_.size();
      break;
    case Kind::delimiter:
      // These defaults stand unless a properties child, which comes after this point, overwrites
      // them.
      frame.symbol = "(";
      frame.closing = ")";
      frame.separator = "|";
      break;
    case Kind::matrix:
      out_ += "\\begin{matrix} ";
      break;
    case Kind::base:
      // Bases of these parents need braces to stay one TeX argument. Elsewhere closing stays empty
      // and end adds nothing; an accent, bar or group has its brace from open_parent.
      if (parent == Kind::scripted || parent == Kind::pre_scripted || parent == Kind::radical ||
          parent == Kind::lower_limit || parent == Kind::upper_limit) {
        out_.push_back('{');
        frame.closing = "}";
      } else if (parent == Kind::function || parent == Kind::nary) {
        out_.push_back(' ');
      }
      break;
    default:
      break;
  }
  frames_.push_back(std::move(frame));
}

// The name is ignored: the top frame decides what is closed, and an end with no open element does
// nothing.
void OmmlTex::end(std::string_view) {
  if (frames_.empty()) return;
  Frame frame = std::move(frames_.back());
  frames_.pop_back();
  switch (frame.kind) {
    case Kind::run_text:
      run_text();
      break;
    case Kind::numerator:
    case Kind::denominator:
    case Kind::sub:
    case Kind::sup:
    case Kind::limit:
    case Kind::base:
      out_ += frame.closing;
      break;
    case Kind::degree:
      // With an empty degree the last character is the "[" itself, so removing it leaves
      // "\sqrt{x}"; a degree of 3 gives "\sqrt[3]{x}".
      if (out_.size() == frame.mark) out_.pop_back();  // no degree: a square root
      else out_.push_back(']');
      break;
    case Kind::delimiter:
      // Without a base the opening is still unwritten; this call makes an empty delimiter come out
      // as "()" and not as a lone ")".
      open_parent(frame);
      out_ += single(frame.closing);
      break;
    case Kind::accent:
    case Kind::bar:
    case Kind::group:
      // Must come before the closing brace, which matches the one open_parent writes.
      open_parent(frame);
      out_.push_back('}');
      break;
    case Kind::nary:
      open_parent(frame);
      break;
    case Kind::matrix:
      out_ += " \\end{matrix}";
      break;
    default:
      break;
  }
}

void OmmlTex::text(std::string_view text) {
  // Appends, because one run's text may arrive in several calls; the function name test in
  // run_text needs the whole word.
  if (!frames_.empty() && frames_.back().kind == Kind::run_text) run_.append(text);
}

void OmmlTex::run_text() {
  if (run_.empty()) return;
  if (normal_run_) {
    out_ += "\\text{";
    append_tex(out_, run_);
    // A run matches only as a whole: "sin" becomes " \sin ", while "sinx" is written as plain
    // letters. The trailing space keeps the command apart from the next run.
    out_.push_back('}');
  } else if (std::find(std::begin(kFunctions), std::end(kFunctions), run_) != std::end(kFunctions)) {
    out_ += " \\" + run_ + " ";
  } else {
    append_tex(out_, run_);
  }
  run_.clear();
}

std::string OmmlTex::take() {
  std::string collapsed;
  for (const char c : out_) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    // Drops leading white space and all but the first of a series, so the code above can add
    // spaces freely: "\sum " followed by another space keeps just one.
    if (space && (collapsed.empty() || collapsed.back() == ' ')) continue;
    collapsed.push_back(space ? ' ' : c);
  }
  while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
  // Frames left open by an unfinished formula are dropped too, so they cannot affect the next one.
  frames_.clear();
  out_.clear();
  run_.clear();
  normal_run_ = false;
  return collapsed;
}

}  // namespace nilvo
