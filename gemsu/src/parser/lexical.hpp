#pragma once

// The lexical rules the block and inline parsers share (private to
// src/parser): sigil runs, addressing a sim, closing texts, the episim suffix
// and monosim parameters, on UTF-8 text. Faults come back as a kind and the
// byte offset where they were found, so each parser locates them its own way.

#include "gemsu/src/parser/parser.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace nilvo::gemsu::lexical {

struct Fault {
  GemsuErrorKind kind;
  std::size_t at = 0;  // byte offset in the text read
};

template <class T>
using Read = std::expected<T, Fault>;

// The run of `sigil` characters at `at`.
std::size_t sigil_run(std::string_view text, std::size_t at, char sigil) noexcept;

struct Addressed {
  const Sim* sim = nullptr;
  std::optional<std::string> braced_name;
  std::size_t consumed = 0;  // bytes after the sigil: the symbol, or the name and its braces
};
// The sim the text after a single sigil addresses, by symbol or by "{name}".
Read<Addressed> address_sim(const Dialektos& dialektos, std::string_view after_sigil, char sigil);

// What closes a simmere of the sim: its closing symbol, or "{name}", and the sigil.
std::string closing_text(const Sim& sim, const std::optional<std::string>& braced_name, char sigil);

struct Suffix {
  Episim episim;
  std::size_t consumed = 0;
};
Read<Suffix> episim_suffix(std::string_view text);

struct Parameter {
  std::string value;
  std::size_t consumed = 0;  // through the balancing ")"
};
// A monosim parameter after its "(" (not included in `text`).
Read<Parameter> monosim_parameter(std::string_view text, char escape);

// A run of `n` sigils.
inline std::string sigils(char sigil, std::size_t n) { return std::string(n, sigil); }

// The number of characters in the first `bytes` of `text`.
std::size_t characters_before(std::string_view text, std::size_t bytes) noexcept;

bool is_ascii_letter_char(char32_t c) noexcept;

}  // namespace nilvo::gemsu::lexical
