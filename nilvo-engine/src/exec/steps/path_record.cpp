#include "nilvo-engine/src/exec/steps/path_record.hpp"

#include "nilvo-engine/src/exec/register/register.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace nilvo {

namespace {

// The map already holds keyed digests: hashing them again would add nothing.
// Register key texts of one path, computed once per path.
std::vector<std::string> register_key_texts(const PathRecord& path) {
  std::vector<std::string> texts;
  texts.reserve(path.registers.size());
  for (const Register& reg : path.registers) texts.push_back(display_key_text(reg.value));
  return texts;
}

// The markers between the variable-length parts keep (a, bc) and (ab, c) apart.
std::uint64_t key_digest(HashKeys keys, const PathRecord& path, const std::vector<std::string>& texts) {
  SipHash13 h(keys);
  h.write_u64(path.current);
  h.write_u64(path.visited.size());
  for (NodeId node : path.visited) h.write_u64(node);
  h.write_u64(path.registers.size());
  for (std::size_t i = 0; i < path.registers.size(); ++i) {
    const std::optional<std::string>& name = path.registers[i].name;
    h.write_byte(name ? 1 : 0);
    if (name) {
      h.write_u64(name->size());
      h.write(*name);
    }
    h.write_u64(texts[i].size());
    h.write(texts[i]);
  }
  h.write_byte(path.last_edge ? 1 : 0);
  if (path.last_edge) {
    h.write_u64(path.last_edge->from);
    h.write_u64(path.last_edge->to);
    h.write_u64(path.last_edge->label.size());
    h.write(path.last_edge->label);
  }
  return h.finish();
}

bool same_key(const PathRecord& a, const std::vector<std::string>& a_texts, const PathRecord& b,
              const std::vector<std::string>& b_texts) {
  if (a.current != b.current || a.visited != b.visited || a.last_edge != b.last_edge) return false;
  if (a.registers.size() != b.registers.size()) return false;
  for (std::size_t i = 0; i < a.registers.size(); ++i) {
    if (a.registers[i].name != b.registers[i].name || a_texts[i] != b_texts[i]) return false;
  }
  return true;
}

}  // namespace

PathRecord copy_path_record(const PathRecord& path) {
  // Member-wise copy is the deep copy: the vectors copy their elements, values
  // copy on write, and a register's part list is a shared handle by design.
  return path;
}

std::vector<PathRecord> dedup_paths(std::vector<PathRecord> paths) {
  std::vector<PathRecord> kept;
  if (paths.empty()) return kept;
  kept.reserve(paths.size());
  std::vector<std::vector<std::string>> kept_texts;
  kept_texts.reserve(paths.size());
  const HashKeys keys = fresh_hash_keys();
  std::unordered_multimap<std::uint64_t, std::size_t, DigestHash> positions;
  positions.reserve(paths.size());

  for (PathRecord& path : paths) {
    std::vector<std::string> texts = register_key_texts(path);
    const std::uint64_t digest = key_digest(keys, path, texts);
    std::optional<std::size_t> twin;
    auto [first, last] = positions.equal_range(digest);
    for (auto it = first; it != last; ++it) {
      if (same_key(kept[it->second], kept_texts[it->second], path, texts)) {
        twin = it->second;
        break;
      }
    }
    if (!twin) {
      positions.emplace(digest, kept.size());
      kept.push_back(std::move(path));
      kept_texts.push_back(std::move(texts));
      continue;
    }
    // Equal keys have equal register counts; the duplicate's marks and parts go.
    std::vector<Register>& into = kept[*twin].registers;
    for (std::size_t i = 0; i < into.size(); ++i) into[i].nodes.sample.merge(path.registers[i].nodes.sample);
  }
  return kept;
}

std::string display_key_text(const Value& value) {
  if (value.is(ValueTag::List) && value.list_handle() && value.as_list().size() >= content_hash_threshold) {
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx",
                  static_cast<unsigned long long>(list_content_hash(value.list_handle())));
    return "@list:" + std::to_string(value.as_list().size()) + ":" + digest;
  }
  return display_text(value);
}

}  // namespace nilvo
