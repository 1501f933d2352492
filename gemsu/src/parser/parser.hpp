#pragma once

// The gemsu document tree: what the gemsu reader builds from text, what every
// importer of foreign markup builds from its source, what the canonicaliser
// rewrites in place and what the gemsu source walks. A plain owned tree of
// blocks and inlines under one `GemsuDocument`: no sharing, no parent links;
// a copy is deep and dropping a node drops its subtree.
//
// What it keeps true:
// - The variants keep their order (`GemsuBlock::Node` indices 0 to 11,
//   `GemsuInline::Node` 0 to 9), which readers of the tree switch on.
// - A simmere keeps its sim's symbol as written; its name, form and properties
//   are found in the document's dialektos (`gemsu/src/dialektos`).
// - Absent and empty stay distinct (`std::optional`); a taxis written "()" is
//   `Taxis::empty()`, not the number 0. A milestone's episim has no onym.
//
// Example:
//   GemsuDocument doc{"tasvu", {}, std::nullopt};
//   doc.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{{GemsuInline{GemsuInline::Text{"hi"}}}}});

#include "gemsu/src/dialektos/dialektos.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace nilvo::gemsu {

// What a simmere carries after its closing text.
struct Episim {
  std::optional<std::string> onym;
  std::vector<std::string> genoses;

  bool operator==(const Episim&) const = default;
};

// The ordinal of a block simmere: none, written "()" (to be numbered), or
// written digits (explicit).
class Taxis {
 public:
  enum class State : std::uint8_t { None, Empty, Numbered };

  static Taxis none() noexcept { return {}; }
  static Taxis empty() noexcept { return Taxis(State::Empty, 0); }
  static Taxis numbered(std::uint64_t n) noexcept { return Taxis(State::Numbered, n); }

  State state() const noexcept { return state_; }
  bool is_none() const noexcept { return state_ == State::None; }
  // Meaningful only when numbered.
  std::uint64_t number() const noexcept { return number_; }

  bool operator==(const Taxis&) const = default;

 private:
  Taxis() = default;
  Taxis(State state, std::uint64_t number) : state_(state), number_(number) {}
  State state_ = State::None;
  std::uint64_t number_ = 0;
};

struct GemsuInline {
  struct Text {
    std::string text;
  };
  // An endo-simmere around its inline content.
  struct Simmere {
    std::string symbol;
    std::vector<GemsuInline> grammata;
    bool matches_brackets = true;
    Episim episim;
    std::uint8_t form_code = 1;
  };
  struct Verbatim {
    std::string text;
    Episim episim;
  };
  struct Diaphane {
    std::vector<GemsuInline> inlines;
    Episim episim;
  };
  struct Monosim {
    std::string symbol;
    std::string param;
    Episim episim;
  };
  struct Anchor {
    std::string onym;
  };
  struct Milestone {
    std::string scheme;
    std::string value;
    Episim episim;  // genoses only
  };
  // Points at the simmere of the sim with `symbol` whose onym is `target`.
  struct Deixis {
    std::string symbol;
    std::string target;
    Episim episim;
  };
  struct Axioma {
    std::string onym;
    std::vector<GemsuInline> inlines;
  };
  struct AxiomaRef {
    std::string name;
    bool enlexis = false;
  };

  using Node = std::variant<Text, Simmere, Verbatim, Diaphane, Monosim, Anchor, Milestone, Deixis, Axioma, AxiomaRef>;
  Node node;
};

using InlineList = std::vector<GemsuInline>;
// A verse line, and a strophe of them.
using StichosLine = std::vector<GemsuInline>;
using Strophe = std::vector<StichosLine>;

struct GemsuBlock {
  struct Paragraph {
    InlineList inlines;
  };
  // A para-simmere: a block sim around block content.
  struct Simmere {
    std::string symbol;
    Taxis taxis = Taxis::none();
    InlineList lemma;
    std::vector<GemsuBlock> grammata;
    InlineList hypograph;
    bool matches_brackets = true;
    Episim episim;
    std::uint8_t form_code = 1;
  };
  // Verse: lines grouped into strophes. No symbol is the core form "stichoi".
  struct Stichoi {
    std::optional<std::string> symbol;
    Taxis taxis = Taxis::none();
    InlineList lemma;
    std::vector<Strophe> strophes;
    InlineList hypograph;
    bool matches_brackets = true;
    Episim episim;
    std::uint8_t form_code = 1;
  };
  struct Diaphane {
    std::vector<GemsuBlock> blocks;
    Episim episim;
  };
  struct Verbatim {
    std::string text;
    Episim episim;
  };
  struct Englossis {
    std::string dialektos;
    std::vector<GemsuBlock> blocks;
    Episim episim;
  };
  struct Enmedia {
    std::string param;
  };
  struct EnmediaValue {
    std::string value;
  };
  struct Anaphor {
    std::string param;
  };
  struct AnaphorEnlexis {
    std::string param;
  };
  struct Axioma {
    std::string onym;
    std::vector<GemsuBlock> blocks;
  };
  struct AxiomaRef {
    std::string name;
    bool enlexis = false;
  };

  using Node = std::variant<Paragraph, Simmere, Stichoi, Diaphane, Verbatim, Englossis, Enmedia, EnmediaValue, Anaphor,
                            AnaphorEnlexis, Axioma, AxiomaRef>;
  Node node;
};

using BlockList = std::vector<GemsuBlock>;

struct GemsuDocument {
  std::string name;  // the dialektos the header declares
  BlockList blocks;
  std::optional<std::string> version;
};

// Removes and answers the block at `index`; the later blocks move up. The
// index must be below the list's length.
GemsuBlock remove_block_at(BlockList& blocks, std::size_t index);

// Appends every block (inline) of `from`, in order.
void append_blocks(BlockList& to, BlockList&& from);
void append_inlines(InlineList& to, InlineList&& from);

// A monosim with an empty episim.
GemsuInline make_monosim(std::string_view symbol, std::string_view param);

// The sim name of a verse block: "stichoi" without a symbol, else the name the
// dialektos keys under it (none when it has no such sim).
std::optional<std::string> stichoi_sim_name(const GemsuBlock::Stichoi& stichoi, const Dialektos& dialektos);

}  // namespace nilvo::gemsu
