// The facade's documents: failures and the exception names they raise as,
// text in a format, files, targets through the opener, and mounts.

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/target/target.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-mount/src/tree/mount_tree.hpp"
#include "nilvo-open/src/entry/open_entry.hpp"
#include "nilvo-open/src/facade/facade.hpp"
#include "nilvo-open/src/format/format_table.hpp"

#include <cerrno>
#include <new>
#include <unordered_set>
#include <utility>

namespace nilvo {

namespace {

std::unexpected<HostError> query_failure(std::string message) {
  return std::unexpected(HostError{HostErrorKind::query, std::move(message), 0});
}

// The errno's own OSError subclass, as the interpreter would pick it; written
// out so that no interpreter is needed to name it.
std::string_view os_error_name(int error_number) noexcept {
  switch (error_number) {
    case ENOENT:
      return "FileNotFoundError";
    case EACCES:
    case EPERM:
      return "PermissionError";
    case EISDIR:
      return "IsADirectoryError";
    case ENOTDIR:
      return "NotADirectoryError";
    case EEXIST:
      return "FileExistsError";
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EALREADY:
    case EINPROGRESS:
      return "BlockingIOError";
    case EINTR:
      return "InterruptedError";
    case ETIMEDOUT:
      return "TimeoutError";
    case EPIPE:
    case ESHUTDOWN:
      return "BrokenPipeError";
    case ECONNREFUSED:
      return "ConnectionRefusedError";
    case ECONNRESET:
      return "ConnectionResetError";
    case ECONNABORTED:
      return "ConnectionAbortedError";
    case ENOMEM:
      return "MemoryError";
    default:
      return "OSError";
  }
}

HostDocument document_of(std::string format, FormatSource source) {
  return HostDocument(std::move(format), std::move(source.adapter), std::move(source.locator), source.name_root);
}

// The Python calls never allow the shell and set no further switches.
OpenOptions open_options_for(const OpenFlags& flags) {
  OpenOptions options;
  options.graft = flags.graft || flags.descend;
  options.no_graft = flags.no_graft;
  return options;
}

// The stem of the last component that counts (trailing "/" and "." parts
// skipped); the whole path, "git:" kept, when there is none. A URL's options
// after "?" (and a fragment) are no part of its name.
std::string mount_name_for(std::string_view path) {
  std::string_view rest = path;
  if (rest.starts_with("git:")) rest.remove_prefix(4);
  if (starts_with_url_scheme(rest) && rest.find("://") != std::string_view::npos) {
    rest = rest.substr(0, rest.find_first_of("?#"));
    path = path.substr(0, static_cast<std::size_t>(rest.data() + rest.size() - path.data()));
  }
  const auto component = last_path_component(rest);
  if (!component || *component == "..") return std::string(path);
  const std::size_t dot = component->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(*component);
  return std::string(component->substr(0, dot));
}

}  // namespace

std::string_view python_exception_name(const HostError& error) noexcept {
  switch (error.kind) {
    case HostErrorKind::query:
      return "ValueError";
    case HostErrorKind::io:
      return os_error_name(error.error_number);
    case HostErrorKind::not_utf8:
      return "OSError";
  }
  return "ValueError";
}

HostDocument::HostDocument(std::string format, std::shared_ptr<const Adapter> source, Locator locator)
    : HostDocument(std::move(format), std::move(source), std::move(locator), NamePathRoot::named) {}

HostDocument::HostDocument(std::string format, std::shared_ptr<const Adapter> source, Locator locator,
                           NamePathRoot name_root)
    : format_(std::move(format)), source_(std::move(source)), locator_(std::move(locator)), name_root_(name_root) {}

std::string HostDocument::locator(std::uint64_t node) const {
  if (locator_) return locator_(node);
  return node_path_text(*source_, node, name_root_);
}

LocatorStream::LocatorStream(const HostDocument& document, FastPaths fast_paths) : document_(document) {
  if (!document.locator_)
    writer_ = std::make_unique<NodePathWriter>(*document.source_, document.name_root_,
                                               fast_paths == FastPaths::on ? PathRoad::any : PathRoad::climb);
}

LocatorStream::~LocatorStream() = default;

std::string_view LocatorStream::operator()(std::uint64_t node) {
  if (!writer_) {
    text_ = document_.locator_(node);
    return text_;
  }
  return writer_->path(node);
}

template <class Take>
void HostDocument::each_locator(std::span<const std::uint64_t> nodes, FastPaths fast_paths, Take take) const {
  LocatorStream writer(*this, fast_paths);
  for (std::uint64_t node : nodes) take(writer(node));
}

LocatorList HostDocument::locators(std::span<const std::uint64_t> nodes, FastPaths fast_paths) const {
  LocatorList out;
  out.ends.reserve(nodes.size());
  each_locator(nodes, fast_paths, [&out, count = nodes.size()](std::string_view locator) {
    // Results of one query tend to have locators of one length: the first sets the buffer.
    if (out.ends.empty()) out.text.reserve(count * (locator.size() + 1));
    out.text += locator;
    out.ends.push_back(out.text.size());
  });
  return out;
}

std::vector<std::string> HostDocument::locator_texts(std::span<const std::uint64_t> nodes,
                                                     FastPaths fast_paths) const {
  std::vector<std::string> out;
  out.reserve(nodes.size());
  each_locator(nodes, fast_paths, [&out](std::string_view locator) { out.emplace_back(locator); });
  return out;
}

std::vector<std::string> LocatorList::strings() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) out.emplace_back((*this)[i]);
  return out;
}

HostResult<HostDocument> open_text(std::string_view text, std::string_view format, HeldText* held) {
  try {
    auto source = read_text_as(text, format, held);
    if (!source) return query_failure(std::move(source.error()));
    return document_of(std::string(format), std::move(*source));
  } catch (const std::bad_alloc&) {
    // The system gave out before the budget did; a file's caller names it.
    return query_failure(system_memory_refusal());
  }
}

HostResult<std::string> infer_format(std::string_view path) {
  const auto word = infer_format_word(path);
  if (!word) return query_failure("cannot infer format from extension: " + std::string(path));
  return std::string(*word);
}

namespace {

HostError read_failure(const IoError& error) {
  const int error_number = error.code();
  return HostError{HostErrorKind::io, error.text() + " (errno " + std::to_string(error_number) + ")", error_number};
}

HostError not_utf8_failure(std::string_view path, std::size_t valid) {
  return HostError{HostErrorKind::not_utf8,
                   redact_target_password(path) + ": not valid UTF-8 at byte " + std::to_string(valid), 0};
}

// A UTF-16 or UTF-32 byte-order mark (FF FE also begins UTF-32LE's); UTF-8's
// own mark passes the UTF-8 check as it stands.
bool starts_with_wide_mark(std::string_view bytes) {
  return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
         bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4));
}

bool reads_stepwise(std::string_view word) {
  const std::optional<NamedFormat> named = format_named(word);
  return named && named->format->reads_stepwise;
}

}  // namespace

HostResult<HeldText> read_text_file(const std::string& path) {
  auto held = hold_file_text(path);
  if (!held) return std::unexpected(read_failure(held.error()));
  // A file marked as UTF-16 or UTF-32 is decoded by its mark, as the opener decodes it.
  if (starts_with_wide_mark(held->text())) {
    auto decoded = decode_text_bytes(DecodeOptions{}, path, held->text());
    if (!decoded)
      return std::unexpected(HostError{HostErrorKind::not_utf8,
                                       redact_target_password(path) + ": " + decoded.error().message(), 0});
    return HeldText(std::move(decoded->text));
  }
  const std::size_t valid = utf8_valid_up_to_split(held->text());
  if (valid != held->text().size()) return std::unexpected(not_utf8_failure(path, valid));
  return std::move(*held);
}

namespace {

// A reader's refusal of a file names the file and the format it was read as;
// an unknown word or a reader not in this build says so alone.
HostResult<HostDocument> named_refusal(HostResult<HostDocument> document, std::string_view path,
                                       std::string_view word) {
  if (document) return document;
  const std::optional<NamedFormat> named = format_named(word);
  if (!named || named->format->read == nullptr) return document;
  document.error().message = "reading " + redact_target_password(path) + " as " +
                             std::string(format_shown_name(word)) + ": " + document.error().message;
  return document;
}

}  // namespace

namespace {

HostResult<HostDocument> load_file_within_memory(const std::string& path, std::optional<std::string_view> format) {
  std::string word;
  if (format) {
    word = std::string(*format);
  } else {
    auto inferred = infer_format(path);
    if (!inferred) return std::unexpected(std::move(inferred.error()));
    word = std::move(*inferred);
  }
  if (!reads_stepwise(word) || starts_with_wide_mark(read_file_head(path, 4, false))) {
    auto text = read_text_file(path);
    if (!text) return std::unexpected(std::move(text.error()));
    return named_refusal(open_text(text->text(), word, &*text), path, word);
  }
  // Read as the reader goes; a read failure or a byte that is not UTF-8 anywhere in
  // the file still answers before whatever the reader made of it.
  auto held = hold_file_text(path, HeldReading{.stepwise = true, .check_utf8 = true});
  if (!held) return std::unexpected(read_failure(held.error()));
  auto document = named_refusal(open_text(held->text(), word, &*held), path, word);
  held->read_rest();
  if (held->failure()) return std::unexpected(read_failure(*held->failure()));
  if (auto fault = held->utf8_fault()) return std::unexpected(not_utf8_failure(path, *fault));
  return document;
}

}  // namespace

HostResult<HostDocument> load_file(const std::string& path, std::optional<std::string_view> format) {
  try {
    auto document = load_file_within_memory(path, format);
    if (document) document->set_shown(redact_target_password(path));
    return document;
  } catch (const std::bad_alloc&) {
    // The file's text itself was more than the system gave.
    return query_failure("reading " + redact_target_password(path) + ": " + system_memory_refusal());
  }
}

HostResult<HostDocument> open_target(std::string_view target, const OpenFlags& flags) {
  auto opened = open_entry(target, open_options_for(flags));
  if (!opened) return query_failure(opened.error().chain_text());
  HostDocument document(std::move(opened->kind), std::move(opened->adapter), std::move(opened->locator));
  document.set_shown(shown_target_path(target));
  document.set_memory(opened->memory);
  return document;
}

HostResult<HostDocument> mount_targets(std::span<const std::string> targets, const OpenFlags& flags) {
  if (targets.empty()) return query_failure("mount needs at least one path");
  if (targets.size() == 1) return open_target(targets.front(), flags);
  // Names and stored targets come from the redacted text, so no locator or
  // message shows a password; the raw text only opens the source.
  std::vector<Mount> mounts;
  std::unordered_set<std::string, KeyedTextHash, std::equal_to<>> names;
  for (const std::string& raw : targets) {
    const std::string shown = redact_target_password(raw);
    std::string name = mount_name_for(shown);
    if (!names.insert(name).second) {
      return query_failure("input " + debug_text_of(shown) + " mounts as " + debug_text_of(name) +
                           ", colliding with an earlier input of the same stem \u2014 give each a distinct basename");
    }
    auto opened = open_entry(raw, open_options_for(flags));
    if (!opened) return query_failure(opened.error().chain_text());
    mounts.push_back(Mount{std::move(name), shown, std::move(opened->adapter)});
  }
  auto tree = mount_tree_new(std::move(mounts));
  if (!tree) return query_failure("mount: " + tree.error());
  auto source = std::make_shared<const MountTree>(std::move(*tree));
  HostDocument::Locator locator = [source](std::uint64_t node) { return mount_tree_locator(*source, node); };
  return HostDocument("mount", std::move(source), std::move(locator));
}

}  // namespace nilvo
