#pragma once

// The YAML 1.2 reader: a scanner of tokens and a parser of events over them,
// both driven by explicit stacks, so nesting costs memory, never the C++ stack.
// The caller pulls one event at a time and may stop at any point (the
// document builder stops at its depth bound, the alias budget at its size).
// Input in UTF-16 or UTF-32 (by byte-order mark or by the zero bytes of its
// first character) is turned into UTF-8 first; UTF-8 is read in place.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace nilvo {

enum class YamlEventKind : std::uint8_t {
  StreamStart,
  StreamEnd,
  DocumentStart,
  DocumentEnd,
  SequenceStart,
  SequenceEnd,
  MappingStart,
  MappingEnd,
  Scalar,
  Alias,
};

enum class YamlScalarStyle : std::uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

struct YamlEvent {
  YamlEventKind kind = YamlEventKind::StreamStart;
  YamlScalarStyle style = YamlScalarStyle::Plain;
  bool flow = false;      // a flow collection
  bool explicit_ = false;  // a document opened by "---" or closed by "..."
  std::string anchor;     // the anchor's name; for an alias, the name it refers to
  std::string tag;        // the resolved tag ("!" for the non-specific one), empty when none
  std::string value;      // a scalar's content
  std::size_t line = 0;   // from 0
  std::size_t column = 0;  // characters from 0
};

class YamlEventReader {
 public:
  explicit YamlEventReader(std::string_view text);
  ~YamlEventReader();
  YamlEventReader(const YamlEventReader&) = delete;
  YamlEventReader& operator=(const YamlEventReader&) = delete;

  // The next event; false at a fault (then `error()` says why, with its place)
  // and after the stream's end.
  bool next(YamlEvent& event);
  const std::string& error() const noexcept;
  // The first byte of the text the scanner may still read: everything before it
  // has been read and copied where needed. Null when the text was transcoded.
  const char* position() const noexcept;
  // Bytes the scanner has moved past, for tests of how far a bounded read went.
  std::size_t scanned() const noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// One event in the notation of the public test suite's event files
// ("+MAP {} &a <tag>", "=VAL :text", "=ALI *a", ...).
std::string yaml_event_line(const YamlEvent& event);

}  // namespace nilvo
