#pragma once

// The text formats, one row each: the words that name the format, the file
// extensions that stand for it, its reader, which opens a whole decoded
// text as a source together with the writer of that source's node locators,
// and what its reading holds per byte, which prices a file before it is read.
// loads, load and run read through the rows; the opener's file routes take
// their extension words and their tree readers from the same rows. A markup
// reader's text-model readings are two rows without extensions, "text-WORD"
// and "corpus-WORD" (the same model with its corpus tiers), in place of their
// pending rows, which refuse until the reader lands.

#include "nilvo-base/src/files/files.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nilvo {

// The locator of a node: the text path that names it within its document.
using LocatorWriter = std::function<std::string(NodeId)>;

// A source read from text, and how its nodes are written as locators: by
// `locator`, or when it is empty by the adapter's name path from `name_root`
// (the JSON-tree rows write it without the root's name).
struct FormatSource {
  std::shared_ptr<const Adapter> adapter;
  LocatorWriter locator;
  NamePathRoot name_root = NamePathRoot::named;
};

// The shape a JSON-tree reader builds: the plain tree, or the json2 one.
// Readers of other trees take no reading and ignore it.
enum class TreeReading : std::uint8_t { plain = 0, json2 = 1 };

// The source, or the reader's message behind the format's prefix. With `held` (whose
// text holds `text`), the JSON, JSON lines, YAML, CSV and XML readers give back the bytes they have passed.
using FormatReader = std::expected<FormatSource, std::string> (*)(std::string_view text, TreeReading reading,
                                                                   HeldText* held);

struct FormatWord {
  std::string_view word;
  TreeReading reading = TreeReading::plain;
};

struct TextFormat {
  std::span<const FormatWord> words;             // the first is the format's own word
  std::span<const std::string_view> extensions;  // lowered, without the dot
  FormatReader read = nullptr;                   // null: the reader is not in this build
  // The opener reads a file of these extensions as this tree without looking
  // at its text (the others are sniffed: JSON then JSON lines, XML, HTML).
  bool opened_by_extension = false;
  // The reader takes a held text that is read a step at a time as it goes
  // (it reads a token again that reached the read end).
  bool reads_stepwise = false;
  // What a file's reading holds per byte of it, asked of the memory budget
  // before the file is read (`file_past_budget`): for the tree readers, their
  // whole resident peak as measured on records of a few short fields (JSON
  // 2.3 times the file, YAML 9.6, TOML 10.8, CSV 2.5, a plain text's
  // paragraphs near 11), which refuses unread what surely passes; a denser
  // text (an array of small numbers) is refused as its tree is charged while
  // it is built. For a reader that charges all it builds as it goes, the text
  // it holds meanwhile (HTML, Markdown), with the markup library's tree beside
  // it for XML (`xml_held_per_byte`).
  unsigned held_per_byte = 1;

  std::string_view word() const noexcept { return words.front().word; }
};

// Every row, in a fixed order.
std::span<const TextFormat> text_formats() noexcept;

// The row a word names (matched exactly) with the reading it stands for.
struct NamedFormat {
  const TextFormat* format = nullptr;
  TreeReading reading = TreeReading::plain;
};
std::optional<NamedFormat> format_named(std::string_view word) noexcept;

// The row a lowered extension stands for, or null.
const TextFormat* format_for_extension(std::string_view extension) noexcept;

// The text past a leading UTF-8 byte-order mark: what every format reads of a
// text handed over. A file's mark is dropped by its decoder instead, so a
// reader sees a mark only where the text held a second one.
std::string_view without_byte_order_mark(std::string_view text) noexcept;

// The whole text opened under the word, or the message: "unknown format:
// {word}", a reader's failure behind its prefix, or "not yet supported:
// format '{word}'" for a word whose reader has not landed. A leading
// byte-order mark is not read (`without_byte_order_mark`).
std::expected<FormatSource, std::string> read_text_as(std::string_view text, std::string_view word,
                                                      HeldText* held = nullptr);

// The name a refusal gives the format a word stands for ("CSV", "JSON lines",
// "Markdown"); the word itself for a row without a name of its own.
std::string_view format_shown_name(std::string_view word) noexcept;

// The format word a path's extension stands for (ASCII letters folded), from
// the last component that counts; none when there is no such extension.
std::optional<std::string_view> infer_format_word(std::string_view path);

// The extension of the last path component, ASCII letters lowered; none when
// the component has no "." past its first character or it is not UTF-8.
std::optional<std::string> lowered_extension(std::string_view path);

// The last path component that counts: trailing separators and "." parts
// are skipped; none for an empty path, a root, or a lone ".".
std::optional<std::string_view> last_path_component(std::string_view path);

}  // namespace nilvo
