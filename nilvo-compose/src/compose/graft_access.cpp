#include "nilvo-compose/src/compose/compose.hpp"

#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-text/src/nav/nav.hpp"

#include <cerrno>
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

// Whether the current run holds a source error, so one recorded by a call can
// be told from one that was there before.
bool run_has_source_error() { return current_frame().source_error.has_value(); }

}  // namespace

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
  const GraftDecision decision = decide(node, lasting);
  std::erase(deciding_, node);
  // A read that failed for a passing reason is tried again on the next access.
  if (lasting || decision.grafted) record_decision(node, decision);
  return decision;
}

std::optional<GraftModel> ComposeSource::nested_archive(const std::string& path, bool& lasting) const {
  const NestedArchiveOpener opener = archive_opener_;
  auto opened = opener(path, decode_options_);
  if (!opened) {
    if (archive_failure_may_pass(opened.error())) lasting = false;
    // Past the open's budget the archive stays plain, and the run is told.
    if (opened.error().variant() == ArchiveError::Variant::TooLarge) record_source_error(opened.error().message());
    return std::nullopt;
  }
  auto nested = std::make_shared<ComposeAdapter<ArchiveAdapter>>(std::move(*opened));
  // One level deep: no file hook, so archives inside stay plain members. Its
  // members' trees count in the budget its bytes came from.
  nested->member_tree_budget_ = archive_budget_;
  nested->set_decode_options(decode_options_);
  nested->options_ = options_;
  nested->readers_ = readers_;
  return GraftModel{GraftKind::archive, std::move(nested), nested_archive_graft_path};
}

std::optional<std::string> ComposeSource::container_bytes(NodeId) const { return std::nullopt; }

bool ComposeSource::tree_refused(std::string_view name, std::uint64_t bytes) const {
  if (!member_tree_budget_) return false;
  // A document is far below 2^62 bytes.
  if (auto refused = member_tree_budget_->claim(name, bytes * graft_tree_bytes_per_text_byte, "a document's tree")) {
    record_source_error(refused->message());
    return true;
  }
  return false;
}

bool ComposeSource::holds_document_bytes(NodeId node) const {
  if (!options_.text_models || !readers_.document_named) return false;
  const std::optional<std::string> name = container_->name(node);
  return name && readers_.document_named(*name);
}

GraftDecision ComposeSource::decide(NodeId node, bool& lasting) const {
  const GraftDecision none{};
  if (!container_->children(node).empty()) return none;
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

  if (is_archive_name(*name) && file_path()) {
    if (auto nested = nested_archive(*file_path(), lasting))
      return GraftDecision{true, append_graft(std::move(*nested), node)};
  }
  if (route_reader_ && file_path()) {
    const std::shared_ptr<const RouteReader> reader = route_reader_;
    const bool error_before = run_has_source_error();
    if (auto model = (*reader)(*file_path())) {
      // A member its reader refused answers an empty model and tells this
      // run why; every later run that reaches it is told again.
      if (!error_before && run_has_source_error()) refusals_.insert_or_assign(node, *current_frame().source_error);
      return GraftDecision{true, append_graft(text_graft_model(std::move(*model)), node)};
    }
  }
  // A route's own reader has the last word on a directory's files; the
  // members of an archive go to the text route's readers by their names, a
  // document read from its bytes first (and a directory's file the route's
  // reader left, where the source reads documents from files). A member its
  // reader refuses fails the run that reaches it, as the same file alone.
  if (options_.text_models && readers_.document_named && readers_.member_document &&
      (!route_reader_ || documents_from_files_) && readers_.document_named(*name)) {
    const bool error_before = run_has_source_error();
    std::optional<std::string> bytes = container_bytes(node);
    if (!bytes && documents_from_files_ && file_path()) {
      const DocumentFileReader reader = file_reader_;
      DocumentFileRead read = reader(*file_path());
      if (read.status == DocumentFileStatus::failed) {
        lasting = false;
        return none;
      }
      if (read.status == DocumentFileStatus::read) bytes = std::move(read.bytes);
    }
    if (bytes) {
      if (tree_refused(*name, bytes->size())) return none;
      // A directory's file is named by its path, as its opener names it.
      const std::string shown = file_path() ? *file_path() : *name;
      if (auto read = readers_.member_document(shown, std::move(*bytes))) {
        if (!*read) return refuse(node, std::move(read->error()));
        return GraftDecision{true, append_graft(std::move(**read), node)};
      }
    } else if (!error_before && run_has_source_error()) {
      lasting = false;  // past a bound, told once per run
      return none;
    }
  }
  const bool routed = !route_reader_ && options_.text_models && readers_.member_named && readers_.member_text &&
                      readers_.member_named(*name);
  if (!routed && !is_graft_candidate(*name)) return none;

  std::optional<std::string> text;
  std::optional<DecodeReport> report;
  if (file_path()) {
    const DocumentFileReader reader = file_reader_;
    DocumentFileRead read = reader(*file_path());
    switch (read.status) {
      case DocumentFileStatus::read: {
        auto decoded = decode_text_bytes(decode_options_, *name, read.bytes);
        if (!decoded) return none;
        report = DecodeReport{std::move(decoded->encoding), decoded->replacements};
        text = std::move(decoded->text);
        break;
      }
      case DocumentFileStatus::too_large:
        return none;
      case DocumentFileStatus::failed:
        lasting = false;
        return none;
      case DocumentFileStatus::absent:
        break;
    }
  }
  if (!text) {
    const bool error_before = run_has_source_error();
    std::optional<Value> value = container_->default_value(node);
    if (!value || !value->is(ValueTag::Text)) {
      // The container failed to answer (it recorded why): not a lasting
      // outcome. With an error already held, a new one cannot be told apart.
      if (error_before || run_has_source_error()) lasting = false;
      return none;
    }
    text = std::move(value->as_text());
  }

  if (tree_refused(*name, text->size())) return none;
  std::optional<GraftModel> model;
  if (routed) {
    if (auto read = readers_.member_text(*name, *text)) {
      if (!*read) return refuse(node, std::move(read->error()));
      model = text_graft_model(std::move(**read));
    }
  }
  std::string refused;
  if (!model) {
    // The member's reading under the memory budget in force: past it the run
    // fails, rather than the member staying as if no reader took it.
    const MemoryBudget reading;
    model = read_graft_text(*name, *text, options_, readers_, holds_files() ? &refused : nullptr);
    if (const auto bound = model ? std::nullopt : memory_budget_refused()) {
      record_source_error(*name + ": " + document_memory_message(*bound));
      lasting = false;
      return none;
    }
  }
  if (!model) {
    // A document its reader took and refused fails the run that reaches it,
    // as the same file opened alone.
    if (!refused.empty()) return refuse(node, "reading " + (file_path() ? *file_path() : *name) + " " + refused);
    return none;
  }
  if (model->kind == GraftKind::text && node_url_) {
    if (std::optional<std::string> url = node_url_(node)) {
      // The model is this graft's alone until it is appended.
      auto& text_model = const_cast<TextModel&>(static_cast<const TextModelAdapter&>(*model->model).model());
      set_text_base_url(text_model, *url);
    }
  }
  const std::uint64_t slot = append_graft(std::move(*model), node);
  if (report) decode_reports_.insert_or_assign(slot, std::move(*report));
  return GraftDecision{true, slot};
}

}  // namespace nilvo
