#include "nilvo-text-rtf/src/charset/charset.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"

#include <cstdint>

namespace nilvo {

std::string rtf_code_page_label(std::uint32_t page) {
  switch (page) {
    case 1200:
    case 1201:
      return "utf-16";
    case 10000:
      return "macintosh";
    case 10001:  // Mac Japanese: Shift-JIS with a few Mac symbols of its own
      return "shift_jis";
    case 10002:
      return "big5";
    case 10003:
      return "euc-kr";
    case 10007:
      return "x-mac-cyrillic";
    case 10008:
      return "gbk";
    case 874:
      return "windows-874";
    case 866:
      return "ibm866";
    case 65001:
      return "utf-8";
    case 932:
      return "shift_jis";
    case 936:
      return "gbk";
    case 949:
      return "euc-kr";
    case 950:
      return "big5";
    case 20866:
      return "koi8-r";
    case 21866:
      return "koi8-u";
    default:
      break;
  }
  if (page >= 1250 && page <= 1258) return "windows-" + std::to_string(page);
  if (page >= 28591 && page <= 28606) return "iso-8859-" + std::to_string(page - 28590);
  return "windows-1252";  // 437, 850, 852 and every other page
}

namespace {

// The digits right after "\ansicpg" as a code page; none for no digits or a
// number past 32 bits.
std::optional<std::uint32_t> code_page_after(std::string_view window, std::size_t from) {
  std::uint64_t page = 0;
  std::size_t at = from;
  while (at < window.size() && window[at] >= '0' && window[at] <= '9') {
    page = page * 10 + static_cast<std::uint64_t>(window[at] - '0');
    if (page > UINT32_MAX) return std::nullopt;
    ++at;
  }
  if (at == from) return std::nullopt;
  return static_cast<std::uint32_t>(page);
}

}  // namespace

std::optional<std::string_view> rtf_font_charset_label(std::int32_t charset) { return font_charset_label(charset); }

std::optional<std::string> rtf_charset_label(std::string_view bytes) {
  // The words searched for are ASCII, and an ASCII byte is never part of a
  // multi-byte UTF-8 sequence, so searching the raw window finds what a search
  // of its lossy UTF-8 decoding would.
  const std::string_view window = bytes.substr(0, rtf_charset_window);
  constexpr std::string_view ansicpg = "\\ansicpg";
  if (const std::size_t at = window.find(ansicpg); at != std::string_view::npos) {
    if (auto page = code_page_after(window, at + ansicpg.size())) return rtf_code_page_label(*page);
  }
  if (window.find("\\mac") != std::string_view::npos) return "macintosh";
  if (window.find("\\ansi") != std::string_view::npos || window.find("\\pc") != std::string_view::npos)
    return "windows-1252";
  return std::nullopt;
}

}  // namespace nilvo
