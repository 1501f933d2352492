// A text chunk's layer: the page's UTF-8 text, then its zone records, read with
// an explicit stack. Each record holds its rectangle and text span relative to
// its previous sibling, or to its parent when it is the first child.

#include "nilvo-text-djvu/src/decoder/djvu_decoder.hpp"

#include <algorithm>
#include <string>
#include <limits>

namespace nilvo {

namespace {

// The unit of every bounds check below: a record takes 17 bytes, 1 + 4×2 + 2 + 3 + 3.
constexpr std::size_t zone_record_size = 17;  // type, four 2-byte numbers, 2-byte start, 3-byte length and count

struct Rect {
  std::int64_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// One open sibling list on the stack. The parent fields place its first child; after that,
// previous and previous_end place each next one, so both are updated for every record, kept or
// not.
struct Frame {
  std::optional<std::uint32_t> zone;  // the kept parent; none at the top or past the depth bound
  std::optional<Rect> parent;
  std::int64_t parent_start = 0;
  std::optional<Rect> previous;
  std::int64_t previous_end = 0;
  std::uint64_t remaining = 0;  // children still to read; the top level reads to the chunk's end
  std::size_t depth = 0;
  bool top = false;
};


// Stored numbers are offset by 0x8000: bytes 80 05 read as 5, and 7F FF as -1.
std::int64_t biased16(std::string_view data, std::size_t at) {
  return static_cast<std::int64_t>((djvu_byte(data, at) << 8) | djvu_byte(data, at + 1)) - 0x8000;
}

// Offsets may carry a zone left of or below the page origin; such values become 0 here, while the
// decoder's own running rectangle stays signed.
std::uint32_t clamped(std::int64_t v) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

// The zone must belong to this layer. substr throws when the start lies past the text, and inside
// noexcept that ends the program; decoded zones meet the bound. The view borrows the layer's
// string.
std::string_view djvu_zone_text(const DjvuTextLayer& layer, const DjvuZone& zone) noexcept {
  return std::string_view(layer.text).substr(zone.text_start, zone.text_length);
}

std::expected<DjvuTextLayer, std::string> decode_djvu_text_layer(std::string_view chunk) {
  if (chunk.size() < 3) return std::unexpected(std::string("a text chunk without its text length"));
  const std::size_t text_size = djvu_be24(chunk, 0);
  if (text_size > chunk.size() - 3)
    return std::unexpected(djvu_reason("text length {} past its chunk ({} bytes)", {std::to_string(text_size), std::to_string(chunk.size())}));
  DjvuTextLayer layer;
  layer.text = std::string(chunk.substr(3, text_size));
  std::size_t at = 3 + text_size;
  // Text with nothing after it is a valid layer without zones.
  if (at == chunk.size()) return layer;
  ++at;  // the version byte
  std::vector<Frame> stack;
  Frame top;
  top.top = true;
  stack.push_back(top);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    // The top list has no count, so position ends it; leftover bytes shorter than a record are
    // then refused as cut short.
    if (frame.top ? at >= chunk.size() : frame.remaining == 0) {
      stack.pop_back();
      continue;
    }
    if (chunk.size() - at < zone_record_size) return std::unexpected(std::string("a zone record cut short"));
    const unsigned type = djvu_byte(chunk, at);
    if (type < 1 || type > 7) return std::unexpected(djvu_reason("zone type {} unknown", {std::to_string(type)}));
    const std::int64_t dx = biased16(chunk, at + 1), dy = biased16(chunk, at + 3);
    const std::int64_t w = biased16(chunk, at + 5), h = biased16(chunk, at + 7);
    const std::int64_t ds = biased16(chunk, at + 9);
    const std::int64_t length = djvu_be24(chunk, at + 11);
    const std::uint64_t count = djvu_be24(chunk, at + 14);
    at += zone_record_size;
    // Each child needs at least one record, so 40 bytes left allow a count of 2 at most.
    if (count > (chunk.size() - at) / zone_record_size)
      return std::unexpected(djvu_reason("zone count {} past its data", {std::to_string(count)}));
    const auto zone_type = static_cast<DjvuZoneType>(type);
    Rect r;
    std::int64_t start = ds;
    if (frame.previous) {
      const Rect& p = *frame.previous;
      // Stacked types go downward from the previous sibling: with its ymin at 1000, dy 5 and h 40,
      // this zone spans 955 to 995. The other types go rightward from its xmax.
      const bool stacked = zone_type == DjvuZoneType::page || zone_type == DjvuZoneType::paragraph ||
                           zone_type == DjvuZoneType::line;
      r.xmin = stacked ? p.xmin + dx : p.xmax + dx;
      r.ymin = stacked ? p.ymin - (dy + h) : p.ymin + dy;
      start += frame.previous_end;
    } else if (frame.parent) {
      r.xmin = frame.parent->xmin + dx;
      // y grows upward, so a first child hangs from its parent's top edge: ymax 1000, dy 0 and h
      // 40 give ymin 960.
      r.ymin = frame.parent->ymax - (dy + h);
      start += frame.parent_start;
    } else {
      r.xmin = dx;
      r.ymin = dy;
    }
    r.xmax = r.xmin + w;
    r.ymax = r.ymin + h;
    frame.previous = r;
    // The next sibling's start counts from here: start 10 and length 5, then ds 1, give 16.
    frame.previous_end = start + length;
    if (!frame.top) --frame.remaining;
    const std::size_t depth = frame.depth + 1;
    // Once a zone is dropped, its frame has no zone, so its descendants are dropped too; their
    // records are still read to keep the position right.
    const bool kept = (frame.top || frame.zone) && depth <= djvu_max_zone_depth;
    std::optional<std::uint32_t> id;
    if (kept) {
      // Subtracting start from the size comes after start is known to lie within it. Only kept
      // zones are checked.
      if (start < 0 || start > static_cast<std::int64_t>(text_size) ||
          length > static_cast<std::int64_t>(text_size) - start)
        return std::unexpected(std::string("a zone's text span past the layer's text"));
      id = static_cast<std::uint32_t>(layer.zones.size());
      layer.zones.push_back(DjvuZone{.type = zone_type,
                                     .x = clamped(r.xmin),
                                     .y = clamped(r.ymin),
                                     .width = clamped(w),
                                     .height = clamped(h),
                                     .text_start = static_cast<std::uint32_t>(start),
                                     .text_length = static_cast<std::uint32_t>(length),
                                     .children = {}});
      // Without a parent id, a kept zone can only come from the top frame.
      if (frame.zone)
        layer.zones[*frame.zone].children.push_back(*id);
      else
        layer.top_level.push_back(*id);
    }
    if (count > 0)
    {
      Frame child;
      child.zone = id;
      child.parent = r;
      child.parent_start = start;
      child.remaining = count;
      child.depth = depth;
      // The push may move the stack's storage, so the frame reference must not be used after it.
      stack.push_back(child);
    }
  }
  return layer;
}

}  // namespace nilvo
