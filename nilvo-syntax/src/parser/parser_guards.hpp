#pragma once

// Scoped guards over the parser state: the one nesting depth raised for the
// length of a recursion, depth counters set or raised for a rule's length,
// and the checkpoint a rewinding attempt returns to. All restore on every
// path out, errors included.

#include "nilvo-syntax/src/parser/query_parser.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>

namespace nilvo {

// Holds one level of the nesting depth; lowers it when it goes.
class NestingGuard {
 public:
  // "query nested more than 64 levels deep" at the limit (nothing raised).
  static std::expected<NestingGuard, QueryError> enter(QueryParser& parser);

  NestingGuard(NestingGuard&& other) noexcept;
  NestingGuard& operator=(NestingGuard&&) = delete;
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  ~NestingGuard();

 private:
  explicit NestingGuard(QueryParser& parser) noexcept : parser_(&parser) {}
  QueryParser* parser_;
};

// Sets a depth counter for the guard's lifetime and restores the old value.
class DepthSetting {
 public:
  DepthSetting(std::uint64_t& depth, std::uint64_t value) noexcept : depth_(depth), saved_(depth) {
    depth_ = value;
  }
  DepthSetting(const DepthSetting&) = delete;
  DepthSetting& operator=(const DepthSetting&) = delete;
  ~DepthSetting() { depth_ = saved_; }

 private:
  std::uint64_t& depth_;
  std::uint64_t saved_;
};

// Raises a depth counter by one for the guard's lifetime.
class DepthRaise {
 public:
  explicit DepthRaise(std::uint64_t& depth) noexcept : depth_(depth) { ++depth_; }
  DepthRaise(const DepthRaise&) = delete;
  DepthRaise& operator=(const DepthRaise&) = delete;
  ~DepthRaise() { --depth_; }

 private:
  std::uint64_t& depth_;
};

// Where an attempt started: the position, every depth, bare-text mode, and the
// lengths of the capture-record and expansion-text lists.
struct ParserCheckpoint {
  std::size_t position = 0;
  std::uint64_t open_parens = 0;
  std::uint64_t predicate_depth = 0;
  std::uint64_t subcontext_depth = 0;
  std::uint64_t operand_depth = 0;
  std::uint64_t nesting_depth = 0;
  bool bare_text = false;
  std::size_t captures = 0;
  std::size_t expansion_texts = 0;
};

ParserCheckpoint save_checkpoint(const QueryParser& parser) noexcept;

// Back to the checkpoint: the position and depths restored, the lists cut
// back to their lengths then, so nothing the attempt did stays.
void rewind_to(QueryParser& parser, const ParserCheckpoint& checkpoint);

}  // namespace nilvo
