#pragma once

// The scheme-prefix routes as data: one constant row per source, tested in
// row order, each naming its prefixes, what it hands on (the whole target or
// the rest), whether a bare prefix goes on to the next row, the label a
// failure of its open step carries and the function that opens it. A row
// without a function is a source not in this build: it refuses with
// "not yet supported: route '{kind}'", its kind the word the source will
// report. A bucket is composed unless no_graft; a database is boxed by
// `box_database_adapter`; a spreadsheet and a served program are mounted bare,
// shown by their own locators. Internal to the entry folder and its tests.

#include "nilvo-open/src/entry/open_entry.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nilvo {

// What a row's open function is given.
struct RouteCall {
  std::string_view handed;  // the whole target or the rest, as the row says
  const OpenOptions& options;
  TargetOptions& target;
  const DecodeOptions* decode = nullptr;  // for the rows that resolve encoding= first
  const std::string* refs = nullptr;      // the Firebase row's refs file, when one is given
};

using RouteOpen = OpenResult<OpenedSource> (*)(const RouteCall&);

enum class RouteHands : std::uint8_t { rest, whole };
// What the row does around its open function: the refs file read before the
// Firebase source, the composing source over a bucket.
enum class RouteFrame : std::uint8_t { plain, firebase, objstore };

struct PrefixRoute {
  std::array<std::string_view, 3> prefixes;  // tested in this order; unused ones empty
  bool empty_rest_passes = false;            // a bare prefix goes on to the next row
  RouteHands hands = RouteHands::whole;
  bool resolves_encoding = false;  // resolve_encoding_option first, its error unlabelled
  RouteFrame frame = RouteFrame::plain;
  std::string_view label;  // over a failure of the open step; empty: errors pass unchanged
  std::string_view kind;   // the source's kind word, named by the refusal
  RouteOpen open = nullptr;
};

std::span<const PrefixRoute> prefix_routes() noexcept;

struct PrefixMatch {
  const PrefixRoute* row;
  std::string_view rest;
};

// The first row whose prefix the target begins with, byte for byte; none for
// a target that is not UTF-8 or that no row takes.
std::optional<PrefixMatch> match_prefix_route(std::string_view target);

// One row run on a target it matched: the encoding step, the frame, the open
// function (or the refusal) and the row's label over its failure.
OpenResult<OpenedSource> open_through_route(const PrefixRoute& row, std::string_view target, std::string_view rest,
                                            const OpenOptions& options, TargetOptions& into);

// The rows whose readers live beside open_source.
OpenResult<OpenedSource> open_lines_route(const RouteCall& call);
OpenResult<OpenedSource> open_json2_route(const RouteCall& call);

}  // namespace nilvo
