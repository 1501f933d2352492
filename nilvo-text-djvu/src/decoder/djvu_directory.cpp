// The decompressed parts of a multi-page document: the component directory
// (sizes, flags, then each component's zero-terminated id, name and title) and
// the bookmarks (a total count, then the records depth-first), read with an
// explicit stack. A file read whole lives here too, for the document and for
// an indirect document's components alike.

#include "nilvo-text-djvu/src/decoder/djvu_decoder.hpp"

#include <memory>
#include <string>

namespace nilvo {

namespace {


// The zero-terminated text at `at`, which moves past its terminator.
std::optional<std::string_view> terminated(std::string_view data, std::size_t& at) {
  const std::size_t end = data.find('\0', at);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view out = data.substr(at, end - at);
  at = end + 1;
  return out;
}

// A BE24 length and that many bytes at `at`, which moves past them.
std::optional<std::string_view> counted(std::string_view data, std::size_t& at) {
  if (data.size() - at < 3) return std::nullopt;
  const std::size_t length = djvu_be24(data, at);
  at += 3;
  if (length > data.size() - at) return std::nullopt;
  const std::string_view out = data.substr(at, length);
  at += length;
  return out;
}

}  // namespace

std::expected<std::vector<DjvuComponent>, std::string> decode_djvu_directory(std::string_view data,
                                                                             std::size_t count) {
  if (count > data.size() / 4)
    return std::unexpected(djvu_reason("a directory of {} components in {} bytes",
                                       {std::to_string(count), std::to_string(data.size())}));
  const std::size_t flags_at = 3 * count;
  std::size_t at = 4 * count;
  std::vector<DjvuComponent> out;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned flags = djvu_byte(data, flags_at + i);
    DjvuComponent component;
    switch (flags & 0x3F) {
      case 0: component.kind = DjvuComponentKind::include; break;
      case 1: component.kind = DjvuComponentKind::page; break;
      case 2: component.kind = DjvuComponentKind::thumbnails; break;
      case 3: component.kind = DjvuComponentKind::shared_annotation; break;
      default:
        return std::unexpected(djvu_reason("directory entry {} of unknown kind {}",
                                           {std::to_string(i + 1), std::to_string(flags & 0x3F)}));
    }
    const auto id = terminated(data, at);
    const auto name = (flags & 0x80) != 0 ? terminated(data, at) : id;
    const auto title = (flags & 0x40) != 0 ? terminated(data, at) : id;
    if (!id || !name || !title)
      return std::unexpected(djvu_reason("directory entry {} cut short", {std::to_string(i + 1)}));
    component.id = std::string(*id);
    component.file = std::string(*name);
    out.push_back(std::move(component));
  }
  return out;
}

std::expected<std::vector<DjvuBookmark>, std::string> decode_djvu_bookmarks(std::string_view data) {
  if (data.size() < 2) return std::unexpected(std::string("bookmarks without their count"));
  std::size_t left = (djvu_byte(data, 0) << 8) | djvu_byte(data, 1);
  std::size_t at = 2;
  std::vector<DjvuBookmark> out;
  struct Frame {
    std::vector<DjvuBookmark>* list;
    std::size_t remaining;  // children still to read; the top level reads until the count is spent
  };
  // A list is appended to only while its frame is on top, so the pointers stay valid.
  std::vector<Frame> stack{{&out, 0}};
  while (left > 0) {
    while (stack.size() > 1 && stack.back().remaining == 0) stack.pop_back();
    if (at >= data.size()) return std::unexpected(std::string("bookmarks cut short"));
    const std::size_t children = djvu_byte(data, at++);
    const auto title = counted(data, at);
    const auto target = title ? counted(data, at) : std::nullopt;
    if (!title || !target) return std::unexpected(std::string("bookmarks cut short"));
    --left;
    if (children > left) return std::unexpected(std::string("a bookmark with more children than the count leaves"));
    Frame& frame = stack.back();
    if (stack.size() > 1) --frame.remaining;
    frame.list->push_back(DjvuBookmark{std::string(*title), std::string(*target), {}});
    if (children > 0) {
      // Past the deepest level children join their parent's list, right after
      // it: the order stays, and the tree never grows deeper than the bound.
      std::vector<DjvuBookmark>* under =
          stack.size() >= djvu_max_bookmark_depth ? frame.list : &frame.list->back().children;
      stack.push_back(Frame{under, children});
    }
  }
  for (const Frame& frame : stack)
    if (frame.remaining > 0) return std::unexpected(std::string("bookmarks cut short"));
  return out;
}

}  // namespace nilvo
