// What a git node answers besides its place: a blob's text, a commit's
// record as properties, the built-in attributes, traits and origin.

#include "nilvo-git/src/adapter/adapter.hpp"

#include "nilvo-git/src/runner/runner.hpp"

#include <algorithm>

namespace nilvo {

namespace {

Value text_list(const std::vector<std::string>& texts) {
  List items;
  items.reserve(texts.size());
  for (const std::string& text : texts) items.push_back(Value::text(text));
  return list_value(std::move(items));
}

Instant commit_instant(const CommitRecord& record) { return Instant{record.time, 0, record.offset}; }

}  // namespace

// Runs git once per object name and keeps the result, an empty list after a failure included. The
// reference stays valid when other commits are added, since an unordered_map does not move its
// elements.
const GitAdapter::ChangeList& GitAdapter::change_list(const std::string& oid) const {
  if (const auto found = changed_.find(oid); found != changed_.end()) return found->second;
  ChangeList list;
  if (is_full_object_name(oid)) {
    // Without --root the first commit would list nothing, and without -r only the top directories
    // would be named instead of the files in them.
    auto listed = run_git_bytes(dir_, {"diff-tree", "--root", "--no-commit-id", "--name-only", "-z", "-r", oid});
    if (!listed) {
      note_failed_listing("diff-tree", listed.error());
    } else {
      for_each_piece(*listed, '\0', [&](std::string_view path) {
        if (path.empty()) return;
        if (!is_utf8(path)) {
          note_skipped_piece("diff-tree");
          return;
        }
        list.paths.emplace_back(path);
        // The path and each directory above it: a directory changed when anything beneath it did.
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
          list.covered.emplace(path.substr(0, slash));
        // For "a/b/c.txt" the set gains "a", "a/b" and "a/b/c.txt", while paths gains the one
        // file. Directories shared by several files are held once.
        list.covered.emplace(path);
      });
    }
  }
  return changed_.emplace(oid, std::move(list)).first->second;
}

std::vector<std::string> GitAdapter::changed_paths(const std::string& oid) const { return change_list(oid).paths; }

// The first call indexes every tag by its target, so later calls need no git run. Targets come
// from for_each_ref already peeled, so an annotated tag is found at its commit. A failed listing
// leaves an empty index for good.
std::vector<std::string> GitAdapter::tags_at(const std::string& oid) const {
  if (!tag_index_) {
    std::unordered_map<std::string, std::vector<std::string>> index;
    for_each_ref("refs/tags", [&](std::string_view name, std::string_view target) {
      index[std::string(target)].emplace_back(name);
    });
    tag_index_ = std::move(index);
  }
  const auto found = tag_index_->find(oid);
  return found == tag_index_->end() ? std::vector<std::string>{} : found->second;
}

// Gives a blob's text and guesses the reads to come. The first read out of order asks for nothing
// ahead and only notes the next blob in next_blob_; if that one is read next, 4 are asked for
// ahead, then 8 at the next top-up, up to ahead_bound.
std::optional<Value> GitAdapter::default_value(NodeId id) const {
  const GitNode* at = node(id);
  if (at == nullptr || at->kind != GitNodeKind::Entry || at->type != "blob") return std::nullopt;
  const std::string oid = at->oid;
  // Entries of one tree are numbered in a run: read in that order, the blobs
  // that follow are asked for ahead, in batches that grow while the order
  // holds, the next asked while a batch for each other child is still to be read.
  const std::string* expected = readers_.next_ahead();
  // True when this blob is the next one waited for from an earlier batch; then its request must
  // not be made again, only the queue topped up.
  const bool asked = expected != nullptr && *expected == oid;
  NodeId from = 0;
  if (!asked) {
    // A read that breaks the order sets the count to 0, which makes the loop below stop at the
    // first following blob and offer none. The lower bound of 4 is what restarts the growth from
    // 0.
    ahead_count_ = id == next_blob_ ? std::clamp<std::size_t>(ahead_count_ * 2, 4, ObjectReaders::ahead_bound) : 0;
    from = id + 1;
  } else if (next_blob_ != 0 && readers_.ahead_count() - 1 <= ahead_count_ * (ObjectReaders::blob_readers - 1)) {
    // Topping up continues from the first blob not yet asked for. When enough is still
    // outstanding, from stays 0 and both the batch size and next_blob_ are left as they are.
    ahead_count_ = std::clamp<std::size_t>(ahead_count_ * 2, 4, ObjectReaders::ahead_bound);
    from = next_blob_;
  }
  std::vector<std::string> ahead;
  std::vector<NodeId> ahead_nodes;
  NodeId after = 0;
  if (from != 0) {
    // The run ends at the first id that is not an entry of the same parent, so blobs of another
    // tree are not read ahead.
    const auto sibling = [&](NodeId k) {
      return k < nodes_.size() && nodes_[k].kind == GitNodeKind::Entry && nodes_[k].parent == at->parent;
    };
    NodeId next = from;
    for (; sibling(next); ++next) {
      if (nodes_[next].type != "blob") continue;
      // Tested after the type, so a full batch stops exactly on a blob. The node left in next is
      // therefore the next blob, or past the last sibling, which becomes 0 for none.
      if (ahead.size() == ahead_count_) break;
      ahead.push_back(nodes_[next].oid);
      ahead_nodes.push_back(next);
    }
    after = sibling(next) ? next : NodeId{0};
  }
  // Counted before the read: earlier requests that remain once this blob is taken off the queue.
  const std::size_t kept = asked ? readers_.ahead_count() - 1 : 0;
  std::optional<std::string> bytes = readers_.blob_bytes(oid, ahead);
  if (from != 0) {
    // The reader may take fewer than offered (its room, a failed child): the run resumes after those it took.
    const std::size_t taken = readers_.ahead_count() > kept ? readers_.ahead_count() - kept : 0;
    // With 3 kept, 8 offered and 9 outstanding after the read, 6 were taken, so the next batch
    // starts at ahead_nodes[6], the seventh offered. When all were taken it starts at after.
    next_blob_ = taken < ahead_nodes.size() ? ahead_nodes[taken] : after;
  }
  if (!bytes) return std::nullopt;
  auto decoded = decode_text_bytes(decoding_, oid, *bytes);
  if (!decoded) return std::nullopt;
  return Value::text(std::move(decoded->text));
}

// Answers refs and commits only; oid_of turns away the root, the groups and the entries. The
// record is read before the name is looked at, so even "hash" has no value when the record cannot
// be read.
std::optional<Value> GitAdapter::property(NodeId id, std::string_view name) const {
  const std::optional<std::string> oid = oid_of(id);
  if (!oid) return std::nullopt;
  const std::optional<CommitRecord> record = commit_record(*oid, names_a_commit(id));
  if (!record) return std::nullopt;
  if (name == "author") return Value::text(record->author);
  if (name == "email") return Value::text(record->email);
  if (name == "committer") return Value::text(record->committer);
  if (name == "date") return Value::instant(commit_instant(*record));
  if (name == "subject") return Value::text(record->subject);
  if (name == "message") return Value::text(record->message);
  if (name == "tree") return Value::text(record->tree);
  if (name == "parent") {
    // A commit without parents has no such property; a merge answers its first parent only.
    if (record->parents.empty()) return std::nullopt;
    return Value::text(record->parents.front());
  }
  if (name == "hash") return Value::text(*oid);
  if (name == "changed") return text_list(changed_paths(*oid));
  return std::nullopt;
}

// Entries and commits answer separate sets of names. In contrast to property, "short" and the tag
// attributes need no record and still answer when it cannot be read.
std::optional<Value> GitAdapter::metadata(NodeId id, std::string_view name) const {
  const GitNode* at = node(id);
  if (at == nullptr) return std::nullopt;
  if (at->kind == GitNodeKind::Entry) {
    if (name == "type") return Value::text(at->type);
    if (name == "mode") return Value::text(at->mode);
    if (name == "hash") return Value::text(at->oid);
    if (name == "size") {
      const std::string oid = at->oid;
      const std::optional<std::uint64_t> size = readers_.object_size(oid);
      if (!size) return std::nullopt;
      // Sizes past the signed range saturate rather than wrap.
      return byte_size_value(*size > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX
                                                                            : static_cast<std::int64_t>(*size));
    }
    // Entries stop here, so a commit attribute such as "tags" is not looked up for them.
    return std::nullopt;
  }
  const std::optional<std::string> oid = oid_of(id);
  if (!oid) return std::nullopt;
  if (name == "short") return Value::text(oid->substr(0, 7));
  if (name == "tags") return text_list(tags_at(*oid));
  if (name == "n-tags") return Value::integer(static_cast<std::int64_t>(tags_at(*oid).size()));
  if (name == "n-parents") {
    const std::optional<CommitRecord> record = commit_record(*oid, names_a_commit(id));
    if (!record) return std::nullopt;
    return Value::integer(static_cast<std::int64_t>(record->parents.size()));
  }
  // Counts the listed paths, not the covered set, which also holds directories.
  if (name == "n-changed") return Value::integer(static_cast<std::int64_t>(change_list(*oid).paths.size()));
  return std::nullopt;
}

std::span<const std::string_view> GitAdapter::metadata_names(NodeId) const { return git_metadata_names(); }

// Rebuilds the entry's path from its labels and looks it up in the owner's covered set, so one
// lookup serves files and directories alike.
bool GitAdapter::entry_changed(NodeId entry) const {
  std::vector<std::string_view> names;
  NodeId at = entry;
  // Parents have lower ids, so the climb ends; it stops at the owning ref or commit.
  while (at < nodes_.size() && nodes_[at].kind == GitNodeKind::Entry) {
    names.push_back(nodes_[at].label);
    at = nodes_[at].parent;
  }
  // The climb may also end at the root, a group or an unknown id, none of which has a commit to
  // compare with.
  if (at >= nodes_.size() || (nodes_[at].kind != GitNodeKind::Ref && nodes_[at].kind != GitNodeKind::Commit))
    return false;
  std::string path;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    // The form must match what diff-tree prints: slashes between names and none in front, so "src"
    // and "main.cpp" give "src/main.cpp".
    if (!path.empty()) path.push_back('/');
    path += *name;
  }
  const std::string owner = nodes_[at].oid;
  return change_list(owner).covered.contains(path);
}

std::vector<std::string> GitAdapter::traits(NodeId id) const {
  const GitNode* at = node(id);
  if (at == nullptr) return {};
  switch (at->kind) {
    case GitNodeKind::Root:
    case GitNodeKind::Group: return {};
    case GitNodeKind::Ref:
      if (at->parent == branches_group) return {"branch"};
      if (at->parent == tags_group) return {"tag"};
      // HEAD arrives here, its parent being the root.
      return {"commit"};
    case GitNodeKind::Commit: return {"commit"};
    case GitNodeKind::Entry: {
      // Any type other than "tree" is answered as "blob", a submodule's "commit" included.
      std::vector<std::string> words = {at->type == "tree" ? "tree" : "blob"};
      // The first entry asked under a commit runs diff-tree; the others share its kept list.
      if (entry_changed(id)) words.emplace_back("changed");
      return words;
    }
  }
  return {};
}

OriginRecord GitAdapter::origin(NodeId id) const {
  OriginRecord record;
  // A path on disk need not be valid UTF-8, so its invalid bytes are replaced for the record.
  record.source = decode_utf8_replacing(dir_);
  // The climb goes from an entry up to the ref or commit that owns it, whose date the origin
  // takes. For the root or a group it ends at the root, oid_of gives nothing, and the record names
  // only the source.
  NodeId at = id;
  while (at < nodes_.size() && at != 0 && !oid_of(at)) at = nodes_[at].parent;
  if (const std::optional<std::string> oid = oid_of(at)) {
    if (const std::optional<CommitRecord> commit = commit_record(*oid, names_a_commit(at))) {
      record.instant = commit_instant(*commit);
      record.instant_from = 0;
    }
  }
  return record;
}

}  // namespace nilvo
