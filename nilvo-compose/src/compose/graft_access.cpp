#include "nilvo-compose/src/compose/compose.hpp"

#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-fs/src/node/node.hpp"
#include "nilvo-text/src/nav/nav.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <new>
#include <sys/stat.h>
#include <vector>

namespace nilvo {

namespace {

std::string nested_archive_graft_path(const Adapter& model, NodeId node) {
  return static_cast<const ComposeAdapter<ArchiveAdapter>&>(model).node_path(node);
}

// An archive that failed to open for a reason that may pass: an error of the
// system other than a missing file or a directory in the way.
bool archive_failure_may_pass(const ArchiveError& error) {
  if (error.variant() != ArchiveError::Variant::Io) return false;
  const auto* io = dynamic_cast<const IoError*>(error.inner_error());
  if (io == nullptr || io->code() == 0) return false;
  return io->code() != ENOENT && io->code() != EISDIR && io->code() != ENOTDIR;
}

// Whether the path names a regular file of no bytes.
bool is_empty_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

// Extensions of zip-based formats the system reads as something other than
// an archive (a workbook, a slide deck's package).
bool names_zip_format(std::string_view name) {
  const std::string key = document_extension_key(name);
  return key == "xlsx" || key == "xlsm" || key == "xlsb" || key == "ods";
}

// Whether the file's first bytes may begin a text: no NUL byte in them but
// after a UTF-16 byte-order mark.
bool may_hold_text(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char head[4096];
  const ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  if (got < 0) return false;
  const std::string_view bytes(head, static_cast<std::size_t>(got));
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return true;
  return bytes.find('\0') == std::string_view::npos;
}

// Whether the current run holds a source error, so one recorded by a call can
// be told from one that was there before.
bool run_has_source_error() { return current_frame().source_error.has_value(); }

}  // namespace

std::string member_refusal(std::string_view shown, std::string_view reason) {
  if (!shown.empty() && reason.find(shown) != std::string_view::npos) return std::string(reason);
  if (reason.starts_with("as ")) return "reading " + std::string(shown) + " " + std::string(reason);
  return "reading " + std::string(shown) + ": " + std::string(reason);
}

GraftDecision ComposeSource::refuse(NodeId node, std::string refusal) const {
  record_source_error(refusal);
  refusals_.insert_or_assign(node, std::move(refusal));
  return GraftDecision{};
}

GraftDecision ComposeSource::graft_on_access(NodeId node) const {
  if (auto found = decisions_.find(node); found != decisions_.end()) {
    // A refused document fails every run that reaches it, read once.
    if (auto refused = refusals_.find(node); refused != refusals_.end()) record_source_error(refused->second);
    return found->second;
  }
  // A hook that asks about the node being decided gets no graft, not a loop.
  for (NodeId running : deciding_)
    if (running == node) return GraftDecision{};
  deciding_.push_back(node);
  bool lasting = true;
  GraftDecision decision;
  try {
    decision = decide(node, lasting);
  } catch (const std::bad_alloc&) {
    // The system gave out before the budget did: every member's reading ends
    // here, what it held given back by the unwinding, and fails as a refusal.
    std::erase(deciding_, node);
    const std::optional<std::string> path = file_path_ ? file_path_(node) : std::nullopt;
    decision = refuse(node, member_refusal(member_shown(node, path), system_memory_refusal()));
    lasting = true;
  }
  std::erase(deciding_, node);
  // A read that failed for a passing reason is tried again on the next access.
  if (lasting || decision.grafted) record_decision(node, decision);
  return decision;
}

GraftDecision ComposeSource::settle(NodeId node, const std::optional<std::string>& file_path, MemberAttempt attempt,
                                    bool& lasting) const {
  using Outcome = MemberAttempt::Outcome;
  if (attempt.outcome == Outcome::refused && attempt.empty) {
    // No bytes are an empty member of its kind, not a broken one.
    if (!options_.text_models) return GraftDecision{};
    TextModel empty = text_model_from_plain_text("");
    set_text_source_name(empty, member_shown(node, file_path));
    attempt = MemberAttempt::reading(text_graft_model(std::move(empty)));
  }
  switch (attempt.outcome) {
    case Outcome::untaken:
      return GraftDecision{};
    case Outcome::refused:
      return refuse(node, member_refusal(member_shown(node, file_path), attempt.reason));
    case Outcome::told:
    case Outcome::passing:
      lasting = false;
      return GraftDecision{};
    case Outcome::read:
      break;
  }
  if (!attempt.model) return GraftDecision{};
  const std::uint64_t slot = append_graft(std::move(*attempt.model), node);
  if (attempt.report) decode_reports_.insert_or_assign(slot, std::move(*attempt.report));
  return GraftDecision{true, slot};
}

std::string ComposeSource::member_shown(NodeId node, const std::optional<std::string>& file_path) const {
  if (file_path) return *file_path;
  std::string path = container_path(node);
  if (path.starts_with('/')) path.erase(0, 1);
  return member_prefix_ + path;
}

bool ComposeSource::member_past_budget(NodeId node, const std::string& name,
                                       const std::optional<std::string>& file_path, std::uint64_t size) const {
  // One told by its content stays plain when no guess takes it, and a file
  // past the bound on reading one is refused by that bound.
  if (name.find('.') == std::string::npos || !is_graft_candidate(name)) return false;
  if (file_path && size > fs_text_limit) return false;
  const std::uint64_t held_per_byte = readers_.held_per_byte ? readers_.held_per_byte(name) : 1;
  const auto bound = memory_budget_passed(size * held_per_byte);
  if (bound) record_source_error(member_shown(node, file_path) + ": " + document_memory_message(*bound));
  return bound.has_value();
}

ComposeSource::MemberAttempt ComposeSource::nested_archive(const std::string& path) const {
  using Outcome = MemberAttempt::Outcome;
  if (nesting_depth_ >= nested_archive_depth_bound) return MemberAttempt::refusal(nesting_refusal());
  const NestedArchiveOpener opener = archive_opener_;
  auto opened = opener(path, decode_options_);
  if (!opened) {
    if (archive_failure_may_pass(opened.error())) return MemberAttempt::of(Outcome::passing);
    // An empty file is an empty member; a missing one is none.
    if (is_empty_file(path)) return MemberAttempt::of(Outcome::untaken);
    if (const auto* io = dynamic_cast<const IoError*>(opened.error().inner_error());
        io != nullptr && (io->code() == ENOENT || io->code() == EISDIR || io->code() == ENOTDIR))
      return MemberAttempt::of(Outcome::untaken);
    return MemberAttempt::refusal(opened.error().message());
  }
  // Fresh from the opener, shared with no one yet: its members' failures name the file they lie in.
  const_cast<ArchiveAdapter&>(**opened).set_shown_prefix(path + "/");
  return archive_graft(std::move(*opened), path);
}

ComposeSource::MemberAttempt ComposeSource::nested_archive_bytes(NodeId node, const std::string& name,
                                                                 std::string bytes) const {
  if (nesting_depth_ >= nested_archive_depth_bound) return MemberAttempt::refusal(nesting_refusal());
  // The archive's bytes are held in memory for as long as it is read: one
  // reading of the budget in force.
  const MemoryBudget reading;
  const MemoryCharge held(bytes.size());
  if (const auto bound = memory_budget_passed()) return MemberAttempt::refusal(document_memory_message(*bound));
  // Named by its path in this source, so that its members' failures are too.
  auto opened = open_archive_bytes(member_shown(node, std::nullopt), std::move(bytes), decode_options_, archive_budget_);
  if (!opened) return MemberAttempt::refusal(opened.error().message());
  return archive_graft(std::move(*opened), member_shown(node, std::nullopt));
}

std::string ComposeSource::nesting_refusal() const { return nested_archive_depth_refusal(); }

ComposeSource::MemberAttempt ComposeSource::archive_graft(std::shared_ptr<const ArchiveAdapter> archive,
                                                          const std::string& shown) const {
  auto nested = std::make_shared<ComposeAdapter<ArchiveAdapter>>(std::move(archive));
  // No file hook: the archives inside open from their bytes, one level further
  // down. Every level shares this source's budget of decompressed bytes; its
  // members' trees are held to the reading's memory budget, as one level up.
  nested->archive_budget_ = archive_budget_;
  nested->archive_opener_ = archive_opener_;
  nested->nesting_depth_ = nesting_depth_ + 1;
  nested->member_prefix_ = shown + "/";
  nested->set_decode_options(decode_options_);
  nested->options_ = options_;
  nested->readers_ = readers_;
  return MemberAttempt::reading(GraftModel{GraftKind::archive, std::move(nested), nested_archive_graft_path});
}

std::optional<std::string> ComposeSource::container_bytes(NodeId) const { return std::nullopt; }

bool ComposeSource::holds_document_bytes(NodeId node) const {
  const std::optional<std::string> name = container_->name(node);
  if (!name) return false;
  // An archive's member is told by its bytes, whatever its name.
  if (holds_member_bytes()) return true;
  if (holds_files() && is_archive_name(*name)) return true;
  return options_.text_models && readers_.document_named && readers_.document_named(*name);
}

GraftDecision ComposeSource::decide(NodeId node, bool& lasting) const {
  using Outcome = MemberAttempt::Outcome;
  const GraftDecision none{};
  // A folder holds no document of its own; a file that is a folder too does.
  if (!container_->children(node).empty() && !container_->has_trait(node, "file")) return none;
  const std::optional<std::string> name = container_->name(node);
  if (!name) return none;
  // The hook is asked once; it may reach back into this source.
  std::optional<std::string> path;
  bool path_asked = false;
  const auto file_path = [&]() -> const std::optional<std::string>& {
    if (!path_asked && file_path_) path = file_path_(node);
    path_asked = true;
    return path;
  };

  // A member a reader takes by its name is priced before a byte of it is
  // read or inflated, by the size its file or its archive's directory gives.
  std::optional<std::uint64_t> size;
  if (file_path()) {
    struct stat info {};
    if (::stat(file_path()->c_str(), &info) == 0 && S_ISREG(info.st_mode))
      size = static_cast<std::uint64_t>(info.st_size);
  } else {
    size = container_member_size(node);
  }
  if (size && member_past_budget(node, *name, file_path(), *size))
    return settle(node, file_path(), MemberAttempt::of(Outcome::told), lasting);

  // An archive's member is read once, its bytes telling what it is; a file
  // is asked its first and last bytes.
  std::optional<std::string> held;
  std::optional<ArchiveFormat> archive;
  if (file_path()) {
    archive = archive_format_of_file(*file_path());
  } else if (holds_member_bytes()) {
    const bool error_before = run_has_source_error();
    held = container_bytes(node);
    // Past the member bound or the budget, or damaged: the archive told the run why.
    if (!held && !error_before && run_has_source_error()) return settle(node, file_path(), MemberAttempt::of(Outcome::told), lasting);
    if (held) archive = archive_format_of_bytes(*held);
  }
  // Whether the bytes are a document a reader takes from them (a package, a
  // PDF, …), asked once: the test opens a package's directory.
  std::optional<bool> by_content;
  const auto document_by_content = [&] {
    if (!by_content)
      by_content = held ? readers_.document_bytes && readers_.document_bytes(*name, *held)
                        : file_path() && readers_.document_file && readers_.document_file(*file_path());
    return *by_content;
  };
  // A document read from its bytes (a Word, OpenDocument or EPUB package, a
  // PDF's page text, …), by its name or its content: an archive's member, or
  // a directory's file where the source reads documents from files.
  const auto is_document = [&] {
    if (!options_.text_models || !readers_.member_document) return false;
    if (!held && (!file_path() || (route_reader_ && !documents_from_files_))) return false;
    return (readers_.document_named && readers_.document_named(*name)) || document_by_content();
  };
  // The member's bytes go to the reader, not a copy of them; a reader that
  // declines leaves them to be read again.
  const auto read_document = [&]() -> MemberAttempt {
    std::optional<std::string> bytes = std::move(held);
    held.reset();
    if (!bytes && file_path()) {
      const DocumentFileReader reader = file_reader_;
      DocumentFileRead read = reader(*file_path());
      if (read.status == DocumentFileStatus::failed) return MemberAttempt::of(Outcome::passing);
      if (read.status == DocumentFileStatus::read) bytes = std::move(read.bytes);
    }
    if (!bytes) return MemberAttempt::of(Outcome::untaken);
    const bool empty = bytes->empty();
    auto read = readers_.member_document(member_shown(node, file_path()), std::move(*bytes));
    if (!read) return MemberAttempt::of(Outcome::untaken);
    if (!*read) return MemberAttempt::refusal(std::move(read->error()), empty);
    return MemberAttempt::reading(std::move(**read));
  };

  const auto route_read = [&]() -> std::optional<MemberAttempt> {
    if (!route_reader_ || !file_path()) return std::nullopt;
    const std::shared_ptr<const RouteReader> reader = route_reader_;
    auto read = (*reader)(*file_path());
    if (!read) return std::nullopt;
    if (!*read) return MemberAttempt::refusal(std::move(read->error()), is_empty_file(*file_path()));
    return MemberAttempt::reading(text_graft_model(std::move(**read)));
  };

  const bool empty_member = held && held->empty();
  if (!empty_member && (archive || (holds_files() && is_archive_name(*name)))) {
    // A package or a workbook is a zip read as its document, where a reader
    // takes it, and no tree of its parts but under an archive's name.
    // Where text is read, a workbook is an archive of its parts, as the file alone is there.
    const bool read_otherwise = (!options_.text_models && names_zip_format(*name)) || document_by_content();
    if ((!archive || archive == ArchiveFormat::zip) && read_otherwise) {
      if (auto read = route_read()) return settle(node, file_path(), std::move(*read), lasting);
      if (is_document()) {
        MemberAttempt document = read_document();
        if (document.outcome != Outcome::untaken) return settle(node, file_path(), std::move(document), lasting);
      }
      if (!is_archive_name(*name)) return settle(node, file_path(), MemberAttempt::of(Outcome::untaken), lasting);
    }
    if (file_path()) return settle(node, file_path(), nested_archive(*file_path()), lasting);
    if (!held) held = container_bytes(node);
    if (held) return settle(node, file_path(), nested_archive_bytes(node, *name, std::move(*held)), lasting);
  }
  if (auto read = route_read()) return settle(node, file_path(), std::move(*read), lasting);
  if (!empty_member && is_document()) {
    MemberAttempt document = read_document();
    if (document.outcome != Outcome::untaken) return settle(node, file_path(), std::move(document), lasting);
  }
  return settle(node, file_path(), read_member_text(node, *name, file_path(), std::move(held)), lasting);
}

ComposeSource::MemberAttempt ComposeSource::read_member_text(NodeId node, const std::string& name,
                                                             const std::optional<std::string>& file_path,
                                                             std::optional<std::string> held) const {
  using Outcome = MemberAttempt::Outcome;
  const bool routed = !route_reader_ && options_.text_models && readers_.member_named && readers_.member_text &&
                      readers_.member_named(name);
  // A name a reader takes by its key; any other is guessed by its content, as
  // the same file alone is, and what no guess takes (bytes of no text among
  // them) stays plain.
  const bool named = name.find('.') != std::string::npos && is_graft_candidate(name);
  // A name no reader takes is told by its content where the container holds
  // the file (an archive's member, a folder's file), the file's first bytes
  // asked first so that a binary is never read whole; a database's cell or a
  // bucket's object stays as it is.
  if (!routed && !is_graft_candidate(name)) {
    if (!holds_member_bytes() && !file_path) return MemberAttempt::of(Outcome::untaken);
    if (file_path && !may_hold_text(*file_path)) return MemberAttempt::of(Outcome::untaken);
  }
  const auto undecodable = [&](const TextDecodeError& error) {
    if (!named) return MemberAttempt::of(Outcome::untaken);
    std::string cause;
    error.display(cause);
    return MemberAttempt::refusal(std::move(cause));
  };

  std::optional<std::string> text;
  std::optional<DecodeReport> report;
  if (file_path) {
    const DocumentFileReader reader = file_reader_;
    DocumentFileRead read = reader(*file_path);
    switch (read.status) {
      case DocumentFileStatus::read: {
        auto decoded = decode_text_bytes(decode_options_, name, read.bytes);
        if (!decoded) return undecodable(decoded.error());
        report = DecodeReport{std::move(decoded->encoding), decoded->replacements};
        text = std::move(decoded->text);
        break;
      }
      case DocumentFileStatus::too_large:
        if (!named) return MemberAttempt::of(Outcome::untaken);
        return MemberAttempt::refusal("the file is larger than the " + std::to_string(fs_text_limit) +
                                      "-byte bound on a document read into memory");
      case DocumentFileStatus::failed:
        return MemberAttempt::of(Outcome::passing);
      case DocumentFileStatus::absent:
        break;
    }
  }
  if (!text && held) {
    // The bytes read to tell what the member is are its text, decoded as the archive decodes it.
    auto decoded = decode_owned_text_bytes(decode_options_, name, std::move(*held));
    if (!decoded) return undecodable(decoded.error());
    text = std::move(decoded->text);
  }
  if (!text) {
    const bool error_before = run_has_source_error();
    std::optional<Value> value = container_->default_value(node);
    if (!value || !value->is(ValueTag::Text)) {
      // The container failed to answer (it recorded why): not a lasting
      // outcome. With an error already held, a new one cannot be told apart.
      if (error_before || run_has_source_error()) return MemberAttempt::of(Outcome::passing);
      // A member whose bytes do not decode: the decoder says why.
      if (std::optional<std::string> bytes = container_bytes(node)) {
        auto decoded = decode_text_bytes(decode_options_, name, *bytes);
        if (!decoded) return undecodable(decoded.error());
      }
      return MemberAttempt::of(Outcome::untaken);
    }
    text = std::move(value->as_text());
  }

  const bool empty = text->empty();
  if (routed) {
    if (auto read = readers_.member_text(name, *text)) {
      if (!*read) return MemberAttempt::refusal(std::move(read->error()), empty);
      return MemberAttempt::reading(text_graft_model(std::move(**read)), std::move(report));
    }
  }
  // A member whose size its container did not say is priced once its text is held.
  if (!file_path && !container_member_size(node) && member_past_budget(node, name, file_path, text->size()))
    return MemberAttempt::of(Outcome::told);
  std::string refused;
  // The member's reading under the memory budget in force: past it the run
  // fails, rather than the member staying as if no reader took it.
  const MemoryBudget reading;
  GraftOptions options = options_;
  options.markup_by_content = holds_files();
  std::optional<GraftModel> model = read_graft_text(name, *text, options, readers_, holds_files() ? &refused : nullptr);
  if (model) {
    if (model->kind == GraftKind::text && node_url_) {
      if (std::optional<std::string> url = node_url_(node)) {
        // The model is this graft's alone until it is appended.
        auto& text_model = const_cast<TextModel&>(static_cast<const TextModelAdapter&>(*model->model).model());
        set_text_base_url(text_model, *url);
      }
    }
    return MemberAttempt::reading(std::move(*model), std::move(report));
  }
  if (const auto bound = memory_budget_refused()) {
    record_source_error(member_shown(node, file_path) + ": " + document_memory_message(*bound));
    return MemberAttempt::of(Outcome::told);
  }
  // A document its reader took and refused fails the run that reaches it,
  // as the same file opened alone.
  if (!refused.empty()) return MemberAttempt::refusal(std::move(refused), empty);
  return MemberAttempt::of(Outcome::untaken);
}

}  // namespace nilvo
