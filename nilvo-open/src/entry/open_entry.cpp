#include "nilvo-open/src/entry/open_entry.hpp"
#include "nilvo-open/src/entry/route_table.hpp"

#include "nilvo-csv/src/table/csv_table.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <sys/stat.h>

#include <new>
#include <utility>

namespace nilvo {

// ---------------------------------------------------------------- open contexts

std::string OpenError::message() const { return error_->message(); }

std::string OpenError::chain_text() const { return nilvo::chain_text(*error_); }

std::string OpenError::debug_text(bool alternate) const { return error_->debug_text(alternate); }

ContextError::ContextError(std::string label, OpenError cause) : label_(std::move(label)), cause_(std::move(cause)) {}

void ContextError::display(std::string& out) const { out += label_; }

DebugNode ContextError::debug() const {
  return DebugNode::record("ContextError")
      .add("label", DebugNode::text(label_))
      .add("cause", cause_.error().debug());
}

const ErrorValue* ContextError::cause() const noexcept { return &cause_.error(); }

namespace open_context_detail {

OpenError wrap(OpenError error, std::string_view line_template, const std::string_view* args, std::size_t count) {
  return ContextError(fill_template(line_template, args, count), std::move(error));
}

}  // namespace open_context_detail


DebugNode OpenMessage::debug() const { return DebugNode::record("Message").add("message", DebugNode::text(message_)); }

std::unexpected<OpenError> open_message(std::string text) {
  return std::unexpected(OpenError(OpenMessage(std::move(text))));
}

namespace {

bool exists(std::string_view path) {
  struct stat info {};
  return ::stat(std::string(path).c_str(), &info) == 0;
}

// "name=" first: a key-value connection string, whose "?" belongs to a value.
bool starts_with_setting(std::string_view target) {
  std::size_t at = 0;
  while (at < target.size() && ((target[at] >= 'a' && target[at] <= 'z') || (target[at] >= 'A' && target[at] <= 'Z') ||
                                (target[at] >= '0' && target[at] <= '9') || target[at] == '_'))
    ++at;
  return at > 0 && at < target.size() && target[at] == '=';
}

}  // namespace

OpenResult<std::string> parse_target_options(std::string_view target, TargetOptions& into) {
  into.encoding.reset();
  into.has_delimiter = 0;
  into.decimal = 0;
  into.memory.reset();
  if (auto refused = refuse_nul_byte(target)) return std::unexpected(std::move(*refused));
  if (utf8_valid_up_to(target) != target.size()) return std::string(target);
  if (exists(target)) return std::string(target);
  if (target.find('?') == std::string_view::npos || starts_with_url_scheme(target) || starts_with_setting(target))
    return std::string(target);
  const std::size_t question = target.rfind('?');
  const std::string_view path = target.substr(0, question);
  for (const QueryPair& option : split_query_pairs(target.substr(question + 1))) {
    if (option.has_value && option.name == "encoding") {
      if (!encoding_for_label(option.value))
        return open_message(redact_target_password(target) + ": unknown encoding label " + debug_text_of(option.value));
      into.encoding = std::string(option.value);
    } else if (option.has_value && option.name == "delimiter") {
      auto delimiter = parse_delimiter_option(option.value);
      if (!delimiter) return open_message(delimiter.error().message());
      into.has_delimiter = 1;
      into.delimiter = static_cast<char>(*delimiter);
    } else if (option.has_value && option.name == "decimal") {
      auto decimal = parse_decimal_option(CsvOptions{}, option.value);
      if (!decimal) return open_message(decimal.error().message());
      into.decimal = decimal->decimal_comma ? 1 : 0;
    } else if (option.has_value && option.name == "memory") {
      auto bytes = read_budget_count("memory", option.value);
      if (!bytes) return open_message(std::move(bytes.error()));
      into.memory = *bytes;
    } else {
      return open_message("unknown option " + shown_option(option) + " on " + redact_target_password(path) +
                     " \u2014 a file or folder takes encoding=, delimiter=, decimal=, memory=");
    }
  }
  return std::string(path);
}

std::string shown_target_path(std::string_view path) {
  std::string_view read = path;
  if (auto match = match_prefix_route(path)) read = match->rest;
  if (const std::size_t question = read.rfind('?'); question != std::string_view::npos && !exists(read))
    read = read.substr(0, question);
  return redact_target_password(read);
}

namespace {

// The system gave out before the budget did, in whichever route read the
// target: the unwinding gave back what the reading held, and it is refused.
OpenResult<OpenedSource> open_within_memory(std::string_view path, const OpenOptions& options, TargetOptions& target) {
  try {
    return open_source(path, options, target);
  } catch (const std::bad_alloc&) {
    return open_message("reading " + shown_target_path(path) + ": " + system_memory_refusal());
  }
}

}  // namespace

OpenResult<OpenedSource> open_entry(std::string_view target, const OpenOptions& options) {
  TargetOptions target_options;
  auto path = parse_target_options(target, target_options);
  if (!path) return std::unexpected(std::move(path.error()));
  // What the open reads is held to the target's budget, and so is what its
  // queries read later (the members grafted in a folder or an archive).
  const DocumentMemorySetting budget(target_options.memory.value_or(document_memory_bound()));
  auto opened = open_within_memory(*path, options, target_options);
  if (!opened) return opened;
  opened->memory = target_options.memory;
  if (auto outcome = std::exchange(target_options.decode_outcome, std::nullopt)) {
    opened->adapter =
        std::make_shared<const EncodingAdapter>(std::move(outcome->charset),
                                               std::make_unique<SharedSource>(std::move(opened->adapter)), outcome->replaced);
  }
  return opened;
}

}  // namespace nilvo
