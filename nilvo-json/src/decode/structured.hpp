#pragma once

// JSON, YAML, TOML and XML text decoded into one engine value, one reader per
// format in a file of its own (JSON over rapidjson's iterative reader, YAML and
// TOML by our own readers in yaml_reader.cpp and toml_reader.cpp, XML over the
// shared pull tokenizer).
//
// Every reader takes the whole text as one document; any failure (a syntax
// error, trailing content, nesting past 127 levels, an unknown entity, ...)
// gives no value, never a partial one. JSON, YAML and TOML first fill the
// document model (`Document`), which the JSON tree also builds from; values are
// made from that model. Deep nesting is refused, never followed into a stack
// overflow: the readers walk with explicit stacks, and the TOML reader, which
// recurses along the nesting of values, stops at the depth bound.

#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// The YAML and TOML readings settle what their document holds with the memory
// budget once per this many nodes, each node taken at what a small scalar holds
// while it is read (its value, the reader's stacks, the packed block it goes to,
// the allocator's share), its text on top.
inline constexpr std::uint64_t document_charge_every = 4096;
inline constexpr std::uint64_t document_held_per_node = 16;

// Readers into the document model, for callers that build their own trees
// (the JSON ones, `read_json_document` and `read_json_document_reporting`,
// live in the base beside the document model, with the depth bound
// `kMaxDocumentDepth` every reader keeps).
std::optional<Document> read_yaml_document(std::string_view text);
// The same reading, with the reader's own reason when it fails: what is wrong
// and where ("... at line L column C", lines and columns in characters from 1),
// or the rule the text breaks ("EOF while parsing a value", several documents,
// "recursion limit exceeded", "repetition limit exceeded", "unknown anchor", a
// value that does not fit its tag, a collection key too large).
// With `held` (whose text holds `text`), the bytes the reader has passed go back as it reads.
// With `charge`, what the document holds so far is settled in it once every few thousand
// nodes, and a reading past the budget open on this thread fails with the budget's
// message (`document_memory_message`); the charge stays for the caller to hold beside
// the document.
std::expected<Document, std::string> read_yaml_document_reporting(std::string_view text, HeldText* held = nullptr,
                                                                  MemoryCharge* charge = nullptr);
// Date-times arrive as DocumentKind::DateTime holding their written text.
std::optional<Document> read_toml_document(std::string_view text);
// The same reading, with the reader's error text when it fails: "TOML parse
// error at line L, column C" (the column counted in characters), the offending
// line, and a message naming what is wrong (nesting past 127 levels among them).
// With `charge`, charged as the YAML reading is.
std::expected<Document, std::string> read_toml_document_reporting(std::string_view text,
                                                                  MemoryCharge* charge = nullptr);
// Why the YAML reader refuses a text (the error of `read_yaml_document_reporting`;
// empty when it reads). It reads the text again: a caller that keeps the reason
// should read with `read_yaml_document_reporting` once.
std::string yaml_failure_text(std::string_view text);

// A scalar's text as the JSON reader writes it (a string unquoted, a
// date-time as written); none for null and containers.
std::optional<std::string> document_scalar_text(const Document& value);

std::optional<Value> parse_json_value(std::string_view text);
std::optional<Value> parse_yaml_value(std::string_view text);
// Date-times that `parse_instant` reads become Instants; others stay Text.
std::optional<Value> parse_toml_value(std::string_view text);
// Elements become Records ("@name" attribute fields, child elements, "#text"
// for non-blank mixed text) or Text; repeated names collect into a List.
std::optional<Value> parse_xml_value(std::string_view text);

// Hands these four readers to the engine as the document schemes of decode
// (json, yaml, toml, xml); every entry that runs queries calls it first.
void install_structured_value_readers() noexcept;

}  // namespace nilvo
