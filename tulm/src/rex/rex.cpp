// Type patterns: a parser into a small tree, a compiler into instructions and a
// breadth-first simulation. Parsing recurses only per nested group, which the
// depth bound holds to 128 levels.

#include "tulm/src/rex/rex.hpp"

#include "nilvo-time/src/text/text.hpp"

namespace nilvo {

namespace {

using Op = TypePattern::Op;
using Fault = TypePatternFault;

// The scalar value at `i` and its length; none for a malformed sequence.
std::optional<char32_t> decode_utf8(std::string_view s, std::size_t i, std::size_t& length) {
  // Needs i < s.size(). The length stays 1 on every failure, so a caller that goes on after a
  // malformed byte steps over that one byte and tries again at the next.
  const auto b0 = static_cast<unsigned char>(s[i]);
  length = 1;
  if (b0 < 0x80) return b0;
  std::size_t n = 0;
  char32_t c = 0;
  // The smallest value that needs this many bytes. The bytes C0 AF decode to 0x2F, below 0x80, so
  // the check at the end refuses them as an overlong form.
  char32_t least = 0;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, c = b0 & 0x1F, least = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, c = b0 & 0x0F, least = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, c = b0 & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  // A sequence cut off by the end of the text fails here, before the loop would read past it.
  if (i + n > s.size()) return std::nullopt;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: for C3 A9, 0x03 shifted by six is 0xC0, and adding
    // 0x29 gives 0xE9.
    c = (c << 6) | (b & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  length = n;
  return c;
}

// One tree node; the kind decides which fields count: ch for Literal, negated and ranges for
// CharClass, min and max for Repeat, where an absent max means unbounded. A Sequence without
// children matches the empty text.
struct Node {
  enum class Kind : std::uint8_t { Literal, AnyChar, CharClass, StartAnchor, EndAnchor, Sequence, Alternation, Repeat };
  Kind kind = Kind::Sequence;
  char32_t ch = 0;
  bool negated = false;
  TypePattern::Ranges ranges;
  std::vector<Node> children;  // Sequence, Alternation; Repeat: exactly one
  std::uint32_t min = 0;
  std::optional<std::uint32_t> max;
};

Node leaf(Node::Kind kind, char32_t ch = 0) {
  Node node;
  node.kind = kind;
  node.ch = ch;
  return node;
}

Node digit_class() {
  Node node = leaf(Node::Kind::CharClass);
  node.ranges = std::make_shared<const std::vector<TypePattern::ClassRange>>(
      std::vector<TypePattern::ClassRange>{{U'0', U'9'}});
  return node;
}

// Recursive descent over decoded characters: alternation calls sequence, which calls atom and then
// quantified for each item, and atom calls alternation again for a group. All share the cursor i_,
// and each leaves it just after what it consumed.
class Parser {
 public:
  explicit Parser(std::vector<char32_t> chars) : chars_(std::move(chars)) {}

  std::expected<Node, Fault> parse() {
    auto tree = alternation(0);
    if (!tree) return tree;
    // The top alternation stops only at the end or at a ")", since it consumes each "|" itself. So
    // whatever is left, as in "a)b", starts with an unmatched ")".
    if (i_ != chars_.size()) return std::unexpected(Fault::StrayParen);
    return tree;
  }

 private:
  bool at_end() const { return i_ >= chars_.size(); }
  char32_t peek() const { return chars_[i_]; }

  std::expected<Node, Fault> alternation(int depth) {
    // The top level has depth 0 and each group adds one, so 128 nested groups pass and the 129th
    // fails.
    if (depth > max_type_pattern_depth) return std::unexpected(Fault::TooDeep);
    Node node;
    node.kind = Node::Kind::Alternation;
    while (true) {
      // A branch may be empty: "a|" gets an empty Sequence as its second branch and so also
      // matches nothing at all.
      auto branch = sequence(depth);
      if (!branch) return branch;
      node.children.push_back(std::move(*branch));
      if (at_end() || peek() != U'|') break;
      ++i_;
    }
    // A lone branch is returned without a wrapper, so an Alternation node has at least two
    // children.
    if (node.children.size() == 1) return std::move(node.children.front());
    return node;
  }

  std::expected<Node, Fault> sequence(int depth) {
    Node node;
    node.kind = Node::Kind::Sequence;
    while (!at_end() && peek() != U')' && peek() != U'|') {
      auto item = atom(depth);
      if (!item) return item;
      // Takes at most one quantifier. A second one, as in "a+?", is read as the next atom and
      // refused there.
      auto repeated = quantified(std::move(*item));
      if (!repeated) return repeated;
      node.children.push_back(std::move(*repeated));
    }
    return node;
  }

  // Needs a character at the cursor, which the loop in sequence has checked.
  std::expected<Node, Fault> atom(int depth) {
    const char32_t c = chars_[i_++];
    switch (c) {
      case U'^': return leaf(Node::Kind::StartAnchor);
      case U'$': return leaf(Node::Kind::EndAnchor);
      case U'.': return leaf(Node::Kind::AnyChar);
      case U'(': {
        auto inner = alternation(depth + 1);
        if (!inner) return inner;
        // After a successful alternation the cursor is at ")" or at the end, so this fails for
        // "(a". A group leaves no node of its own; its content takes its place in the tree.
        if (at_end() || peek() != U')') return std::unexpected(Fault::Unclosed);
        ++i_;
        return inner;
      }
      case U'[': return char_class();
      case U'\\': {
        if (at_end()) return std::unexpected(Fault::BadEscape);
        if (peek() == U'd') {
          ++i_;
          return digit_class();
        }
        auto ch = escaped();
        if (!ch) return std::unexpected(ch.error());
        return leaf(Node::Kind::Literal, *ch);
      }
      case U'*':
      case U'+':
      case U'?':
      case U'{': return std::unexpected(Fault::NothingToRepeat);
      // A "]" or "}" outside a class or count arrives here and is an ordinary literal.
      default: return leaf(Node::Kind::Literal, c);
    }
  }

  // After a "\" (not "\d"): "\xHH" below 0x80, or a character that is no ASCII
  // letter or digit.
  std::expected<char32_t, Fault> escaped() {
    if (at_end()) return std::unexpected(Fault::BadEscape);
    const char32_t c = chars_[i_++];
    if (c == U'x') {
      if (i_ + 2 > chars_.size() || !is_ascii_hex_digit(chars_[i_]) || !is_ascii_hex_digit(chars_[i_ + 1]))
        return std::unexpected(Fault::BadEscape);
      // For "\x2D" this is 2 * 16 + 13 = 45, the character "-".
      const int value = ascii_hex_value(chars_[i_]) * 16 + ascii_hex_value(chars_[i_ + 1]);
      i_ += 2;
      if (value >= 0x80) return std::unexpected(Fault::BadEscape);
      return static_cast<char32_t>(value);
    }
    // Refusing letters and digits makes an unsupported escape such as "\w" an error instead of a
    // silent match for "w".
    if (is_ascii_alnum(c)) return std::unexpected(Fault::BadEscape);
    return c;
  }

  // One class member or range end; `digits` is set for "\d".
  std::expected<char32_t, Fault> class_char(bool& digits) {
    digits = false;
    const char32_t c = chars_[i_++];
    if (c != U'\\') return c;
    if (!at_end() && peek() == U'd') {
      ++i_;
      digits = true;
      // Only a placeholder; the caller must look at digits before using the value.
      return 0;
    }
    return escaped();
  }

  std::expected<Node, Fault> char_class() {
    Node node = leaf(Node::Kind::CharClass);
    std::vector<TypePattern::ClassRange> ranges;
    if (!at_end() && peek() == U'^') {
      node.negated = true;
      ++i_;
    }
    // A "]" in first place, also after "^", is a member and not the end: "[]a]" holds "]" and "a",
    // while "[]" is unclosed.
    bool first = true;
    while (true) {
      if (at_end()) return std::unexpected(Fault::Unclosed);
      if (!first && peek() == U']') {
        ++i_;
        break;
      }
      first = false;
      bool digits = false;
      auto low = class_char(digits);
      if (!low) return std::unexpected(low.error());
      if (digits) {
        ranges.push_back({U'0', U'9'});
        continue;
      }
      // A "-" makes a range only when a member follows it. In "[a-]" the next character is "]", so
      // "a" and "-" are two single members.
      if (i_ + 1 < chars_.size() && peek() == U'-' && chars_[i_ + 1] != U']') {
        ++i_;
        auto high = class_char(digits);
        if (!high) return std::unexpected(high.error());
        // "\d" is a set and cannot end a range, so "[a-\d]" fails.
        if (digits) return std::unexpected(Fault::BadEscape);
        ranges.push_back({*low, *high});
      } else {
        ranges.push_back({*low, *low});
      }
    }
    node.ranges = std::make_shared<const std::vector<TypePattern::ClassRange>>(std::move(ranges));
    return node;
  }

  // Decimal digits with an optional leading "+", within 32 bits.
  static std::optional<std::uint32_t> count(std::span<const char32_t> text) {
    if (!text.empty() && text.front() == U'+') text = text.subspan(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char32_t c : text) {
      if (!is_ascii_digit(c)) return std::nullopt;
      // The value is at most 0xFFFFFFFF before each step, so the product fits in 64 bits and the
      // check below sees the true number.
      value = value * 10 + (c - U'0');
      if (value > 0xFFFFFFFFULL) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
  }

  // Wraps the item in a Repeat if a quantifier follows, else returns it unchanged. "*" keeps the
  // initial values, a minimum of 0 and no maximum.
  std::expected<Node, Fault> quantified(Node item) {
    if (at_end()) return item;
    std::uint32_t min = 0;
    std::optional<std::uint32_t> max;
    const char32_t c = peek();
    if (c == U'?') {
      max = 1;
    } else if (c == U'*') {
    } else if (c == U'+') {
      min = 1;
    } else if (c == U'{') {
      std::size_t close = i_ + 1;
      while (close < chars_.size() && chars_[close] != U'}') ++close;
      if (close == chars_.size()) return std::unexpected(Fault::BadCount);
      const std::span<const char32_t> inside(chars_.data() + i_ + 1, close - i_ - 1);
      std::size_t comma = 0;
      while (comma < inside.size() && inside[comma] != U',') ++comma;
      const auto low = count(inside.first(comma));
      if (!low) return std::unexpected(Fault::BadCount);
      min = *low;
      // "{3}" has no comma, so both bounds are 3; "{3,}" has nothing after the comma and stays
      // unbounded; "{3,5}" reads the second count.
      if (comma == inside.size()) {
        max = min;
      } else if (comma + 1 < inside.size()) {
        const auto high = count(inside.subspan(comma + 1));
        if (!high) return std::unexpected(Fault::BadCount);
        if (*high < min) return std::unexpected(Fault::BadCount);
        max = *high;
      }
      // Moves to the "}", so that the shared increment below steps past it just as it steps past a
      // one-character quantifier.
      i_ = close;
    } else {
      return item;
    }
    ++i_;
    Node node;
    node.kind = Node::Kind::Repeat;
    node.min = min;
    node.max = max;
    node.children.push_back(std::move(item));
    return node;
  }

  std::vector<char32_t> chars_;
  std::size_t i_ = 0;
};

TypePattern::Instruction make(Op op, char32_t ch = 0, std::uint32_t first = 0) {
  TypePattern::Instruction instruction;
  instruction.op = op;
  instruction.ch = ch;
  instruction.first = first;
  return instruction;
}

TypePattern::Instruction make_class(const Node& node) {
  TypePattern::Instruction instruction = make(Op::Class);
  instruction.negated = node.negated;
  instruction.ranges = node.ranges;
  return instruction;
}

// Emits code depth first. Targets are absolute indexes into program_, and the code of each node
// continues at the instruction that follows it, so a sequence needs no jumps.
class Compiler {
 public:
  std::expected<void, Fault> emit(const Node& node) {
    // Repeats emit their body again for each copy, so nested counts multiply: "(a{1024}){1024}"
    // would need 1,048,576 literals. Checking at every node ends that early.
    if (program_.size() > max_type_pattern_program) return std::unexpected(Fault::ProgramTooLarge);
    switch (node.kind) {
      case Node::Kind::Literal: push(make(Op::Char, node.ch)); break;
      case Node::Kind::AnyChar: push(make(Op::Any)); break;
      case Node::Kind::CharClass: push(make_class(node)); break;
      case Node::Kind::StartAnchor: push(make(Op::AssertStart)); break;
      case Node::Kind::EndAnchor: push(make(Op::AssertEnd)); break;
      case Node::Kind::Sequence:
        for (const Node& child : node.children)
          if (auto done = emit(child); !done) return done;
        break;
      // "a|b" becomes 0 Split to 1 or 3, 1 Char a, 2 Jump to 4, 3 Char b, 4 Match. The jumps are
      // filled in last, when the common end is known.
      case Node::Kind::Alternation: {
        std::vector<std::size_t> jumps;
        for (std::size_t k = 0; k + 1 < node.children.size(); ++k) {
          // Keeps an index, not a reference, because later pushes may move the vector's storage.
          const std::size_t split = push(make(Op::Split));
          program_[split].first = here();
          if (auto done = emit(node.children[k]); !done) return done;
          jumps.push_back(push(make(Op::Jump)));
          program_[split].second = here();
        }
        if (auto done = emit(node.children.back()); !done) return done;
        for (std::size_t jump : jumps) program_[jump].first = here();
        break;
      }
      case Node::Kind::Repeat: return emit_repeat(node);
    }
    return {};
  }

  TypePattern finish() {
    // The closing Match guarantees that the index after any consuming or anchor instruction
    // exists, which the simulation relies on.
    push(make(Op::Match));
    return TypePattern{std::move(program_)};
  }

 private:
  std::size_t push(TypePattern::Instruction instruction) {
    program_.push_back(std::move(instruction));
    return program_.size() - 1;
  }
  std::uint32_t here() const { return static_cast<std::uint32_t>(program_.size()); }

  std::expected<void, Fault> emit_repeat(const Node& node) {
    const Node& body = node.children.front();
    if (node.min > max_type_pattern_count || (node.max && *node.max > max_type_pattern_count))
      return std::unexpected(Fault::CountTooLarge);
    // The required copies come first. "a{2,4}" gives 0 and 1 Char a, 2 Split to 3 or 6, 3 Char a,
    // 4 Split to 5 or 6, 5 Char a, 6 Match.
    for (std::uint32_t k = 0; k < node.min; ++k)
      if (auto done = emit(body); !done) return done;
    if (!node.max) {
      // An unbounded tail is a loop: "a*" becomes 0 Split to 1 or 3, 1 Char a, 2 Jump to 0, 3
      // Match.
      const std::size_t loop = push(make(Op::Split));
      program_[loop].first = here();
      if (auto done = emit(body); !done) return done;
      push(make(Op::Jump, 0, static_cast<std::uint32_t>(loop)));
      program_[loop].second = here();
      return {};
    }
    std::vector<std::size_t> splits;
    for (std::uint32_t k = node.min; k < *node.max; ++k) {
      splits.push_back(push(make(Op::Split)));
      program_[splits.back()].first = here();
      if (auto done = emit(body); !done) return done;
    }
    // Leaving at any optional copy skips all the later ones too, so every split gets the same
    // exit.
    for (std::size_t split : splits) program_[split].second = here();
    return {};
  }

  std::vector<TypePattern::Instruction> program_;
};

bool class_accepts(const TypePattern::Instruction& instruction, char32_t c) {
  bool inside = false;
  for (const auto& range : *instruction.ranges) {
    if (range.low <= c && c <= range.high) {
      inside = true;
      break;
    }
  }
  return inside != instruction.negated;
}

// The lists and stamps of a simulation, kept per thread and reused across
// calls. Stamps only grow, so a stamp left by an earlier program never equals
// the current step's.
struct Scratch {
  // For each instruction index, the generation in which it was last visited. The zeros of new
  // entries match no step, as the generation is raised before each one.
  std::vector<std::uint64_t> stamps;
  std::uint64_t generation = 0;
  std::vector<std::uint32_t> current;
  std::vector<std::uint32_t> next;
  std::vector<std::uint32_t> stack;
};

// Holds references to the program and the scratch, so both must outlive it, and two simulations
// must not be interleaved on one scratch.
class Simulation {
 public:
  Simulation(const TypePattern& pattern, Scratch& scratch) : program_(pattern.program), s_(scratch) {
    if (s_.stamps.size() < program_.size()) s_.stamps.resize(program_.size(), 0);
    // A run that stops at a match leaves threads in these lists, so they are emptied before use.
    s_.current.clear();
    s_.next.clear();
    s_.stack.clear();
  }

  // The current list holds the consuming instructions waiting for the next character. Each step
  // moves the accepting ones on through closure and returns early once Match is reached. For "b"
  // on "ab", "a" kills the first thread, a new one starts after it, and "b" leads to Match.
  bool run(std::string_view value, bool anchored, TypePatternStats* stats) {
    std::size_t i = 0;
    ++s_.generation;
    // An empty value is at its start and its end at once, which lets "^$" match it.
    closure(0, true, value.empty(), s_.current);
    while (!matched_ && i < value.size()) {
      // No thread left, and none can start after the first position.
      if (anchored && s_.current.empty()) break;
      std::size_t length = 1;
      // In a value, unlike in a pattern body, a malformed byte is no error: it counts as one
      // U+FFFD character, which "." accepts.
      const char32_t c = decode_utf8(value, i, length).value_or(U'\uFFFD');
      i += length;
      const bool at_end = i >= value.size();
      // A new generation lets instructions visited in the previous step be visited again.
      ++s_.generation;
      s_.next.clear();
      for (std::uint32_t pc : s_.current) {
        const auto& instruction = program_[pc];
        const bool accepts = instruction.op == Op::Any ||
                             (instruction.op == Op::Char && instruction.ch == c) ||
                             (instruction.op == Op::Class && class_accepts(instruction, c));
        if (accepts) closure(pc + 1, false, at_end, s_.next);
      }
      // Starts a new thread at this position, which finds a match anywhere in the value. It shares
      // the step's generation, so instructions already reached are not added twice.
      if (!anchored) closure(0, false, at_end, s_.next);
      std::swap(s_.current, s_.next);
    }
    if (stats != nullptr) stats->visits += visits_;
    return matched_;
  }

  // Whether a thread started after the first position can do anything.
  bool starts_later() {
    // Both settings are tried because "$" alone gets through only at the end.
    for (bool at_end : {false, true}) {
      ++s_.generation;
      s_.next.clear();
      closure(0, false, at_end, s_.next);
      if (matched_ || !s_.next.empty()) return true;
    }
    return false;
  }

 private:
  // Follows splits, jumps and passing anchors from `pc`, each instruction once
  // per step, and keeps the consuming ones.
  void closure(std::uint32_t pc, bool at_start, bool at_end, std::vector<std::uint32_t>& into) {
    // An explicit stack keeps long chains of splits, such as the 1,024 in "a{0,1024}", off the
    // call stack.
    s_.stack.push_back(pc);
    while (!s_.stack.empty()) {
      const std::uint32_t x = s_.stack.back();
      s_.stack.pop_back();
      // Besides avoiding duplicates, this ends the cycles of loops whose body can be empty, as in
      // "(a*)*", and limits a step's visits to the program's length.
      if (s_.stamps[x] == s_.generation) continue;
      s_.stamps[x] = s_.generation;
      ++visits_;
      const auto& instruction = program_[x];
      switch (instruction.op) {
        case Op::Split:
          s_.stack.push_back(instruction.second);
          s_.stack.push_back(instruction.first);
          break;
        case Op::Jump: s_.stack.push_back(instruction.first); break;
        case Op::AssertStart:
          if (at_start) s_.stack.push_back(x + 1);
          break;
        case Op::AssertEnd:
          if (at_end) s_.stack.push_back(x + 1);
          break;
        case Op::Match: matched_ = true; break;
        default: into.push_back(x); break;
      }
    }
  }

  const std::vector<TypePattern::Instruction>& program_;
  Scratch& s_;
  std::uint64_t visits_ = 0;
  bool matched_ = false;
};

Scratch& thread_scratch() {
  // Matching writes only here and in the Simulation, never in the pattern, so threads sharing a
  // pattern do not disturb each other.
  thread_local Scratch scratch;
  return scratch;
}

}  // namespace

std::expected<TypePattern, TypePatternFault> compile_type_pattern_or_fault(std::string_view body) {
  if (body.size() > max_type_pattern_body) return std::unexpected(Fault::BodyTooLong);
  std::vector<char32_t> chars;
  chars.reserve(body.size());
  for (std::size_t i = 0; i < body.size();) {
    std::size_t length = 1;
    const auto c = decode_utf8(body, i, length);
    if (!c) return std::unexpected(Fault::InvalidUtf8);
    chars.push_back(*c);
    i += length;
  }
  auto tree = Parser(std::move(chars)).parse();
  if (!tree) return std::unexpected(tree.error());
  Compiler compiler;
  if (auto done = compiler.emit(*tree); !done) return std::unexpected(done.error());
  TypePattern pattern = compiler.finish();
  // Needs the finished program, Match included. "^a" comes out anchored, but "^a|b" does not,
  // since "b" can start at a later position.
  pattern.anchored = !Simulation(pattern, thread_scratch()).starts_later();
  return pattern;
}

std::optional<TypePattern> compile_type_pattern(std::string_view body) {
  auto pattern = compile_type_pattern_or_fault(body);
  if (!pattern) return std::nullopt;
  return std::move(*pattern);
}

bool type_pattern_is_match(const TypePattern& pattern, std::string_view value, TypePatternStats* stats) {
  // A default-constructed pattern has no instruction 0 to start from and matches nothing. A
  // compiled empty body differs: it holds a lone Match and matches every value.
  if (pattern.program.empty()) return false;
  return Simulation(pattern, thread_scratch()).run(value, pattern.anchored, stats);
}

}  // namespace nilvo
