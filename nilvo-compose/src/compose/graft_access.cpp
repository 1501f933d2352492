#include "nilvo-compose/src/compose/compose.hpp"

#include "nilvo-archive/src/adapter/adapter.hpp"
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

GraftDecision ComposeSource::graft_on_access(NodeId node) const {
  if (auto found = decisions_.find(node); found != decisions_.end()) return found->second;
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
    if (auto model = (*reader)(*file_path()))
      return GraftDecision{true, append_graft(text_graft_model(std::move(*model)), node)};
  }
  // A route's own reader has the last word on a directory's files; the
  // members of an archive go to the text route's readers by their names.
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

  if (member_tree_budget_) {
    const std::uint64_t tree = text->size() * graft_tree_bytes_per_text_byte;  // a text is far below 2^62
    if (auto refused = member_tree_budget_->claim(*name, tree, "a document's tree")) {
      record_source_error(refused->message());
      return none;
    }
  }
  std::optional<GraftModel> model;
  if (routed) {
    if (auto read = readers_.member_text(*name, *text)) {
      if (!*read) {
        // Asked again by the next run, which fails alike.
        record_source_error(read->error());
        lasting = false;
        return none;
      }
      model = text_graft_model(std::move(**read));
    }
  }
  if (!model) model = read_graft_text(*name, *text, options_, readers_);
  if (!model) return none;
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
