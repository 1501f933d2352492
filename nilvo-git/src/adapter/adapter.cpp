/*
 * Presents a local repository as a tree of nodes held in one growing vector, where a NodeId is an
 * index into that vector. A node's children are made on the first request, by running git or
 * reading tree objects, then stored on the node and answered from there. Commits also go through a
 * table of slots keyed by object name, so listings, name lookups and record reads share one node
 * and one kept record text. The const methods fill these mutable stores, so a call that adds nodes
 * or slots can invalidate references into them; copy what is needed first.
 */
#include "nilvo-git/src/adapter/adapter.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-engine/src/exec/commands/child_runner.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-git/src/runner/runner.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>

namespace nilvo {

// The readers are built from the member dir_, because the parameter is already moved from by then.
// This relies on dir_ being declared before readers_.
GitAdapter::GitAdapter(std::string dir, DecodeOptions decoding)
    : dir_(std::move(dir)), decoding_(std::move(decoding)), readers_(dir_) {
  // The root must be pushed first and the groups in this order: their positions 0 to 3 are the ids
  // that branches_group, tags_group and commits_group name.
  nodes_.push_back(GitNode{0, GitNodeKind::Root, "", "", "", "", std::nullopt});
  for (const char* word : {"branches", "tags", "commits"})
    nodes_.push_back(GitNode{0, GitNodeKind::Group, word, "", "", "", std::nullopt});
}

std::expected<std::shared_ptr<const GitAdapter>, GitError> GitAdapter::open(std::string_view dir,
                                                                           DecodeOptions decoding) {
  // The constructor is private, so std::make_shared could not reach it.
  std::shared_ptr<GitAdapter> source(new GitAdapter(std::string(dir), std::move(decoding)));
  auto checked = run_git(source->dir_, {"rev-parse", "--git-dir", "--show-prefix"});
  if (!checked) return std::unexpected(std::move(checked.error()));
  // Below the top of a work tree ls-tree lists only what lies under that
  // directory; trees are read whole only at the top or in the git directory.
  const std::size_t first_line = checked->find('\n');
  // The output is the git directory's line, then the prefix line. At the top the prefix is empty,
  // so ".git\n\n" leaves "\n" and the flag is set; in a subdirectory ".../.git\nsrc/\n" leaves
  // "src/\n" and trees are read through ls-tree instead.
  source->whole_trees_ = first_line != std::string::npos && checked->substr(first_line + 1) == "\n";
  return std::shared_ptr<const GitAdapter>(std::move(source));
}

// The push may move the whole arena, so no reference or pointer to a node may be held across this
// call; ids stay valid because nodes are never removed.
NodeId GitAdapter::add_node(GitNode made) const {
  nodes_.push_back(std::move(made));
  return static_cast<NodeId>(nodes_.size() - 1);
}

// An empty list is stored too, and counts as known: this is what keeps a failed or empty listing
// from being run again.
std::vector<NodeId> GitAdapter::store_children(NodeId node, std::vector<NodeId> children) const {
  nodes_[node].children = children;
  return children;
}

// The reference holds only until a new name makes the slot vector grow.
GitAdapter::CommitSlot& GitAdapter::commit_slot(std::string_view oid) const {
  const std::uint32_t position = name_table_intern(commit_names_, oid);
  // Slots follow the positions of the name table, so a new name needs its slot made here; it
  // starts with node 0 and no record.
  if (position >= commit_slots_.size()) commit_slots_.resize(position + 1);
  return commit_slots_[position];
}

// Unlike commit_slot this adds nothing; a name not seen before answers nullptr.
const GitAdapter::CommitSlot* GitAdapter::find_commit_slot(std::string_view oid) const {
  const std::optional<std::uint32_t> position = name_table_lookup(commit_names_, oid);
  return position ? &commit_slots_[*position] : nullptr;
}

void GitAdapter::keep_record(std::string_view oid, std::string_view text) const {
  CommitSlot& slot = commit_slot(oid);
  // The offset is taken before the append: with 300 bytes in the buffer, a record of 120 is kept
  // as text_at 300, text_size 120. Offsets stay right when the buffer moves, where stored views
  // would not.
  slot.text_at = record_text_.size();
  slot.text_size = static_cast<std::uint32_t>(text.size());
  slot.has_record = true;
  record_text_.append(text);
}

// One commit gets one node, whichever way it is reached first. A node made by a name lookup does
// not join the group's stored children; a later listing finds it here and uses the same id.
NodeId GitAdapter::intern_commit(std::string_view oid) const {
  if (const CommitSlot* found = find_commit_slot(oid); found != nullptr && found->node != 0) return found->node;
  const NodeId id =
      add_node(GitNode{commits_group, GitNodeKind::Commit, std::string(oid), std::string(oid), "", "", std::nullopt});
  // The slot is looked up again rather than reused from above, since the name may have had none
  // until now.
  commit_slot(oid).node = id;
  return id;
}

// Looks for a kept record first and runs git only without one.
std::optional<CommitRecord> GitAdapter::commit_record(const std::string& oid, bool known_commit) const {
  if (const CommitSlot* found = find_commit_slot(oid); found != nullptr && found->has_record)
    return parse_commit_record(record_text(*found));
  // Only names git itself printed reach its command line.
  if (!is_full_object_name(oid)) return std::nullopt;
  // show prints a tag object's own text before its commit, and diffs the
  // commit's tree though nothing of the diff is printed; log prints the same
  // record of a commit without the diff.
  auto shown = known_commit
                   ? run_git(dir_, {"log", "-1", "--no-walk", "--encoding=UTF-8", std::string(commit_format), oid})
                   : run_git(dir_, {"show", "-s", "--encoding=UTF-8", std::string(commit_format), oid});
  if (!shown) return std::nullopt;
  std::optional<CommitRecord> record = parse_commit_record(*shown);
  // Only text that parsed is kept, so a kept record can be parsed again on each later call.
  if (record) keep_record(oid, *shown);
  return record;
}

// Each line holds the short name, the object and, for an annotated tag, the object it points to,
// split by NULs. "v1\0aaa\0" gives the target aaa; "v2\0bbb\0ccc" gives ccc, so an annotated tag
// leads to what it tags and not to the tag object.
template <typename Take>
bool GitAdapter::for_each_ref(const std::string& prefix, Take&& take) const {
  auto listed =
      run_git_bytes(dir_, {"for-each-ref", prefix, "--format=%(refname:short)%00%(objectname)%00%(*objectname)"});
  if (!listed) {
    note_failed_listing("for-each-ref", listed.error());
    return false;
  }
  for_each_piece(*listed, '\n', [&](std::string_view line) {
    // A carriage return left here would make the empty third field of a plain ref look like a
    // target.
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t nul = line.find('\0');
    if (nul == std::string_view::npos) return;
    if (!is_utf8(line)) {
      note_skipped_piece("for-each-ref");
      return;
    }
    const std::string_view rest = line.substr(nul + 1);
    const std::size_t second = rest.find('\0');
    // Without a second NUL the count is npos and the rest of the line is the object.
    const std::string_view object = rest.substr(0, second);
    const std::string_view peeled = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
    take(line.substr(0, nul), peeled.empty() ? object : peeled.substr(0, peeled.find('\0')));
  });
  return true;
}

// A ref gets its own node even when another ref has the same target; their records are still
// shared, being kept by object name. When the listing fails the empty list is stored.
std::vector<NodeId> GitAdapter::list_refs(NodeId group, const std::string& prefix) const {
  std::vector<NodeId> refs;
  for_each_ref(prefix, [&](std::string_view name, std::string_view target) {
    refs.push_back(
        add_node(GitNode{group, GitNodeKind::Ref, std::string(name), std::string(target), "", "", std::nullopt}));
  });
  return store_children(group, std::move(refs));
}

std::vector<NodeId> GitAdapter::list_commits() const {
  std::vector<NodeId> listed;
  std::string record;
  bool record_too_long = false;
  const auto take_record = [&](std::string_view piece) {
    if (!is_utf8(piece)) {
      note_skipped_piece("rev-list");
      return;
    }
    // rev-list ends each formatted record with a newline after the 0x1E, so that newline stands at
    // the front of the next piece.
    piece = trim_white_space_start(piece);
    if (!piece.starts_with("commit ")) return;
    const std::size_t line_end = piece.find('\n');
    if (line_end == std::string_view::npos) return;
    // Seven is the length of "commit ", the word rev-list puts before the object name.
    const std::string_view oid = trim_white_space(piece.substr(7, line_end - 7));
    const std::string_view text = piece.substr(line_end + 1);
    // A commit whose text lacks the fields is still listed; commit_record then reads it with a run
    // of its own when asked.
    if (has_commit_record_fields(text)) keep_record(oid, text);
    listed.push_back(intern_commit(oid));
  };
  // Records are taken as their 0x1E arrives: the stream is not held whole.
  const auto sink = [&](std::string_view chunk) {
    while (!chunk.empty()) {
      const std::size_t end = chunk.find('\x1e');
      if (end == std::string_view::npos) {
        // An unfinished record waits here for the next chunk. With chunks "A\x1eB1" and "B2\x1e",
        // A is taken directly, B1 is held, and B1B2 is taken once the second chunk arrives.
        record.append(chunk);
        break;
      }
      if (record.empty()) {
        take_record(chunk.substr(0, end));  // whole in this chunk: no copy
      } else {
        record.append(chunk.substr(0, end));
        take_record(record);
        record.clear();
      }
      chunk.remove_prefix(end + 1);
    }
    // The bound applies to one unfinished record, not to the listing as a whole, which may be far
    // longer.
    record_too_long = record.size() > tool_output_bound;
    return !record_too_long;
  };
  auto ran = stream_git(dir_, {"rev-list", "--encoding=UTF-8", "--all", std::string(commit_listing_format)}, sink,
                        [] { return git_output_bound_message("rev-list"); });
  if (!ran) {
    note_failed_listing("rev-list", ran.error());
    // Only the group's list is emptied, so a partial history is not shown as the whole; nodes and
    // records already taken stay usable by name.
    listed.clear();
  } else if (!record.empty()) {
    // What follows the last 0x1E is normally just a newline, which take_record drops for not
    // starting with "commit ".
    take_record(record);
  }
  return store_children(commits_group, std::move(listed));
}

std::vector<NodeId> GitAdapter::tree_entries(NodeId node, const std::string& tree) const {
  if (nodes_[node].children) return *nodes_[node].children;
  std::vector<NodeId> entries;
  // The tree object read through the long-lived child, in place of a run of
  // ls-tree, when it holds nothing ls-tree would print otherwise.
  if (whole_trees_) {
    if (const std::optional<std::string> raw = readers_.tree_object(tree)) {
      // The object name is hexadecimal, two digits a byte: 40 digits mean 20 raw bytes in the tree
      // object, 64 mean 32.
      if (const auto parsed = parse_tree_object(*raw, tree.size() / 2)) {
        // Entries of one tree are added with nothing in between and so get consecutive ids;
        // default_value relies on this to find the blobs that follow.
        for (const GitTreeEntry& entry : *parsed)
          entries.push_back(add_node(GitNode{node, GitNodeKind::Entry, std::string(entry.name), entry.oid,
                                             std::string(entry.type), std::string(entry.mode), std::nullopt}));
        return store_children(node, std::move(entries));
      }
    }
  }
  // Reached when trees are not read whole, or when the raw read or its parse gives nothing. With
  // -z git ends entries by NUL and leaves names unquoted, so a name may hold a newline.
  auto listed = run_git_bytes(dir_, {"ls-tree", "-z", tree});
  if (!listed) {
    note_failed_listing("ls-tree", listed.error());
    return store_children(node, std::move(entries));
  }
  for_each_piece(*listed, '\0', [&](std::string_view piece) {
    // The first tab ends the metadata; later tabs belong to the name. The empty piece after the
    // last NUL has no tab and is dropped here.
    const std::size_t tab = piece.find('\t');
    if (tab == std::string_view::npos) return;
    if (!is_utf8(piece)) {
      note_skipped_piece("ls-tree");
      return;
    }
    // The parts come as mode, type and object name, as in "100644 blob <oid>".
    std::vector<std::string_view> meta;
    for_each_piece(piece.substr(0, tab), ' ', [&](std::string_view part) { meta.push_back(part); });
    if (meta.size() < 3) return;
    entries.push_back(add_node(GitNode{node, GitNodeKind::Entry, std::string(piece.substr(tab + 1)),
                                       std::string(meta[2]), std::string(meta[1]), std::string(meta[0]),
                                       std::nullopt}));
  });
  return store_children(node, std::move(entries));
}

std::optional<std::string> GitAdapter::head_with_record() const {
  // HEAD's name and its record in one run; anything unusual is left to rev-parse.
  auto shown = run_git_bytes(
      dir_, {"log", "-1", "--no-walk", "--encoding=UTF-8", "--format=%H%x00" + std::string(commit_format.substr(9)),
             "HEAD"});
  if (!shown) return std::nullopt;
  const std::size_t nul = shown->find('\0');
  if (nul == std::string::npos) return std::nullopt;
  std::string oid = shown->substr(0, nul);
  if (!is_full_object_name(oid)) return std::nullopt;
  // Kept as the record's own run would keep it: all of it UTF-8, and the fields there.
  const std::string_view text = std::string_view(*shown).substr(nul + 1);
  const CommitSlot* known = find_commit_slot(oid);
  // A record already kept is not appended a second time. If the text is not fit to keep, the name
  // is still returned and commit_record reads the record later.
  if ((known == nullptr || !known->has_record) && is_utf8(*shown) && has_commit_record_fields(text))
    keep_record(oid, text);
  return oid;
}

std::vector<NodeId> GitAdapter::children(NodeId id) const {
  if (id >= nodes_.size()) return {};
  if (nodes_[id].children) return *nodes_[id].children;
  switch (nodes_[id].kind) {
    case GitNodeKind::Root: {
      std::vector<NodeId> top = {branches_group, tags_group, commits_group};
      std::optional<std::string> head = head_with_record();
      if (!head) {
        // An empty repository has no HEAD to show; that is no failure.
        if (auto named = run_git(dir_, {"rev-parse", "HEAD"})) head = std::string(trim_white_space(*named));
      }
      // HEAD hangs directly under the root, and that parent is what tells it from branches and
      // tags. Without a HEAD the three groups alone are stored.
      if (head) top.push_back(add_node(GitNode{0, GitNodeKind::Ref, "HEAD", *head, "", "", std::nullopt}));
      return store_children(id, std::move(top));
    }
    case GitNodeKind::Group:
      if (id == branches_group) return list_refs(id, "refs/heads");
      if (id == tags_group) return list_refs(id, "refs/tags");
      return list_commits();
    case GitNodeKind::Ref:
    case GitNodeKind::Commit: {
      const std::string oid = nodes_[id].oid;
      const std::optional<CommitRecord> record = commit_record(oid, names_a_commit(id));
      // Nothing is stored on this path, so the next call tries the record again, unlike a failed
      // listing.
      if (!record) return {};
      return tree_entries(id, record->tree);
    }
    case GitNodeKind::Entry:
      if (nodes_[id].type != "tree") return {};
      // The name is copied because tree_entries keeps a reference to it while add_node may move
      // the nodes.
      return tree_entries(id, std::string(nodes_[id].oid));
  }
  return {};
}

// Under commits a name is resolved by git without listing the history; elsewhere the children are
// made and their labels compared.
std::vector<NodeId> GitAdapter::children_named(NodeId id, std::string_view name) const {
  if (id >= nodes_.size()) return {};
  if (id != commits_group) {
    std::vector<NodeId> named;
    for (const NodeId child : children(id)) {
      if (nodes_[child].label == name) named.push_back(child);
    }
    return named;
  }
  const std::string wanted(name);
  // A full object name already seen with a node needs no git run.
  if (const CommitSlot* found = find_commit_slot(wanted); found != nullptr && found->node != 0) return {found->node};
  // No revision begins with "-": such a name would reach git as an option.
  if (name.empty() || name.front() == '-') return {};
  // The suffix peels an annotated tag to its commit and makes git fail for a tree or a blob, so
  // only commits get nodes here.
  auto resolved = run_git(dir_, {"rev-parse", "--verify", "--quiet", wanted + "^{commit}"});
  if (!resolved) return {};
  const std::string oid(trim_white_space(*resolved));
  if (!is_full_object_name(oid)) return {};
  return {intern_commit(oid)};
}

std::optional<std::string> GitAdapter::name(NodeId id) const {
  if (id == 0 || id >= nodes_.size()) return std::nullopt;
  return nodes_[id].label;
}

bool GitAdapter::name_is(NodeId id, std::string_view text) const {
  return id != 0 && id < nodes_.size() && nodes_[id].label == text;
}

std::optional<NodeId> GitAdapter::parent(NodeId id) const {
  if (id == 0 || id >= nodes_.size()) return std::nullopt;
  return nodes_[id].parent;
}

// An entry has an object name too but answers none, so callers can climb until this gives a value
// and stop at the owning ref or commit.
std::optional<std::string> GitAdapter::oid_of(NodeId id) const {
  if (id >= nodes_.size()) return std::nullopt;
  const GitNode& at = nodes_[id];
  if (at.kind != GitNodeKind::Ref && at.kind != GitNodeKind::Commit) return std::nullopt;
  return at.oid;
}

// HEAD counts as a commit because its parent is the root, not the tags group. The answer lets
// commit_record use log in place of show.
bool GitAdapter::names_a_commit(NodeId id) const {
  if (id >= nodes_.size()) return false;
  // git writes only commits to HEAD and to branches; a tag may name any object.
  return nodes_[id].kind == GitNodeKind::Commit || (nodes_[id].kind == GitNodeKind::Ref && nodes_[id].parent != tags_group);
}

std::string GitAdapter::node_path(NodeId id) const {
  if (id == 0 || id >= nodes_.size()) return "/";
  // The views point into the nodes' labels, so nothing may add a node before the path is built.
  std::vector<std::string_view> labels;
  // Parents always have lower ids, so the climb ends at the root.
  for (NodeId at = id; at != 0; at = nodes_[at].parent) {
    const GitNode& node = nodes_[at];
    labels.push_back(node.kind == GitNodeKind::Commit ? std::string_view(node.label).substr(0, 7)
                                                       : std::string_view(node.label));
  }
  std::string path;
  // Labels were gathered from the node upwards, so they are joined in reverse, as in
  // "/commits/1a2b3c4/src/main.cpp".
  for (auto label = labels.rbegin(); label != labels.rend(); ++label) {
    path.push_back('/');
    path += *label;
  }
  return path;
}

std::string git_node_path(const GitAdapter& source, NodeId node) { return source.node_path(node); }

}  // namespace nilvo
